/*
 * Builds the erasure page's widgets once and then copies logic state into them whenever it
 * changes. A button calls the logic, the logic or an observed value signals a change, and render()
 * restyles the widgets, lays them out and hands the canvas fresh inputs. The canvas answers
 * through two callbacks inside those inputs: one asks for a picture, the other returns a step with
 * new strokes. buildUi() has to run before the observers are attached and before the first
 * render(), because both use the widgets it creates. The route itself is registered during static
 * initialisation.
 */
#include "app/features/image_tools/erasure_page.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <algorithm>

#include "app/core/app_bar_metrics.h"
#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/units.h"
#include "app/features/image_tools/canvas_tool_bar.h"
#include "app/features/image_tools/erasure_logic.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/features/segmentation/selection_canvas.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/state/module_kind.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"

namespace {

// Background and text pairs must keep the same order: the near-black text belongs to the white
// background, the pale text to the near-black one.
constexpr ColorPair kErasureBackground{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kErasureText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kErasureActionText{argb(0xFF555555), argb(0xFFEEEEEE)};
constexpr QColor kErasureGrey = argb(0xFF999999);
// The sizes from here to the create gap are design units, converted with suRounded() or inside the
// tool bar, so they are not pixels.
constexpr double kErasurePanelWidth = 1024;
constexpr double kErasureSliderUnits = 406;
constexpr double kErasureToolBarHeight = 100;
constexpr double kErasureTabHeight = 80;
constexpr double kErasureModeHeight = 120;
constexpr double kErasureCreateGap = 45;
// A dimmed button is not disabled by this page, so the logic has to expect calls for actions that
// are currently unavailable.
constexpr double kUsableOpacity = 1.0;
constexpr double kDimmedOpacity = 0.3;

// These three arrays are read with one index, which is also the button's position in modes_.
// Reordering or extending one means changing the others, the loops up to 4 and the size of modes_
// as well.
const char* const kErasureModeIcons[] = {"canvas_lasso", "canvas_brush", "canvas_erase", "canvas_reset"};
const char* const kErasureModeLabels[] = {"圈选", "涂抹", "擦除", "重置"};
const BrushMode kErasureModes[] = {BrushMode::lasso, BrushMode::brush, BrushMode::erase, BrushMode::reset};

}  // namespace

// The order is the tab order from left to right. The strings are also the kinds compared with
// currentKind and passed to selectKind(), so they are identifiers and not display text.
const std::array<const char*, 3>& AiToolErasurePage::toolKinds() {
  static const std::array<const char*, 3> kinds{"play_inpaint", "play_remove_people", "play_remove_watermark"};
  return kinds;
}

AiToolErasurePage::AiToolErasurePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiToolErasureLogic>());
  auto& s = logic_->state;
  // Fills the module and the renew data before any widget reads the state. The result is kept
  // because loading starts only when it is true, at the end of the constructor.
  const bool started = readToolRoute(*this, QStringLiteral("Ai消除"), s.moduleInfo, &s.renewData, false);
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  s.picture.observe(this, [this] { render(); });
  s.stepIndex.observe(this, [this] { render(); });
  s.currentKind.observe(this, [this] { render(); });
  // A brush size change refreshes just the canvas, which spares a full restyle and layout for
  // every slider movement.
  s.brushSize.observe(this, [this] { pushCanvasInputs(); });
  Units::observe(this, [this] { render(); });
  // The tabs and the save action take picked colours in render.
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); });
  // Drawn once even if the route gave nothing to load, so the page never stays without geometry.
  // firstLoad() follows when the observers are in place and its changes can be shown.
  render();
  if (started) logic_->firstLoad();
}

AiToolErasurePage::~AiToolErasurePage() = default;

