/*
 * Builds the page's widgets once, then redraws them from the controller's state. Taps, strokes and
 * typing go to the controller as calls; observers on its state run `render()`, which refreshes the
 * widgets, lays the page out and hands the canvas a fresh set of inputs, in that order, because
 * the inputs carry the canvas's height. Layout runs from the bottom up: the create button is
 * placed first, the panel and tool bar stack on it and the canvas takes what is left. The route is
 * registered while static objects are being initialised.
 */
#include "app/features/image_tools/add_page.h"

#include <QtCore/QPointer>
#include <QtGui/QFocusEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <algorithm>

#include "app/core/app_bar_metrics.h"
#include "app/core/category_tabs.h"
#include "app/core/haptic.h"
#include "app/core/units.h"
#include "app/features/image_tools/add_logic.h"
#include "app/features/image_tools/add_tutorial_sheet.h"
#include "app/features/image_tools/canvas_tool_bar.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/features/segmentation/selection_canvas.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/animation/loading_indicator.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/text/text_magnifier.h"

namespace {

// In each pair the light theme's colour comes first and the dark theme's second.
constexpr ColorPair kAddBackground{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kAddText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kAddActionText{argb(0xFF555555), argb(0xFFEEEEEE)};
constexpr ColorPair kAddBoxFill{argb(0xFFF5F6F8), argb(0xFF2A2A2A)};
constexpr ColorPair kAddHint{argb(0xFF999999), argb(0xFF888888)};
// Unscaled lengths: `layoutPage()` passes them through `suRounded`, while the panel options and
// the template sheet get them as they are.
constexpr double kAddPanelWidth = 1024;
constexpr double kAddToolBarHeight = 100;
constexpr double kAddRowHeight = 218;
constexpr double kAddCardWidth = 168;
// 76 of 255 is about 0.3, the opacity of brush and erase while there is no picture.
constexpr double kAddDimmedAlpha = 76.0 / 255.0;
constexpr double kAddUndoDimmed = 0.4;

// The free mode's text field: tells the controller when it takes or loses the focus.
class AddPromptEdit : public QPlainTextEdit {
 public:
  std::function<void(bool)> onFocus;

 protected:
  // The base class handles the event first, so the field has already changed its focus state when
  // the callback runs. An unset callback is skipped.
  void focusInEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusInEvent(e);
    if (onFocus) onFocus(true);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusOutEvent(e);
    if (onFocus) onFocus(false);
  }
};

}  // namespace

AddReferenceSlot::AddReferenceSlot(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  // Without a focus policy a tap here leaves the focus in the prompt field, which is why the
  // page's click handler clears it by hand.
  setFocusPolicy(Qt::NoFocus);
  PictureViewOptions options;
  options.fit = BoxFit::cover;
  options.radius = su(16);
  picture_ = new PickedPictureView(options, this);
  picture_->hide();
  remove_ = new RoundCloseButton(this);
  remove_->hide();
}

// Called on each render, so it has to stand being repeated with the same path. An empty path hides
// both children and lets `paintEvent` draw the empty slot; raising the mark keeps it above the
// picture.
void AddReferenceSlot::setFile(const QString& path) {
  picture_->setFile(path);
  picture_->setVisible(!path.isEmpty());
  remove_->setVisible(!path.isEmpty());
  remove_->raise();
  update();
}

bool AddReferenceSlot::hasPicture() const { return !picture_->file().isEmpty(); }

void AddReferenceSlot::resizeEvent(QResizeEvent*) {
  picture_->setGeometry(rect());
  const QSize s = remove_->sizeHint();
  // Top right corner, 6 in from both edges: at scale 1 a slot 168 wide with a mark 40 wide puts it
  // at x = 122.
  remove_->setGeometry(width() - s.width() - suRounded(6), suRounded(6), s.width(), s.height());
}

void AddReferenceSlot::paintEvent(QPaintEvent*) {
  if (hasPicture()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kAddBoxFill));
  p.drawRoundedRect(QRectF(rect()), su(16), su(16));
  const int icon = suPx(56);
  const QColor hint = pickThemeColor(kAddHint);
  // The icon's lower edge lies on the middle line and the caption starts 10 below it. At scale 1
  // in a slot 218 high, the icon spans 53 to 109 and the text begins at 119.
  p.drawPixmap(QPoint((width() - icon) / 2, height() / 2 - icon), builtinPicture(QStringLiteral("add_reference"), QSize(icon, icon), hint));
  QFont f = font();
  // Qt takes only pixel sizes above zero, hence the floor of 1 for very small scales.
  f.setPixelSize(std::max(1, int(sp(24))));
  p.setFont(f);
  p.setPen(hint);
  p.drawText(QRect(0, height() / 2 + suRounded(10), width(), QFontMetrics(f).height() + 2), Qt::AlignHCenter,
             QStringLiteral("参考图"));
}

