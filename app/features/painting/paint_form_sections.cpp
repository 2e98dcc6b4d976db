/*
 * Draws the sections of a painting form and turns taps and typing into calls on PaintFormLogic. A
 * section does not keep a choice of its own: a tap goes to the logic, the logic changes
 * PaintFormState, and an observer or the page's render brings the result back to the tiles. Tiles
 * are rebuilt when their list differs from the one last shown; otherwise their checked marks and
 * colours are refreshed. The prompt section works in both directions, so it guards against its own
 * changes coming back to it as typing.
 */
#include "app/features/painting/paint_form_sections.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/clock.h"
#include "app/core/list_bound.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/painting/paint_form_logic.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/state/paint_create_state.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/section_header.h"
#include "app/widgets/lists/sideways_strip.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/text/typed_limit.h"

namespace {

constexpr ColorPair kNeutralFill{argb(0xFFF5F6F8), argb(0xFF2A2A2A)};
constexpr ColorPair kNeutralBorder{argb(0xFFEEEEEE), argb(0xFF333333)};
// A deep blue in dark (as the pale one in light) so that the texts on it read at 4.5:1.
constexpr ColorPair kSelectedFill{argb(0xFFE8F1FE), argb(0xFF173A6B)};
constexpr ColorPair kSelectedInk{argb(0xFF1973F9), argb(0xFFFFFFFF)};
// A selected model's name and description on kSelectedFill.
constexpr ColorPair kSelectedName{argb(0xFF1565D8), argb(0xFFFFFFFF)};
constexpr ColorPair kSelectedDesc{argb(0xFF666666), argb(0xFFA8C1E6)};


QColor titleColour() { return pickThemeColor(colorBodyText); }

// takeAt hands the item to the caller, so it is deleted here; a stretch has no widget and ends
// with its item. Widgets go through deleteLater because a rebuild can start from the click of a
// tile in this very row.
void clearRow(QLayout* row) {
  while (QLayoutItem* item = row->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

// ---- tiles

// A checkable tile in a rounded frame: accent border and light blue fill when checked.
class ChoiceTile : public QAbstractButton {
 public:
  explicit ChoiceTile(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
  }

 protected:
  // Draws the frame; returns the box inside its 2-unit border line.
  QRectF paintFrame(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // Moved in by half the pen's width, since a pen is drawn centred on its path and the outer
    // half would be cut off. A tile of 118 units gets a box of 116.
    const QRectF box = QRectF(rect()).adjusted(su(1), su(1), -su(1), -su(1));
    p.setPen(QPen(on ? kPrimaryColor : pickThemeColor(kNeutralBorder), su(2)));
    p.setBrush(on ? pickThemeColor(kSelectedFill) : pickThemeColor(kNeutralFill));
    p.drawRoundedRect(box, su(16), su(16));
    return box;
  }
};

class SizeTile : public ChoiceTile {
 public:
  SizeTile(PaintSize size, QWidget* parent) : ChoiceTile(parent), size_(std::move(size)) {
    auto applyScale = [this] { setFixedSize(suRounded(118), suRounded(118)); };
    Units::follow(this, applyScale);
  }
  const PaintSize& paintSize() const { return size_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintFrame(p);
    const bool on = isChecked();
    const QColor ink = on ? pickThemeColor(kSelectedInk) : pickThemeColor(kPaintGreyText);
    const QSizeF shape = paintSizeShape(size_.proportion);
    const double textLine = su(34), bottom = su(8);
    // Laid out from the bottom up. In a tile of 118 units the text takes 76 to 110 and the shape
    // stands on 76, so a "9:16" shape, about 57 high, begins near 19.
    const QRectF textRect(0, height() - bottom - textLine, width(), textLine);
    const QRectF shapeRect(width() / 2.0 - su(shape.width()) / 2,
                           textRect.top() - su(shape.height()), su(shape.width()),
                           su(shape.height()));
    p.setPen(QPen(ink, su(2)));
    p.setBrush(Qt::NoBrush);
    // Pulled in by half the 2-unit pen, so the outline keeps within the shape's size.
    p.drawRoundedRect(shapeRect.adjusted(su(1), su(1), -su(1), -su(1)), su(8), su(8));
    p.setPen(on ? pickThemeColor(kSelectedInk) : titleColour());
    p.setFont(pixelFont(su(24)));
    p.drawText(textRect, Qt::AlignCenter, size_.proportion);
  }

 private:
  PaintSize size_;
};

class ModelTile : public ChoiceTile {
 public:
  ModelTile(PaintModel model, QWidget* parent) : ChoiceTile(parent), model_(std::move(model)) {
    // The display texts are prepared once and not at every paint. model_ keeps the record as it
    // came, for comparing.
    shown_ = {shownText(model_.name), shownText(model_.desc)};
    auto applyScale = [this] { setFixedHeight(suRounded(100)); };
    Units::follow(this, applyScale);
  }
  const PaintModel& model() const { return model_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF box = paintFrame(p);
    const bool on = isChecked();
    const QRectF text = box.adjusted(su(30), 0, -su(30), 0);
    p.setFont(pixelFont(su(28), QFont::Medium));
    p.setPen(on ? pickThemeColor(kSelectedName) : titleColour());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown_.name);
    p.setFont(pixelFont(su(28)));
    p.setPen(pickThemeColor(on ? kSelectedDesc : kPaintGreyText));
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, shown_.desc);
  }

 private:
  PaintModel model_;
  struct {
    QString name, desc;
  } shown_;
};

class ClearButton : public QAbstractButton {
 public:
  explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
    setText(tr_("tool_detail_clear_btn"));
    setCursor(Qt::PointingHandCursor);
  }
  // Changes the colour alone; the button can be tapped either way. renderCounter sets it when the
  // prompt has text.
  bool active = false;
  QSize sizeHint() const override {
    const QFontMetrics fm(pixelFont(su(26)));
    // The 64 units of width leave 32 on each side of the centred text, which the prompt section
    // counts on when it places the button.
    return QSize(fm.horizontalAdvance(text()) + suRounded(64), fm.height() + suRounded(26));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(pixelFont(su(26)));
    p.setPen(active ? kPrimaryColor : pickThemeColor(kPaintGreyText));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

// ---- shared helpers

QSizeF paintSizeShape(const QString& proportion) {
  // Gives a size in units whose shorter side is e. "1:1" gives 50 by 50, "3:4" gives 40 by about
  // 53, and "16:9" gives about 57 by 32. Text that is not two positive whole numbers around one
  // colon gives the 50 by 50 square.
  const QStringList parts = proportion.split(QLatin1Char(':'));
  bool okW = false, okH = false;
  const int w = parts.size() == 2 ? parts[0].trimmed().toInt(&okW) : 0;
  const int h = parts.size() == 2 ? parts[1].trimmed().toInt(&okH) : 0;
  double e = 50;
  if (!okW || !okH || w <= 0 || h <= 0) return QSizeF(e, e);
  // Longer shapes start from a smaller side so that they fit above the text of a SizeTile. With
  // 50, "9:16" would be about 89 high where 76 units are free.
  if (w == 3 || h == 3) {
    e = 40;
  } else if (w == 9 || h == 9) {
    e = 32;
  }
  if (h < w) return QSizeF(double(w) * e / h, e);
  return QSizeF(e, double(h) * e / w);
}

// Line breaks go first, so they do not count towards the limit. The cut applies when the text has
// grown, because setPromptText may put in a longer one. If the limit were 10, a text of 14 edited
// down to 13 would stay, while one edited up to 15 would be cut to 10.
QString filterPromptInput(const QString& before, const QString& typed) {
  QString text = typed;
  text.remove(QLatin1Char('\n'));
  text.remove(QChar(QChar::ParagraphSeparator));
  text.remove(QChar(QChar::LineSeparator));
  if (text.size() > kPromptTypingLimit && text.size() > before.size())
    text.truncate(kPromptTypingLimit);
  return text;
}

QWidget* buildPaintSectionHeader(PaintHeaderKind kind, const QString& title, QWidget* afterTitle,
                                 QWidget* atEnd) {
  // The simple header has no place at its end, so atEnd counts for the full kind only.
  if (kind == PaintHeaderKind::simple) return buildSectionHeaderSimple(title, afterTitle);
  return buildSectionHeader(title, afterTitle, atEnd);
}

void setGreyText(QWidget* w) {
  const QString style = QStringLiteral("color:%1;").arg(pickThemeColor(kPaintGreyText).name());
  // Setting a style sheet makes Qt style the widget again, so an unchanged one is skipped; this
  // runs at every render.
  if (w->styleSheet() != style) w->setStyleSheet(style);
}

void fillPaintPageColour(QWidget* w) {
  fillWithThemeColour(w, kPaintPageColour);
}

QWidget* paintSpacer(double units, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto applyScale = [w, units] { w->setFixedHeight(suRounded(units)); };
  Units::follow(w, applyScale);
  return w;
}

// ---- section bases

PaintSection::PaintSection(QWidget* parent) : QWidget(parent) {
  // The outer column holds the header, the body and a gap of 40 units. Subclasses fill the body,
  // so the gap stays last whatever they add.
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);
  column_->addLayout(body_);
  column_->addWidget(paintSpacer(40));
}

void PaintSection::setHeader(PaintHeaderKind kind, const QString& title, QWidget* afterTitle,
                             QWidget* atEnd) {
  // Inserted at the front because the constructor has already added the body and the gap.
  column_->insertWidget(0, buildPaintSectionHeader(kind, title, afterTitle, atEnd));
}

// The list is emptied together with the row, since its pointers lead to widgets that are about to
// be deleted and checkTiles walks through them.
void PaintSection::clearTiles(QLayout* row) {
  clearRow(row);
  tiles_.clear();
}

void PaintSection::addTile(QBoxLayout* row, QAbstractButton* tile, std::function<void()> onTap) {
  // With the section as context, the connection ends when the section does, even if the tile
  // outlives it for a moment.
  QObject::connect(tile, &QAbstractButton::clicked, this, std::move(onTap));
  row->addWidget(tile);
  tiles_.append(tile);
}

PaintChoicePicker::PaintChoicePicker(PaintFormLogic& logic, PaintFormState& state,
                                     PaintHeaderKind headers, const QString& title,
                                     std::function<void()> unfocus, QWidget* parent)
    : PaintSection(parent), logic_(logic), state_(state), unfocus_(std::move(unfocus)) {
  setHeader(headers, title);
}

// The prompt loses the focus before the choice is made, because choosing can rebuild the tiles.
// The unfocus function may be empty.
void PaintChoicePicker::addChoice(QBoxLayout* row, QAbstractButton* tile, std::function<void()> choose) {
  addTile(row, tile, [this, choose = std::move(choose)] {
    if (unfocus_) unfocus_();
    choose();
  });
}

// A click has already flipped the checkable tile by itself, so tapping the selected one would
// leave it unchecked; the state has the last word here. The explicit update repaints tiles whose
// mark stayed the same but whose theme colours may have changed.
void PaintChoicePicker::checkTiles(const std::function<bool(QAbstractButton*)>& selected) {
  for (QAbstractButton* tile : tiles_) {
    tile->setChecked(selected(tile));
    tile->update();
  }
}

// ---- prompt section

PaintPromptSection::PaintPromptSection(PaintFormLogic& logic, PaintFormState& state,
                                       PaintHeaderKind headers, QWidget* parent)
    : PaintSection(parent), logic_(logic), state_(state) {
  setHeader(headers, tr_("paint_title_prompt"));
  QVBoxLayout* col = body();

  auto* frameRow = new QHBoxLayout;
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("paint_prompt_frame"));
  frame->setAttribute(Qt::WA_StyledBackground);
  frame_ = frame;
  auto* inner = new QVBoxLayout(frame);
  inner->setSpacing(0);
  box_ = new QPlainTextEdit;
  box_->setFrameShape(QFrame::NoFrame);
  box_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves on to the next control instead of putting a tab character into the prompt.
  box_->setTabChangesFocus(true);
  box_->setPlaceholderText(state_.placeholder);
  box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  box_->installEventFilter(this);
  inner->addWidget(box_);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  counter_ = new QLabel;
  bottom->addWidget(counter_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  bottom->addStretch(1);
  auto* clear = new ClearButton(frame);
  clear_ = clear;
  bottom->addWidget(clear_, 0, Qt::AlignRight | Qt::AlignVCenter);
  auto* bottomHost = new QWidget;
  bottomHost->setLayout(bottom);
  inner->addWidget(bottomHost);
  frameRow->addWidget(frame);
  col->addLayout(frameRow);

  chipStrip_ = new QWidget(this);
  auto* chipCol = new QVBoxLayout(chipStrip_);
  auto* chipContent = new QWidget;
  chipRow_ = new QHBoxLayout(chipContent);
  chipRow_->addStretch(1);
  QScrollArea* strip = buildSidewaysStrip(chipContent, 0, chipStrip_);
  chipCol->addWidget(strip);
  col->addWidget(chipStrip_);
  // Shown while the window's scale changes (maximised), the section is sized again for it.
  auto applyScale = [this, frameRow, inner, bottom, bottomHost, chipCol, strip] {
    frameRow->setContentsMargins(suRounded(30), 0, suRounded(30), 0);
    inner->setContentsMargins(suRounded(32), suRounded(30), suRounded(32), 0);
    box_->setFont(pixelFont(sp(28)));
    box_->setCursorWidth(std::max(1, suRounded(2)));
    counter_->setFont(pixelFont(su(26)));
    bottomHost->setFixedHeight(suRounded(62));
    // The negative margin cancels the frame's right margin of 32 units, so the clear button's tap
    // area reaches the edge of the frame. Its text still ends 32 units from the edge, thanks to
    // the button's own padding.
    bottom->setContentsMargins(0, 0, -suRounded(32), 0);
    chipCol->setContentsMargins(0, suRounded(20), 0, 0);
    chipRow_->setContentsMargins(suRounded(30), 0, 0, 0);
    chipRow_->setSpacing(suRounded(10));
    strip->setFixedHeight(suRounded(56));
    // The button's size hint depends on the scale, so the layout has to ask for it again.
    // fitBoxHeight comes after the new font for the same reason: it measures with it.
    clear_->updateGeometry();
    fitBoxHeight();
    updateGeometry();
  };
  Units::follow(this, applyScale);

  // An edit runs through onTextEdited to the logic, which sets promptText and so calls renderText.
  // That finds the box already holding the text and stops, which closes the circle.
  QObject::connect(box_, &QPlainTextEdit::textChanged, this, [this] { onTextEdited(); });
  QObject::connect(clear_, &QAbstractButton::clicked, this, [this] { logic_.setPromptText(QString()); });
  state_.promptText.observe(this, [this] { renderText(); });
  state_.promptLength.observe(this, [this] { renderCounter(); });
  // Lets other code end the typing by setting promptFocus to false. A true value does not move the
  // focus into the box.
  state_.promptFocus.observe(this, [this] {
    if (!state_.promptFocus.get() && box_->hasFocus()) box_->clearFocus();
  });
  renderText();
  render();
}

bool PaintPromptSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_) {
    // Keeps promptFocus equal to the real focus, however the box got or lost it.
    if (event->type() == QEvent::FocusIn) state_.promptFocus.set(true);
    if (event->type() == QEvent::FocusOut) state_.promptFocus.set(false);
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // The keyboard action is "done": Enter hands the text over and leaves the box.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        logic_.onPromptChanged(box_->toPlainText());
        unfocus();
        // The key is used up here, so the box does not add a line break.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PaintPromptSection::unfocus() {
  state_.promptFocus.set(false);
  // Also covers a box that has the focus while promptFocus was false already.
  if (box_->hasFocus()) box_->clearFocus();
}

