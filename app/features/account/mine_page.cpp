/*
 * Builds the mine tab's page and keeps it in step with MineLogic and the shared account state. The
 * constructor prepares the tab and page controllers, then the widgets, then the observers, and
 * shows the first sub-tab near the end, since the later steps use what the earlier ones made. A
 * tap on the sub-tab bar or a frame event moves the page controller, whose page value leads to
 * showSubTab, where a list is built on its first showing. Scale and theme changes go through
 * render(), while account changes touch just the pill or the card's title.
 */
#include "app/features/account/mine_page.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/core/category_tabs.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/account/mine_logic.h"
#include "app/features/account/mine_text_styles.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/nav_page.h"
#include "app/shell/route_name_page.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/tab_page_view.h"

namespace {


// Design units of the page.
constexpr double kLeadingWidth = 200;
constexpr double kSettingsIcon = 40;
constexpr double kSettingsTapWidth = 90;
// Added to the button's width hint (90 + 15 = 105) but left out when the icon is centred, so it
// remains as a gap on the right.
constexpr double kSettingsGap = 15;
constexpr double kHeaderHeight = 159;
constexpr double kTabBarHeight = 78;
constexpr double kAvatar = 90;
constexpr double kSideInset = 30;
constexpr double kPillInset = 24;

// Each pair holds the light theme's colour, then the dark one's. The alphas 0x1A (about 10%) and
// 0x33 (20%) let the page show through the pill.
constexpr ColorPair kPillBackground{argb(0x1A1973F9), argb(0x331973F9)};
constexpr ColorPair kCardBackground{argb(0xFFF5F6F8), argb(0xFF1E1E1E)};
constexpr ColorPair kIconColour{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kChevronColour{argb(0xFF888888), argb(0xFF888888)};
constexpr ColorPair kAvatarBackground{argb(0xFFDCE6F7), argb(0xFF2E3440)};
constexpr ColorPair kAvatarFigure{argb(0xFF9DB4DA), argb(0xFF6B7A93)};

// Built-in pictures the page prefers when the library holds them; otherwise it draws its own.
const char* const kAvatarPicture = "mine_avatar";
const char* const kCreditsPicture = "mine_credits";
const char* const kSettingsPicture = "mine_setting";

// Returns false with nothing painted when the library lacks the picture, which tells the caller to
// draw its own shape. An omitted tint is passed on as an invalid QColor.
bool drawBuiltin(QPainter& p, const char* purpose, const QRectF& box, const QColor& tint = {}) {
  const QString name = QString::fromLatin1(purpose);
  if (!hasBuiltinPicture(name)) return false;
  p.drawPixmap(box.toRect(), builtinPicture(name, box.size().toSize(), tint));
  return true;
}

void drawCoin(QPainter& p, const QRectF& box) {
  if (drawBuiltin(p, kCreditsPicture, box)) return;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFFFFB400));
  p.drawEllipse(box);
  p.setBrush(QColor(0xFFFFD666));
  // A fifth is taken off each side, so a coin 32 wide gets an inner disc 19.2 wide.
  p.drawEllipse(box.adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2,
                             -box.height() * 0.2));
}

}  // namespace

QString mineWorksRoute(int index) {
  // A sub-tab whose list no feature gives yet shows the empty view.
  static const char* const kRoutes[] = {"/aiVideoList", "/paintList", "/aiMusicList",
                                        "/aiToolList", "/inspireFavorites"};
  // The check relies on kRoutes having kTabCount entries in sub-tab order: raising the count
  // without adding a route would let an index read past the array.
  if (index < 0 || index >= MinePage::kTabCount) return QString();
  return QString::fromLatin1(kRoutes[index]);
}

// ---- MineCreditsPill

MineCreditsPill::MineCreditsPill(QWidget* parent) : QWidget(parent) {}

void MineCreditsPill::setCredits(const QString& credits) {
  if (credits == credits_) return;
  credits_ = credits;
  // The width hint depends on the text, so the layout has to ask for it again; a repaint alone
  // would keep the old width.
  updateGeometry();
  update();
}

QSize MineCreditsPill::sizeHint() const {
  const QFont f = MineTextStyles::build().accent.font();
  const int text = QFontMetrics(f).horizontalAdvance(credits_);
  // Inset 24, left padding 20, coin 32, gap 10 and right padding 20 make 106 units. The text's
  // width is added unscaled because the font is already sized in pixels.
  return QSize(int(su(kPillInset + 20 + 32 + 10 + 20)) + text, int(su(52)));
}