void AiToolErasurePage::buildUi() {
  title_ = new QLabel;
  change_ = new ChangePhotoAction(kErasureActionText, 26, [this] { logic_->changePicture(); });
  save_ = new QPushButton(QStringLiteral("保存"));
  save_->setFlat(true);
  save_->setCursor(Qt::PointingHandCursor);
  connect(save_, &QPushButton::clicked, this, [this] { logic_->saveResult(); });
  AppBarOptions bar;
  bar.titleView = title_;
  bar.leading = new AppBarBackButton(AppBarIcon::back, 40, [this] { confirmExit(); });
  bar.actions = {change_, save_};
  bar.background = kErasureBackground;
  bar_ = new AppBar(bar, this);

  // The canvas starts with default inputs; the first render() replaces them once the layout has
  // given it a height.
  SelectionCanvasInputs inputs;
  canvas_ = new SelectionCanvas(inputs, this);
  // The logic is shared and can outlive the canvas. The guarded pointer makes the accessor return
  // null from then on, so its callers have to check the result.
  QPointer<SelectionCanvas> canvasRef(canvas_);
  logic_->state.canvasKey = [canvasRef]() -> SelectionCanvasState* { return canvasRef ? &canvasRef->state() : nullptr; };

  panel_ = new QWidget(this);
  toolBar_ = new CanvasToolBar(kErasureSliderUnits, panel_);
  toolBar_->onUndo = [this] { logic_->undo(); };
  toolBar_->onRedo = [this] { logic_->redo(); };
  toolBar_->onSizeChanged = [this](double v) { logic_->state.brushSize.set(v); };
  toolBar_->onSliderActive = [this](bool on) {
    sliderActive_ = on;
    canvas_->state().setSliderDragging(on);
  };
  // Uses pressed and released instead of clicked, because the comparison lasts as long as the
  // button is held.
  compare_ = new CanvasIconButton(QStringLiteral("canvas_compare"), 48);
  connect(compare_, &QAbstractButton::pressed, this, [this] { logic_->setCanvasCompare(true); });
  connect(compare_, &QAbstractButton::released, this, [this] { logic_->setCanvasCompare(false); });
  toolBar_->addTrailing(compare_);

  for (int i = 0; i < 3; ++i) {
    auto* tab = new QPushButton(ModuleKind(QString::fromLatin1(toolKinds()[size_t(i)])).displayLabel(), panel_);
    tab->setFlat(true);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setFocusPolicy(Qt::NoFocus);
    connect(tab, &QPushButton::clicked, this, [this, i] { selectTab(i); });
    tabs_[size_t(i)] = tab;
  }
  for (int i = 0; i < 4; ++i) {
    // The labels are Chinese and need fromUtf8(); the icon names are plain ASCII, for which
    // fromLatin1() is enough.
    auto* mode = new CanvasIconButton(QString::fromLatin1(kErasureModeIcons[i]), 56, QString::fromUtf8(kErasureModeLabels[i]),
                                      panel_);
    connect(mode, &QAbstractButton::clicked, this, [this, i] {
      haptic();
      logic_->selectMode(kErasureModes[i]);
    });
    modes_[size_t(i)] = mode;
  }
  CreateButtonOptions create;
  // The button gets addresses, not copies, of the account and the submit flag, so both must stay
  // in place while it exists. render() therefore passes on the cost but not the enabled state.
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create.enabled = &logic_->state.submitEnabled;
  create_ = buildCreateButton(this, logic_->state.cost, QStringLiteral("确定消除"), [this] { logic_->confirmErase(); },
                              create);
}

void AiToolErasurePage::selectTab(int i) {
  haptic();
  const QString kind = QString::fromLatin1(toolKinds()[size_t(i)]);
  // Tapping the current tab stops here, which keeps the zoom and avoids loading the same kind
  // again.
  if (kind == logic_->state.currentKind.get()) return;
  canvas_->state().resetZoom();
  logic_->selectKind(kind);
}

// Leaves at once if nothing would be lost. Otherwise the dialog's cancel button means leave and
// its confirm button means save; saving does not go back from here, so the user stays on the page.
void AiToolErasurePage::confirmExit() {
  if (!logic_->hasUnsavedResult()) {
    if (Router* r = installedRouter()) r->back();
    return;
  }
  ConfirmDialogOptions options;
  options.title = QStringLiteral("确定退出吗？");
  options.type = QStringLiteral("confirm");
  options.cancelText = QStringLiteral("退出");
  options.confirmText = QStringLiteral("保存");
  // The dialog's callbacks may run after the page is gone. The guarded page pointer then prevents
  // back() from closing whichever page is on top by that time, and the weak logic pointer turns
  // saving into a no-op.
  std::weak_ptr<AiToolErasureLogic> weak = logic_;
  QPointer<AiToolErasurePage> self(this);
  options.onCancel = [self] {
    if (!self) return;
    if (Router* r = installedRouter()) r->back();
  };
  options.onConfirm = [weak] {
    if (auto logic = weak.lock()) logic->saveResult();
  };
  showConfirmDialog(QStringLiteral("退出后未保存的作品将被删除"), options);
}

// Hands the canvas a snapshot, so a later state change reaches it only through another call. The
// height is read from the canvas widget itself, which is why callers that change the layout run
// layoutPage() first.
void AiToolErasurePage::pushCanvasInputs() {
  const auto& s = logic_->state;
  SelectionCanvasInputs in;
  in.step = s.currentStep();
  in.previousResult = s.lastSubmitBase;
  in.brushWidth = s.brushSize.get();
  in.areaHeight = canvas_->height();
  in.mode = s.brushMode;
  in.drawingEnabled = s.isInpaint();
  // The canvas stores these callbacks; a weak pointer keeps it from prolonging the logic's life.
  std::weak_ptr<AiToolErasureLogic> weak = logic_;
  in.pick = [weak]() -> Task<std::optional<QString>> {
    // The local shared pointer holds the logic across the co_await, even if the page closes while
    // the picker is open.
    auto logic = weak.lock();
    if (!logic) co_return std::nullopt;
    std::optional<QString> file = co_await logic->pickPicture();
    co_return file;
  };
  in.onChange = [weak](CanvasStepPtr step) {
    if (auto logic = weak.lock()) logic->addStrokeStep(std::move(step));
  };
  canvas_->setInputs(std::move(in));
}