void PaintPromptSection::onTextEdited() {
  // putText changes the box from code, and the box reports that as an edit too; such reports are
  // ignored.
  if (applying_) return;
  const QString typed = box_->toPlainText();
  const QString text = filterPromptInput(lastText_, typed);
  // The box is rewritten only when the filter changed something, because putText moves the cursor
  // to the end and would disturb typing in the middle.
  if (text != typed) putText(text);
  // Stored before the logic is told, as the measure of growth for the next edit.
  lastText_ = text;
  fitBoxHeight();
  logic_.onPromptChanged(text);
}

// setPlainText reports the change before it returns, so the flag has to be up around the whole
// step. Callers set lastText_ and the height themselves, because onTextEdited does not run for
// this change.
void PaintPromptSection::putText(const QString& text) {
  applying_ = true;
  box_->setPlainText(text);
  QTextCursor c = box_->textCursor();
  c.movePosition(QTextCursor::End);
  box_->setTextCursor(c);
  applying_ = false;
}

void PaintPromptSection::fitBoxHeight() {
  // One line up to six; more text scrolls inside the box.
  const int line = QFontMetrics(box_->font()).lineSpacing();
  int lines = 1;
  if (box_->width() > 0) {
    const QFontMetrics fm(box_->font());
    // The 8 pixels are the text document's default margin of 4 on each side. The floor of 1 keeps
    // the division below valid in a very narrow box.
    const int usable = std::max(1, box_->viewport()->width() - 8);
    // An estimate from the text's width as one line, not from the real wrapping. A text 700 wide
    // in 300 usable pixels gives 3 lines; with a line spacing of 20 the height is 3 * 30 + 10 =
    // 100. From six lines on it stays at 190.
    lines = std::max(1, int(std::ceil(double(fm.horizontalAdvance(box_->toPlainText())) / usable)));
  }
  const int h = std::min(lines, 6) * int(std::lround(line * 1.5)) + 10;
  if (box_->height() != h) box_->setFixedHeight(h);
}

