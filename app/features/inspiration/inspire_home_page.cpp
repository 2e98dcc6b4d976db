/*
 * Shows the categories as swipeable tabs of card grids and plays a video card's clip while the
 * pointer rests on it. An update of the logic leads to render(), which rebuilds the tabs only when
 * their titles or controller changed and then brings each built category in line with its items.
 * Players sit in one map by item id: hovering adds them, the visible check removes those of cards
 * that left the view, and swiping or disposal empties it. Coroutines here can outlive the page, so
 * they check a QPointer after waiting before they touch members.
 */
#include "app/features/inspiration/inspire_home_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/animation.h"
#include "app/core/category_tabs.h"
#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/features/inspiration/inspire_detail_args.h"
#include "app/features/inspiration/inspire_grid.h"
#include "app/features/inspiration/inspire_home_logic.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include "app/media/video_player_client.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/nav_page.h"
#include "app/state/events.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/scroll_controller.h"
#include "app/widgets/lists/tab_page_view.h"

namespace {

// Design units of the page.
constexpr double kLeadingWidth = 200;
constexpr double kTabBarHeight = 78;
constexpr double kTabBarSpace = 30;
constexpr double kTabMinWidth = 80;
constexpr double kInsetSide = 30;
constexpr double kEmptyTop = 200;
constexpr double kCreditsIcon = 36;

constexpr char kCreditsPicture[] = "credits";

// The flag is cleared only after the seek: until then the position still stands at the end, and a
// value change caused by the pause would start a second rewind. Both pointers are taken by value
// because the caller does not wait, and the coroutine has to keep them alive itself.
Task<> rewindAtEnd(std::shared_ptr<VideoPlayerController> player, std::shared_ptr<bool> rewinding) {
  co_await player->pause();
  co_await player->seekTo(0);
  *rewinding = false;
}

// The account's credits balance, redrawn whenever the account record changes.
class CreditsPill : public QWidget {
 public:
  explicit CreditsPill(std::shared_ptr<AppLogic> app) : app_(std::move(app)) {
    // Clicks on the balance pass through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (app_) app_->state.accountInfo.observe(this, [this] { update(); });
  }
  QString credits() const { return app_ ? app_->state.accountInfo.get().credits : QString(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double icon = su(kCreditsIcon), x = su(kInsetSide);
    // At least one pixel, so the picture is not requested with an empty size when the scale is
    // tiny.
    const int side = std::max(1, int(std::lround(icon)));
    p.drawPixmap(QPointF(x, (height() - icon) / 2),
                 builtinPicture(QString::fromLatin1(kCreditsPicture), QSize(side, side)));
    const QFont font = pixelFont(sp(28), QFont::DemiBold);
    p.setFont(font);
    p.setPen(pickThemeColor(colorBodyText));
    const double left = x + icon + su(8);
    // A pill narrower than its icon leaves no room instead of a negative width; longer balances
    // are cut with an ellipsis.
    const double room = std::max(0.0, width() - left);
    p.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(credits(), Qt::ElideRight, room));
  }

 private:
  std::shared_ptr<AppLogic> app_;
};

}  // namespace

// ---- one category: its pull-to-refresh list over the card grid, or the empty block

class InspireHomePage::CategoryView : public QWidget {
 public:
  CategoryView(QString id, QWidget* parent = nullptr) : QWidget(parent), categoryId(std::move(id)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list = new RefreshList(this);
    grid = new MasonryGrid();
    grid->setCacheExtent(0);  // only the cards in view exist
    list->setContent(grid);
    layout->addWidget(list);
    empty = buildEmptyView(std::nullopt, su(kEmptyTop));
    // A child of the list, outside the layout, so it can lie over the grid; sync() and the scroll
    // handler place it by hand.
    empty->setParent(list);
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty->hide();
  }

  // The grid follows the category's list: a page appended places only its items, another
  // list places everything again.
  void sync(const QList<ExploreItemPtr>& items) {
    // With 20 items shown and the same first item, a list of 30 appends 10. A different first item
    // or a shorter list sets the whole count again, as does the first sync, when `shown` is -1.
    // This relies on a list that keeps its first item having grown only at its end.
    const int n = int(items.size());
    const ExploreItemPtr first = items.isEmpty() ? nullptr : items.first();
    if (shown >= 0 && first == shownFirst && n >= shown) {
      if (n > shown) grid->appendItems(n - shown);
    } else {
      grid->setItemCount(n);
    }
    shown = n;
    shownFirst = first;
    const bool none = items.isEmpty();
    empty->setVisible(none);
    if (none) {
      // Shifted by the scroll offset so the block moves with the content, and at least as tall as
      // the list so it covers the whole view.
      empty->setGeometry(0, int(-list->scrollOffset()), list->width(),
                         std::max(empty->sizeHint().height(), list->height()));
      empty->raise();
    }
  }

