/*
 * Shows a cut's title and segments in boxes that switch between marked text and a plain field. An
 * edit runs from the field through fieldChanged and onEdited to the logic, which stores it and
 * writes the editor record that the counter watches. Changes made by the logic come back through
 * render, which matches the cards to the segments and gives the built boxes their new text. Cards
 * begin as empty shells of estimated height and are filled by buildVisibleCards when they come
 * near the view. The editing flag in a box's record decides its mode.
 */
#include "app/features/storyboard/ai_video_cut_page.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_cut_logic.h"
#include "app/features/storyboard/ai_video_cut_replace.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/shell/keyboard_hook.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/section_header.h"
#include "app/widgets/text/typed_limit.h"

namespace {

constexpr ColorPair kCutPageColor{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kCutCardColor{argb(0xFFF6F7F9), argb(0xFF1E1E20)};
constexpr ColorPair kCutTextColor{argb(0xFF222222), argb(0xFFEDEDED)};
constexpr ColorPair kCutGreyColor{argb(0xFF999999), argb(0xFF8E8E93)};
constexpr ColorPair kCutFlaggedColor{argb(0xFFFF5E3E), argb(0xFFFF5E3E)};
constexpr ColorPair kCutReplaceColor{argb(0xFFE8F0FE), argb(0xFF23324A)};
constexpr ColorPair kCutBlueColor{kPrimaryColor, kPrimaryColor};
constexpr double kCutSide = 40;       // design units from both sides
constexpr double kCutTextUnits = 28;  // both modes draw the text at this size
constexpr double kCutLineHeight = 1.4;
constexpr int kCutMaxFieldLines = 10;
constexpr double kCutEndUnits = 160;
constexpr double kCutBarUnits = 150;
constexpr int kCutResultDelayMs = 200;

QFont cutFont(const QFont& base, double units, bool bold = false) {
  QFont f = base;
  // Qt accepts only pixel sizes above 0, so a very small scale ends at 1.
  f.setPixelSize(std::max(1, int(std::lround(sp(units)))));
  f.setBold(bold);
  return f;
}

QLabel* cutLabel(const QString& text, double units, ColorPair color, bool bold, const char* name) {
  auto* l = new QLabel(text);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(cutFont(l->font(), units, bold));
  followThemeColour(l, QPalette::WindowText, color);
  return l;
}

// A bottom-bar button: a rounded panel with its text.
QWidget* cutBarButton(const QString& text, ColorPair background, ColorPair color, const char* name,
                      std::function<void()> onTap) {
  auto* panel = new RoundedPanel(background, su(20));
  panel->setObjectName(QString::fromLatin1(name) + QStringLiteral("_panel"));
  auto* button = new FlatTextButton(text, color, sp(30), QFont::DemiBold, panel);
  button->setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(button);
  QObject::connect(button, &QAbstractButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
  return panel;
}

// A line break typed or pasted into a text goes; the rest is cut to the limit, and a cut says so.
QString cutCleanTyped(QString text, qint64 max) {
  // Breaks go before the limit is applied, so they use up none of it: with a limit of 3, "a", a
  // break and "bc" stay whole as "abc". The toast compares with the text after this step, so
  // losing a break alone shows none.
  text = withoutLineBreaks(std::move(text));
  const QString kept = leftWhole(text, max);
  if (kept.size() < text.size()) showToast(cutToLimitText(int(max)));
  return kept;
}

}  // namespace

// ---- CutTextBox

CutTextBox::CutTextBox(SegmentEditor& editor, qint64 maxLength, QWidget* parent)
    : QWidget(parent), editor_(editor), maxLength_(maxLength) {
  setObjectName(QStringLiteral("cut_text_box"));
  setCursor(Qt::IBeamCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Makes the surrounding layout ask heightForWidth, so the box grows when its text wraps onto
  // more lines.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The record, not the box, holds the mode. The page can therefore end editing by clearing the
  // flag, without knowing whether a field exists.
  editor_.editing.observe(this, [this] { modeChanged(); });
}

CutTextBox::~CutTextBox() = default;

QFont CutTextBox::textFont() const { return cutFont(font(), kCutTextUnits); }
// 28 units times 1.4 gives 39.2 per line. Height, field and painting all use this step; if one
// differed, the text would jump when the mode changes.
double CutTextBox::lineAdvance() const { return sp(kCutTextUnits) * kCutLineHeight; }

bool CutTextBox::editing() const { return editor_.editing.get(); }

// Expects a callable split, which is kept and used again for each later edit. An open field is
// rewritten only if its text differs.
void CutTextBox::setModel(const QString& text, const std::function<QList<TextSplitPart>(const QString&)>& split) {
  split_ = split;
  text_ = text;
  parts_ = split_(text_);
  syncField();
  updateGeometry();
  update();
}

void CutTextBox::setFieldText(const QString& text, int cursor) {
  // setPlainText emits textChanged. The flag stops fieldChanged from taking the program's own
  // write for typing and reporting it as an edit.
  settingField_ = true;
  // This replaces the whole content, so line height and cursor have to be set again afterwards.
  field_->setPlainText(text);
  // The field's lines stand where the marked text draws them.
  QTextBlockFormat f;
  f.setLineHeight(lineAdvance(), QTextBlockFormat::FixedHeight);
  QTextCursor all(field_->document());
  all.select(QTextCursor::Document);
  all.mergeBlockFormat(f);
  QTextCursor at(field_->document());
  // The old position can lie behind the end of a shorter text.
  at.setPosition(std::clamp(cursor, 0, int(text.size())));
  field_->setTextCursor(at);
  settingField_ = false;
}

void CutTextBox::syncField() {
  // Equal text is left alone, since writing it again would clear the field's undo history.
  if (field_ && field_->toPlainText() != text_) setFieldText(text_, field_->textCursor().position());
}

int CutTextBox::linesFor(int width, const QString& text) const {
  // An empty text still counts as one line, so the box keeps a height that can be tapped.
  if (width <= 0 || text.isEmpty()) return 1;
  QTextLayout layout(text, textFont());
  QTextOption option;
  // Has to match the wrap mode in paintEvent, or the measured height would not fit the lines
  // drawn.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int n = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++n;
  }
  layout.endLayout();
  return std::max(1, n);
}

int CutTextBox::heightForWidth(int width) const {
  int lines = linesFor(width, text_);
  // While editing, the height stops at ten lines and the field scrolls. A text of 14 lines takes
  // 14 × 39.2 = 548.8 units when marked, but 392 in the field.
  if (editing()) lines = std::clamp(lines, 1, kCutMaxFieldLines);
  return int(std::ceil(lines * lineAdvance()));
}

QSize CutTextBox::sizeHint() const {
  // Before the first layout there is no width yet, so 600 design units stand in.
  const int w = width() > 0 ? width() : suRounded(600);
  return {w, heightForWidth(w)};
}

void CutTextBox::resizeEvent(QResizeEvent*) {
  if (field_) field_->setGeometry(rect());
}

void CutTextBox::paintEvent(QPaintEvent*) {
  // The field has a transparent background, so marked text painted now would show through behind
  // it.
  if (editing()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  QTextLayout layout(text_, textFont());
  QList<QTextLayout::FormatRange> formats;
  int at = 0;
  // The parts are taken as consecutive pieces of text_, each starting where the last one ended:
  // lengths 2, 1 and 3 give the ranges 0–2, 2–3 and 3–6.
  for (const TextSplitPart& part : parts_) {
    QTextLayout::FormatRange f;
    f.start = at;
    f.length = int(part.text.size());
    f.format.setForeground(pickThemeColor(part.flagged ? kCutFlaggedColor : kCutTextColor));
    formats.append(f);
    at += f.length;
  }
  layout.setFormats(formats);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const double advance = lineAdvance();
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width());
    // At the top of its advance, as the field's fixed line height places it.
    line.setPosition(QPointF(0, y));
    y += advance;
  }
  layout.endLayout();
  layout.draw(&p, QPointF(0, 0));
}

void CutTextBox::mousePressEvent(QMouseEvent* event) {
  // An accepted press does not travel on to the card, whose event filter would end editing again.
  event->accept();
  if (!editing() && onTapped) onTapped();
}

void CutTextBox::startEditing() {
  // The field is made at the first tap and then kept, so texts that are merely read cost no editor
  // widget.
  if (!field_) {
    field_ = new QTextEdit(this);
    field_->setObjectName(QStringLiteral("cut_text_field"));
    field_->setAcceptRichText(false);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setFont(textFont());
    field_->document()->setDocumentMargin(0);
    field_->setContentsMargins(0, 0, 0, 0);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    followThemeColour(field_, QPalette::Text, kCutTextColor);
    field_->installEventFilter(this);
    QObject::connect(field_, &QTextEdit::textChanged, this, [this] { fieldChanged(); });
    field_->setGeometry(rect());
    field_->hide();
    setFieldText(text_, int(text_.size()));
  }
  // Setting the flag runs modeChanged, which shows the field; only then is it given the focus.
  editor_.editing.set(true);
  field_->setFocus(Qt::MouseFocusReason);
  field_->moveCursor(QTextCursor::End);
}

void CutTextBox::dropFocus() {
  // Clearing the focus sends a FocusOut through eventFilter, which also ends editing when no
  // on-screen keyboard is up.
  if (field_ && field_->hasFocus()) field_->clearFocus();
}

void CutTextBox::modeChanged() {
  if (field_) {
    field_->setVisible(editing());
    field_->setGeometry(rect());
  }
  // The ten-line cap holds in one mode only, so the height may change with the mode and the layout
  // has to ask again.
  updateGeometry();
  update();
}

void CutTextBox::fieldChanged() {
  if (settingField_ || !field_) return;
  const QString typed = field_->toPlainText();
  const QString clean = cutCleanTyped(typed, maxLength_);
  // The cursor moves back by the number of characters dropped. Pasting "x", a break and "y" after
  // the "a" of "abc" gives 6 characters with the cursor at 4; 5 are kept and the cursor goes to 3,
  // still behind the "y".
  if (clean != typed) setFieldText(clean, field_->textCursor().position() - int(typed.size() - clean.size()));
  // A character typed at the end of a full text is cut off again, which leaves the stored text as
  // it was and nothing to report.
  if (clean == text_) return;
  text_ = clean;
  // The marks follow the typing, ready for when editing ends.
  parts_ = split_ ? split_(text_) : QList<TextSplitPart>{{text_, false}};
  updateGeometry();
  // The logic stores the edit without calling update(), so typing does not run render; the counter
  // follows the editor record instead.
  if (onEdited) onEdited(clean);
}

bool CutTextBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // The keyboard action is "done": Enter ends editing, it never breaks the line.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // The page's handler ends editing in all boxes.
        if (onDone) onDone();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // With the on-screen keyboard up the flag is left alone here; the page's KeyboardHook clears
      // it once the keyboard has closed fully.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Without an on-screen keyboard, leaving the field ends its editing; a menu or another
      // window taking the focus for a moment does not.
      if (keyboardInset() == 0 && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        editor_.editing.set(false);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- AiVideoCutPage

struct AiVideoCutPage::Card {
  // The shell stands in the layout from syncCards on. Box and counter stay null until buildCard
  // fills it.
  QWidget* shell = nullptr;
  CutTextBox* box = nullptr;
  QLabel* counter = nullptr;
  bool built = false;
};

AiVideoCutPage::AiVideoCutPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  fillWithThemeColour(this, kCutPageColor);
  // Needed before buildUi, which reads the title, the module and the limits from its state.
  logic_ = putLogic(std::make_shared<AiVideoCutLogic>());
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  new KeyboardHook(this, QStringLiteral("AiVideoCutPage"), -1, [this](const KeyboardChange& c) {
    if (c.closedFully()) unfocusInputs();
    // The inset goes into the spacer below the cards, so the last one can still be scrolled above
    // an open keyboard.
    keyboardInset_ = c.height;
    updateEnd();
  });
  render();
}

AiVideoCutPage::~AiVideoCutPage() { dispose(); }

void AiVideoCutPage::buildUi() {
  const AiVideoCutState& s = logic_->state;
  AppBarOptions bar;
  bar.title = s.moduleInfo && !s.moduleInfo->title.isEmpty() ? s.moduleInfo->title : tr_("aivideo_cut_appbar_title");
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  body_ = new QScrollArea(this);
  body_->setObjectName(QStringLiteral("cut_body"));
  body_->setFrameShape(QFrame::NoFrame);
  body_->setWidgetResizable(true);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("cut_content"));
  fillWithThemeColour(content_, kCutPageColor);
  content_->installEventFilter(this);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, suRounded(10), 0, 0);
  col->setSpacing(0);

  titleSection_ = new QWidget;
  titleSection_->setObjectName(QStringLiteral("cut_title_section"));
  auto* titleCol = new QVBoxLayout(titleSection_);
  titleCol->setContentsMargins(0, suRounded(14), 0, 0);
  titleCol->setSpacing(suRounded(14));
  titleCol->addWidget(buildCreateSectionTitle(tr_("aivideo_cut_title_title")));
  auto* titleCard = new RoundedPanel(kCutCardColor, su(16));
  titleCard->setObjectName(QStringLiteral("cut_title_card"));
  titleCard->installEventFilter(this);
  auto* titleRow = new QHBoxLayout(titleCard);
  titleRow->setContentsMargins(suRounded(24), suRounded(20), suRounded(24), suRounded(20));
  titleRow->setSpacing(suRounded(16));
  // titleEditor() makes the record if there is none, filled with the present title. The box keeps
  // a reference to it and takes its limit once, here.
  titleBox_ = new CutTextBox(logic_->titleEditor(), s.titleSegment.max_length, titleCard);
  titleBox_->setObjectName(QStringLiteral("cut_title_box"));
  titleCounter_ = cutLabel(QString(), 24, kCutGreyColor, false, "cut_title_counter");
  titleRow->addWidget(titleBox_, 1);
  titleRow->addWidget(titleCounter_, 0, Qt::AlignBottom);
  auto* titleInset = new QHBoxLayout();
  titleInset->setContentsMargins(suRounded(kCutSide), 0, suRounded(kCutSide), 0);
  titleInset->addWidget(titleCard);
  titleCol->addLayout(titleInset);
  col->addWidget(titleSection_);
  // The callbacks hold the logic weakly, so a box does not keep it alive after the page has let it
  // go.
  std::weak_ptr<AiVideoCutLogic> weak = logic_;
  titleBox_->onTapped = [this] { startEditing(titleBox_); };
  titleBox_->onDone = [this] { unfocusInputs(); };
  titleBox_->onEdited = [weak](const QString& t) {
    if (auto l = weak.lock()) l->setTitleText(t);
  };
  logic_->titleEditor().text.observe(subscriptions(), [this] {
    titleCounter_->setText(counterText(int(logic_->titleEditor().text.get().size()), logic_->state.titleSegment.max_length));
  });

  col->addSpacing(suRounded(14));
  col->addWidget(buildCreateSectionTitle(tr_("aivideo_cut_title_content")));
  cardsLayout_ = new QVBoxLayout();
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  cardsLayout_->setSpacing(0);
  col->addLayout(cardsLayout_);
  end_ = new QWidget;
  end_->setObjectName(QStringLiteral("cut_end"));
  col->addWidget(end_);
  col->addStretch(1);
  body_->setWidget(content_);
  connect(body_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleCards(); });
  // The range also changes without scrolling, when a card gets its real height or a text grows,
  // and that can bring further shells near the view.
  connect(body_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { buildVisibleCards(); });

  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("cut_bar"));
  fillWithThemeColour(bar_, kCutPageColor);
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(suRounded(kCutSide), suRounded(24), suRounded(kCutSide), suRounded(36));
  row->setSpacing(suRounded(20));
  replace_ = cutBarButton(tr_("aivideo_cut_btn_replace"), kCutReplaceColor, kCutBlueColor, "cut_replace",
                          [this] { onReplaceTap(); });
  next_ = cutBarButton(tr_("aivideo_create_btn"), kCutBlueColor, colorWhite, "cut_next", [this] { onNextTap(); });
  row->addWidget(replace_, 2);
  row->addWidget(next_, 3);
  updateEnd();
  placeBar();
  // A change of scale alters the heights in pixels even when the page itself is not resized.
  Units::observe(this, [this] { placeBar(); });
}

