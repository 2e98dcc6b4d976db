/*
 * Shows templates as cards in a carousel, with two arrows beside the focused card and a create
 * button that starts a pick. render() refreshes the title and credits, then layoutPage() computes
 * the card size, rebuilds the carousel when that size, the fraction or the template count has
 * changed, and places the arrows last. The focused index lives in the logic: the carousel's page
 * changes write it, and the arrows, their enabled state and a rebuilt carousel's first page read
 * it.
 */
#include "app/features/image_tools/style1_page.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <QtWidgets/QAbstractButton>
#include <algorithm>
#include <cmath>

#include "app/core/app_bar_metrics.h"
#include "app/core/haptic.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/image_tools/style1_logic.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/media/image_provider.h"
#include "app/media/permissions.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/media/image_chooser.h"

namespace {

constexpr ColorPair kStyle1Background{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr double kCardWidthLimit = 900;  // screen units
constexpr double kCardSideRoom = 120;
constexpr double kPagerTop = 20;
constexpr double kPagerGap = 30;
constexpr double kBottomRoom = 180;
constexpr double kCardRadius = 24;

// One page of the pager: the template's picture as a card centred in it.
class Style1Card : public QWidget {
 public:
  Style1Card(const QString& address, QSizeF card, QWidget* parent = nullptr) : QWidget(parent), card_(card) {
    PictureViewOptions options;
    options.fit = BoxFit::cover;
    options.radius = su(kCardRadius);
    options.placeholder = [] { return newPictureLoadingMark(); };
    options.errorView = [] { return newBrokenPictureMark(); };
    // The back end's text reaches the view only through its remote entry.
    picture_ = new PictureView(imageProviderFor(address), options, this);
  }
  PictureView* picture() const { return picture_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The card size was fixed when the carousel was built, so it is cut to the page's present size
    // and then centred.
    const QSizeF c(std::min<double>(card_.width(), width()), std::min<double>(card_.height(), height()));
    picture_->setGeometry(QRectF((width() - c.width()) / 2, (height() - c.height()) / 2, c.width(), c.height()).toAlignedRect());
  }

 private:
  QSizeF card_;
  PictureView* picture_;
};

constexpr double kArrowSide = 72;  // screen units
constexpr ColorPair kArrowFill{argb(0xFFF2F3F5), argb(0xFF2C2C2C)};
constexpr ColorPair kArrowMark{argb(0xFF555555), argb(0xFFEEEEEE)};

// A round button beside the card that turns the pager by one: a mouse has no swipe to hint
// at the cards beside the one in focus.
class PagerArrow : public QAbstractButton {
 public:
  PagerArrow(bool forward, QWidget* parent) : QAbstractButton(parent), forward_(forward) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(forward ? QStringLiteral("next") : QStringLiteral("previous"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kArrowFill));
    // One pixel of inset keeps the smoothed edge of the circle inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    // For a side of 100, c = 50 and r = 14. The forward arrow then has its tip at x = 57 and its
    // back at 43, with ends at y = 36 and 64, so the mark is centred; the other direction mirrors
    // it.
    const double c = width() / 2.0, r = width() * 0.14, dx = forward_ ? r / 2 : -r / 2;
    QPen pen(pickThemeColor(kArrowMark), std::max(1.5, width() * 0.06));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const double tip = c + dx;
    const double back = forward_ ? tip - r : tip + r;
    p.drawPolyline(QPolygonF{QPointF(back, c - r), QPointF(tip, c), QPointF(back, c + r)});
  }

 private:
  bool forward_;
};

}  // namespace

AiToolStyle1Page::AiToolStyle1Page(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiToolStyle1Logic>());
  const bool started = startOnePictureTool(*this, *logic_, true);
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  // The index is stored before the arrows are placed, because placeArrows() reads it to decide
  // which of them is enabled.
  logic_->state.carousel->onPageChanged(this, [this](int index) {
    logic_->selectIndex(index);
    placeArrows();
  });
  // A change of units alters the card size too, and the render's layout step rebuilds the carousel
  // for it.
  Units::observe(this, [this] { render(); });
  if (started) render();
}

AiToolStyle1Page::~AiToolStyle1Page() = default;

void AiToolStyle1Page::buildBar() {
  const auto& module = logic_->state.moduleInfo;
  barTitle_ = module ? module->title : QString();
  AppBarOptions bar;
  bar.title = barTitle_;
  bar.background = kStyle1Background;
  // On the first build this is null, which delete accepts; later it removes the bar with the old
  // title.
  delete bar_;
  bar_ = new AppBar(bar, this);
  // A child added to a parent that is already visible stays hidden until shown.
  bar_->show();
}

void AiToolStyle1Page::buildUi() {
  buildBar();
  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create_ = buildCreateButton(this, logic_->state.cost, tr_("ai_tool_common_btn"), [this] { pickPicture(); }, create);
  previous_ = new PagerArrow(false, this);
  next_ = new PagerArrow(true, this);
  QObject::connect(previous_, &QAbstractButton::clicked, this, [this] { turnPager(-1); });
  QObject::connect(next_, &QAbstractButton::clicked, this, [this] { turnPager(1); });
}

// Adds the step to the stored index without a range check; placeArrows() disables the arrow that
// would lead past either end.
void AiToolStyle1Page::turnPager(int step) {
  if (!carousel_) return;
  haptic(HapticKind::selection);
  carousel_->animateToPage(logic_->state.selectedIndex + step);
}

