/*
 * Edits an observed prompt text in a bottom sheet with a length limit, a counter, and paste and
 * clear buttons. Changes run both ways: typing, pasting and clearing write the field's text to
 * text_, and a change of text_ from elsewhere is taken into the field. syncing_ is set during
 * either transfer so that one does not trigger the other, and shown_ holds the last accepted text.
 * The text changes end by updating count_, which drives the counter, and by laying out the sheet,
 * because the field grows with its content.
 */
#include "app/features/image_tools/prompt_edit_sheet.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCursor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <algorithm>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/sheets/app_sheet.h"
#include "app/widgets/text/text_magnifier.h"
#include "app/widgets/text/typed_limit.h"

namespace {

constexpr double kPromptSheetMaxHeight = 1600;  // screen units
// The sheet's height is the smaller of this share of the window and the maximum above.
constexpr double kPromptSheetWindowShare = 0.95;
constexpr double kPromptSheetTop = 94;
constexpr double kPromptSheetCloseIcon = 38;
constexpr double kPromptSheetCloseArea = 98;
constexpr double kPromptSheetBar = 60;
constexpr double kPromptSheetButton = 60;
constexpr double kPromptSheetButtonIcon = 30;
constexpr double kPromptSheetButtonGap = 10;
constexpr double kPromptSheetSide = 40;
constexpr double kPromptSheetFade = 80;
constexpr double kPromptSheetFont = 28;
constexpr double kPromptSheetCounterFont = 26;
// The counter appears once the text is this close to the limit, in code points.
constexpr int kPromptSheetCounterRoom = 20;
constexpr int kPromptSheetInsetWaitMs = 16;
constexpr ColorPair kPromptSheetButtonFill{argb(0xFFF5F5F7), argb(0xFF3D3D3D)};
constexpr ColorPair kPromptSheetIcon{argb(0xFF555555), argb(0xFFDDDDDD)};
constexpr QColor kPromptSheetHint = argb(0xFF999999);

// A built-in picture in a tap area; `fill` gives it the rounded box of the bottom bar.
class PromptSheetButton : public QAbstractButton {
 public:
  PromptSheetButton(QString purpose, double iconUnits, bool fill, QString name, QWidget* parent)
      : QAbstractButton(parent), purpose_(std::move(purpose)), icon_(iconUnits), fill_(fill) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
    // Pressing a button leaves the keyboard focus, and so the caret, in the text field.
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill_) {
      p.setPen(Qt::NoPen);
      p.setBrush(pickThemeColor(kPromptSheetButtonFill));
      p.drawRoundedRect(QRectF(rect()), su(12), su(12));
    }
    const int side = suPx(icon_);
    // The picture is requested at its final size and tinted for the current theme at each paint.
    p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0),
                 builtinPicture(purpose_, QSize(side, side), pickThemeColor(kPromptSheetIcon)));
  }

 private:
  QString purpose_;
  double icon_;
  bool fill_;
};

// The bottom of the text area fading into the sheet; taps go through it.
class PromptSheetFade : public QWidget {
 public:
  explicit PromptSheetFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor end = pickThemeColor(AppSheetFrame::kBackground);
    QColor start = end;
    // The same colour at alpha 0, so along the gradient just the opacity changes.
    start.setAlpha(0);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, start);
    g.setColorAt(1, end);
    p.fillRect(rect(), g);
  }
};

}  // namespace

