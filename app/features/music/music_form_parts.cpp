/*
 * Builds and paints the input widgets of the music forms: a one-line and a multi-line text field,
 * and several self-painted buttons, chips and pills. Typed text goes from the Qt editor through
 * musicFieldInput() and on to the caller's onChanged; values set from outside come back through
 * the observed text_ and count_, which the fields hold by reference and which must outlive them.
 * last_ remembers the text accepted last, so that a refused edit can be undone. Sizes come from
 * the current scale and colours from the current theme, looked up when a widget is built,
 * measured, painted or rendered.
 */
#include "app/features/music/music_form_parts.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/obs.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/sideways_strip.h"
#include "app/widgets/text/text_magnifier.h"
#include "app/widgets/text/typed_limit.h"

namespace {

constexpr double kFieldSide = 40;  // the fields stand 40 units in from both sides

// A counter in grey, in the over-limit red past its max (a renewed or random text is put in whole).
void musicCounterInk(QLabel* label, const LengthCount& count) {
  const QString style =
      QStringLiteral("color:%1;background:transparent;").arg(lengthInk(count, pickThemeColor(kMusicGreyText)).name());
  // Setting a style sheet makes Qt polish the widget again, even when the text is the same, so it
  // is set only on a change. This runs on every count change, while the ink differs only when the
  // limit is crossed or the theme switches.
  if (label->styleSheet() != style) label->setStyleSheet(style);
}

// The rule selects by object name, so the border and fill stay on the frame and do not spread to
// the editor and labels inside it. `name` must therefore equal the frame's objectName. The border
// never falls below 1 px, or it would vanish at small scales.
QString frameStyle(const QString& name) {
  return QStringLiteral("#%1{background:%2;border:%3px solid %4;border-radius:%5px;}")
      .arg(name, pickThemeColor(kMusicFieldFill).name())
      .arg(std::max(1, suRounded(2)))
      .arg(pickThemeColor(kMusicFieldBorder).name())
      .arg(suRounded(16));
}

// The text button at the lower right of MusicTextArea. `active` changes only its ink, not whether
// it can be clicked; whoever sets it must also call update(), as renderCounter() does.
class MusicClearButton : public QAbstractButton {
 public:
  explicit MusicClearButton(QWidget* parent) : QAbstractButton(parent) {
    setText(tr_("tool_detail_clear_btn"));
    setCursor(Qt::PointingHandCursor);
    // Without this a click would take the keyboard focus away from the field being edited.
    setFocusPolicy(Qt::NoFocus);
  }
  bool active = false;
  QSize sizeHint() const override {
    const QFontMetrics fm(pixelFont(sp(26)));
    return QSize(fm.horizontalAdvance(text()) + suRounded(24), fm.height() + suRounded(12));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(pixelFont(sp(26)));
    p.setPen(active ? kPrimaryColor : pickThemeColor(kMusicGreyText));
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
  }
};

}  // namespace

// Breaks go first, so they do not count towards the limit. With a limit of 5: "abcde" plus a typed
// "f" gives "abcde" back, while "abc" with "defg" pasted behind it is cut to "abcde". A limit of 0
// or less means no limit.
QString musicFieldInput(const QString& before, const QString& typed, int maxLength, bool dropBreaks) {
  QString text = dropBreaks ? withoutLineBreaks(typed) : typed;
  if (maxLength > 0 && text.size() > maxLength) {
    showToast(cutToLimitText(maxLength));
    // Returning `before` rather than cutting the end matters when typing in the middle: "abxcde"
    // cut to 5 would lose the "e", whereas this gives "abcde" again. A `before` longer than the
    // limit does not match and is cut below.
    if (before.size() == maxLength) return before;
    text.truncate(maxLength);
  }
  return text;
}

void fillMusicColour(QWidget* w, const ColorPair& colour) {
  fillWithThemeColour(w, colour);
}

QWidget* musicSpacer(double units, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(suRounded(units));
  return w;
}

QWidget* musicHorizontalStrip(QWidget* content, int height, QWidget* parent) {
  return buildSidewaysStrip(content, height, parent);
}

// ---- title field

