/*
 * Builds a page around one picture: the controls are made once in buildUi(), and render() then
 * copies the logic's state into them whenever the logic or its picture reports a change. render()
 * ends in layoutPage(), which resizes and unit changes also reach directly. A pick travels from
 * pickPicture() through the image chooser to the logic, and the create button calls the logic's
 * submit(). A namespace-scope constant registers the route at static initialisation.
 */
#include "app/features/image_tools/remove_bg_page.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <algorithm>

#include "app/core/app_bar_metrics.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/media/permissions.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/add_picture_box.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/image_chooser.h"

namespace {

constexpr ColorPair kCutOutBackground{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kChangePhotoText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr double kCanvasHeightShare = 0.57;
constexpr double kColumnLimit = 1024;  // screen units
constexpr double kCanvasInset = 40;

}  // namespace

AiToolRemoveBgPage::AiToolRemoveBgPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  // The logic comes first because buildUi() reads its title and cost and passes on the address of
  // its submitEnabled.
  logic_ = putLogic(std::make_shared<AiToolRemoveBgLogic>());
  const bool started = startOnePictureTool(*this, *logic_, true);
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.picture.observe(this, [this] { render(); });
  Units::observe(this, [this] { layoutPage(); });
  if (started) render();
}

AiToolRemoveBgPage::~AiToolRemoveBgPage() = default;

QAbstractButton* AiToolRemoveBgPage::changePhotoButton() const { return change_; }

void AiToolRemoveBgPage::buildUi() {
  // Made before the bar, since the bar receives it through bar.actions.
  change_ = new ChangePhotoAction(kChangePhotoText, 28, [this] { pickPicture(); });
  AppBarOptions bar;
  const auto& module = logic_->state.moduleInfo;
  bar.title = module ? module->title : QString();
  bar.actions = {change_};
  bar.background = kCutOutBackground;
  bar_ = new AppBar(bar, this);
  dropBox_ = new AddPictureBox(100, 100, [this] { pickPicture(); }, QStringLiteral("添加图片"), this);
  PictureViewOptions options;
  options.fit = BoxFit::contain;
  picture_ = new PickedPictureView(options, this);
  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create.enabled = &logic_->state.submitEnabled;
  create_ = buildCreateButton(this, logic_->state.cost, QStringLiteral("立即抠图"), [this] { logic_->submit(); },
                              create);
}

Task<> AiToolRemoveBgPage::pickPicture() {
  // A local share keeps the logic alive across the wait, even if the page is destroyed meanwhile.
  auto logic = logic_;
  if (picking_ || logic->isSubmitting()) co_return;
  picking_ = true;
  // Turns null when the page is destroyed, so the flag is written only on a living page.
  QPointer<AiToolRemoveBgPage> self(this);
  std::optional<LocalFile> file = co_await pickImage();
  if (self) picking_ = false;
  // Runs without a check of `file`, so an empty optional reaches the logic too.
  co_await logic->onPicked(std::move(file));
}

void AiToolRemoveBgPage::render() {
  const auto& s = logic_->state;
  create_->setCredits(s.cost, s.costKnown);
  const PickedImage& picked = s.picture.get();
  // An empty path means no picture: the drop box shows then, otherwise the picture and the change
  // action do.
  const bool has = !picked.path.isEmpty();
  picture_->setFile(picked.path);
  picture_->setVisible(has);
  dropBox_->setVisible(!has);
  change_->setShown(has);
  layoutPage();
}

void AiToolRemoveBgPage::layoutPage() {
  if (!bar_) return;
  const int barH = int(appBarFullHeight());
  bar_->setGeometry(0, 0, width(), barH);
  // At one pixel per unit, a 1400 px window gives a 1024 px column at x = 188 and a canvas 1024 -
  // 2 * 40 = 944 px wide.
  const int columnW = std::min(width(), suRounded(kColumnLimit));
  const int columnX = (width() - columnW) / 2;
  const int inset = suRounded(kCanvasInset);
  const int canvasW = std::max(1, columnW - 2 * inset);
  const int canvasH = std::max(1, int(height() * kCanvasHeightShare));
  const QRect canvas(columnX + inset, barH, canvasW, canvasH);
  picture_->setGeometry(canvas);
  // The drop box's corner marks stand outside its frame.
  dropBox_->setBoxSize(canvasW - 2 * su(6), canvasH - 2 * su(6));
  dropBox_->move(canvas.topLeft());
  const int bottomGap = suRounded(10);
  const int createH = create_->sizeHint().height();
  // setGeometry() keeps within a widget's size limits, so the fixed width has to follow the column
  // before the button is placed.
  create_->setFixedWidth(columnW);
  create_->setGeometry(columnX, height() - bottomGap - createH, columnW, createH);
}

void AiToolRemoveBgPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

void AiToolRemoveBgPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kCutOutBackground));
}

void installRemoveBgPage() {
  setRoutePage(QStringLiteral("/aiToolRemoveBg"),
               [](const RouteArgs& args) -> Page* { return new AiToolRemoveBgPage(args); });
}

namespace {

// The value itself carries nothing; initialising it runs the registration.
const bool kRemoveBgInstalled = [] {
  installRemoveBgPage();
  return true;
}();

}  // namespace

#include "moc_remove_bg_page.cpp"