  QString categoryId;
  RefreshList* list = nullptr;
  MasonryGrid* grid = nullptr;
  QWidget* empty = nullptr;
  // The item count of the last sync; -1 means none has happened, which an empty list (0) must not
  // be mistaken for.
  int shown = -1;
  ExploreItemPtr shownFirst;
  // True from the first scroll event until the list has rested for kScrollRestMs, so one scroll
  // stops playback once.
  bool scrolling = false;
  Lifetime restTimer;
};

// ---- InspireHomePage

InspireHomePage::InspireHomePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  app_ = AppLogic::ensureRegistered();
  logic_ = putLogic(std::make_shared<InspireHomeLogic>());
  logic_->onUpdate(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) {
    // The cards keep their theme colours: fill the built ones again.
    for (CategoryView* view : views_.all()) view->grid->invalidateItems();
    render();
  }, QStringLiteral("灵感 eventbus theme"));
  appEventBus().on<TabChangeEvent>(subscriptions(), [this](const TabChangeEvent& e) { onTabChange(e); },
                                   QStringLiteral("灵感 eventbus changetab"));
  appEventBus().on<AppLifecycleEvent>(subscriptions(),
                                      [this](const AppLifecycleEvent& e) { onAppLifecycle(e); },
                                      QStringLiteral("灵感 应用切换后台"));
  // These lifetimes are the page's own, apart from timers(), so they have to be released along
  // with it.
  timers().add([this] {
    visibleTimer_.release();
    hoverTimer_.release();
    pagingWatch_.release();
    for (CategoryView* v : views_.all()) v->restTimer.release();
  });
  players().add([this] { disposePlayers(); });
  buildUi();
  render();
}

// Called here rather than left to the base destructor, because a virtual call made while Page is
// being destroyed no longer reaches this class's overrides.
InspireHomePage::~InspireHomePage() { dispose(); }

void InspireHomePage::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  AppBarOptions bar;
  bar.title = tr_("inspire_appbar_title");
  bar.hideBack = true;
  bar.leading = new CreditsPill(app_);
  bar.leadingWidth = kLeadingWidth;
  // Both colours have zero alpha, so the page's gradient shows through the bar.
  bar.background = ColorPair{argb(0x00FFFFFF), argb(0x00121212)};
  appBar_ = buildAppBar(bar);
  column->addWidget(appBar_);
  column->addSpacing(suRounded(kTabBarSpace));
  tabs_ = new TabPageView(this);
  TabBarStyle style;
  style.height = kTabBarHeight;
  style.fontSize = 30;
  style.selectedFontSize = 30;
  style.weight = QFont::Normal;
  style.selectedWeight = QFont::DemiBold;
  style.indicatorWidth = 0;  // as wide as the selected label
  style.minTabWidth = kTabMinWidth;
  tabs_->tabBar()->setStyle(style);
  tabs_->setKeepAlive(true);
  tabs_->setPageBuilder([this](int index) { return buildCategory(index); });
  column->addWidget(tabs_, 1);
}

void InspireHomePage::render() {
  // An update or a theme event can still arrive once the page has been disposed.
  if (isDisposed()) return;
  syncTabs();
  const auto& tabs = logic_->state.tabs;
  for (CategoryView* view : views_.all()) {
    // Set on every render because a resize can switch between the wide and the narrow layout.
    view->grid->setColumns(inspireGridColumns(app_->state.isWideLayout));
    view->sync(tabs.items.value(view->categoryId));
  }
  update();
}

void InspireHomePage::syncTabs() {
  const auto& tabs = logic_->state.tabs;
  QStringList titles;
  for (const CategoryItem& c : tabs.categories()) titles << c.name;
  // The controller is compared as well as the titles: new tabs under the same names still need
  // pages bound to the new controller.
  if (titles == shownTitles_ && tabs.tabController().get() == shownController_) return;
  shownTitles_ = titles;
  shownController_ = tabs.tabController().get();
  // The pages of the old tabs go with them.
  views_.clear();
  grids_.clear();
  // Comes after the clearing, because pages built from here on add themselves to views_.
  tabs_->setTabs(titles, tabs.tabController());
  watchPaging();
}

