#pragma once
// The inspiration tab, where the studio opens: the credits balance in the top bar, the
// categories as a tab bar over one pull-to-refresh card grid per category (four columns in
// the wide layout), and the muted in-place video of a card the pointer rests on. A tap opens
// the detail pager on the card, with the category's list and two ways back into this page:
// load the next page and bring a card into view.
//
// Playback: resting 600 ms on a video card makes (once) and plays its player; leaving the
// card, scrolling, another tab, the app going to the background and the detail pager stop
// every player and rewind it. A check after scrolling releases the players of cards that
// have left the view; a swipe between categories releases all of them.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <memory>

#include "app/core/built_category_views.h"
#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/page.h"
#include "app/core/task.h"
#include "app/state/works_records.h"

class AppBar;
class AppLogic;
class InspireCard;
class InspireHomeLogic;
class MasonryGrid;
class RefreshList;
class TabPageView;
class VideoPlayerController;
struct AppLifecycleEvent;
struct TabChangeEvent;

class InspireHomePage : public Page {
 public:
  static constexpr int kFirstCheckDelayMs = 200;
  static constexpr int kVisibleCheckMs = 200;
  static constexpr int kHoverPlayMs = 600;
  // A list that has not moved for this long has come to rest.
  static constexpr int kScrollRestMs = 120;

  explicit InspireHomePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~InspireHomePage() override;

  const std::shared_ptr<InspireHomeLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return appBar_; }
  TabPageView* tabs() const { return tabs_; }
  // The card width of the current window, in logical pixels.
  double cardWidth() const;
  // The list and grid of a category once its page is built; null before.
  RefreshList* listOf(const QString& categoryId) const;
  MasonryGrid* gridOf(const QString& categoryId) const;
  // The grid's empty block of a category; null before its page is built.
  QWidget* emptyViewOf(const QString& categoryId) const;
  // The built card of an item of the current category; null while it is out of view.
  InspireCard* cardAt(int index) const;

  // Playback and visibility, driven by the cards, the lists and the events.
  void scheduleVisibleCheck();
  void checkVisibleCards();
  Task<> openDetail(ExploreItemPtr item, int index, QString categoryId);
  void onTabChange(const TabChangeEvent& event);
  void onAppLifecycle(const AppLifecycleEvent& event);
  void onCardHover(const ExploreItemPtr& item, bool entering);
  Task<> playCard(ExploreItemPtr item);
  Task<> ensurePlayer(ExploreItemPtr item);
  Task<> stopPlaying();
  Task<> pausePlayback();
  Task<> releasePlayers();

  bool isActive() const { return active_; }
  const Obs<QString>& playingId() const { return playingId_; }
  const QHash<QString, std::shared_ptr<VideoPlayerController>>& cardPlayers() const { return players_; }
  const QSet<int>& visibleVideoCards() const { return visibleVideoCards_; }
  bool isVisibleCheckPending() const { return !visibleTimer_.empty(); }
  bool isHoverPending() const { return !hoverTimer_.empty(); }

 protected:
  void onReady() override;
  void onDispose() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class CategoryView;
  void buildUi();
  void render();
  void syncTabs();
  QWidget* buildCategory(int index);
  QWidget* buildCard(const QString& categoryId, int index, QWidget* reused);
  void syncPlayers();
  void watchPaging();
  void onListScrolled(CategoryView* view);
  void disposePlayers();

  std::shared_ptr<InspireHomeLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  AppBar* appBar_ = nullptr;
  TabPageView* tabs_ = nullptr;
  QStringList shownTitles_;
  const void* shownController_ = nullptr;
  BuiltCategoryViews<CategoryView> views_;  // the category pages built so far
  QHash<QString, QPointer<MasonryGrid>> grids_;  // remembered once a grid builds a card
  QHash<QString, double> scrollOffsets_;
  QHash<QString, std::shared_ptr<VideoPlayerController>> players_;
  QSet<int> visibleVideoCards_;
  Obs<QString> playingId_;
  bool active_ = true;
  bool paging_ = false;
  Lifetime visibleTimer_;
  Lifetime hoverTimer_;
  Lifetime pagingWatch_;
};

// Makes the inspiration home the body of the frame's inspiration tab. Runs by itself when
// the application library loads; tests call it.
void installInspireHomePage();