// `text` is used by reference and observed, so it has to outlive the sheet; `owner` is held for as
// long as the sheet exists. A limit below 1 is raised to 1.
PromptEditSheet::PromptEditSheet(Obs<QString>& text, int maxLength, std::shared_ptr<void> owner, QWidget* parent)
    : QWidget(parent), text_(text), maxLength_(std::max(1, maxLength)), owner_(std::move(owner)) {
  setObjectName(QStringLiteral("style5_prompt_edit_sheet"));
  close_ = new PromptSheetButton(QStringLiteral("close"), kPromptSheetCloseIcon, false, QStringLiteral("close"), this);
  QObject::connect(close_, &QAbstractButton::clicked, this, [this] { closeSheet(); });
  field_ = new QTextEdit(this);
  field_->setAcceptRichText(false);
  field_->setFrameShape(QFrame::NoFrame);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  field_->setPlaceholderText(tr_("ai_tool_style5_placeholder"));
  field_->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:none;}"));
  QPalette pal = field_->palette();
  pal.setColor(QPalette::PlaceholderText, kPromptSheetHint);
  pal.setColor(QPalette::Text, pickThemeColor(colorBodyText));
  pal.setColor(QPalette::Highlight, kTextSelectionColor);
  field_->setPalette(pal);
  QFont f = field_->font();
  f.setPixelSize(std::max(1, int(sp(kPromptSheetFont))));
  field_->setFont(f);
  // Lets eventFilter() see the keys before the field does, which is how Enter is caught.
  field_->installEventFilter(this);
  installTextMagnifier(field_);
  fade_ = new PromptSheetFade(this);
  counter_ = new QLabel(this);
  QFont cf = counter_->font();
  cf.setPixelSize(std::max(1, int(sp(kPromptSheetCounterFont))));
  counter_->setFont(cf);
  counter_->setStyleSheet(QStringLiteral("color:#999999;background:transparent;"));
  paste_ = new PromptSheetButton(QStringLiteral("style5_paste"), kPromptSheetButtonIcon, true, QStringLiteral("paste"), this);
  clear_ = new PromptSheetButton(QStringLiteral("style5_clear"), kPromptSheetButtonIcon, true, QStringLiteral("clear"), this);
  QObject::connect(paste_, &QAbstractButton::clicked, this, [this] { paste(); });
  QObject::connect(clear_, &QAbstractButton::clicked, this, [this] { clearText(); });
  // Signals raised by changes made in code arrive here too; onFieldEdited() ignores them while
  // syncing_ is set.
  QObject::connect(field_, &QTextEdit::textChanged, this, [this] { onFieldEdited(); });
  text_.observe(this, [this] { takeText(); });
  count_.observe(this, [this] {
    counter_->setVisible(counterShown());
    counter_->setText(counterText());
  });
  takeText();
  // Set by hand because takeText() returns early when the text is empty like the new field,
  // leaving the counter untouched. A limit of 10 has to show "0/10" from the start.
  counter_->setVisible(counterShown());
  counter_->setText(counterText());
}

PromptEditSheet::~PromptEditSheet() = default;

Task<> PromptEditSheet::show(Obs<QString>& text, int maxLength, std::shared_ptr<void> owner) {
  auto* sheet = new PromptEditSheet(text, maxLength, std::move(owner));
  co_await showAppSheet(sheet);
}

// With a limit of 500 the counter shows from 480 on; with a limit of 20 or less it is shown even
// for an empty text.
bool PromptEditSheet::counterShown() const { return count_.get() + kPromptSheetCounterRoom >= maxLength_; }

QString PromptEditSheet::counterText() const {
  return QString::number(count_.get()) + QLatin1Char('/') + QString::number(maxLength_);
}

// Counts code points, not QString units: an emoji outside the basic plane takes two units but
// counts as one.
void PromptEditSheet::updateCount() { count_.set(codePointCount(field_->toPlainText())); }

void PromptEditSheet::takeText() {
  // The comparison spares the field a rewrite when it already holds this text, which would disturb
  // the caret.
  if (syncing_ || field_->toPlainText() == text_.get()) return;
  syncing_ = true;
  setTextEditText(field_, text_.get());
  syncing_ = false;
  // Read back from the field, since a text document may store line breaks differently from the
  // string it was given.
  shown_ = field_->toPlainText();
  updateCount();
  layoutSheet();
}

void PromptEditSheet::onFieldEdited() {
  if (syncing_) return;
  syncing_ = true;
  // The helper gets the last accepted text to compare with and may change the field, hence the
  // guard around it. Its result becomes both the new accepted text and the shared value.
  shown_ = keepTypedCodePoints(field_, shown_, maxLength_);
  text_.set(shown_);
  syncing_ = false;
  updateCount();
  layoutSheet();
}

void PromptEditSheet::paste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // A clipboard without text, such as one holding just a picture, changes nothing.
  if (!data || !data->hasText()) return;
  insertText(data->text());
}

// Puts the clip at the caret or in place of the selection, shortened to the room left. With a
// limit of 100 and 98 code points present, "abcd" goes in as "ab". Cutting by code points keeps a
// surrogate pair whole.
void PromptEditSheet::insertText(const QString& clip) {
  const qsizetype allowance = maxLength_ - count_.get();
  const QString inserted = allowance <= 0 ? QString() : codePointPrefix(clip, allowance);
  QString current = field_->toPlainText();
  // One character replaces one, so the length stays the same and the cursor positions below still
  // fit.
  current.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QTextCursor c = field_->textCursor();
  // Cursor positions count UTF-16 units as QString does, so they can serve directly as indexes
  // once clamped to the text.
  const int start = std::clamp(c.selectionStart(), 0, int(current.size()));
  const int end = std::clamp(c.selectionEnd(), start, int(current.size()));
  const QString next = current.left(start) + inserted + current.mid(end);
  syncing_ = true;
  field_->setPlainText(next);
  QTextCursor after = field_->textCursor();
  // setPlainText() moves the caret to the start, so it is put behind the inserted part: 3 units
  // inserted at position 5 leave it at 8.
  after.setPosition(int(start + inserted.size()));
  field_->setTextCursor(after);
  shown_ = field_->toPlainText();
  text_.set(shown_);
  syncing_ = false;
  updateCount();
  layoutSheet();
}