QString AiVideoCutPage::counterText(int length, qint64 max) const { return LengthCount{length, int(max)}.text(); }

void AiVideoCutPage::placeBar() {
  if (!appBar_ || !body_ || !bar_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  // The scroll area reaches down to the page's bottom edge, underneath the button bar, which is
  // raised above it.
  body_->setGeometry(0, barH, width(), std::max(0, height() - barH));
  const int bottomH = suRounded(kCutBarUnits);
  bar_->setGeometry(0, height() - bottomH, width(), bottomH);
  bar_->raise();
}

void AiVideoCutPage::updateEnd() {
  // The bar covers the lowest 150 units of the scroll area, so a spacer of 160 lets the last card
  // scroll 10 units clear of it. An open keyboard adds its height; a negative inset counts as 0.
  if (end_) end_->setFixedHeight(suRounded(kCutEndUnits) + int(std::max(0.0, keyboardInset_)));
}

void AiVideoCutPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  placeBar();
  buildVisibleCards();
}

bool AiVideoCutPage::eventFilter(QObject* watched, QEvent* event) {
  // A tap beside the texts ends editing and takes the focus away.
  // (Only the content and the cards are watched; the texts take their own presses.)
  if (event->type() == QEvent::MouseButtonPress) unfocusInputs();
  return Page::eventFilter(watched, event);
}