MusicTitleField::MusicTitleField(Obs<QString>& text, Obs<int>& count, int maxLength,
                                 const QString& placeholder,
                                 std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), text_(text), count_(count), maxLength_(maxLength), onChanged_(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(suRounded(kFieldSide), 0, suRounded(kFieldSide), 0);
  frame_ = new QWidget;
  frame_->setObjectName(QStringLiteral("music_title_frame"));
  frame_->setAttribute(Qt::WA_StyledBackground);
  frame_->setFixedHeight(suRounded(96));
  auto* inner = new QHBoxLayout(frame_);
  inner->setContentsMargins(suRounded(28), 0, suRounded(28), 0);
  inner->setSpacing(suRounded(16));
  edit_ = new QLineEdit;
  edit_->setFrame(false);
  edit_->setFont(pixelFont(sp(28)));
  edit_->setPlaceholderText(placeholder);
  inner->addWidget(edit_, 1, Qt::AlignVCenter);
  counter_ = new QLabel;
  counter_->setFont(pixelFont(sp(26)));
  inner->addWidget(counter_, 0, Qt::AlignVCenter);
  row->addWidget(frame_);
  installTextMagnifier(edit_);
  // textEdited reports only the user's edits, not setText(), so putText() cannot lead back into
  // onEdited() and needs no guard here.
  QObject::connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) { onEdited(t); });
  QObject::connect(edit_, &QLineEdit::returnPressed, this, [this] {
    // The same text was already handed over by the last edit, so onChanged must bear being called
    // again with an unchanged value.
    if (onChanged_) onChanged_(edit_->text());
    edit_->clearFocus();
  });
  // When the new value is what the field already shows, the editor is left alone: setText() would
  // move the caret to the end and clear the undo history in the middle of typing. last_ follows
  // either way, as the next edit is judged against it.
  text_.observe(this, [this] {
    if (edit_->text() != text_.get()) putText(text_.get());
    last_ = text_.get();
  });
  count_.observe(this, [this] { render(); });
  // First fill from the current values; the editor, frame and counter must all exist by now, since
  // putText() and render() use them.
  putText(text_.get());
  render();
}

// Takes the editor's raw text, puts the accepted text back where the two differ, and reports the
// result. onChanged gets the accepted text, never the raw one.
void MusicTitleField::onEdited(const QString& typed) {
  const QString text = musicFieldInput(last_, typed, maxLength_, true);
  if (text != typed) {
    const int grown = int(typed.size() - text.size());
    const int cursor = edit_->cursorPosition();
    putText(text);
    // putText() leaves the caret at the end, so it is moved back by the number of characters that
    // were dropped. With a limit of 5, an "x" typed after "ab" in "abcde" gives 6 characters and
    // caret 3; one is dropped, so the caret returns to 2. The clamp keeps the position inside the
    // shortened text.
    edit_->setCursorPosition(std::clamp(cursor - grown, 0, int(text.size())));
  }
  // Set before the callback, which may change text_ and so run the observer above.
  last_ = text;
  if (onChanged_) onChanged_(text);
}

void MusicTitleField::putText(const QString& text) {
  edit_->setText(text);
  edit_->setCursorPosition(int(text.size()));
  last_ = text;
}

// Colours are looked up anew at each call, so calling this again after a theme change brings the
// field up to date. The number comes from count_, not from the editor's text, so the owner has to
// keep text_ and count_ in step.
void MusicTitleField::render() {
  const QString style = frameStyle(frame_->objectName());
  if (frame_->styleSheet() != style) frame_->setStyleSheet(style);
  const QString editStyle = QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}")
                                .arg(pickThemeColor(colorBodyText).name());
  if (edit_->styleSheet() != editStyle) edit_->setStyleSheet(editStyle);
  const LengthCount count{count_.get(), maxLength_};
  counter_->setText(count.text());
  musicCounterInk(counter_, count);
}

// ---- multi-line field