QWidget* InspireHomePage::buildCategory(int index) {
  const auto& categories = logic_->state.tabs.categories();
  if (index < 0 || index >= categories.size()) return nullptr;
  const QString c = categories.at(index).categoryId;
  auto* view = new CategoryView(c);
  setupInspireGrid(view->grid, app_->state.isWideLayout);
  // The callbacks look the items up by category id on each call instead of capturing a list, so
  // they follow refreshes and appended pages. An index the list no longer has gets height 0.
  view->grid->setItemHeight([this, c](int i, double width) {
    const QList<ExploreItemPtr> items = logic_->state.tabs.items.value(c);
    if (i < 0 || i >= items.size() || !items.at(i)) return 0.0;
    return inspireCardHeight(*items.at(i), width);
  });
  view->grid->setItemBuilder([this, c](int i, QWidget* reused) { return buildCard(c, i, reused); });
  if (auto refresher = logic_->state.refreshers.value(c)) view->list->setController(refresher);
  // Weak, so the list's callbacks do not keep the logic alive after the page has let it go.
  std::weak_ptr<InspireHomeLogic> weak = logic_;
  view->list->onRefresh([weak]() -> Task<> {
    if (auto logic = weak.lock()) return logic->onRefresh();
    return Task<>();
  });
  view->list->onLoadMore([weak]() -> Task<> {
    if (auto logic = weak.lock()) return logic->loadMore();
    return Task<>();
  });
  QPointer<MasonryGrid> grid = view->grid;
  if (auto scroller = logic_->state.scrollers.value(c)) {
    // Answers the scroller's boxOf: the key is matched to an index, and a rectangle is given only
    // if that card is built. For a card outside the built range turnPage therefore gets no box and
    // does not scroll.
    scroller->attach(view->list, [this, grid, c](quint64 key) -> std::optional<QRectF> {
      if (!grid) return std::nullopt;
      const QList<ExploreItemPtr> items = logic_->state.tabs.items.value(c);
      for (int i = 0; i < items.size(); ++i)
        if (items.at(i)->viewKey == key)
          return grid->itemWidget(i) ? std::optional<QRectF>(grid->itemRect(i)) : std::nullopt;
      return std::nullopt;
    });
  }
  QPointer<CategoryView> weakView = view;
  view->list->onScrolled(view, [this, weakView] {
    if (weakView) onListScrolled(weakView);
  });
  view->sync(logic_->state.tabs.items.value(c));
  views_.add(view);
  return view;
}

// Fills a recycled card when the grid offers one of the right type, otherwise a new one. The
// callbacks keep the item, index and category of this fill, so a card that shows another item must
// pass through here again.
QWidget* InspireHomePage::buildCard(const QString& c, int i, QWidget* reused) {
  // Recorded with the first card built; until then checkVisibleCards finds no grid and keeps
  // ticking.
  if (!grids_.value(c)) {
    if (CategoryView* view = views_.of(c)) grids_.insert(c, view->grid);
  }
  const ExploreItemPtr item = logic_->state.tabs.items.value(c).value(i);
  auto* card = dynamic_cast<InspireCard*>(reused);
  if (!card) card = new InspireCard();
  // The index can lie past the end of a list that has shrunk; the card is then returned without
  // being set.
  if (!item) return card;
  MasonryGrid* grid = gridOf(c);
  // buildCategory syncs a view before adding it to views_, so a card built in that step finds no
  // grid and takes the width worked out from the window.
  const double width = grid ? grid->columnWidth() : cardWidth();
  QPointer<InspireHomePage> self(this);
  card->setCard(
      item, width, players_.value(item->explore_id), &playingId_,
      [self, item](bool entering) {
        if (self) self->onCardHover(item, entering);
      },
      [self, item, i, c] {
        if (self) self->openDetail(item, i, c);
      });
  // The detail pager flies out of the card and back onto the card of the page it closes on.
  markHero(card, item->heroTag, HeroFlightShuttle(inspirePagerPictureTop(*item, QSizeF(size()))));
  return card;
}

RefreshList* InspireHomePage::listOf(const QString& categoryId) const {
  CategoryView* v = views_.of(categoryId);
  return v ? v->list : nullptr;
}

MasonryGrid* InspireHomePage::gridOf(const QString& categoryId) const {
  CategoryView* v = views_.of(categoryId);
  return v ? v->grid : nullptr;
}