// With keepFocus only the editing flags are cleared, so the focus can pass straight from one field
// to the next.
void AiVideoCutPage::unfocusInputs(bool keepFocus) {
  if (!keepFocus) {
    titleBox_->dropFocus();
    for (const auto& c : cards_)
      if (c->box) c->box->dropFocus();
  }
  // Read from the state instead of through titleEditor(), which would create a missing record just
  // to clear its flag.
  if (logic_->state.titleEditor) logic_->state.titleEditor->editing.set(false);
  for (const auto& [index, editor] : logic_->state.segmentEditors)
    if (editor) editor->editing.set(false);
}

void AiVideoCutPage::startEditing(CutTextBox* box) {
  // Has to come first: it clears the flag of every record, and run afterwards it would end the
  // editing just begun.
  unfocusInputs(true);
  box->startEditing();
}

void AiVideoCutPage::onNextTap() {
  // No text has to be collected here, because each edit reached the logic as it was typed.
  unfocusInputs();
  logic_->checkData();
}

void AiVideoCutPage::onReplaceTap() {
  unfocusInputs();
  // The replace dialog can still answer after the page is gone or disposed; the answer is then
  // dropped.
  QPointer<AiVideoCutPage> self(this);
  MDTextReplace::show([self](const QString& src, const QString& dst) {
    if (self && !self->isDisposed()) self->onReplaceConfirmed(src, dst);
  });
}

