/*
 * Shows the bots of BotsLogic as cards on tab pages and paints the pills behind the tab labels
 * itself. A logic update runs render(), which first brings the tabs in line and then hands the
 * category views built so far their current bots; pages not yet built get theirs in
 * buildCategory(). Movement goes the other way: the tab controller's animation reaches
 * reportScroll(), which passes it to the logic as scroll updates and one end. The logic's
 * currentPage, neighbourPage and fade then steer how paintPills() colours the pills.
 */
#include "app/features/chat/bots_page.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/category_tabs.h"
#include "app/core/hex_color.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/bots_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/tab_page_view.h"

namespace {

constexpr ColorPair kBotCardFill{argb(0xFFF4F6FA), argb(0xFF2A2A2A)};
constexpr ColorPair kBotDescText{argb(0xFF888888), argb(0xFF999999)};
constexpr ColorPair kPillFill{argb(0xFFF4F6FA), argb(0xFF2A2A2A)};
constexpr ColorPair kPillAccent{argb(0xFF1973F9), argb(0xFF1973F9)};
constexpr ColorPair kCircleRing{argb(0xFFDDDDDD), argb(0xFF555555)};
// Sizes are design units and are converted with sp, su or suPx where they are used.
constexpr double kTitleFont = 30;
constexpr double kDescFont = 24;
constexpr double kIconFont = 40;
constexpr double kArrow = 30;
constexpr double kPillHeight = 56;

// Takes the size in design units and rounds it to whole pixels. The floor of 1 matters because
// QFont does not accept a pixel size of zero or less.
QFont botFont(double size, QFont::Weight weight) {
  QFont f(QStringLiteral("PingFang SC"));
  f.setPixelSize(std::max(1, int(std::lround(sp(size)))));
  f.setWeight(weight);
  return f;
}

}  // namespace

// ---- BotCard

BotCard::BotCard(const ChatBot& bot, QWidget* parent) : QAbstractButton(parent), bot_(bot) {
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("bot_card"));
}

// Lets the grid reuse a card for another bot. The rects are worked out from bot_ on demand, so a
// repaint is enough.
void BotCard::setBot(const ChatBot& bot) {
  bot_ = bot;
  update();
}

// Centres the circle vertically: at the card height of 150 units its top lies at (150 - 84) / 2 =
// 33. The empty rect for a bot without an icon is what titleRect() and paintEvent() test.
QRectF BotCard::circleRect() const {
  if (bot_.icon.isEmpty()) return {};
  const double d = su(kCircle);
  return QRectF(su(kPadding), (height() - d) / 2, d, d);
}

// With an icon the text starts at 30 + 84 + 24 = 138 units, without one at 30. On the right 30 +
// 30 + 24 = 84 units stay free for the arrow. A card too narrow for that gives width 0, not a
// negative one.
QRectF BotCard::titleRect() const {
  const QRectF circle = circleRect();
  const double left = circle.isEmpty() ? su(kPadding) : circle.right() + su(kCircleGap);
  const double right = width() - su(kPadding) - su(kArrow) - su(kCircleGap);
  return QRectF(left, 0, std::max(0.0, right - left), height());
}

void BotCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QColor fill = pickThemeColor(kBotCardFill);
  if (isDown()) fill = fill.darker(106);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), su(24), su(24));

  const QRectF circle = circleRect();
  if (!circle.isEmpty()) {
    // A colour that cannot be read leaves the circle unfilled.
    const std::optional<QColor> colour = tryHexToColor(bot_.background_color);
    if (colour) {
      QColor opaque = *colour;
      // Any transparency in the bot's colour is dropped, so the card fill does not show through
      // the circle.
      opaque.setAlpha(255);
      p.setBrush(opaque);
      p.setPen(Qt::NoPen);
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(pickThemeColor(kCircleRing), std::max(1.0, su(2))));
    }
    p.drawEllipse(circle);
    // The clip keeps a large icon inside the circle. Without the save and restore around it, the
    // title and the arrow would be clipped to the circle too.
    p.save();
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    p.setFont(botFont(kIconFont, QFont::Normal));
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(circle, Qt::AlignCenter, bot_.icon);
    p.restore();
  }

  const QRectF text = titleRect();
  const QFont titleFont = botFont(kTitleFont, QFont::DemiBold);
  const QFont descFont = botFont(kDescFont, QFont::Normal);
  const QFontMetricsF tm(titleFont), dm(descFont);
  const bool hasDesc = !bot_.desc.isEmpty();
  // Title and description are centred as one block; without a description the block is the title's
  // height alone, so the title sits in the middle.
  const double gap = su(8);
  const double block = tm.height() + (hasDesc ? gap + dm.height() : 0);
  double y = (height() - block) / 2;
  p.setFont(titleFont);
  p.setPen(pickThemeColor(colorBodyText));
  p.drawText(QRectF(text.left(), y, text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             tm.elidedText(bot_.title, Qt::ElideRight, text.width()));
  if (hasDesc) {
    y += tm.height() + gap;
    p.setFont(descFont);
    p.setPen(pickThemeColor(kBotDescText));
    p.drawText(QRectF(text.left(), y, text.width(), dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               dm.elidedText(bot_.desc, Qt::ElideRight, text.width()));
  }
  const QSize arrow(suPx(kArrow), suPx(kArrow));
  p.drawPixmap(QPointF(width() - su(kPadding) - arrow.width(), (height() - arrow.height()) / 2.0),
               builtinPicture(QStringLiteral("bot_card_arrow"), arrow, pickThemeColor(kBotDescText)));
}

// ---- one category: its pull-to-refresh list of cards

class BotsPage::CategoryView : public QWidget {
 public:
  explicit CategoryView(QString id) : categoryId(std::move(id)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list = new RefreshList(this);
    list->setLoadMoreEnabled(false);
    list->setCompletedShowMs(600);
    grid = new MasonryGrid();
    grid->setObjectName(QStringLiteral("tools-list-") + categoryId);
    list->setContent(grid);
    layout->addWidget(list);
  }

  void sync(const QList<ChatBot>& bots) {
    // A new view has an empty list, which would equal a first sync with no bots; the "synced"
    // property makes that first call reach the grid all the same.
    if (bots == shown && grid->property("synced").toBool()) return;
    shown = bots;
    grid->setProperty("synced", true);
    // This also runs when the count is the same but a bot has changed.
    grid->setItemCount(int(bots.size()));
  }

  QString categoryId;
  RefreshList* list = nullptr;
  MasonryGrid* grid = nullptr;
  QList<ChatBot> shown;
};

// ---- BotsPage

BotsPage::BotsPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<BotsLogic>());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tabs_ = new TabPageView(this);
  TabBarStyle style;
  style.height = kTabBarHeight;
  style.fontSize = 28;
  style.selectedFontSize = 28;
  style.weight = QFont::Normal;
  style.selectedWeight = QFont::DemiBold;
  style.text = ColorPair{argb(0xFF666666), argb(0xFFAAAAAA)};
  style.selectedText = ColorPair{argb(0xFFFFFFFF), argb(0xFFFFFFFF)};
  // The accent pill is drawn under the labels (paintPills), not over them.
  style.indicator = ColorPair{argb(0x00000000), argb(0x00000000)};
  style.indicatorHeight = 0;
  style.tabPadding = 30;
  tabs_->tabBar()->setStyle(style);
  // The filter sees the bar's paint event before the bar does, which is how the pills get under
  // the labels.
  tabs_->tabBar()->installEventFilter(this);
  tabs_->setKeepAlive(true);
  tabs_->setPageBuilder([this](int index) { return buildCategory(index); });
  column->addWidget(tabs_, 1);

  logic_->onUpdate(this, [this] { render(); });
  // A swipe changes these values often, so they repaint the tab bar alone and do not go through
  // render().
  for (Obs<int>* o : {&logic_->state.currentPage, &logic_->state.neighbourPage, &logic_->state.fade})
    o->observe(this, [this] { tabs_->tabBar()->update(); });
  Units::observe(this, [this] { render(); });
  render();
}

BotsPage::~BotsPage() { dispose(); }

