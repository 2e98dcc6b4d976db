#include "app/features/storyboard/avtc_page.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/example_dialog.h"
#include "app/shell/app_routes.h"
#include "app/widgets/builtin_pictures.h"

namespace {

// The Xingtu banner: our picture filling a rounded box; a tap opens the Xingtu tasks.
class AvtcXingtuBanner : public QWidget {
 public:
  explicit AvtcXingtuBanner(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("avtc_xingtu_banner"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(suRounded(260 * 1.2));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), su(20), su(20));
    p.setClipPath(clip);
    p.drawPixmap(0, 0, builtinPicture(QStringLiteral("ai_video_text2video_xingtu"), size()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

AVTCPage::AVTCPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  try {
    if (std::optional<QString> tag = routeArg<QString>(QStringLiteral("tag"))) tag_ = *tag;
  } catch (const std::exception& e) {
    log("AVTC page tag ", e.what());
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  form_ = new QScrollArea(this);
  form_->setWidgetResizable(true);
  form_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(form_);
  auto* sections = new QVBoxLayout(content);
  form_->setWidget(content);
  layout->addWidget(form_);
  logic_ = putLogic(std::make_shared<AVTCLogic>(), tag_);
  auto* banner = new AvtcXingtuBanner([weak = std::weak_ptr<AVTCLogic>(logic_)] {
    const std::shared_ptr<AVTCLogic> l = weak.lock();
    Router* r = installedRouter();
    if (!l || !r) return;
    // {guid: the configuration's guide, or null}
    r->toNamed(QStringLiteral("/xingtuTask"),
               RouteArgs{{QStringLiteral("guid"), l->state.guide ? QVariant::fromValue(*l->state.guide) : QVariant()}});
  });
  auto* bannerBox = new QWidget();
  auto* bannerMargins = new QVBoxLayout(bannerBox);
  bannerMargins->setContentsMargins(suRounded(30), suRounded(26), suRounded(30), suRounded(14));
  bannerMargins->addWidget(banner);
  sections->insertWidget(0, bannerBox);
  bannerBox->setVisible(logic_->state.bannerOn);
  logic_->onUpdate(this, [this, bannerBox] { bannerBox->setVisible(logic_->state.bannerOn); });
  logic_->state.bannerHidden.observe(subscriptions(), [this] {
    log("隐藏星图banner: ", logic_->state.bannerHidden.get());
    scrollPastBanner();
  });
  logic_->state.examples.observe(subscriptions(), [this] { showExamples(); });
  // The dialog goes with the page: its choice has no form left to fill.
  subscriptions().add([this] {
    if (closeExamples_) closeExamples_();
  });
}

void AVTCPage::showExamples() {
  const QList<ExampleWork>& examples = logic_->state.examples.get();
  if (examples.isEmpty()) return;
  closeExamples_ = showExampleDialog(examples, [weak = std::weak_ptr<AVTCLogic>(logic_)](const ExampleWork& e) {
    if (const std::shared_ptr<AVTCLogic> l = weak.lock(); l && !l->isClosed()) l->selectExample(e);
  });
}

AVTCPage::~AVTCPage() { dispose(); }

void AVTCPage::scrollPastBanner() {
  if (!logic_->state.bannerOn) return;
  QWidget* content = form_->widget();
  // The jump needs room below the banner even while the sections are still loading.
  content->setMinimumHeight(std::max(content->minimumHeight(), form_->viewport()->height() + suRounded(kAvtcBannerSkip)));
  form_->verticalScrollBar()->setRange(0, std::max(form_->verticalScrollBar()->maximum(), suRounded(kAvtcBannerSkip)));
  form_->verticalScrollBar()->setValue(suRounded(kAvtcBannerSkip));
}

void installAVTCPage() {
  setRoutePage(QStringLiteral("/aiVideoTextCreate"), [](const RouteArgs& args) -> Page* { return new AVTCPage(args); });
}

namespace {

// The shell cannot name the storyboard screens, so the page gives its route when the
// application library loads.
const bool kAvtcPageInstalled = [] {
  installAVTCPage();
  return true;
}();

}  // namespace
