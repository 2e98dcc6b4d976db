/*
 * Builds the sheet on which the user writes a change request under the photo, and hands the text
 * back as the sheet's answer. Typing, pasting and clearing all end in edited(), which enforces the
 * limit and then brings the counter, the clear button and the make button into line with the text.
 * The photo and the text box scroll together in one area, while the make button is a child of the
 * sheet itself and floats over them. When the field takes the focus, a short animation scrolls it
 * up. showEditPromptSheet() opens the sheet and turns its answer into an optional string.
 */
#include "app/features/image_tools/edit_prompt_sheet.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>

#include "app/core/animation.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/image_provider.h"
#include "app/media/local_file.h"
#include "app/paint/colors.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/sheets/app_sheet.h"
#include "app/widgets/text/typed_limit.h"

namespace {

constexpr ColorPair kPromptBoxFill{argb(0xFFF5F6FA), argb(0xFF2C2C2C)};
constexpr ColorPair kPromptText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kPromptHint{argb(0xFFAAAAAA), argb(0xFF777777)};
constexpr QColor kPromptGrey = argb(0xFF999999);
constexpr double kPromptSide = 30;
constexpr double kPromptTopBar = 88;
constexpr double kPromptFieldLines = 10;
constexpr int kPromptScrollMs = 200;

}  // namespace

// The field: a paste is cut and cleaned before it is inserted, so a megabyte of clipboard
// text is never laid out.
class EditPromptField final : public QPlainTextEdit {
 public:
  // The sheet is kept as a plain pointer: it is the field's ancestor and owns it through the
  // widget tree, so it outlives the field's use.
  EditPromptField(EditPromptSheet* sheet, QWidget* parent) : QPlainTextEdit(parent), sheet_(sheet) {}

 protected:
  // Clipboard or dropped data without text, such as a bare image, is refused here.
  bool canInsertFromMimeData(const QMimeData* source) const override { return source && source->hasText(); }
  void insertFromMimeData(const QMimeData* source) override {
    if (source && source->hasText()) sheet_->insertPasted(source->text());
  }

 private:
  EditPromptSheet* sheet_;
};

// The photo from its local file; square when it has no size.
class EditPromptPicture final : public PictureView {
 public:
  using PictureView::PictureView;
};

// The animation runs from 0 to 1, and from and to are the scroll bar positions it is mapped onto.
struct EditPromptSheet::Private {
  AnimationController scroll;
  double from = 0, to = 0;
};

const QString& EditPromptSheet::hint() {
  static const QString text = QStringLiteral(
      "描述你想如何修改你的图片，越详细越好。例如：添加一束光打在主体人物上，让头发丝发光且呈现被微风吹起的效果，营造出温馨浪漫的氛围。");
  return text;
}