void PaintPromptSection::renderText() {
  const QString text = state_.promptText.get();
  // An equal text is left alone, so the cursor stays where the user is typing.
  if (box_->toPlainText() == text) {
    lastText_ = text;
    return;
  }
  putText(text);
  lastText_ = text;
  fitBoxHeight();
}

void PaintPromptSection::renderCounter() {
  // A length past int's range is over any limit: clamped, it still counts as over.
  const auto counted = [](qint64 n) { return int(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max())); };
  counter_->setText(LengthCount{counted(state_.promptLength.get()), counted(state_.promptMaxLength)}.text());
  auto* clear = static_cast<ClearButton*>(clear_);
  clear->active = state_.promptLength.get() > 0;
  clear->update();
}

void PaintPromptSection::render() {
  // Colours follow the theme on every render.
  const QString frameStyle = QStringLiteral("#paint_prompt_frame{background:%1;border-radius:%2px;}")
                                 .arg(pickThemeColor(kNeutralFill).name())
                                 .arg(suRounded(12));
  // The rule names the frame by its object name, so the background and the corners do not spread
  // to the widgets inside it.
  if (frame_->styleSheet() != frameStyle) frame_->setStyleSheet(frameStyle);
  const QString boxStyle = QStringLiteral("QPlainTextEdit{background:transparent;color:%1;}")
                               .arg(titleColour().name());
  if (box_->styleSheet() != boxStyle) box_->setStyleSheet(boxStyle);
  setGreyText(counter_);
  box_->setPlaceholderText(state_.placeholder);
  fitBoxHeight();
  renderCounter();
  chipStrip_->setVisible(!state_.promptExamples.isEmpty());
  const QList<PaintPromptExample> examples = state_.promptExamples.first(
      shownEntries(state_.promptExamples.size(), kMaxChips, "PaintPromptSection"));
  // Unchanged examples keep their chips. This return has to stay behind the colours, the
  // placeholder and the counter, which are refreshed at every render.
  if (shownExamples_ == examples) return;
  shownExamples_ = examples;
  clearTiles(chipRow_);
  for (const PaintPromptExample& example : shownExamples_) {
    // Copied for the tap, since shownExamples_ can be replaced before the chip is tapped or the
    // short delay is over.
    const QString prompt = example.prompt;
    addTile(chipRow_, buildTextChip(example.show_prompt, 56), [this, prompt] {
      unfocus();
      // The keyboard goes first; the text follows a moment later.
      appClock().after(10, this, [this, prompt] { logic_.setPromptText(prompt); });
    });
  }
  // clearTiles took the old stretch out as well. Without a new one the chips would spread over the
  // row instead of standing at the left.
  chipRow_->addStretch(1);
}