QWidget* InspireHomePage::emptyViewOf(const QString& categoryId) const {
  CategoryView* v = views_.of(categoryId);
  return v ? v->empty : nullptr;
}

// Null when the current category has no view or the card at `index` is not built.
InspireCard* InspireHomePage::cardAt(int index) const {
  MasonryGrid* grid = gridOf(logic_->currentCategoryId());
  return grid ? dynamic_cast<InspireCard*>(grid->itemWidget(index)) : nullptr;
}

double InspireHomePage::cardWidth() const {
  const QWidget* win = window();
  // The window's width, not the page's: inspireCardWidth subtracts the left inset itself in the
  // wide layout, and using the page's width could take it off twice.
  const double windowWidth = win ? win->width() : width();
  return inspireCardWidth(windowWidth, app_->state.contentLeftInset, app_->state.isWideLayout);
}

void InspireHomePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  render();
}

void InspireHomePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintInspireBackdrop(p, rect());
}

// ---- scrolling and the visible check

void InspireHomePage::onListScrolled(CategoryView* view) {
  // Kept for checkVisibleCards, which uses it as the top edge of the view.
  scrollOffsets_.insert(logic_->currentCategoryId(), view->list->scrollOffset());
  if (view->empty->isVisible()) view->empty->move(0, int(-view->list->scrollOffset()));
  if (!view->scrolling) {
    view->scrolling = true;
    pausePlayback();
  }
  // Each scroll event drops the pending wait and starts a new one, so the check is scheduled only
  // after the last event.
  view->restTimer.release();
  QPointer<CategoryView> weak = view;
  appClock().after(kScrollRestMs, view->restTimer, [this, weak] {
    if (!weak) return;
    weak->scrolling = false;
    scheduleVisibleCheck();
  });
}

void InspireHomePage::watchPaging() {
  // The swipe between categories: its start releases every player, its end checks again.
  pagingWatch_.release();
  // A swipe still under way on the old controller is forgotten with it.
  paging_ = false;
  const std::shared_ptr<TabController> controller = logic_->state.tabs.tabController();
  if (!controller) return;
  // Weak, because the controller holds this listener; a shared pointer inside it would keep the
  // controller alive through itself.
  std::weak_ptr<TabController> weak = controller;
  auto moved = [this, weak] {
    auto c = weak.lock();
    if (!c || isDisposed()) return;
    // A drag counts as moving even without an animation: a value of 1.4 with index 1 lies between
    // two pages. Only a value equal to the index, with no animation running, ends the swipe.
    const bool moving = c->animation().isAnimating() || c->animationValue() != c->index();
    if (moving && !paging_) {
      paging_ = true;
      releasePlayers();
    } else if (!moving && paging_) {
      paging_ = false;
      scheduleVisibleCheck();
    }
  };
  // All three sources are watched because the end of a swipe may show in the value, in the
  // animation's status or in the index, whichever changes last. paging_ makes repeated calls
  // harmless, since only a change of state acts.
  controller->animation().onValue(pagingWatch_, moved);
  controller->animation().onStatus(pagingWatch_, [moved](AnimationStatus) { moved(); });
  controller->addListener(pagingWatch_, moved);
}

void InspireHomePage::onReady() {
  appClock().after(kFirstCheckDelayMs, timers(), [this] { scheduleVisibleCheck(); });
}

// Starts a repeating check that checkVisibleCards stops itself once there are items and a grid.
// Calling this again restarts the interval instead of adding a second timer.
void InspireHomePage::scheduleVisibleCheck() {
  visibleTimer_.release();
  // Tested after the release, so a page that is not active is left with no check running.
  if (!active_ || isDisposed()) return;
  appClock().every(kVisibleCheckMs, visibleTimer_, [this] { checkVisibleCards(); });
}