// A maximum of zero or less falls back to kDefaultMaxLength, so max_ is positive from here on.
EditPromptSheet::EditPromptSheet(PickedImage picture, int maxLength, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), max_(maxLength > 0 ? maxLength : kDefaultMaxLength),
      d(std::make_unique<Private>()) {
  setObjectName(QStringLiteral("edit_prompt_sheet"));
  area_ = new QScrollArea(this);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content has no layout: place() gives it a fixed size, and the scroll range follows from
  // that size.
  content_ = new QWidget;
  area_->setWidget(content_);
  area_->setAutoFillBackground(false);
  area_->viewport()->setAutoFillBackground(false);
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(16);
  pictureView_ = new EditPromptPicture(imageProviderForFile(LocalFile::own(picture_.path)), o, content_);
  box_ = new QWidget(content_);
  box_->setObjectName(QStringLiteral("edit_prompt_box"));
  box_->setAttribute(Qt::WA_StyledBackground);
  // The selector names the box's own id so that the fill and rounded corners are not taken over by
  // the labels and the field inside it.
  box_->setStyleSheet(QStringLiteral("#edit_prompt_box{background:%1;border-radius:%2px;}")
                          .arg(pickThemeColor(kPromptBoxFill).name())
                          .arg(suRounded(20)));
  label_ = new QLabel(QStringLiteral("输入改图要求"), box_);
  QFont lf = label_->font();
  lf.setPixelSize(std::max(1, qRound(sp(28))));
  lf.setWeight(QFont::Medium);
  label_->setFont(lf);
  label_->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(pickThemeColor(kPromptText).name()));
  field_ = new EditPromptField(this, box_);
  field_->setObjectName(QStringLiteral("edit_prompt_field"));
  field_->setPlaceholderText(hint());
  field_->setFrameShape(QFrame::NoFrame);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QFont ff = field_->font();
  ff.setPixelSize(std::max(1, qRound(sp(28))));
  field_->setFont(ff);
  QPalette pal = field_->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, pickThemeColor(kPromptText));
  pal.setColor(QPalette::PlaceholderText, pickThemeColor(kPromptHint));
  field_->setPalette(pal);
  counter_ = new QLabel(box_);
  QFont cf = counter_->font();
  cf.setPixelSize(std::max(1, qRound(sp(26))));
  counter_->setFont(cf);
  counter_->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(kPromptGrey.name()));
  auto* clear = new QPushButton(tr_("tool_detail_clear_btn"), box_);
  clear->setObjectName(QStringLiteral("edit_prompt_clear"));
  clear->setFont(cf);
  clear->setFlat(true);
  clear->setCursor(Qt::PointingHandCursor);
  clear_ = clear;
  // Clearing emits textChanged, so edited() resets the counter and disables the make button
  // without further code here.
  connect(clear, &QPushButton::clicked, this, [this] { field_->clear(); });
  make_ = new WideButton(QStringLiteral("立即制作"), [this] {
    // The button is disabled for an empty field as well; this test keeps an empty request from
    // being returned if the callback runs all the same.
    if (count_ == 0) return;
    // The QString passed back becomes the answer that showEditPromptSheet() waits for.
    if (Router* r = installedRouter()) r->back(text());
  }, true, this);
  connect(field_, &QPlainTextEdit::textChanged, this, [this] { edited(); });
  d->scroll.onValue(this, [this] {
    // With from 100 and to 300, a value of 0.5 puts the bar at 200.
    area_->verticalScrollBar()->setValue(qRound(d->from + (d->to - d->from) * d->scroll.value()));
  });
  // The signal is application-wide, so it also reports focus changes elsewhere; just those that
  // land on this field matter. Using the sheet as context ends the connection with it.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now == field_) scrollFieldIntoView();
  });
  // Sets the first counter text, colours and disabled state for the empty field. It has to come
  // after the counter and both buttons exist, since edited() uses them.
  edited();
}

EditPromptSheet::~EditPromptSheet() = default;

QString EditPromptSheet::text() const { return field_->toPlainText(); }

QString EditPromptSheet::counterText() const { return LengthCount{count_, max_}.text(); }

// Room is what the limit leaves once the selection is replaced: with a maximum of 50, 40
// characters present and 10 of them selected, 50 - 30 gives 20.
void EditPromptSheet::insertPasted(const QString& pasted) {
  QTextCursor c = field_->textCursor();
  const qsizetype room = max_ - (field_->toPlainText().size() - (c.selectionEnd() - c.selectionStart()));
  // The text is shortened before it is cleaned, so the cost stays bounded whatever was pasted. For
  // a room of 20, 144 characters are looked at, and the surplus makes up for line breaks that are
  // dropped. With no room, nothing is inserted.
  const QString kept = room > 0 ? cutText(withoutLineBreaks(pasted.left(room * 4 + 64)), room, QStringView()) : QString();
  c.insertText(kept);
  field_->setTextCursor(c);
}

// Compares the field with the last accepted text and writes back a corrected version if line
// breaks or excess length came in. previous_ must hold that accepted text when the next change
// arrives.
void EditPromptSheet::edited() {
  if (syncing_) return;
  const QString raw = field_->toPlainText();
  const TypedLimit kept = limitTyped(previous_, withoutLineBreaks(raw), max_);
  // The field is rewritten just when the text differs, because setPlainText() moves the cursor to
  // the start and drops the undo history.
  if (kept.text != raw) {
    // setPlainText() emits textChanged at once; the flag stops edited() from entering itself.
    syncing_ = true;
    field_->setPlainText(kept.text);
    QTextCursor c = field_->textCursor();
    // The cursor is held to the text's length, since a position past the end is not accepted by
    // QTextCursor.
    c.setPosition(int(std::min<qsizetype>(kept.cursor, kept.text.size())));
    field_->setTextCursor(c);
    syncing_ = false;
  }
  // From here the accepted text is used rather than raw, so the counter and the buttons match what
  // the field now shows.
  previous_ = kept.text;
  count_ = int(kept.text.size());
  counter_->setText(counterText());
  counter_->adjustSize();
  const QColor clearColour = count_ > 0 ? kPrimaryColor : kPromptGrey;
  clear_->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;}").arg(clearColour.name()));
  make_->setDisabled(count_ == 0);
  make_->update();
}