MusicTextArea::MusicTextArea(Obs<QString>& text, Obs<int>& count, MusicTextAreaOptions options,
                             std::function<void(const QString&)> onChanged, std::function<void()> onClear,
                             QWidget* parent)
    : QWidget(parent), text_(text), count_(count), options_(std::move(options)), onChanged_(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(suRounded(kFieldSide), 0, suRounded(kFieldSide), 0);
  frame_ = new QWidget;
  frame_->setObjectName(QStringLiteral("music_area_frame"));
  frame_->setAttribute(Qt::WA_StyledBackground);
  auto* inner = new QVBoxLayout(frame_);
  inner->setContentsMargins(suRounded(28), suRounded(24), suRounded(28), suRounded(12));
  inner->setSpacing(0);
  edit_ = new QPlainTextEdit;
  edit_->setFrameShape(QFrame::NoFrame);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  edit_->setFont(pixelFont(sp(28)));
  // Tab moves on to the next widget instead of putting a tab character into the text.
  edit_->setTabChangesFocus(true);
  // Read from options_, because the `options` parameter was moved from in the initialiser list.
  edit_->setPlaceholderText(options_.placeholder);
  edit_->installEventFilter(this);
  const int line = QFontMetrics(edit_->font()).lineSpacing();
  // Room for exactly visibleLines lines, the document margin above and below, and 2 px to spare: 6
  // lines of 20 px with a margin of 4 give 120 + 8 + 2 = 130. Longer text scrolls inside. The font
  // has to be set before this is measured.
  edit_->setFixedHeight(options_.visibleLines * line + 2 * int(edit_->document()->documentMargin()) + 2);
  inner->addWidget(edit_);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, suRounded(8), 0, 0);
  counter_ = new QLabel;
  counter_->setFont(pixelFont(sp(26)));
  bottom->addWidget(counter_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  bottom->addStretch(1);
  clear_ = new MusicClearButton(frame_);
  bottom->addWidget(clear_, 0, Qt::AlignRight | Qt::AlignVCenter);
  inner->addLayout(bottom);
  row->addWidget(frame_);
  installTextMagnifier(edit_);
  // Unlike QLineEdit's textEdited, this signal also fires when the program sets the text, which is
  // why putText() raises applying_.
  QObject::connect(edit_, &QPlainTextEdit::textChanged, this, [this] { onEdited(); });
  // The button does not empty the editor itself: it calls onClear, and the field changes once
  // text_ does.
  QObject::connect(clear_, &QAbstractButton::clicked, this, [onClear = std::move(onClear)] {
    if (onClear) onClear();
  });
  text_.observe(this, [this] {
    if (edit_->toPlainText() != text_.get()) putText(text_.get());
    last_ = text_.get();
  });
  count_.observe(this, [this] { renderCounter(); });
  putText(text_.get());
  render();
}

// Sees the editor's key presses before the editor does. With enterIsDone off, Enter passes through
// and starts a new line; whether that break stays is then up to dropBreaks.
bool MusicTextArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress && options_.enterIsDone) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keyboard's action is "done": Enter hands the text over and leaves the field.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (onChanged_) onChanged_(edit_->toPlainText());
      edit_->clearFocus();
      // Swallows the key, or the editor would still insert a line break.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Works as the title field's onEdited() does, but has to sort out by itself which changes come
// from the user.
void MusicTextArea::onEdited() {
  if (applying_) return;
  const QString typed = edit_->toPlainText();
  // textChanged can also fire when only the formatting changes; with the text unchanged there is
  // nothing to report.
  if (typed == last_) return;
  const QString text = musicFieldInput(last_, typed, options_.maxLength, options_.dropBreaks);
  if (text != typed) {
    const int grown = int(typed.size() - text.size());
    const int cursor = edit_->textCursor().position();
    putText(text);
    QTextCursor c = edit_->textCursor();
    c.setPosition(std::clamp(cursor - grown, 0, int(text.size())));
    edit_->setTextCursor(c);
  }
  last_ = text;
  if (onChanged_) onChanged_(text);
}

// Replaces the whole text without reporting it as an edit. applying_ has to cover setPlainText(),
// which emits textChanged at once, while last_ still holds the old text.
void MusicTextArea::putText(const QString& text) {
  applying_ = true;
  edit_->setPlainText(text);
  QTextCursor c = edit_->textCursor();
  c.movePosition(QTextCursor::End);
  edit_->setTextCursor(c);
  applying_ = false;
  last_ = text;
}

