/*
 * Lays a creating view and a failure view over the same rectangle and shows one of them by the
 * controller's previewStatus. The constructor registers the controller under the work's tag,
 * builds both views, subscribes to updates and only then starts the preview. Each update or error
 * text change leads to render, which also creates or drops the progress bar. The bar closes the
 * loop: it polls the controller for the status and calls continueCreation at its end. Button and
 * bar callbacks hold the controller weakly.
 */
#include "app/features/storyboard/ai_video_intercept_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_intercept_logic.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/timed_progress_bar.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kAvipText{argb(0xFF222222), argb(0xFFEDEDED)};
constexpr ColorPair kAvipGrey{argb(0xFF999999), argb(0xFF8E8E93)};
constexpr ColorPair kAvipFailed{argb(0xFFFF5E3E), argb(0xFFFF5E3E)};
constexpr double kAvipBarUnits = 480;

QLabel* avipLabel(const QString& text, double units, ColorPair color, bool bold, const char* name) {
  auto* l = new QLabel(text);
  l->setObjectName(QString::fromLatin1(name));
  QFont f = l->font();
  // QFont does not accept a pixel size of zero or less, so a very small scale still gives 1.
  f.setPixelSize(std::max(1, int(std::lround(sp(units)))));
  f.setBold(bold);
  l->setFont(f);
  followThemeColour(l, QPalette::WindowText, color);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

// Our failed mark: a red ring with an exclamation mark.
class AvipFailedMark : public QWidget {
 public:
  explicit AvipFailedMark(int side) { setFixedSize(side, side); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = pickThemeColor(kAvipFailed);
    // One fourteenth of the side, at least 2 pixels. For a side of 140 the pen is 10 wide and the
    // ring's path is inset by 10; the stroke is centred on its path, so its outer edge stays 5
    // pixels inside the widget and is not cut off.
    const double w = std::max(2.0, width() / 14.0);
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(rect()).adjusted(w, w, -w, -w));
    const double cx = width() / 2.0;
    p.drawLine(QPointF(cx, height() * 0.28), QPointF(cx, height() * 0.58));
    // With a round cap a single point is drawn as a disc as wide as the pen, which makes the dot
    // of the mark.
    p.drawPoint(QPointF(cx, height() * 0.72));
  }
};

}  // namespace

AiVideoInterceptPage::AiVideoInterceptPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  fillWithThemeColour(this, colorPageBackground);

  std::optional<VideoWorksInfo> work;
  // An argument of the wrong type is only logged: the page then opens without a work, under a tag
  // made from an empty id.
  try {
    work = routeArg<VideoWorksInfo>(QStringLiteral("local_artInfo"));
  } catch (const std::exception& e) {
    log("AiVideoIntercept page artInfo error ", e.what());
  }
  if (work) log("AiVideoIntercept page artInfo: ", json::compactText(work->toJson()));
  tag_ = interceptHeroTag(work ? work->works_id : QString());
  logic_ = putLogic(std::make_shared<AiVideoInterceptLogic>(), tag_);
  if (work) {
    // Whatever status the work arrived with, it starts again at "0"; the controller moves it to
    // "2" or "3" with the preview's outcome.
    work->status = QStringLiteral("0");
    logic_->state.work = *work;
  }

  AppBarOptions bar;
  bar.title = tr_("aivideo_intercept_appbar");
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  creating_ = new QWidget(this);
  creating_->setObjectName(QStringLiteral("intercept_creating"));
  auto* cc = new QVBoxLayout(creating_);
  cc->setSpacing(suRounded(24));
  // One part of the spare height goes above the content and two below, so it sits higher than the
  // middle; the failure column is split in the same way.
  cc->addStretch(1);
  QWidget* anim = buildCreatingAnimation(su(200));
  cc->addWidget(anim, 0, Qt::AlignHCenter);
  status_ = avipLabel(tr_("aivideo_intercept_creating"), 32, kAvipText, true, "intercept_status");
  cc->addWidget(status_);
  cc->addWidget(avipLabel(tr_("aivideo_intercept_creating_desc"), 26, kAvipGrey, false, "intercept_desc"));
  cc->addSpacing(suRounded(16));
  cc->addStretch(2);
  creatingColumn_ = cc;

  failed_ = new QWidget(this);
  failed_->setObjectName(QStringLiteral("intercept_failed"));
  auto* fc = new QVBoxLayout(failed_);
  fc->setSpacing(suRounded(24));
  fc->addStretch(1);
  fc->addWidget(new AvipFailedMark(suRounded(160)), 0, Qt::AlignHCenter);
  error_ = avipLabel(QString(), 28, kAvipText, false, "intercept_error");
  fc->addWidget(error_);
  auto* panel = new RoundedPanel(ColorPair{kPrimaryColor, kPrimaryColor}, su(20));
  panel->setObjectName(QStringLiteral("intercept_retry_panel"));
  auto* retry = new FlatTextButton(tr_("aivideo_intercept_btn_retry"), colorWhite, sp(30), QFont::DemiBold, panel);
  retry->setObjectName(QStringLiteral("intercept_retry"));
  auto* pr = new QHBoxLayout(panel);
  pr->setContentsMargins(suRounded(60), suRounded(20), suRounded(60), suRounded(20));
  pr->addWidget(retry);
  std::weak_ptr<AiVideoInterceptLogic> weak = logic_;
  connect(retry, &QAbstractButton::clicked, this, [weak] {
    if (auto l = weak.lock()) l->retry();
  });
  retry_ = retry;
  fc->addWidget(panel, 0, Qt::AlignHCenter);
  fc->addStretch(2);

  // Both observers are in place before startPreview, so no answer can be missed, and the first
  // render has already built the bar that polls for it.
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.errorText.observe(subscriptions(), [this] { render(); });
  render();
  logic_->startPreview();
}