AddUniversalCard::AddUniversalCard(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void AddUniversalCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A copy, so that the 10% alpha stays with the card's fill; icon and caption use the full
  // accent.
  QColor tint = kCanvasToolAccent;
  tint.setAlphaF(0.1);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(QRectF(rect()), su(16), su(16));
  const int icon = suPx(72);
  p.drawPixmap(QPoint((width() - icon) / 2, height() / 2 - icon),
               builtinPicture(QStringLiteral("add_universal"), QSize(icon, icon), kCanvasToolAccent));
  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(26))));
  f.setBold(true);
  p.setFont(f);
  p.setPen(kCanvasToolAccent);
  p.drawText(QRect(0, height() / 2 + suRounded(12), width(), QFontMetrics(f).height() + 2), Qt::AlignHCenter,
             QStringLiteral("万能增加"));
}

AiToolAddPage::AiToolAddPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiToolAddLogic>());
  auto& s = logic_->state;
  // Has to come before `buildUi()`, which reads the title from `moduleInfo`. When it returns false
  // the page is still built and rendered, but the first load is not started here.
  const bool started = readToolRoute(*this, QStringLiteral("AI增加替换"), s.moduleInfo, &s.renewData, true);
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  s.image.observe(this, [this] { render(); });
  s.stepIndex.observe(this, [this] { render(); });
  s.describeMode.observe(this, [this] { render(); });
  s.referenceImage.observe(this, [this] { render(); });
  // Brush size skips the full render: a slider drag changes it many times over, and only the
  // canvas needs the new width.
  s.brushSize.observe(this, [this] { pushCanvasInputs(); });
  Units::observe(this, [this] { render(); });
  render();
  if (started) logic_->firstLoad();
}

AiToolAddPage::~AiToolAddPage() = default;