void AiToolErasurePage::render() {
  if (!bar_) return;
  const auto& s = logic_->state;
  const bool hasPicture = !s.startPicture().isEmpty();
  const bool inpaint = s.isInpaint();
  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(36))));
  f.setBold(true);
  title_->setFont(f);
  followThemeColour(title_, QPalette::WindowText, kErasureText);
  title_->setText(ModuleKind(s.currentKind.get()).displayLabel());
  title_->adjustSize();
  change_->setShown(!s.picture.get().path.isEmpty());
  f.setBold(false);
  f.setPixelSize(std::max(1, int(sp(26))));
  save_->setFont(f);
  save_->setStyleSheet(QStringLiteral("color: %1; border: none; padding: 0 %2px;")
                           .arg(pickThemeColor(kErasureActionText).name())
                           .arg(suRounded(20)));
  save_->setVisible(!s.resultBase.works_url.isEmpty());
  // Comes after the title's new size and the changed visibility of the actions, which the bar
  // needs for placing them.
  bar_->relayout();

  toolBar_->setBrushSize(s.brushSize.get());
  toolBar_->undoButton()->setDrawnOpacity(logic_->canUndo() ? kUsableOpacity : kDimmedOpacity);
  toolBar_->redoButton()->setDrawnOpacity(logic_->canRedo() ? kUsableOpacity : kDimmedOpacity);
  compare_->setDrawnOpacity(logic_->canCompare() ? kUsableOpacity : kDimmedOpacity);
  for (int i = 0; i < 3; ++i) {
    const bool current = s.currentKind.get() == QLatin1String(toolKinds()[size_t(i)]);
    QFont tf = font();
    tf.setPixelSize(std::max(1, int(sp(28))));
    tf.setBold(current);
    tabs_[size_t(i)]->setFont(tf);
    tabs_[size_t(i)]->setStyleSheet(
        QStringLiteral("color: %1; border: none;").arg(current ? pickThemeColor(kErasureText).name() : kErasureGrey.name()));
  }
  for (int i = 0; i < 4; ++i) {
    // The mode survives a tab change but is accented only where it applies. With brush mode and a
    // picture, inpaint accents button 1 and draws all four at 1.0; on the other two tabs none is
    // accented and all are at 0.3.
    modes_[size_t(i)]->setAccent(inpaint && hasPicture && kErasureModes[i] == s.brushMode);
    modes_[size_t(i)]->setDrawnOpacity(inpaint && hasPicture ? kUsableOpacity : kDimmedOpacity);
  }
  create_->setCredits(s.cost, s.costKnown);
  // The layout goes before the canvas inputs because they include the canvas height.
  layoutPage();
  pushCanvasInputs();
}

// Works upwards from the create button: the panel ends where the button begins, and the canvas
// takes what remains below the app bar. The panel needs 100 + 80 + 120 + 45 = 345 units of height.
void AiToolErasurePage::layoutPage() {
  if (!bar_) return;
  const int barH = int(appBarFullHeight());
  bar_->setGeometry(0, 0, width(), barH);
  placeCentredCreateBar(create_, rect());
  const int panelW = std::min(width(), suRounded(kErasurePanelWidth));
  const int toolH = suRounded(kErasureToolBarHeight), tabH = suRounded(kErasureTabHeight),
            modeH = suRounded(kErasureModeHeight);
  const int panelH = toolH + tabH + modeH + suRounded(kErasureCreateGap);
  const int panelTop = create_->y() - panelH;
  panel_->setGeometry((width() - panelW) / 2, panelTop, panelW, panelH);
  const int inset = suRounded(30);
  toolBar_->setGeometry(inset, 0, panelW - 2 * inset, toolH);
  // Integer division can leave a few pixels unused on the right. At one pixel per unit a full
  // panel has 1024 - 60 = 964 pixels: three tabs of 321 leave one over, four modes of 241 fit
  // exactly.
  const int tabW = (panelW - 2 * inset) / 3;
  for (int i = 0; i < 3; ++i) tabs_[size_t(i)]->setGeometry(inset + i * tabW, toolH, tabW, tabH);
  const int modeW = (panelW - 2 * inset) / 4;
  for (int i = 0; i < 4; ++i) modes_[size_t(i)]->setGeometry(inset + i * modeW, toolH + tabH, modeW, modeH);
  // In a very low window the panel can reach the app bar; the canvas then keeps a height of one
  // pixel instead of zero or less.
  const QRect canvasRect(0, barH, width(), std::max(1, panelTop - barH));
  if (canvas_->geometry() != canvasRect) canvas_->setGeometry(canvasRect);
}

void AiToolErasurePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
  // The new canvas height has to be passed on, since a resize does not go through render().
  pushCanvasInputs();
}

void AiToolErasurePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kErasureBackground));
}

void installErasurePage() {
  setRoutePage(QStringLiteral("/aiToolErasure"),
               [](const RouteArgs& args) -> Page* { return new AiToolErasurePage(args); });
}

namespace {

// The constant exists for its initialiser, which registers the route before any page is opened.
// The route table must therefore accept entries during static initialisation.
const bool kErasureInstalled = [] {
  installErasurePage();
  return true;
}();

}  // namespace

#include "moc_erasure_page.cpp"