void BotsPage::render() {
  // Updates may still arrive after dispose().
  if (isDisposed()) return;
  // Must come before the loop: syncTabs() may empty views_, and the loop should touch views of the
  // current tabs.
  syncTabs();
  for (CategoryView* view : views_.all()) view->sync(logic_->botsOf(view->categoryId));
  update();
}

void BotsPage::syncTabs() {
  const auto& tabs = logic_->state.tabs;
  QStringList titles;
  for (const CategoryItem& c : tabs.categories()) titles << c.name;
  // Rebuilding drops the built views, so it happens when the titles or the controller differ, not
  // on each update. shownController_ is an address for comparison and is not dereferenced.
  if (titles == shownTitles_ && tabs.tabController().get() == shownController_) return;
  shownTitles_ = titles;
  shownController_ = tabs.tabController().get();
  // Cleared before setTabs, because buildCategory() adds to views_ and a later clear would lose
  // pages built in between.
  views_.clear();
  tabs_->setTabs(titles, tabs.tabController());
  tabs_->tabBar()->onTap(this, [this](int index) {
    const auto& categories = logic_->state.tabs.categories();
    // The categories are read at the time of the tap, and an index outside them is ignored.
    if (index >= 0 && index < categories.size()) logic_->tapTab(categories.at(index).categoryId);
  });
  tabs.tabController()->animation().onValue(this, [this] { reportScroll(); });
  // An animated change comes to rest after its last value: the end is reported then.
  tabs.tabController()->addListener(this, [this] { reportScroll(); });
}

// The page view's movement as the swipe feedback reads it: updates while the pages move,
// one end when they come to rest.
void BotsPage::reportScroll() {
  const std::shared_ptr<TabController>& c = logic_->state.tabs.tabController();
  if (!c) return;
  const double page = c->animationValue();
  // At least 1, so the extents stay usable before the page area has a size.
  const double width = std::max(1, tabs_->pageArea() ? tabs_->pageArea()->width() : tabs_->width());
  PagerScroll s;
  // With pages 400 wide, three tabs and page 1.5, pixels is 600 and maxExtent is 800.
  s.page = page;
  s.pixels = page * width;
  s.maxExtent = std::max(0, c->length() - 1) * width;
  s.viewport = width;
  // A whole page number is not enough: a change from tab 0 to tab 2 passes 1.0 on its way, and
  // indexIsChanging() keeps that from counting as rest.
  const bool atRest = page == std::round(page) && !c->indexIsChanging();
  if (!atRest) {
    settled_ = false;
    s.kind = PagerScroll::Kind::update;
    logic_->onPagerScroll(s);
    return;
  }
  // Both the animation and the controller's listener lead here, so rest can be seen several times.
  // settled_ lets the end through once per movement, and as it starts out true, a page that has
  // not moved reports nothing.
  if (settled_) return;
  settled_ = true;
  // The exact resting position goes out as an update before the end is reported.
  s.kind = PagerScroll::Kind::update;
  logic_->onPagerScroll(s);
  s.kind = PagerScroll::Kind::end;
  logic_->onPagerScroll(s);
}

// Called by the tab view for a page it needs. The new view is filled at once, without waiting for
// the next render(), and then registered in views_ so that later renders reach it.
QWidget* BotsPage::buildCategory(int index) {
  const auto& categories = logic_->state.tabs.categories();
  if (index < 0 || index >= categories.size()) return nullptr;
  const QString c = categories.at(index).categoryId;
  auto* view = new CategoryView(c);
  view->grid->setColumns(1);
  view->grid->setSpacing(0, su(kRowGap));
  view->grid->setPadding(QMarginsF(su(kSideInset), su(kRowGap), su(kSideInset), su(kRowGap)));
  // Converted on each call, whereas the spacing and padding above are converted once, when the
  // page is built.
  view->grid->setItemHeight([](int, double) { return su(BotCard::kHeight); });
  // The closures live in the widgets; a weak pointer keeps them from holding the logic alive.
  std::weak_ptr<BotsLogic> weak = logic_;
  view->grid->setItemBuilder([weak, c](int i, QWidget* reused) -> QWidget* {
    auto logic = weak.lock();
    // value() gives a default bot for an index past the end, so a list that has shrunk meanwhile
    // does no harm.
    const ChatBot bot = logic ? logic->botsOf(c).value(i) : ChatBot();
    auto* card = dynamic_cast<BotCard*>(reused);
    if (card) {
      card->setBot(bot);
      return card;
    }
    card = new BotCard(bot);
    // Connected once per card. The bot is read at the click, so a reused card opens the one last
    // given to setBot().
    QObject::connect(card, &QAbstractButton::clicked, card, [weak, card] {
      if (auto l = weak.lock()) l->openBot(card->bot());
    });
    return card;
  });
  if (auto refresher = logic_->state.refreshers.value(c)) view->list->setController(refresher);
  view->list->onRefresh([weak, c]() -> Task<> {
    if (auto logic = weak.lock()) return logic->refreshChatBotCategory(c);
    return Task<>();
  });
  view->sync(logic_->botsOf(c));
  views_.add(view);
  return view;
}