void MusicTextArea::renderCounter() {
  const LengthCount count{count_.get(), options_.maxLength};
  counter_->setText(count.text());
  musicCounterInk(counter_, count);
  // clear_ is declared as a plain QAbstractButton because MusicClearButton exists only in this
  // source file; the cast holds as long as the constructor creates that type.
  auto* clear = static_cast<MusicClearButton*>(clear_);
  clear->active = count_.get() > 0;
  clear->update();
}

void MusicTextArea::render() {
  const QString style = frameStyle(frame_->objectName());
  if (frame_->styleSheet() != style) frame_->setStyleSheet(style);
  const QString editStyle = QStringLiteral("QPlainTextEdit{background:transparent;border:none;color:%1;}")
                                .arg(pickThemeColor(colorBodyText).name());
  if (edit_->styleSheet() != editStyle) edit_->setStyleSheet(editStyle);
  renderCounter();
}

// ---- random-example button

MusicRandomButton::MusicRandomButton(QWidget* parent) : QAbstractButton(parent) {
  setText(tr_("aimusic_create_random"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // Its size follows the scale, as the style chips' does.
  Units::observe(this, [this] {
    // updateGeometry() makes the layout ask for sizeHint() again; update() alone would repaint the
    // button at its old size.
    updateGeometry();
    update();
  });
}

QSize MusicRandomButton::sizeHint() const {
  const QFontMetrics fm(pixelFont(sp(28)));
  // Picture and gap are rounded together here but separately in paintEvent(), so the two sums may
  // differ by a pixel; the 2 extra pixels leave room for that.
  return QSize(suRounded(24 + 8) + fm.horizontalAdvance(text()) + 2, std::max(suRounded(40), fm.height()));
}

void MusicRandomButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int icon = suPx(24);
  const QRect iconBox(0, (height() - icon) / 2, icon, icon);
  p.drawPixmap(iconBox, builtinPicture(QStringLiteral("music_random"), iconBox.size(), kPrimaryColor));
  p.setFont(pixelFont(sp(28)));
  p.setPen(kPrimaryColor);
  p.drawText(rect().adjusted(icon + suRounded(8), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- choice chip

MusicChoiceChip::MusicChoiceChip(const QString& name, Look look, QWidget* parent)
    : QAbstractButton(parent), look_(look) {
  setText(name);
  // Checkable only so that isChecked() can carry the selection: nextCheckState() is overridden to
  // do nothing, so a click emits clicked() but the look changes only through setChecked().
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(suRounded(210), suRounded(82));
}

void MusicChoiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  const double border = su(2);
  // A pen draws half its width on each side of the outline, so the box is drawn in by half the
  // border. With a 2 px border on a 210 px chip the box is 208 wide and the stroke just reaches
  // the widget's edge instead of being cut off.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  p.setPen(QPen(on ? kPrimaryColor : pickThemeColor(look_.border), border));
  p.setBrush(on ? pickThemeColor(look_.selectedFill) : pickThemeColor(look_.fill));
  p.drawRoundedRect(box, su(16), su(16));
  p.setFont(pixelFont(sp(28), on ? QFont::Medium : QFont::Normal));
  p.setPen(on ? pickThemeColor(look_.selectedText) : pickThemeColor(colorBodyText));
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- style chip

MusicStyleChip::MusicStyleChip(const QString& name, Mark mark, QWidget* parent)
    : QAbstractButton(parent), mark_(mark) {
  setText(name);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // Its size follows the scale: a chip laid out before the window grew would cut its name.
  Units::observe(this, [this] {
    updateGeometry();
    update();
  });
}

void MusicStyleChip::setHighlighted(bool on) {
  if (on == highlighted_) return;
  highlighted_ = on;
  update();
}

// At 1 px per unit, a 100 px name with a close mark gives 36 + 32 + 100 = 168 wide; a 700 px name
// without a mark is held to 560 + 36 = 596 and drawn with an ellipsis.
QSize MusicStyleChip::sizeHint() const {
  const QFontMetrics fm(pixelFont(sp(26)));
  const double mark = mark_ == Mark::none ? 0 : su(24 + 8);
  // Long names are cut: a chip is at most the width of a phone line.
  const int textWidth = std::min(fm.horizontalAdvance(text()), suRounded(560));
  // Rounded up from textBox()'s sides, so that a short name never loses its last character.
  return QSize(int(std::ceil(su(2 * 18) + mark)) + textWidth, suRounded(68));
}

// The room left for the name: 18 units off each side, and 24 + 8 more on the side of the mark.
// These figures must match sizeHint(), and paintEvent() places the mark relative to this box.
QRectF MusicStyleChip::textBox() const {
  QRectF content = QRectF(rect()).adjusted(su(18), 0, -su(18), 0);
  if (mark_ == Mark::add) content.setLeft(content.left() + su(24) + su(8));
  else if (mark_ == Mark::close) content.setRight(content.right() - su(24) - su(8));
  return content;
}

QString MusicStyleChip::shownText() const {
  // Rounded to the nearest pixel, not cut down: a box that comes out at 99.99 for a 100 px name
  // would otherwise count as 99 and put an ellipsis on a name that fits.
  return QFontMetrics(pixelFont(sp(26))).elidedText(text(), Qt::ElideRight, int(std::lround(textBox().width())));
}

void MusicStyleChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Disabled (the custom-style button past the limit): the whole chip at 60 %.
  if (!isEnabled()) p.setOpacity(0.6);
  const double border = su(2);
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  const bool on = highlighted_;
  p.setPen(QPen(on ? kPrimaryColor : pickThemeColor(kMusicChipBorder), border));
  p.setBrush(on ? pickThemeColor(kMusicSelectedFill) : QColor(Qt::transparent));
  p.drawRoundedRect(box, su(12), su(12));
  const QColor ink = on ? kPrimaryColor : pickThemeColor(colorBodyText);
  p.setFont(pixelFont(sp(26)));
  const QRectF text = textBox();
  const double markSize = su(24);
  p.setPen(QPen(ink, std::max(1.0, su(3)), Qt::SolidLine, Qt::RoundCap));
  if (mark_ == Mark::add) {
    // The mark lies outside the text box, 8 units before the name, which puts its left edge 18
    // units in from the chip's. Its strokes stop 15 % short of each side: a 24 px mark has arms of
    // 16.8 px.
    const QRectF m(text.left() - su(8) - markSize, height() / 2.0 - markSize / 2, markSize, markSize);
    p.drawLine(QPointF(m.center().x(), m.top() + markSize * 0.15), QPointF(m.center().x(), m.bottom() - markSize * 0.15));
    p.drawLine(QPointF(m.left() + markSize * 0.15, m.center().y()), QPointF(m.right() - markSize * 0.15, m.center().y()));
  } else if (mark_ == Mark::close) {
    // Mirror image of the add mark: 8 units after the name, ending 18 units before the right edge.
    // The diagonals are drawn in by a quarter, so in a 24 px box they run from 6 to 18.
    const QRectF m(text.right() + su(8), height() / 2.0 - markSize / 2, markSize, markSize);
    const double k = markSize * 0.25;
    p.drawLine(m.topLeft() + QPointF(k, k), m.bottomRight() - QPointF(k, k));
    p.drawLine(m.topRight() + QPointF(-k, k), m.bottomLeft() + QPointF(k, -k));
  }
  p.setPen(ink);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// ---- ready-prompt pill

MusicPromptPill::MusicPromptPill(const QString& name, QWidget* parent) : QAbstractButton(parent) {
  setText(name);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

QSize MusicPromptPill::sizeHint() const {
  const QFontMetrics fm(pixelFont(sp(26)));
  // Leaves 22 units on each side of the name, which keeps it clear of the round ends.
  return QSize(fm.horizontalAdvance(text()) + suRounded(44), suRounded(64));
}

void MusicPromptPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(ColorPair{argb(0xFFF0F1F3), argb(0xFF2C2C2C)}));
  // A radius of half the height turns both ends into half circles at whatever height the layout
  // gives.
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setPen(pickThemeColor(colorBodyText));
  p.setFont(pixelFont(sp(26)));
  p.drawText(rect(), Qt::AlignCenter, text());
}