void AiVideoCutPage::onReplaceConfirmed(const QString& src, const QString& dst) {
  log("src: ", src, ", dst: ", dst);
  // The logic would return 0 for this as well, but leaving here also keeps the result dialog away.
  if (src.isEmpty()) return;
  const int count = logic_->replaceText(src, dst);
  // The result is shown for 0 places too.
  appClock().after(kCutResultDelayMs, subscriptions(), [count] { showReplaceResultDialog(count); });
}

void AiVideoCutPage::render() {
  const AiVideoCutState& s = logic_->state;
  // Goes by the cut's own title and not by the edited one, so emptying the title while typing does
  // not hide its box.
  titleSection_->setVisible(!s.segments->title.isEmpty());
  std::weak_ptr<AiVideoCutLogic> weak = logic_;
  auto split = [weak](const QString& text) {
    auto l = weak.lock();
    return l ? l->textSplite(text) : QList<TextSplitPart>{{text, false}};
  };
  if (!s.segments->title.isEmpty()) titleBox_->setModel(s.titleSegment.text, split);
  titleCounter_->setText(counterText(int(s.titleSegment.text.size()), s.titleSegment.max_length));
  // Brings the number of cards in line with the segments, which makes the index i valid for both
  // in the loop below.
  syncCards();
  for (int i = 0; i < cards_.size(); ++i) {
    const Card& c = *cards_[i];
    // A shell not yet built takes its text from the state in buildCard, so it misses nothing here.
    if (!c.built) continue;
    const CutSegment& seg = s.segments->text[i];
    c.box->setModel(seg.text, split);
    c.counter->setText(counterText(int(seg.text.size()), seg.max_length));
  }
  buildVisibleCards();
}