void AiToolAddPage::buildUi() {
  auto& s = logic_->state;
  auto* titleView = new QWidget;
  title_ = new QLabel(s.moduleInfo ? s.moduleInfo->title : QString(), titleView);
  auto* tutorial = new CanvasIconButton(QStringLiteral("add_tutorial"), 36, {}, titleView);
  tutorial->setObjectName(QStringLiteral("add_tutorial_button"));
  tutorial_ = tutorial;
  // A layout gives the title row a size hint, which the bar centres it by.
  auto* titleRow = new QHBoxLayout(titleView);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(title_, 0, Qt::AlignVCenter);
  titleRow->addWidget(tutorial, 0, Qt::AlignVCenter);
  connect(tutorial, &QAbstractButton::clicked, this, [this] { showTutorial(); });
  change_ = new ChangePhotoAction(kAddActionText, 26, [this] { changePhoto(); });
  AppBarOptions bar;
  bar.titleView = titleView;
  bar.leadingWidth = 160;
  bar.actions = {change_};
  bar.background = kAddBackground;
  bar_ = new AppBar(bar, this);

  canvas_ = new SelectionCanvas(SelectionCanvasInputs(), this);
  QPointer<SelectionCanvas> canvasRef(canvas_);
  // The controller is shared and may outlive the canvas, so it reaches the canvas through a
  // QPointer and gets null once the widget is deleted.
  s.canvasKey = [canvasRef]() -> SelectionCanvasState* { return canvasRef ? &canvasRef->state() : nullptr; };

  spinner_ = buildLoadingIndicator(60);
  spinner_->setParent(this);

  toolBar_ = new CanvasToolBar(0, this);
  toolBar_->onUndo = [this] { logic_->undo(); };
  toolBar_->onRedo = [this] { logic_->redo(); };
  toolBar_->onSizeChanged = [this](double v) { logic_->state.brushSize.set(v); };
  toolBar_->onSliderActive = [this](bool on) { canvas_->state().setSliderDragging(on); };
  brush_ = new CanvasIconButton(QStringLiteral("canvas_brush"), 48);
  erase_ = new CanvasIconButton(QStringLiteral("canvas_erase"), 48);
  connect(brush_, &QAbstractButton::clicked, this, [this] { logic_->selectMode(BrushMode::brush); });
  connect(erase_, &QAbstractButton::clicked, this, [this] { logic_->selectMode(BrushMode::erase); });
  toolBar_->addTrailing(brush_);
  toolBar_->addTrailing(erase_);

  TemplatePanelOptions panel;
  panel.metrics = {40, 16, kAddCardWidth};
  panel.itemHeight = kAddRowHeight;
  // The extra title takes tab 0 and moves the template classes up by one, so the first class is
  // tab 1. The index goes to `selectClassTab` unchanged.
  panel.leadingTabTitles = {QStringLiteral("万能增加")};
  // The card and sheet callbacks hold the controller weakly: a widget that lives on neither keeps
  // it alive nor calls into it after it is gone.
  std::weak_ptr<AiToolAddLogic> weak = logic_;
  panel.leadingCard = [weak]() -> QWidget* {
    auto* card = new AddUniversalCard;
    QObject::connect(card, &QAbstractButton::clicked, card, [weak] {
      if (auto logic = weak.lock()) logic->enterDescribeMode();
    });
    return card;
  };
  panel.onClassTab = [this](int i) {
    // The focus is dropped before the class changes, so the controller hears of the lost focus
    // while the free mode is still on. Tab 0 keeps the focus, since the field stays in use there.
    if (i > 0 && prompt_->hasFocus()) prompt_->clearFocus();
    logic_->selectClassTab(i);
  };
  // A card is marked only outside the free mode.
  panel.cardBuilder = [selected = &s.choice.selectedTemplateId, free = &s.describeMode](
                          const PlayTemplate& t, QSizeF size, std::function<void()> onTap) -> QWidget* {
    auto* card = new ToolTemplateCard(t, size, std::move(onTap));
    // Selected id and free mode can change independently, so the mark follows both; the direct
    // call below gives a new card its first look.
    auto mark = [card, selected, free] { card->setSelected(!free->get() && selected->get() == card->item().template_id); };
    selected->observe(card, mark);
    free->observe(card, mark);
    mark();
    return card;
  };
  panel.onTemplate = [this](const PlayTemplate& t) {
    haptic();
    logic_->selectTemplate(t);
  };
  panel.onMore = [this] {
    auto& st = logic_->state;
    TemplateSheetArgs sheet;
    // The free mode's title is put in front here too, so the sheet's tab indexes mean the same as
    // the panel's.
    sheet.titles = QStringList{QStringLiteral("万能增加")} + st.choice.classTitles();
    sheet.tabs = st.choice.tabs;
    sheet.leadingTabs = st.choice.leadingTabs;
    sheet.groups = st.choice.groups;
    sheet.cardSize = QSizeF(st.cardWidth, kAddRowHeight);
    sheet.selectedClassId = &st.choice.selectedClassId;
    sheet.selectedTemplateId = &st.choice.selectedTemplateId;
    std::weak_ptr<AiToolAddLogic> w = logic_;
    sheet.onClass = [w](int i) {
      haptic();
      if (auto logic = w.lock()) logic->selectClassTab(i);
    };
    sheet.onTemplate = [w](const PlayTemplate& t) {
      haptic();
      if (auto logic = w.lock()) {
        logic->selectTemplate(t);
        // The sheet can pick a template whose card is out of view in the row, so the row is
        // scrolled to it after the selection is set.
        logic->scrollToSelection();
      }
    };
    sheet.wideLayout = AppLogic::ensureRegistered()->state.isWideLayout;
    sheet.sideWidth = AppLogic::ensureRegistered()->state.contentLeftInset;
    openTemplateSheet(std::move(sheet));
  };
  templates_ = new TemplatePanel(s.choice, s.templateScroll, panel, this);

  describe_ = new QWidget(this);
  auto* prompt = new AddPromptEdit;
  prompt->setParent(describe_);
  prompt_ = prompt;
  prompt_->setFrameShape(QFrame::NoFrame);
  prompt_->setPlaceholderText(QStringLiteral("描述或上传想增加的内容"));
  prompt_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  installTextMagnifier(prompt_);
  prompt->onFocus = [this](bool focused) { logic_->onPromptFocusChange(focused); };
  connect(prompt_, &QPlainTextEdit::textChanged, this, [this] {
    // No line breaks: "done" ends the text.
    QString text = prompt_->toPlainText();
    if (text.contains(QLatin1Char('\n'))) {
      text.remove(QLatin1Char('\n'));
      // The blocker keeps `setPlainText` from entering this handler again. It does not stop
      // `onFocus`, a plain callback, so `clearFocus` reports the lost focus before the controller
      // gets the text. Typing Enter after "cat" passes on "cat"; pasting "a", a break and "b"
      // gives "ab" and ends the input as well.
      const QSignalBlocker quiet(prompt_);
      prompt_->setPlainText(text);
      // `setPlainText` puts the cursor at the start, so it is moved back to the end.
      prompt_->moveCursor(QTextCursor::End);
      prompt_->clearFocus();
    }
    logic_->setPromptText(text);
  });
  reference_ = new AddReferenceSlot(describe_);
  connect(reference_, &QAbstractButton::clicked, this, [this] {
    prompt_->clearFocus();
    logic_->pickReference();
  });
  connect(reference_->removeMark(), &QAbstractButton::clicked, this, [this] { logic_->removeReferencePicture(); });

  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create.enabled = &s.submitEnabled;
  create_ = buildCreateButton(this, s.cost, QStringLiteral("确定"), [this] { logic_->submit(); }, create);
}

