/*
 * Builds one card per theme option and keeps the marks in step with the controller. A click goes
 * to the controller's choose(), and the changed type comes back through the observer to render(),
 * so a card does not mark itself. A theme change needs only a repaint, since the colours are
 * picked while painting.
 */
#include "app/features/setting/dark_mode_page.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <algorithm>
#include <cmath>

#include "app/core/event_bus.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/setting/dark_mode_logic.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"

namespace {

constexpr double kOptionHeight = 128;
constexpr double kOptionGap = 24;
constexpr double kOptionInset = 30;
constexpr double kOptionTitle = 30;
constexpr double kCheckSize = 40;
constexpr QColor kCheckOn = argb(0xFF1973F9);
constexpr ColorPair kCheckRim{argb(0xFFCCCCCC), argb(0xFF666666)};
constexpr ColorPair kOptionCard{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kOptionText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kDarkPageBackground{argb(0xFFF5F6F8), argb(0xFF121212)};

}  // namespace

DarkModeOptionCard::DarkModeOptionCard(QString type, const QString& title, QWidget* parent)
    : QAbstractButton(parent), type_(std::move(type)) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
}

void DarkModeOptionCard::setMarked(bool marked) {
  // render() goes over the whole list on each update; this return spares the cards whose mark
  // stays the same a repaint.
  if (marked == marked_) return;
  marked_ = marked;
  update();
}

QSize DarkModeOptionCard::sizeHint() const { return QSize(int(su(600)), int(su(kOptionHeight))); }

void DarkModeOptionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kOptionCard));
  p.drawRoundedRect(QRectF(rect()), su(24), su(24));
  p.setPen(pickThemeColor(kOptionText));
  p.setFont(pixelFont(sp(kOptionTitle), QFont::DemiBold));
  // The width leaves out both insets and the check mark, 30 * 2 + 40 = 100 units: on a card 600
  // units wide the title runs from 30 to 530, where the circle begins.
  p.drawText(QRectF(su(kOptionInset), 0, width() - su(kOptionInset * 2 + kCheckSize), height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
  const double c = su(kCheckSize);
  const QRectF check(width() - su(kOptionInset) - c, (height() - c) / 2, c, c);
  if (marked_) {
    p.setPen(Qt::NoPen);
    p.setBrush(kCheckOn);
    p.drawEllipse(check);
    QPen tick(Qt::white, std::max(1.5, su(4)));
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    // The points are fractions of the circle's size, so the tick scales with it: at c = 40 they
    // lie at (11.2, 20.8), (17.6, 27.2) and (28.8, 14.4) from its top left corner.
    p.drawPolyline(QPolygonF{QPointF(check.left() + c * 0.28, check.top() + c * 0.52),
                             QPointF(check.left() + c * 0.44, check.top() + c * 0.68),
                             QPointF(check.left() + c * 0.72, check.top() + c * 0.36)});
  } else {
    p.setPen(QPen(pickThemeColor(kCheckRim), std::max(1.0, su(3))));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its outline, so half of the 3-unit stroke would fall outside the box;
    // pulling the ellipse in by 1.5 makes the ring as large as the filled circle.
    p.drawEllipse(check.adjusted(su(1.5), su(1.5), -su(1.5), -su(1.5)));
  }
}

DarkModePage::DarkModePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<DarkModeLogic>());
  AppBarOptions bar;
  bar.title = tr_("setting_darkmode");
  bar_ = buildAppBar(std::move(bar));
  bar_->setParent(this);
  // The click handlers hold the controller weakly: they do not prolong its life, and a click after
  // its end does nothing.
  std::weak_ptr<DarkModeLogic> weak = logic_;
  for (const ThemeOption& o : logic_->state.options) {
    auto* card = new DarkModeOptionCard(o.type, o.title, this);
    const QString type = o.type;
    QObject::connect(card, &QAbstractButton::clicked, card, [weak, type] {
      if (auto l = weak.lock()) l->choose(type);
    });
    cards_ << card;
  }
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.type.observe(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) {
    update();
    for (DarkModeOptionCard* c : cards_) c->update();
  });
  render();
  layoutBody();
}

DarkModePage::~DarkModePage() { dispose(); }

void DarkModePage::render() {
  for (DarkModeOptionCard* c : cards_) c->setMarked(c->type() == logic_->state.type.get());
}

void DarkModePage::layoutBody() {
  const int barH = bar_->sizeHint().height();
  bar_->setGeometry(0, 0, width(), barH);
  const int inset = int(su(kOptionInset));
  const int h = int(std::round(su(kOptionHeight)));
  int y = barH + int(su(kOptionGap));
  for (DarkModeOptionCard* c : cards_) {
    // A page narrower than its two insets gives a width of 0, not a negative one.
    c->setGeometry(inset, y, std::max(0, width() - 2 * inset), h);
    y += h + int(su(kOptionGap));
  }
}

void DarkModePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void DarkModePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kDarkPageBackground));
}