void AiVideoCutPage::syncCards() {
  const int want = int(logic_->state.segments->text.size());
  // Cards belong to segments by position, and their callbacks hold that index. Taking surplus
  // cards from the end keeps the remaining indexes right.
  while (cards_.size() > want) {
    std::shared_ptr<Card> c = cards_.takeLast();
    cardsLayout_->removeWidget(c->shell);
    // The box, label and counter are children of the shell and go with it; the editor record stays
    // with the logic.
    delete c->shell;
  }
  // Takes off the same side margins and card padding that buildCard sets, 2 × 40 and 2 × 24 units.
  // At least 1, as it is a divisor below.
  const int width = std::max(1, body_->viewport()->width() - 2 * suRounded(kCutSide) - 2 * suRounded(24));
  const QFontMetricsF fm(cutFont(font(), kCutTextUnits));
  while (cards_.size() < want) {
    auto c = std::make_shared<Card>();
    c->shell = new QWidget(content_);
    c->shell->setObjectName(QStringLiteral("cut_card_shell"));
    // Until it is built a card takes about the height its text will need.
    const QString& text = logic_->state.segments->text[int(cards_.size())].text;
    // A text 1500 wide in a width of 600 gives 2.5, so 3 lines. At a scale of 1 the shell then
    // gets 160 + 117 = 277 pixels.
    const int lines = std::max(1, int(std::ceil(fm.horizontalAdvance(text) / width)));
    c->shell->setMinimumHeight(suRounded(160) + int(lines * sp(kCutTextUnits) * kCutLineHeight));
    cardsLayout_->addWidget(c->shell);
    cards_.append(c);
  }
}