// Does nothing without a main picture. Otherwise the old picture is cleared before the canvas is
// asked for a new one, which reaches the controller's `pickPicture()` through the `pick` input.
// The task is dropped, not awaited.
void AiToolAddPage::changePhoto() {
  if (logic_->state.image.get().path.isEmpty()) return;
  logic_->clearPicture();
  prompt_->clearFocus();
  Task<> pick = canvas_->state().pick();
  (void)pick;
}

void AiToolAddPage::showTutorial() {
  haptic();
  openAddTutorialSheet();
}

// Gives the canvas a complete new set of inputs each time, so a field added to the set must be
// filled here. It reads the canvas's current height and therefore has to follow `layoutPage()`
// whenever the layout may have changed.
void AiToolAddPage::pushCanvasInputs() {
  const auto& s = logic_->state;
  SelectionCanvasInputs in;
  in.step = s.currentStep();
  in.brushWidth = s.brushSize.get();
  in.areaHeight = canvas_->height();
  in.mode = s.brushMode;
  in.drawingEnabled = true;
  std::weak_ptr<AiToolAddLogic> weak = logic_;
  in.pick = [weak]() -> Task<std::optional<QString>> {
    // `weak` belongs to the lambda and not to the coroutine's frame, so it is read before the
    // first suspension. The local shared pointer then holds the controller until the pick has
    // ended; with no controller left the answer is "no file".
    auto logic = weak.lock();
    if (!logic) co_return std::nullopt;
    std::optional<QString> file = co_await logic->pickPicture();
    co_return file;
  };
  // A finished stroke goes to the controller, and a change of `stepIndex` comes back as a render
  // that hands the current step to the canvas.
  in.onChange = [weak](CanvasStepPtr step) {
    if (auto logic = weak.lock()) logic->addCanvasStep(std::move(step));
  };
  canvas_->setInputs(std::move(in));
}

// Can be repeated at will: it copies state into widgets, and the steps that would disturb the
// user, rebuilding the row and setting the prompt, run only on a difference.
void AiToolAddPage::render() {
  if (!bar_) return;
  const auto& s = logic_->state;
  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(36))));
  f.setBold(true);
  title_->setFont(f);
  followThemeColour(title_, QPalette::WindowText, kAddText);
  title_->setText(s.moduleInfo ? s.moduleInfo->title : QString());
  title_->parentWidget()->layout()->setSpacing(suRounded(10));
  // Font, text and spacing all change the title row's size hint, so the cached one is thrown away
  // before the bar lays itself out again.
  title_->parentWidget()->layout()->invalidate();
  change_->setShown(!s.image.get().path.isEmpty());
  bar_->relayout();

  toolBar_->setBrushSize(s.brushSize.get());
  toolBar_->undoButton()->setDrawnOpacity(logic_->canUndo() ? 1.0 : kAddUndoDimmed);
  toolBar_->redoButton()->setDrawnOpacity(logic_->canRedo() ? 1.0 : kAddUndoDimmed);
  const bool loaded = logic_->hasPicture();
  brush_->setAccent(s.brushMode == BrushMode::brush);
  erase_->setAccent(s.brushMode == BrushMode::erase);
  brush_->setDrawnOpacity(loaded ? 1.0 : kAddDimmedAlpha);
  erase_->setDrawnOpacity(loaded ? 1.0 : kAddDimmedAlpha);

  // Groups are compared by count. `builtGroups_` starts at -1, so the first render rebuilds even
  // with no groups, and going from 0 to 5 rebuilds once more. This comes before `layoutPage()`,
  // which asks the panel for its size and row.
  if (builtGroups_ != int(s.choice.groups.size())) {
    builtGroups_ = int(s.choice.groups.size());
    templates_->rebuild();
  }
  // Setting equal text would throw the cursor to the start while the user types. The blocker keeps
  // text that came from the state from being sent back to it.
  if (prompt_->toPlainText() != s.promptText) {
    const QSignalBlocker quiet(prompt_);
    prompt_->setPlainText(s.promptText);
  }
  reference_->setFile(s.referenceImage.get().path);
  create_->setCredits(s.cost, s.costKnown);
  layoutPage();
  pushCanvasInputs();
}