void InspireHomePage::checkVisibleCards() {
  const QString c = logic_->currentCategoryId();
  QPointer<MasonryGrid> grid = grids_.value(c);
  const double s = scrollOffsets_.value(c, 0);
  log("检可播放的数据信息 当前分类: ", c);
  const QList<ExploreItemPtr> items = logic_->currentCategoryItems();
  if (items.isEmpty() || !grid) return;  // ticks on until the grid has cards
  visibleTimer_.release();
  std::shared_ptr<ScrollController> scroller = logic_->state.scrollers.value(c);
  // Without a scroller the grid's own height stands in for the view's.
  const double h = scroller ? scroller->viewportExtent() : grid->height();
  const double e = s + h;
  log("检可播放的数据信息 页面可见信息 s: ", s, ", e: ", e, ", h: ", h);
  QSet<int> visible;
  for (int i : grid->builtIndexes()) {
    const QRectF box = grid->itemRect(i);
    // Only video cards wholly in view count. For a view from 400 to 1200, a card from 420 to 900
    // is in, one from 300 to 700 is out, and one whose bottom is exactly 1200 is out too.
    if (s <= box.top() && box.bottom() < e && i < items.size() && items.at(i)->media == QLatin1String("video"))
      visible.insert(i);
  }
  // The players of cards that have left the view go; a card still in view keeps its own.
  for (int i : std::as_const(visibleVideoCards_)) {
    if (visible.contains(i) || i >= items.size()) continue;
    const ExploreItemPtr& item = items.at(i);
    // Taken out of the map before it is disposed, so syncPlayers below gives its card no player.
    if (auto player = players_.take(item->explore_id)) {
      player->dispose();
      log("释放: ", item->explore_id, ", ", item->title);
    }
  }
  visibleVideoCards_ = visible;
  // Cards may have been built or refilled since the last check, so they are matched with the map
  // again.
  syncPlayers();
}

// ---- detail, tabs and lifecycle

Task<> InspireHomePage::openDetail(ExploreItemPtr item, int index, QString categoryId) {
  QPointer<InspireHomePage> self(this);
  Router* router = installedRouter();
  if (!router || !item) co_return;
  // Not awaited: the detail page opens without waiting for the players to pause.
  stopPlaying();
  // Cleared before the route opens, so a hover timer still pending or a list coming to rest starts
  // nothing behind the detail page.
  active_ = false;
  std::weak_ptr<InspireHomeLogic> weak = logic_;
  const RouteArgs args = inspireDetailArgs(logic_->state.tabs.items.value(categoryId), index, weak);
  co_await router->toNamed(QStringLiteral("/inspireDetail"), args);
  // The page may have been destroyed while the detail was open; `self` is then null and no member
  // may be touched.
  if (!self) co_return;
  log("heroKey: ", item->heroTag, ", 返回");
  active_ = true;
}

void InspireHomePage::onTabChange(const TabChangeEvent& event) {
  log("灵感 eventbus changetab ", tabTypeName(event.tabType));
  if (event.tabType == TabType::inspire) {
    active_ = true;
  } else {
    active_ = false;
    stopPlaying();
  }
}

void InspireHomePage::onAppLifecycle(const AppLifecycleEvent& event) {
  if (!active_) return;
  // Only "paused" is acted on; coming back to the foreground starts no clip by itself.
  if (event.state == QLatin1String("paused")) stopPlaying();
}

// ---- playback

void InspireHomePage::onCardHover(const ExploreItemPtr& item, bool entering) {
  if (!item) return;
  // Entering or leaving a card cancels the pending start, so a pointer that crosses several cards
  // quickly plays none of them.
  hoverTimer_.release();
  if (entering && item->media == QLatin1String("video")) {
    QPointer<InspireHomePage> self(this);
    appClock().after(kHoverPlayMs, hoverTimer_, [self, item] {
      if (self) self->playCard(item);
    });
    return;
  }
  // Reached on leaving a card and also on entering one that is not a video.
  stopPlaying();
}

Task<> InspireHomePage::playCard(ExploreItemPtr item) {
  QPointer<InspireHomePage> self(this);
  // A late timer (the page gone, or shown no more) plays nothing.
  if (isDisposed() || !active_) co_return;
  co_await ensurePlayer(item);
  if (!self || isDisposed() || !active_) co_return;
  // Looked up again after the wait, because a swipe or the visible check may have released the
  // player meanwhile.
  std::shared_ptr<VideoPlayerController> player = players_.value(item->explore_id);
  if (!player) co_return;
  const QString playing = playingId_.get();
  if (!playing.isEmpty() && playing != item->explore_id) {
    // The card that played until now stops and rewinds.
    if (std::shared_ptr<VideoPlayerController> previous = players_.value(playing)) {
      co_await previous->pause();
      co_await previous->seekTo(0);
      if (!self) co_return;
    }
  }
  log("播放视频: ", item->explore_id, ", 开始播放");
  co_await player->play();
  // If the player was released or replaced while play() was pending, its id must not be announced
  // as playing.
  if (!self || players_.value(item->explore_id) != player) co_return;
  playingId_.set(item->explore_id);
}