void AiToolStyle1Page::placeArrows() {
  if (!previous_) return;
  // No carousel counts as no cards, so both arrows are hidden and their placing is skipped.
  const int n = carousel_ ? carousel_->count() : 0;
  previous_->setVisible(n > 1);
  next_->setVisible(n > 1);
  if (n < 2) return;
  const int i = logic_->state.selectedIndex;
  previous_->setEnabled(i > 0);
  next_->setEnabled(i < n - 1);
  const int side = suRounded(kArrowSide);
  const QRect pager = carousel_->geometry();
  const int cy = pager.center().y() - side / 2;
  const int gap = suRounded(24);
  // Beside the card where the window has room, else over its edges.
  const int left = std::max(0, int(pager.center().x() - card_.width() / 2) - gap - side);
  // At one pixel per unit, a 1200 px window with a 600 px card puts the arrows at x = 203 and 923.
  // In a 700 px window with a 580 px card they would fall outside, so they are held at 0 and 628,
  // over the card's edges.
  const int right = std::min(width() - side, int(pager.center().x() + card_.width() / 2) + gap);
  previous_->setGeometry(left, cy, side, side);
  next_->setGeometry(right, cy, side, side);
  // A rebuilt carousel is a newer sibling and would otherwise lie above the arrows.
  previous_->raise();
  next_->raise();
}

Task<> AiToolStyle1Page::pickPicture() {
  // Keeps the logic alive through the pick and what follows it, even when the page goes away.
  auto logic = logic_;
  if (picking_ || logic->isSubmitting()) co_return;
  picking_ = true;
  haptic();
  QPointer<AiToolStyle1Page> self(this);
  std::optional<LocalFile> file = co_await pickImage();
  // The page may have been destroyed while the chooser was open; its flag is touched only if it
  // still exists.
  if (self) picking_ = false;
  co_await logic->onPicked(std::move(file));
}

void AiToolStyle1Page::render() {
  const auto& s = logic_->state;
  // The tool's own title may fill an empty one once the settings arrive.
  if (s.moduleInfo && s.moduleInfo->title != barTitle_) buildBar();
  create_->setCredits(s.cost, s.costKnown);
  layoutPage();
}

// Replaces the carousel outright, since card size and fraction are given to it at construction.
// The new one starts on the logic's selected index, so the focus survives a resize.
void AiToolStyle1Page::rebuildCarousel(double fraction) {
  const auto& templates = logic_->state.templates;
  delete carousel_;
  carousel_ = nullptr;
  fraction_ = fraction;
  // Recorded before the return for an empty list, so that later layouts don't take the empty list
  // for a change.
  builtCount_ = int(templates.size());
  if (templates.isEmpty()) return;
  CarouselOptions options;
  options.loop = false;
  options.autoPlay = false;
  options.showDots = false;
  options.viewportFraction = fraction;
  options.initialPage = logic_->state.selectedIndex;
  carousel_ = new Carousel(options, this);
  carousel_->setController(logic_->state.carousel);
  QStringList addresses;
  for (const PlayTemplate& t : templates) addresses << t.img_url;
  // The builder captures copies of the addresses and the size, and so depends on neither the page
  // nor the template list.
  const QSizeF card = card_;
  carousel_->setItems(int(addresses.size()), [addresses, card](int i) -> QWidget* {
    return new Style1Card(addresses.value(i), card);
  });
  carousel_->show();
}

void AiToolStyle1Page::layoutPage() {
  if (!bar_) return;
  const auto& s = logic_->state;
  const int barH = int(appBarFullHeight());
  bar_->setGeometry(0, 0, width(), barH);
  placeCentredCreateBar(create_, rect());
  const int top = barH + suRounded(kPagerTop);
  const int pagerH = std::max(0, height() - top - suRounded(kPagerGap) - suRounded(kBottomRoom));
  const double cardRoomW = std::min(width() - su(kCardSideRoom), su(kCardWidthLimit));
  // The first template's proportions set the card size for the whole pager.
  const QSizeF card = s.templates.isEmpty() ? QSizeF() : style1CardSize(QSizeF(cardRoomW, pagerH), s.templates.first().img_size);
  const double viewport = std::min<double>(width(), su(kCardWidthLimit));
  // A 450 px card in a 900 px viewport gives 0.5. The result is held between 0.05 and 1, and an
  // empty card or viewport takes 1 instead of dividing.
  const double fraction = viewport > 0 && card.width() > 0 ? std::clamp(card.width() / viewport, 0.05, 1.0) : 1.0;
  // Differences up to half a pixel count as unchanged, which avoids a rebuild for mere rounding.
  const bool cardChanged = std::abs(card.width() - card_.width()) > 0.5 || std::abs(card.height() - card_.height()) > 0.5;
  // Has to be set before the rebuild, which takes its card size from this field.
  card_ = card;
  if (builtCount_ != int(s.templates.size()) || cardChanged || std::abs(fraction - fraction_) > 1e-3) rebuildCarousel(fraction);
  if (carousel_) carousel_->setGeometry(0, top, width(), pagerH);
  // Needs the carousel's new geometry and card_, so it follows both.
  placeArrows();
  // Raised after the arrows and any new carousel, which keeps the create button on top where they
  // overlap.
  create_->raise();
}

void AiToolStyle1Page::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

void AiToolStyle1Page::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kStyle1Background));
}

void installStyle1Page() {
  setRoutePage(QStringLiteral("/aiToolStyle1"), [](const RouteArgs& args) -> Page* { return new AiToolStyle1Page(args); });
}

namespace {

// Initialising this constant registers the route; its value is not read here.
const bool kStyle1Installed = [] {
  installStyle1Page();
  return true;
}();

}  // namespace

#include "moc_style1_page.cpp"