RefreshList* BotsPage::listOf(const QString& categoryId) const {
  CategoryView* v = views_.of(categoryId);
  return v ? v->list : nullptr;
}

// The cast also turns a null item widget into a null result.
BotCard* BotsPage::cardOf(const QString& categoryId, int index) const {
  CategoryView* v = views_.of(categoryId);
  return v ? dynamic_cast<BotCard*>(v->grid->itemWidget(index)) : nullptr;
}

bool BotsPage::eventFilter(QObject* watched, QEvent* event) {
  // Painting on the bar from here is allowed because its paint event is being delivered. The event
  // is then passed on, so the bar can draw its labels on top.
  if (watched == tabs_->tabBar() && event->type() == QEvent::Paint) paintPills();
  return Page::eventFilter(watched, event);
}

// The pills under the labels: the selected one shows the accent indicator alone while no
// swipe runs; during a swipe the current and the neighbouring pill cross-fade.
void BotsPage::paintPills() {
  TabBarView* bar = tabs_->tabBar();
  QPainter p(bar);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const BotsState& s = logic_->state;
  const int selected = s.tabs.tabController() ? s.tabs.tabController()->index() : -1;
  const QColor plain = pickThemeColor(kPillFill);
  const double h = su(kPillHeight);
  for (int i = 0; i < bar->titles().size(); ++i) {
    // A neighbourPage of -1 means no swipe. During one, a fade of 64 gives the neighbour alpha 64
    // and the current pill 255 - 64 = 191; the other pills stay plain.
    QColor fill = plain;
    if (s.neighbourPage.get() == -1 && i == selected) continue;
    if (s.neighbourPage.get() != -1 && i == s.neighbourPage.get()) fill.setAlpha(s.fade.get());
    else if (s.neighbourPage.get() != -1 && i == s.currentPage.get()) fill.setAlpha(255 - s.fade.get());
    const QRect r = bar->tabRect(i);
    const QRectF pill(r.left() + su(6), (bar->height() - h) / 2, std::max(0.0, r.width() - su(12)), h);
    p.setBrush(fill);
    p.drawRoundedRect(pill, h / 2, h / 2);
  }
  // The accent follows the tab animation from pill to pill.
  const std::shared_ptr<TabController>& c = s.tabs.tabController();
  // Without titles the upper bound of the clamp below would be -1, under its lower bound, which
  // std::clamp does not permit.
  if (!c || bar->titles().isEmpty()) return;
  // At v = 1.25, a is 1, b is 2 and f is 0.25, so the accent lies a quarter of the way from tab 1
  // to tab 2 in both position and width. On the last tab b equals a, which keeps tabRect() in
  // range.
  const double v = std::clamp(c->animationValue(), 0.0, double(bar->titles().size() - 1));
  const int a = int(std::floor(v)), b = std::min(int(bar->titles().size()) - 1, a + 1);
  const double f = v - a;
  const QRect ra = bar->tabRect(a), rb = bar->tabRect(b);
  const double left = ra.left() + (rb.left() - ra.left()) * f, width = ra.width() + (rb.width() - ra.width()) * f;
  p.setBrush(pickThemeColor(kPillAccent));
  p.drawRoundedRect(QRectF(left + su(6), (bar->height() - h) / 2, std::max(0.0, width - su(12)), h), h / 2, h / 2);
}