AiVideoInterceptPage::~AiVideoInterceptPage() { dispose(); }

void AiVideoInterceptPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  // Both views get the same area under the app bar, since render never shows them together. The
  // height is held at zero when the page is lower than its bar.
  const QRect rest(0, barH, width(), std::max(0, height() - barH));
  creating_->setGeometry(rest);
  failed_->setGeometry(rest);
}

// The bar asks the preview's status every 3 s: "done" fills it, and its end continues the
// creation; "failed" stops it where it stands.
void AiVideoInterceptPage::buildProgressBar() {
  std::weak_ptr<AiVideoInterceptLogic> weak = logic_;
  // Answers at once from memory, without a request of its own. The status goes out as its enum
  // number, or as no value once the controller is gone.
  auto status = [weak]() -> Task<std::optional<int>> {
    auto l = weak.lock();
    if (!l) return Task<std::optional<int>>::ready(std::nullopt);
    return Task<std::optional<int>>::ready(static_cast<int>(l->state.previewStatus));
  };
  auto end = [weak] {
    if (auto l = weak.lock()) l->continueCreation();
  };
  bar_ = new TimedProgressAnimation(su(kAvipBarUnits), kPrimaryColor, QColor(Qt::white), status, end);
  bar_->setObjectName(QStringLiteral("intercept_progress"));
  // Below the two texts, above the lower stretch.
  creatingColumn_->insertWidget(creatingColumn_->count() - 1, bar_, 0, Qt::AlignHCenter);
}

// Keeps the rule that a bar exists exactly while the preview has not failed. Clearing bar_ at once
// lets the next render after a retry build a fresh one, even if the old widget is still waiting
// for its deletion.
void AiVideoInterceptPage::render() {
  const AiVideoInterceptState& s = logic_->state;
  const bool failed = s.previewStatus == MusicCardStatus::unavailable;
  if (failed && bar_) {
    // Later: a failure may arrive inside one of the bar's own callbacks.
    bar_->hide();
    bar_->deleteLater();
    bar_ = nullptr;
  } else if (!failed && !bar_) {
    buildProgressBar();
  }
  failed_->setVisible(failed);
  creating_->setVisible(!failed);
  error_->setText(s.errorText.get());
}

void installAiVideoInterceptPage() {
  setRoutePage(QStringLiteral("/aiVideoIntercept"),
               [](const RouteArgs& args) -> Page* { return new AiVideoInterceptPage(args); });
}

namespace {

// The constant exists for its initializer, which registers the route during static initialization,
// before anything calls into this code.
const bool kAvipPageInstalled = [] {
  installAiVideoInterceptPage();
  return true;
}();

}  // namespace