// The right end lies at the smaller of the widget's width and the hint: the pill hugs a short
// balance and never runs past the widget.
QRectF MineCreditsPill::pillRect() const {
  // Kept off the window's edge, where the bar's own title keeps its gap too.
  return QRectF(su(kPillInset), (height() - su(52)) / 2, std::min<double>(width(), sizeHint().width()) - su(kPillInset),
                su(52));
}

QRectF MineCreditsPill::textRect() const {
  const QRectF box = pillRect();
  const double icon = su(32);
  // Takes off 20 + 32 + 10 + 20 = 82 units, which is the hint's 106 less the inset of 24, so at
  // full width the text keeps just the room measured for it, give or take rounding.
  return QRectF(box.left() + su(20) + icon + su(10), box.top(), box.width() - su(20 + 10 + 20) - icon, box.height());
}

void MineCreditsPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = pillRect();
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kPillBackground));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const double icon = su(32);
  drawCoin(p, QRectF(box.left() + su(20), box.center().y() - icon / 2, icon, icon));
  const MineTextStyle accent = MineTextStyles::build().accent;
  p.setPen(accent.color());
  p.setFont(accent.font());
  p.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft, credits_);
}

// ---- MineAccountCard

MineAccountCard::MineAccountCard(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
}

void MineAccountCard::setTitle(const QString& title) {
  if (title == text()) return;
  setText(title);
  update();
}

QRect MineAccountCard::avatarRect() const {
  const double a = su(kAvatar);
  return QRectF(su(kSideInset), (height() - a) / 2, a, a).toRect();
}

QSize MineAccountCard::sizeHint() const { return QSize(int(su(600)), int(su(kHeaderHeight))); }

void MineAccountCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Kept as a QRectF, whose right() is left plus width; QRect::right() would be one pixel less and
  // shift the title.
  const QRectF avatar = avatarRect();
  if (!drawBuiltin(p, kAvatarPicture, avatar)) {
    // A person's outline on a round plate stands in for a profile picture.
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kAvatarBackground));
    p.drawEllipse(avatar);
    p.setBrush(pickThemeColor(kAvatarFigure));
    // This is the plate's full width, not its radius. On a plate 90 wide the head is 27 wide and
    // starts 31.5 from the left, which centres it.
    const double r = avatar.width();
    p.drawEllipse(QRectF(avatar.left() + r * 0.35, avatar.top() + r * 0.2, r * 0.3, r * 0.3));
    // The shoulders' ellipse ends at 0.56 + 0.6 = 1.16 of the plate's height, so it is clipped to
    // the plate. The restore below lifts the clip again, or the title and chevron would be cut
    // away too.
    QPainterPath clip;
    clip.addEllipse(avatar);
    p.save();
    p.setClipPath(clip);
    p.drawEllipse(QRectF(avatar.left() + r * 0.18, avatar.top() + r * 0.56, r * 0.64, r * 0.6));
    p.restore();
  }
  const double textLeft = avatar.right() + su(24);
  const double chevron = su(24);
  p.setPen(pickThemeColor(colorBodyText));
  p.setFont(pixelFont(sp(30), QFont::DemiBold));
  // Leaves 30 + 24 + 12 = 66 units free on the right for the side inset, the chevron and a gap; a
  // longer title is elided to fit.
  const QRectF textBox(textLeft, 0, width() - textLeft - su(kSideInset) - chevron - su(12), height());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, int(textBox.width())));
  // At small scales three units can fall below one pixel, so the stroke is held at one or more.
  QPen pen(pickThemeColor(kChevronColour), std::max(1.0, su(3)));
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // The centre of the chevron, which is 12 units wide and 24 high: its points lie a quarter of the
  // size to either side and half of it above and below.
  const double cx = width() - su(kSideInset) - chevron / 2, cy = height() / 2.0;
  p.drawPolyline(QList<QPointF>{{cx - chevron / 4, cy - chevron / 2},
                                {cx + chevron / 4, cy},
                                {cx - chevron / 4, cy + chevron / 2}});
}

// ---- MineSettingsButton

MineSettingsButton::MineSettingsButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
}

QSize MineSettingsButton::sizeHint() const {
  return QSize(int(su(kSettingsTapWidth + kSettingsGap)), int(su(88)));
}

void MineSettingsButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double icon = su(kSettingsIcon);
  // Centred in the tap width rather than in width(), so the extra gap does not pull the icon to
  // the right.
  const QRectF box((su(kSettingsTapWidth) - icon) / 2, (height() - icon) / 2, icon, icon);
  const QColor colour = pickThemeColor(kIconColour);
  if (drawBuiltin(p, kSettingsPicture, box, colour)) return;
  // A gear: eight teeth round a ring.
  p.translate(box.center());
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  // The origin is now the icon's centre, so each turn swings the next tooth round it, and eight
  // turns of 45 degrees come back to the start. With an icon of 40 the teeth reach from 20 down to
  // 8 from the centre and the ring covers 8.8 to 13.6, so they join.
  for (int i = 0; i < 8; ++i) {
    p.drawRoundedRect(QRectF(-icon * 0.09, -icon * 0.5, icon * 0.18, icon * 0.3), 1, 1);
    p.rotate(45);
  }
  QPen pen(colour, icon * 0.12);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(0, 0), icon * 0.28, icon * 0.28);
}

// ---- MinePage

MinePage::MinePage(int initialSubTab, const RouteArgs& args, const RouteTable* routes, QWidget* parent)
    : Page(args, parent), routes_(routes) {
  app_ = AppLogic::ensureRegistered();
  logic_ = putLogic(std::make_shared<MineLogic>(app_));
  // Must come before buildUi, which hands the tab controller to the bar, and before the observers
  // below, which read the page controller.
  logic_->setUpTabs(mineInitialPage(initialSubTab, routeArgs()));
  buildUi();

  logic_->onUpdate(this, [this] { render(); });
  Units::observe(this, [this] { render(); });
  app_->state.accountInfo.observe(this, [this] { renderCredits(); });
  app_->state.accountManage.observe(this, [this] { renderAccountTitle(); });
  // Weak, because the observer hangs on the controller's own value: a strong pointer in it would
  // keep the controller alive through itself.
  std::weak_ptr<PageController> pages = logic_->state.pageController;
  logic_->state.pageController->page.observe(this, [this, pages] {
    if (auto p = pages.lock()) showSubTab(p->page.get());
  });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); },
                                   QStringLiteral("我的页面 theme"));
  appEventBus().on<TabChangeEvent>(
      subscriptions(), [this](const TabChangeEvent& e) { logic_->onTabChange(e); },
      QStringLiteral("我的页面 eventbus changetab"));

  // Shows the starting sub-tab directly; the observer above serves later moves.
  showSubTab(logic_->state.pageController->page.get());
  render();
}

void MinePage::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  pill_ = new MineCreditsPill();
  settings_ = new MineSettingsButton();
  QObject::connect(settings_, &QAbstractButton::clicked, this, [this] { openSettings(); });
  AppBarOptions bar;
  bar.title = tr_("mine_appbar_title");
  bar.hideBack = true;
  bar.leading = pill_;
  bar.leadingWidth = kLeadingWidth;
  bar.actions = {settings_};
  appBar_ = buildAppBar(bar);
  column->addWidget(appBar_);

  header_ = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(0, 0, 0, 0);
  card_ = new MineAccountCard(header_);
  QObject::connect(card_, &QAbstractButton::clicked, this, [this] { openSettings(); });
  headerRow->addWidget(card_);
  column->addWidget(header_);

  tabBar_ = new TabBarView(this);
  TabBarStyle style;
  style.height = kTabBarHeight;
  style.fontSize = 28;
  style.selectedFontSize = 28;
  style.weight = QFont::Normal;
  style.selectedWeight = QFont::DemiBold;
  style.indicatorWidth = 0;  // as wide as the label
  style.scrollable = true;
  tabBar_->setStyle(style);
  QStringList titles;
  for (const CategoryItem& tab : logic_->state.tabs) titles << tab.name;
  // The bar shares the logic's controller, so a tap and a frame event's animateTo act on the same
  // state.
  tabBar_->setTabs(titles, logic_->state.tabController);
  column->addWidget(tabBar_);

  // The lists do not follow drags: only the sub-tab bar moves the page.
  stack_ = new QStackedWidget(this);
  // Each sub-tab gets an empty slot up front, so stack indexes equal sub-tab indexes whatever
  // order the lists are built in.
  for (int i = 0; i < kTabCount; ++i) {
    auto* slot = new QWidget(stack_);
    auto* l = new QVBoxLayout(slot);
    l->setContentsMargins(0, 0, 0, 0);
    slots_[size_t(i)] = slot;
    stack_->addWidget(slot);
  }
  // The stretch gives the stack the height that the bars and the header leave.
  column->addWidget(stack_, 1);
}