void EditPromptSheet::scrollFieldIntoView() {
  // The field's top a third of the window below its top (245 units when it cannot be placed).
  const QWidget* top = window();
  double target = su(245);
  if (top && field_->isVisible()) {
    const double fieldTop = box_->mapTo(top, QPoint(0, 0)).y();
    // Turns a window position into a scroll position: with the box at 700 in a window 900 high and
    // the bar at 100, the target is 700 - 300 + 100 = 500.
    target = fieldTop - top->height() / 3.0 + area_->verticalScrollBar()->value();
  }
  QScrollBar* bar = area_->verticalScrollBar();
  d->from = bar->value();
  // Near either end the box cannot reach the wished height, and the bar's range wins.
  d->to = std::clamp(target, 0.0, double(bar->maximum()));
  // from and to are set before the animation is put back to 0, so that a value of 0 maps to the
  // bar's present position and nothing jumps.
  d->scroll.setValue(0);
  d->scroll.animateTo(1, kPromptScrollMs, Curve::easeIn());
}

QSize EditPromptSheet::sizeHint() const {
  const int w = suRounded(750);
  // Most of the window: the photo, the box and the button over its bottom edge.
  const Router* r = installedRouter();
  // Without a router or host the height of 1624 units stands in for the window; the hint is then
  // nine tenths of that.
  const int screenH = r && r->host() ? r->host()->window()->height() : suRounded(1624);
  return QSize(w, std::min(suRounded(1600), int(screenH * 0.9)));
}

void EditPromptSheet::resizeEvent(QResizeEvent*) { place(); }

// Stacks photo and box in the scrolled content by hand, then places the scroll area and the
// floating button in the sheet. Positions inside the box are relative to the box.
void EditPromptSheet::place() {
  const int w = width();
  const int side = suRounded(kPromptSide);
  const int topBar = suRounded(kPromptTopBar);
  const int pw = std::max(1, w - 2 * side);
  // Without a known width and height the photo gets a square, which also avoids a division by
  // zero.
  const int ph = picture_.image_width > 0 && picture_.image_height > 0
                     ? int(double(pw) * picture_.image_height / picture_.image_width)
                     : pw;
  // A tall photo is held to a little more than half the sheet so the field stays near.
  const int shownH = std::min(ph, std::max(suRounded(200), int(height() * 0.55)));
  // The width shrinks with the held height to keep the proportions: at pw 690 a 1000 by 2000 photo
  // would be 1380 high; held to 550, it is 275 wide.
  const int shownW = ph > 0 ? std::min(pw, int(double(shownH) * pw / ph)) : pw;
  int y = 0;
  pictureView_->setGeometry((w - shownW) / 2, y, shownW, shownH);
  y += shownH + suRounded(20);
  const int pad = suRounded(24);
  const int lineH = QFontMetrics(field_->font()).lineSpacing();
  // The smaller of the two counts gives a field five lines high; longer text scrolls inside it.
  const int fieldH = int(lineH * std::min(kPromptFieldLines, 5.0)) + pad;
  const int labelH = label_->sizeHint().height();
  const int counterH = counter_->sizeHint().height();
  const int boxH = pad + labelH + pad / 2 + fieldH + pad / 2 + counterH + pad;
  box_->setGeometry(side, y, pw, boxH);
  label_->setGeometry(pad, pad, pw - 2 * pad, labelH);
  field_->setGeometry(pad, pad + labelH + pad / 2, pw - 2 * pad, fieldH);
  const int by = pad + labelH + pad / 2 + fieldH + pad / 2;
  counter_->setGeometry(pad, by, pw / 2, counterH);
  const int clearW = clear_->sizeHint().width();
  clear_->setGeometry(pw - pad - clearW, by, clearW, counterH);
  y += boxH;
  const int buttonH = make_->sizeHint().height();
  // The extra height at the end lets the box be scrolled clear of the button that lies over the
  // bottom of the sheet.
  y += buttonH + suRounded(160);
  content_->setFixedSize(w, y);
  // The strip above the area stays free for the top bar; the floor of 0 covers a sheet lower than
  // that strip.
  area_->setGeometry(0, topBar, w, std::max(0, height() - topBar));
  const int bw = std::min(make_->sizeHint().width(), w - 2 * side);
  make_->setGeometry((w - bw) / 2, height() - buttonH - suRounded(33), bw, buttonH);
  // The button overlaps the scroll area, its sibling, and must be above it to be seen and clicked.
  make_->raise();
}

Task<std::optional<QString>> showEditPromptSheet(PickedImage picture, int maxLength) {
  const QVariant answer = co_await showAppSheet(new EditPromptSheet(std::move(picture), maxLength));
  // An answer of any other type, including the invalid QVariant of a sheet closed without one,
  // counts as no request.
  if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return answer.toString();
}