// Empties the field, shown_ and the shared text under one guard, so neither the field's signal nor
// the text's observer acts on a half-finished change.
void PromptEditSheet::clearText() {
  syncing_ = true;
  field_->clear();
  shown_.clear();
  text_.set(QString());
  syncing_ = false;
  updateCount();
  layoutSheet();
}

// In a window 1000 pixels high the share gives 950, used unless the unit maximum is smaller.
// Without a router or host, a nominal 750 x 1624 unit window is assumed.
QSize PromptEditSheet::sizeHint() const {
  const Router* r = installedRouter();
  const QWidget* host = r ? r->host() : nullptr;
  const int width = host ? host->width() : int(su(750));
  const double windowHeight = host ? host->height() : su(1624);
  const double h = std::min(su(kPromptSheetMaxHeight), kPromptSheetWindowShare * windowHeight);
  return {width, int(h)};
}

// The space between the top strip and the bottom bar. Sizes are held at 0 or more, so a very small
// sheet gives an empty area and not a negative one.
QRect PromptEditSheet::textArea() const {
  const int top = suRounded(kPromptSheetTop);
  const int bottom = height() - suRounded(kPromptSheetBar) - int(keyboardHeight_);
  const int side = suRounded(kPromptSheetSide);
  return QRect(side, top, std::max(0, width() - 2 * side), std::max(0, bottom - top));
}

void PromptEditSheet::layoutSheet() {
  const int area = suRounded(kPromptSheetCloseArea);
  close_->setGeometry(width() - area, 0, area, area);
  const QRect text = textArea();
  log("constraints: ", text.width(), "x", text.height());
  // The wrapping width has to be set before the height is read, because the number of lines
  // depends on it.
  field_->document()->setTextWidth(std::max(1, text.width() - 4));
  const int wanted = int(std::ceil(field_->document()->size().height())) + 4;
  // The field is as tall as its text and centred: 200 pixels of text in an area of 600 start 200
  // below its top. Longer text fills the area and scrolls.
  const int h = std::min(text.height(), wanted);
  field_->setGeometry(text.left(), text.top() + (text.height() - h) / 2, text.width(), h);
  const int fade = suRounded(kPromptSheetFade);
  // QRect::bottom() is the last row inside the rectangle, so the 1 is added to end the fade
  // exactly where the bar begins.
  fade_->setGeometry(text.left(), text.bottom() + 1 - fade, text.width(), fade);
  // The fade overlaps the field's lower part and has to lie above it.
  fade_->raise();
  const int barTop = text.bottom() + 1;
  const int button = suRounded(kPromptSheetButton), gap = suRounded(kPromptSheetButtonGap);
  const int side = suRounded(kPromptSheetSide);
  clear_->setGeometry(width() - side - button, barTop, button, button);
  paste_->setGeometry(width() - side - 2 * button - gap, barTop, button, button);
  counter_->setGeometry(side, barTop, std::max(0, width() / 2), suRounded(kPromptSheetBar));
}

// Closing goes through the router's back step, as the sheet does not hide or delete itself.
// Without a router it does nothing.
void PromptEditSheet::closeSheet() {
  Router* r = installedRouter();
  if (r) r->back();
}

bool PromptEditSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter is the field's done action: it closes the editor and never breaks the line.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      closeSheet();
      // Returning true consumes the key, so the field does not see it. Line breaks in a pasted
      // text do not come this way and are kept.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PromptEditSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(AppSheetFrame::kBackground));
}

void PromptEditSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutSheet();
}

// The field can be shorter than the text area. A click in the empty space above or below it lands
// on the sheet, and this turns it into focus for the field.
void PromptEditSheet::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (textArea().contains(event->position().toPoint()) && !field_->hasFocus()) field_->setFocus();
}

void PromptEditSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown more than once; the focus, the caret and the timers are set up at the
  // first showing alone, so a later one leaves the user's caret in place.
  if (opened_) return;
  opened_ = true;
  field_->setFocus();
  QTextCursor c = field_->textCursor();
  // Existing text is continued at its end, not at the start where a newly filled field has its
  // caret.
  c.movePosition(QTextCursor::End);
  field_->setTextCursor(c);
  updateCount();
  // The desktop has no on-screen keyboard: the inset read after the first frame is 0.
  // The router focuses the sheet's layer after showing it: the field takes the focus back.
  appClock().after(0, this, [this] { field_->setFocus(); });
  afterNextFrame(this, [this] {
    appClock().after(kPromptSheetInsetWaitMs, this, [this] {
      keyboardHeight_ = 0;
      layoutSheet();
    });
  });
}