// ---- size picker

PaintSizePicker::PaintSizePicker(PaintFormLogic& logic, PaintFormState& state,
                                 PaintHeaderKind headers, std::function<void()> unfocus,
                                 QWidget* parent)
    : PaintChoicePicker(logic, state, headers, tr_("paint_title_size"), std::move(unfocus), parent) {
  auto* content = new QWidget;
  row_ = new QHBoxLayout(content);
  row_->addStretch(1);
  strip_ = buildSidewaysStrip(content, 0, this);
  body()->addWidget(strip_);
  auto applyScale = [this] {
    row_->setContentsMargins(suRounded(30), 0, 0, 0);
    row_->setSpacing(suRounded(20));
    strip_->setFixedHeight(suRounded(118));
  };
  Units::follow(this, applyScale);
  // A selection made in code, such as the first size of a new configuration, marks its tile
  // through this too.
  state_.selectedSize.observe(this, [this] { render(); });
  render();
}

void PaintSizePicker::render() {
  // Two separate cases: without a size list the whole section is hidden, while an empty list keeps
  // the header and hides just the strip.
  setVisible(state_.sizesShown);
  strip_->setVisible(!state_.sizes.isEmpty());
  const QList<PaintSize> sizes =
      state_.sizes.first(shownEntries(state_.sizes.size(), kMaxTiles, "PaintSizePicker"));
  // Compared with the list last shown, so a plain change of selection keeps the tiles and the
  // scroll position.
  if (shown_ != sizes) {
    shown_ = sizes;
    clearTiles(row_);
    for (const PaintSize& size : shown_)
      addChoice(row_, new SizeTile(size, nullptr), [this, size] { logic_.selectSize(size); });
    row_->addStretch(1);
  }
  checkTiles([this](QAbstractButton* tile) {
    // The cast holds because render puts nothing but SizeTile into this picker. Matching goes by
    // the id, the same value that selectSize puts into the post data.
    return static_cast<SizeTile*>(tile)->paintSize().size_id == state_.selectedSize.get().size_id;
  });
}

