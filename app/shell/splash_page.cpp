/*
 * Paints the splash screen and creates the controller that drives the start-up. The constructor
 * registers SplashLogic and subscribes to its step text, its updates, the theme and the unit
 * scale; each of these only asks for a repaint. paintEvent() keeps no layout between calls: it
 * measures the text and places everything again from the current window size, so a new step text
 * of another width is centred again by itself.
 */
#include "app/shell/splash_page.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <cmath>

#include "app/core/event_bus.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/splash_logic.h"
#include "app/state/events.h"

namespace {

// Screen units and font units of the design.
constexpr double kLogoUnits = 246;
constexpr double kSplashLogoRadiusUnits = 24;
constexpr double kBottomLineMarginUnits = 20;
constexpr double kLoadingTextUnits = 20;
constexpr double kStepTextUnits = 18;
constexpr ColorPair kBottomLineColor{argb(0xFFDDDDDD), argb(0xFF555555)};

const QString kLoading = QStringLiteral("loading ");

}  // namespace

SplashPage::SplashPage(const RouteArgs& args) : Page(args) {
  setObjectName(QStringLiteral("splash_page"));
  // Comes first because the subscriptions below go through logic_. tryFind may give no AppLogic;
  // the controller accepts a null one.
  logic_ = putLogic(std::make_shared<SplashLogic>(registry().tryFind<AppLogic>()));
  logic_->state.stepText.observe(this, [this] { update(); });
  logic_->onUpdate(this, [this] { update(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); },
                                   QStringLiteral("SplashPage theme"));
  Units::observe(this, [this] { update(); });
}

SplashState& SplashPage::state() const { return logic_->state; }

QString SplashPage::bottomLine() const { return kLoading + logic_->state.stepText.get(); }

void SplashPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));

  const QFont loadingFont = pixelFont(font(), sp(kLoadingTextUnits));
  const QFont stepFont = pixelFont(font(), sp(kStepTextUnits));
  const QFontMetricsF loadingMetrics(loadingFont);
  const QFontMetricsF stepMetrics(stepFont);
  const QString step = logic_->state.stepText.get();
  const double lineHeight = std::max(loadingMetrics.height(), stepMetrics.height());
  const double lineTop = height() - su(kBottomLineMarginUnits) - lineHeight;
  // Two font sizes share one baseline, so the larger ascent sets it. With ascents of 18 and 16 and
  // lineTop at 700, both texts stand on 718.
  const double baseline = lineTop + std::max(loadingMetrics.ascent(), stepMetrics.ascent());
  const double lineWidth = loadingMetrics.horizontalAdvance(kLoading) + stepMetrics.horizontalAdvance(step);
  double x = (width() - lineWidth) / 2;
  p.setPen(pickThemeColor(kBottomLineColor));
  p.setFont(loadingFont);
  p.drawText(QPointF(x, baseline), kLoading);
  x += loadingMetrics.horizontalAdvance(kLoading);
  p.setFont(stepFont);
  p.drawText(QPointF(x, baseline), step);

  const int side = std::max(1, int(std::lround(su(kLogoUnits))));
  // Centres the logo in the space above the line: with lineTop 700 and side 246 its top is 227. In
  // a window too short for both, the top stays at 0 instead of going negative.
  const QRectF logo((width() - side) / 2.0, std::max(0.0, (lineTop - side) / 2.0), side, side);
  QPainterPath clip;
  clip.addRoundedRect(logo, su(kSplashLogoRadiusUnits), su(kSplashLogoRadiusUnits));
  // Set after the text is drawn, since the clip would otherwise cut away the bottom line.
  p.setClipPath(clip);
  p.drawPixmap(logo.topLeft(), builtinPicture(QString::fromLatin1(picture::logo), QSize(side, side)));
}
