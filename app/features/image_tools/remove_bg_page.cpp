#include "app/features/image_tools/remove_bg_page.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QPushButton>
#include <algorithm>

#include "app/core/animation.h"
#include "app/core/haptic.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/media/permissions.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/add_picture_box.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_bar_metrics.h"
#include "app/widgets/colors.h"
#include "app/widgets/create_button.h"
#include "app/widgets/image_chooser.h"
#include "app/widgets/image_preview.h"
#include "app/widgets/image_provider.h"

namespace {

constexpr ColorPair kCutOutBackground{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kChangePhotoText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr double kCanvasHeightShare = 0.57;
constexpr double kColumnLimit = 1024;  // screen units
constexpr double kCanvasInset = 40;
constexpr int kChangePhotoFadeMs = 200;

// The picked picture: a tap shows it full screen.
class CutOutPicture : public PictureView {
 public:
  using PictureView::PictureView;
  std::function<void()> onTap;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
  }
};

}  // namespace

AiToolRemoveBgPage::AiToolRemoveBgPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiToolRemoveBgLogic>());
  const bool started = startOnePictureTool(*this, *logic_, true);
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.picture.observe(this, [this] { render(); });
  Units::observe(this, [this] { layoutPage(); });
  if (started) render();
}

AiToolRemoveBgPage::~AiToolRemoveBgPage() = default;

void AiToolRemoveBgPage::buildUi() {
  auto* change = new QPushButton(QStringLiteral("更换照片"));
  change->setFlat(true);
  change->setCursor(Qt::PointingHandCursor);
  change_ = change;
  changeOpacity_ = new QGraphicsOpacityEffect(change_);
  changeOpacity_->setOpacity(0);
  change_->setGraphicsEffect(changeOpacity_);
  changeFade_ = std::make_unique<AnimationController>(kChangePhotoFadeMs);
  changeFade_->onValue(this, [this] { changeOpacity_->setOpacity(changeFade_->value()); });
  QObject::connect(change_, &QPushButton::clicked, this, [this] { pickPicture(); });
  AppBarOptions bar;
  const auto& module = logic_->state.moduleInfo;
  bar.title = module ? module->title : QString();
  bar.actions = {change_};
  bar.background = kCutOutBackground;
  bar_ = new AppBar(bar, this);
  dropBox_ = new AddPictureBox(100, 100, [this] { pickPicture(); }, QStringLiteral("添加图片"), this);
  PictureViewOptions options;
  options.fit = BoxFit::contain;
  auto* picture = new CutOutPicture({}, options, this);
  picture->onTap = [this] {
    haptic();
    const QString path = logic_->state.picture.get().path;
    if (!path.isEmpty()) showImagePreview(QList<ImageProvider>{imageProviderForFile(LocalFile::own(path))});
  };
  picture->setCursor(Qt::PointingHandCursor);
  picture_ = picture;
  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create.enabled = &logic_->state.submitEnabled;
  create_ = buildCreateButton(this, logic_->state.cost, QStringLiteral("立即抠图"), [this] { logic_->submit(); },
                              create);
}

Task<> AiToolRemoveBgPage::pickPicture() {
  auto logic = logic_;
  if (picking_ || logic->isSubmitting()) co_return;
  picking_ = true;
  QPointer<AiToolRemoveBgPage> self(this);
  std::optional<LocalFile> file = co_await pickImage();
  if (self) picking_ = false;
  co_await logic->onPicked(std::move(file));
}

void AiToolRemoveBgPage::render() {
  const auto& s = logic_->state;
  create_->setCredits(s.cost, s.costKnown);
  const PickedImage& picked = s.picture.get();
  const bool has = !picked.path.isEmpty();
  if (has) picture_->setSource(imageProviderForFile(LocalFile::own(picked.path)));
  picture_->setVisible(has);
  dropBox_->setVisible(!has);
  if (has && changeFade_->value() < 1 && !changeFade_->isAnimating()) changeFade_->forward();
  else if (!has && changeFade_->value() > 0 && !changeFade_->isAnimating()) changeFade_->reverse();
  // Invisible, it takes no tap.
  change_->setEnabled(has);
  change_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px").arg(pickThemeColor(kChangePhotoText).name()).arg(int(sp(28))));
  layoutPage();
}

void AiToolRemoveBgPage::layoutPage() {
  if (!bar_) return;
  const int barH = int(appBarFullHeight());
  bar_->setGeometry(0, 0, width(), barH);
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

const bool kRemoveBgInstalled = [] {
  installRemoveBgPage();
  return true;
}();

}  // namespace

#include "moc_remove_bg_page.cpp"