// ---- model picker

PaintModelPicker::PaintModelPicker(PaintFormLogic& logic, PaintFormState& state,
                                   PaintHeaderKind headers, std::function<void()> unfocus,
                                   QWidget* parent)
    : PaintChoicePicker(logic, state, headers, tr_("paint_title_module"), std::move(unfocus), parent) {
  // The tiles get a layout of their own inside the body, so clearTiles can empty it without
  // touching the header or the gap.
  column_ = new QVBoxLayout;
  body()->addLayout(column_);
  auto applyScale = [this] {
    column_->setContentsMargins(suRounded(30), 0, suRounded(30), 0);
    column_->setSpacing(suRounded(20));
  };
  Units::follow(this, applyScale);
  // selectModel stores the model before it asks for the cost, so the mark moves at once and does
  // not wait for the answer.
  state_.selectedModel.observe(this, [this] { render(); });
  render();
}

void PaintModelPicker::render() {
  // With one model there is nothing to choose; it stays selected.
  setVisible(state_.models.size() >= 2);
  const QList<PaintModel> models =
      state_.models.first(shownEntries(state_.models.size(), kMaxTiles, "PaintModelPicker"));
  // Each new tile carries its own copy of the model into the tap, so a later change of
  // state_.models does not affect it.
  if (shown_ != models) {
    shown_ = models;
    clearTiles(column_);
    for (const PaintModel& model : shown_)
      addChoice(column_, new ModelTile(model, nullptr), [this, model] { logic_.selectModel(model); });
  }
  checkTiles([this](QAbstractButton* tile) {
    // Matching goes by the model value, which is also what selectModel puts into the post data.
    return static_cast<ModelTile*>(tile)->model().model == state_.selectedModel.get().model;
  });
}

// ---- create bar

CreateButton* buildPaintCreateBar(QWidget* parent, PaintFormState& state, std::function<void()> onCreate) {
  CreateButtonOptions options;
  // The button gets pointers to the live values, not copies, so the form state and the app logic
  // must outlive it. The cost is different: it is handed over once here, and later changes reach
  // the button through setCredits in the page's render.
  options.enabled = &state.canSubmit;
  options.account = &AppLogic::ensureRegistered()->state.accountInfo;
  options.width = parent->width();
  CreateButton* button = buildCreateButton(parent, state.credits, tr_("paint_btn_create"),
                                           std::move(onCreate), options);
  fillPaintPageColour(button);
  return button;
}