void AiVideoCutPage::buildVisibleCards() {
  if (!body_ || cards_.isEmpty()) return;
  // At least 800 units, so that a viewport without its final height still gets a useful number of
  // cards.
  const int h = std::max(body_->viewport()->height(), suRounded(800));
  if (!content_->isVisible()) {
    // Not laid out yet: the cards the first screens will show, by their estimated heights.
    int y = 0;
    // With h at 800 and cards 300 high, six are built: y is 1500 before the sixth and 1800 before
    // a seventh, past the limit of 1600.
    for (int i = 0; i < cards_.size() && y < 2 * h; ++i) {
      if (!cards_[i]->built) buildCard(i);
      y += std::max(cards_[i]->shell->minimumHeight(), cards_[i]->shell->sizeHint().height());
    }
    return;
  }
  // Shells just added have no position until the layout has run, and the test below reads their
  // geometry.
  if (QLayout* l = content_->layout()) l->activate();
  const int top = body_->verticalScrollBar()->value();
  // A screen above and below, so a card is there before it scrolls in.
  const QRect wanted(0, top - h, content_->width(), 3 * h);
  // With the scroll position at 1000 and h at 800, shells touching the stretch from 200 to 2600
  // are built. Built cards are kept when they scroll away.
  for (int i = 0; i < cards_.size(); ++i)
    if (!cards_[i]->built && cards_[i]->shell->geometry().intersects(wanted)) buildCard(i);
}