// Places everything from the bottom up. With the create button at y = 1000, a panel 300 high, a
// tool bar of 100 and a bar of 90, the panel starts at 700, the tool bar at 600 and the canvas
// fills 90 to 600.
void AiToolAddPage::layoutPage() {
  if (!bar_) return;
  const auto& s = logic_->state;
  const int barH = int(appBarFullHeight());
  bar_->setGeometry(0, 0, width(), barH);
  placeCentredCreateBar(create_, rect());
  const bool ready = !s.choice.groups.isEmpty();
  // A narrow page is filled; a wide one gets a centred panel. At scale 1 a width of 1400 gives a
  // panel of 1024 starting at x = 188.
  const int panelW = std::min(width(), suRounded(kAddPanelWidth));
  const int x0 = (width() - panelW) / 2;
  const int inset = suRounded(30);
  const int toolH = suRounded(kAddToolBarHeight);
  const int panelH = templates_->sizeHint().height();
  const int panelTop = create_->y() - panelH;
  const int toolTop = panelTop - toolH;
  spinner_->setVisible(!ready);
  for (QWidget* w : std::initializer_list<QWidget*>{toolBar_, templates_, create_}) w->setVisible(ready);
  const bool box = ready && s.describeMode.get();
  describe_->setVisible(box);
  // Only the row gives way to the describe box, so the class tabs stay in reach for leaving the
  // free mode.
  if (QWidget* row = templates_->row()) row->setVisible(!box);
  // Until the groups arrive, 300 above the create button are kept for the spinner, centred in
  // them: with the button at 1000 and a spinner of 60, it sits at y = 820.
  const int top = ready ? toolTop : create_->y() - suRounded(300);
  if (!ready) {
    const QSize sp = spinner_->sizeHint().expandedTo(QSize(suPx(60), suPx(60)));
    spinner_->setGeometry((width() - sp.width()) / 2, top + (create_->y() - top - sp.height()) / 2, sp.width(), sp.height());
  }
  toolBar_->setGeometry(x0 + inset, toolTop, panelW - 2 * inset, toolH);
  templates_->setGeometry(x0, panelTop, panelW, panelH);
  if (QWidget* row = templates_->row()) {
    // Needs the panel's geometry set just above, since `mapTo` adds the panel's position. The
    // result is the row's place in page coordinates, over which the box is laid.
    const QRect r(templates_->mapTo(this, row->geometry().topLeft()), row->size());
    const int cardW = suRounded(s.cardWidth);
    const int rowH = suRounded(kAddRowHeight);
    const QRect area(x0 + suRounded(40), r.top() + (r.height() - rowH) / 2, panelW - suRounded(80), rowH);
    describe_->setGeometry(area);
    reference_->setGeometry(area.width() - cardW, 0, cardW, rowH);
    // At scale 1 a panel of 1024 leaves a box of 944. With a card width of 168 the slot starts at
    // 776 and the field gets 756, which leaves the gap of 20.
    prompt_->setGeometry(0, 0, std::max(1, area.width() - cardW - suRounded(20)), rowH);
    QFont f = font();
    f.setPixelSize(std::max(1, int(sp(28))));
    prompt_->setFont(f);
    followThemeStyleSheet(prompt_, [] {
      return QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: %3px; padding: %4px; }")
          .arg(pickThemeColor(kAddBoxFill).name(), pickThemeColor(kAddText).name())
          .arg(suRounded(16))
          .arg(suRounded(16));
    });
    describe_->raise();
  }
  // The canvas keeps at least one pixel of height when the parts below leave it no room.
  const QRect canvasRect(0, barH, width(), std::max(1, top - barH));
  if (canvas_->geometry() != canvasRect) canvas_->setGeometry(canvasRect);
}

void AiToolAddPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
  // A resize changes no observed value, so the canvas's new height has to be handed over here.
  pushCanvasInputs();
}

void AiToolAddPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kAddBackground));
}

void installAddPage() {
  setRoutePage(QStringLiteral("/aiToolAdd"), [](const RouteArgs& args) -> Page* { return new AiToolAddPage(args); });
}

namespace {

// The initialiser is run for its side effect, so linking this code in is enough to make the route
// known. `setRoutePage` must therefore work during static initialisation, before anything `main`
// sets up.
const bool kAddInstalled = [] {
  installAddPage();
  return true;
}();

}  // namespace

#include "moc_add_page.cpp"