// Safe to repeat: it sets sizes, colours and texts on existing widgets and creates none of them
// anew.
void MinePage::render() {
  ++rebuilds_;
  // Rounded to the nearest pixel, so 79.5 gives 80, and held at one or more so that a tiny scale
  // cannot make the row vanish.
  header_->setFixedHeight(std::max(1, int(std::lround(su(kHeaderHeight)))));
  tabBar_->setFixedHeight(std::max(1, int(std::lround(su(kTabBarHeight)))));
  fillWithThemeColour(this, colorPageBackground);
  renderCredits();
  renderAccountTitle();
  // Their size hints are in screen units: a new scale gives new hints.
  card_->updateGeometry();
  pill_->updateGeometry();
  settings_->updateGeometry();
  card_->update();
  settings_->update();
  tabBar_->update();
}

void MinePage::renderCredits() { pill_->setCredits(app_->state.accountInfo.get().credits); }

void MinePage::renderAccountTitle() {
  const AccountManage& account = app_->state.accountManage.get();
  // The value 1 alone gives the visitor title; with other values the phone text follows the
  // prefix.
  card_->setTitle(account.verify_phone == 1 ? tr_("mine_account_visitor")
                                            : tr_("mine_account_title_prefix") + account.show_phone);
}

int MinePage::shownSubTab() const { return stack_ ? stack_->currentIndex() : -1; }

QWidget* MinePage::subTabBody(int index) const {
  if (index < 0 || index >= kTabCount) return nullptr;
  // A QPointer turns null if the body is deleted elsewhere, and showSubTab then builds a new one.
  return bodies_[size_t(index)].data();
}

void MinePage::showSubTab(int index) {
  // A page change that arrives after disposal must not build a list that onDispose would no longer
  // reach.
  if (isDisposed() || index < 0 || index >= kTabCount) return;
  QWidget* slot = slots_[size_t(index)];
  if (!slot) return;
  // Built when first shown and kept, so each list keeps its place.
  if (!bodies_[size_t(index)]) {
    QWidget* body = buildSubTab(index);
    bodies_[size_t(index)] = body;
    slot->layout()->addWidget(body);
  }
  // Switched after the body is in its slot, so a first showing does not start on an empty slot.
  stack_->setCurrentIndex(index);
}

QWidget* MinePage::buildSubTab(int index) {
  const QString route = mineWorksRoute(index);
  const RouteTable& table = routes_ ? *routes_ : appRoutes();
  const RouteSpec* spec = table.find(route);
  if (spec && spec->build) {
    const RouteArgs embedded{{QStringLiteral("embedded"), true}};
    // Stays null if the factory throws, so a failing list ends in the empty view and the rest of
    // the page still works.
    Page* page = nullptr;
    try {
      // The list's controllers go with the route this page belongs to.
      Registry::RouteScope scope(routeId(), embedded);
      page = spec->build(embedded);
    } catch (const std::exception& e) {
      log("我的页面 build ", route, " error ", e.what());
    }
    // A RouteNamePage does not count as a list: it is disposed and deleted here, having never
    // entered a layout, and the empty view takes its place.
    if (page && !dynamic_cast<RouteNamePage*>(page)) return page;
    if (page) {
      page->dispose();
      delete page;
    }
  }
  return buildEmptyView();
}

void MinePage::openSettings() {
  // Serves both the gear and the account card; without an installed router the tap does nothing.
  if (Router* r = installedRouter()) r->toNamed(QStringLiteral("/setting"));
}

void MinePage::onDispose() {
  // Sub-tabs not yet shown are null and an empty view need not be a Page; the cast gives null for
  // both, so only hosted pages are disposed.
  for (const QPointer<QWidget>& body : bodies_)
    if (auto* page = qobject_cast<Page*>(body.data())) page->dispose();
}

void installMinePage() {
  // Each call makes a new page without a parent, so whoever calls the factory has to take it over.
  setTabBodyFactory(kMineTabIndex, [](int subTab) -> QWidget* { return new MinePage(subTab); });
}

namespace {

// The shell cannot name the account screens, so the mine page takes its tab when the
// application library loads.
const bool kMinePageInstalled = [] {
  // The constant itself is not read: it exists so that its initialiser makes this call.
  installMinePage();
  return true;
}();

}  // namespace