void AiVideoCutPage::buildCard(int index) {
  Card& c = *cards_[index];
  AiVideoCutLogic& logic = *logic_;
  const CutSegment& seg = logic.state.segments->text[index];
  log("AiVideoCutPage ", index, ", ", seg.toJson());
  SegmentEditor& editor = logic.segmentEditor(index);
  // Set before the widgets are added, so a call to buildVisibleCards arriving meanwhile would pass
  // over this card.
  c.built = true;
  // The estimate has done its work; left in place, it would keep a gap below a text shorter than
  // expected.
  c.shell->setMinimumHeight(0);
  auto* col = new QVBoxLayout(c.shell);
  col->setContentsMargins(suRounded(kCutSide), suRounded(20), suRounded(kCutSide), 0);
  auto* card = new RoundedPanel(kCutCardColor, su(16), false, c.shell);
  card->setObjectName(QStringLiteral("cut_card"));
  card->installEventFilter(this);
  col->addWidget(card);
  auto* inner = new QVBoxLayout(card);
  inner->setContentsMargins(suRounded(24), suRounded(20), suRounded(24), suRounded(20));
  inner->setSpacing(suRounded(12));
  QLabel* label = cutLabel(tr_("aivideo_cut_segment_label") + QString::number(index + 1), 26, kCutGreyColor, true, "cut_card_label");
  inner->addWidget(label);
  c.box = new CutTextBox(editor, seg.max_length, card);
  inner->addWidget(c.box);
  c.counter = cutLabel(QString(), 24, kCutGreyColor, false, "cut_card_counter");
  inner->addWidget(c.counter, 0, Qt::AlignRight);
  std::weak_ptr<AiVideoCutLogic> weak = logic_;
  CutTextBox* box = c.box;
  box->onTapped = [this, box] { startEditing(box); };
  box->onDone = [this] { unfocusInputs(); };
  box->onEdited = [weak, index](const QString& t) {
    if (auto l = weak.lock()) l->setSegmentText(index, t);
  };
  QLabel* counter = c.counter;
  // Copied, because seg refers into a list that a re-cut replaces while the observer below lives
  // on.
  const qint64 max = seg.max_length;
  // Bound to the counter, so the observer does not outlast the label it writes to when syncCards
  // deletes the shell.
  editor.text.observe(counter, [this, counter, &editor, max] {
    counter->setText(counterText(int(editor.text.get().size()), max));
  });
  box->setModel(seg.text, [weak](const QString& text) {
    auto l = weak.lock();
    return l ? l->textSplite(text) : QList<TextSplitPart>{{text, false}};
  });
  counter->setText(counterText(int(seg.text.size()), seg.max_length));
  // Qt leaves a child added to an already visible parent hidden until it is shown.
  for (QWidget* w : {static_cast<QWidget*>(card), static_cast<QWidget*>(label), static_cast<QWidget*>(box),
                     static_cast<QWidget*>(counter)})
    w->show();
}

// Null for an index out of range and also for a card that is not built yet, so callers have to
// check.
CutTextBox* AiVideoCutPage::segmentBox(int index) const {
  return index >= 0 && index < cards_.size() ? cards_[index]->box : nullptr;
}

QLabel* AiVideoCutPage::segmentCounter(int index) const {
  return index >= 0 && index < cards_.size() ? cards_[index]->counter : nullptr;
}

// Unlike the box and the counter, the shell is there for unbuilt cards too; null means the index
// is out of range.
QWidget* AiVideoCutPage::segmentCard(int index) const {
  return index >= 0 && index < cards_.size() ? cards_[index]->shell : nullptr;
}

int AiVideoCutPage::builtCardCount() const {
  return int(std::count_if(cards_.begin(), cards_.end(), [](const auto& c) { return c->built; }));
}

void installAiVideoCutPage() {
  setRoutePage(QStringLiteral("/aiVideoCut"), [](const RouteArgs& args) -> Page* { return new AiVideoCutPage(args); });
}

namespace {

// Runs during static initialisation, so linking this file in is enough to register the route. The
// order across files is not fixed then, so the registration must not rely on another file's
// globals being ready.
const bool kCutPageInstalled = [] {
  installAiVideoCutPage();
  return true;
}();

}  // namespace