Task<> InspireHomePage::ensurePlayer(ExploreItemPtr item) {
  QPointer<InspireHomePage> self(this);
  if (players_.contains(item->explore_id)) co_return;
  log("视频缓存: ", item->explore_id, ", ", item->title, ", cacheUrl: ", addressForLog(item->video_url));
  // Only a web address plays; any other text makes a player that fails to start.
  std::shared_ptr<VideoPlayerController> player = VideoPlayerController::network(item->video_url);
  // Inserted before initialize(), so a second hover during the start finds this player instead of
  // creating another for the same item.
  players_.insert(item->explore_id, player);
  // A player that cannot start stays in the map, so later hovers do not try again.
  const bool ready = co_await player->initialize();
  // Checked after each wait: a swipe or the visible check can dispose the player while it is
  // starting, and further calls must not reach it then.
  if (!self || player->isDisposed()) co_return;
  if (ready) {
    co_await player->setLooping(false);
    if (!self || player->isDisposed()) co_return;
    co_await player->setVolume(0);
    if (!self || player->isDisposed()) co_return;
    auto rewinding = std::make_shared<bool>(false);
    // The player holds this callback, so a shared pointer to itself in it would keep it from ever
    // being freed.
    std::weak_ptr<VideoPlayerController> weak = player;
    player->onValue(this, [weak, rewinding] {
      std::shared_ptr<VideoPlayerController> c = weak.lock();
      if (!c || *rewinding || c->isDisposed()) return;
      const VideoPlayerValue& v = c->value();
      // A duration of 0 means there is no length to compare with yet. For a clip of 5000 ms the
      // rewind starts at position 5000, not at 4999.
      if (v.durationMs <= 0 || v.positionMs < v.durationMs) return;
      // At its end the clip pauses on its first frame.
      *rewinding = true;
      rewindAtEnd(c, rewinding);
    });
  }
  if (!self) co_return;
  // Also runs when the start failed, so the card gets its player in either case.
  syncPlayers();
}

Task<> InspireHomePage::stopPlaying() {
  QPointer<InspireHomePage> self(this);
  log("停止播放: ", playingId_.get());
  // A copy, because the map can change while the loop waits for a player.
  const QList<std::shared_ptr<VideoPlayerController>> all = players_.values();
  for (const std::shared_ptr<VideoPlayerController>& player : all) {
    // Players that are not playing are passed over, so they keep their position.
    if (player->isDisposed() || !player->value().isPlaying) continue;
    co_await player->pause();
    co_await player->seekTo(0);
  }
  if (!self) co_return;
  // Cleared after the pauses, and even when nothing was playing, so no card remains marked.
  playingId_.set(QString());
}

Task<> InspireHomePage::pausePlayback() {
  QPointer<InspireHomePage> self(this);
  // The check stops before the first wait, so it cannot run while the players are being paused.
  visibleTimer_.release();
  co_await stopPlaying();
}

Task<> InspireHomePage::releasePlayers() {
  QPointer<InspireHomePage> self(this);
  co_await pausePlayback();
  // Another release may have emptied the map during the wait; there is then nothing left to do.
  if (!self || players_.isEmpty()) co_return;
  disposePlayers();
  // Built cards still hold the disposed players until this takes them away.
  syncPlayers();
}

void InspireHomePage::disposePlayers() {
  // The map is emptied first, so code that runs during dispose() finds no half-released player in
  // it.
  const auto all = std::exchange(players_, {});
  for (const std::shared_ptr<VideoPlayerController>& player : all) player->dispose();
  playingId_.set(QString());
}

void InspireHomePage::syncPlayers() {
  // The built cards take their players (or lose a released one).
  for (CategoryView* view : views_.all())
    for (int i : view->grid->builtIndexes())
      if (auto* card = dynamic_cast<InspireCard*>(view->grid->itemWidget(i)); card && card->item())
        card->setPlayer(players_.value(card->item()->explore_id));
}

// The action added to players() calls the same method; on an empty map a repeat only clears the
// playing id again.
void InspireHomePage::onDispose() { disposePlayers(); }

void installInspireHomePage() {
  setTabBodyFactory(kInspireTabIndex, [](int) -> QWidget* { return new InspireHomePage(); });
}

namespace {

// The shell cannot name the inspiration home, so it takes its tab when the library loads.
const bool kInspireHomeInstalled = [] {
  // Runs during static initialisation; the constant exists only to give the call a place there.
  installInspireHomePage();
  return true;
}();

}  // namespace
