#pragma once
// The pull-to-refresh list: a scrolling container (vertical, or a horizontal strip) whose header, pulled down past
// its height and let go, runs the screen's refresh handler, and whose footer runs the
// load-more handler when the end of the content comes into view. Out of range it springs
// back (mass 1, stiffness 364.72, damping 35.2). The footer stays hidden while the content
// does not fill the view; such a list loads its next page by itself, one at a time, until its
// content fills the view or it has no more (and again when the view grows).
//
// The screen's controller keeps a RefreshController per list (made before any view exists);
// the page attaches it to the RefreshList it builds:
//
//   list->setController(logic->state.refresher);
//   list->onRefresh([logic] { return logic->refreshWorks(); });      // ends in finishRefresh()
//   list->onLoadMore([logic] { return logic->loadMoreWorks(); });    // ends in finishLoad(noMore)

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/category_tabs.h"
#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/spring_simulation.h"
#include "app/core/task.h"

class AnimationController;
class RefreshList;
class Ticker;

enum class RefreshHeaderState { idle, canRefresh, refreshing, completed, failed };
enum class LoadFooterState { idle, loading, noMore };

// The states of one list's header and footer. It outlives the views built over it (a page
// rebuilt, a tab page disposed and made again).
class RefreshController final : public RefreshTarget {
 public:
  RefreshController() = default;
  ~RefreshController() override;
  RefreshController(const RefreshController&) = delete;
  RefreshController& operator=(const RefreshController&) = delete;

  RefreshHeaderState headerState() const { return header_; }
  LoadFooterState footerState() const { return footer_; }
  bool isRefreshing() const { return header_ == RefreshHeaderState::refreshing; }
  bool isLoading() const { return footer_ == LoadFooterState::loading; }
  bool hasView() const { return bool(view_); }

  // Scrolls the attached list to its top and refreshes it (see RefreshList::requestRefresh).
  // False at once without a list.
  Task<bool> requestRefresh() override;
  // The refresh handler's work is done: the header shows its result, then hides.
  void finishRefresh(bool success = true);
  // The load-more handler's work is done: the footer goes back to idle, or to "no more".
  void finishLoad(bool noMore = false);
  // The load-more handler's page failed (it keeps its number): the footer goes back to idle
  // and says so, with a tap to try again, also under content too short to fill the view.
  // A list too short to scroll asks for it by itself again only once its content or view
  // changed, or after a refresh, never in a loop.
  void failLoad();
  bool lastLoadFailed() const { return failed_; }
  // The footer shows the failed page (from failLoad() until a load or a refresh starts).
  bool showsLoadFailure() const { return footer_ == LoadFooterState::idle && failureShown_; }
  // A load the list did not start (a screen's first page) runs: the footer is loading, and
  // the list starts none of its own, until finishLoad().
  void beginLoad();
  // For a screen that asks its first page once it is shown (after its first frame): the
  // footer is loading from the start, so the list fills no view with a page of its own before.
  static std::shared_ptr<RefreshController> awaitingFirstLoad();
  // A refresh from page 1 starts: "no more" becomes idle again. Until finishRefresh() the list
  // loads no page by itself, also when the screen reloads without the header (a tab event).
  void resetNoMore();
  bool isReloading() const { return reloading_; }

  // Told after every change of the header or footer state.
  void onChange(Context owner, std::function<void()> fn) { changed_.add(owner, std::move(fn)); }

 private:
  friend class RefreshList;
  void setHeader(RefreshHeaderState s);
  void setFooter(LoadFooterState s);
  void completeWaiting(bool value);

  RefreshHeaderState header_ = RefreshHeaderState::idle;
  LoadFooterState footer_ = LoadFooterState::idle;
  bool failed_ = false;
  bool failureShown_ = false;
  bool reloading_ = false;
  QPointer<RefreshList> view_;
  std::vector<Completer<bool>> waiting_;  // refresh requests, told when the refresh ends
  Listeners changed_;
};

// The end of a load the list did not start (beginLoad): a page that came leaves the footer
// idle; one that failed is not asked for by the list itself until something changed.
void endFirstLoad(RefreshController& controller, bool received);

// The header and footer texts.
struct RefreshTexts {
  QString pullToRefresh;
  QString releaseToRefresh;
  QString refreshing;
  QString refreshed;
  QString refreshFailed;
  QString pullToLoad;
  QString loading;
  QString noMore;
  QString loadFailed;  // the footer after a failed page; a tap on it tries again
  static RefreshTexts chinese();
  static RefreshTexts english();
  // The texts of the app's locale, which new lists take (Chinese until the root sets them).
  static const RefreshTexts& current();
  static void setCurrent(RefreshTexts texts);
};

class RefreshList : public QWidget, public RefreshTarget {
 public:
  // The bounce-back spring of every pull-to-refresh list.
  static constexpr SpringDescription kBounceSpring{1.0, 364.71867768595047, 35.2};
  static constexpr int kRequestDelayMs = 50;
  static constexpr int kRequestScrollMs = 500;
  static constexpr int kCompletedShowMs = 600;
  static constexpr int kHeaderHeightPx = 60;
  static constexpr int kFooterHeightPx = 60;
  // How close to the end the footer starts loading.
  static constexpr int kLoadTriggerPx = 15;
  // Logical pixels one wheel notch scrolls.
  static constexpr int kWheelStepPx = 60;

  // A horizontal list scrolls sideways: its content is as wide as its size hint and as high
  // as the list; the footer follows its right end. It has no scroll bar.
  explicit RefreshList(QWidget* parent = nullptr, Qt::Orientation direction = Qt::Vertical);
  Qt::Orientation direction() const { return direction_; }
  ~RefreshList() override;

  // The scrolled content (taken over). Its height is its heightForWidth(), else its size hint.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  // The list's controller; a list makes its own until given one. Giving one moves the list to
  // that controller's states.
  void setController(std::shared_ptr<RefreshController> controller);
  const std::shared_ptr<RefreshController>& controller() const { return controller_; }

  // Pull-to-refresh and load-more handlers. The header stays refreshing until finishRefresh(),
  // the footer loading until finishLoad(); a handler that throws ends them (logged).
  void onRefresh(std::function<Task<>()> handler) { onRefresh_ = std::move(handler); }
  void onLoadMore(std::function<Task<>()> handler) { onLoadMore_ = std::move(handler); }
  void setRefreshEnabled(bool on) { refreshEnabled_ = on; }
  void setLoadMoreEnabled(bool on);
  void setTexts(RefreshTexts texts);
  void setCompletedShowMs(int ms) { completedShowMs_ = ms; }

  // The controller's operations, for screens that hold the list itself.
  void finishRefresh(bool success = true) { controller_->finishRefresh(success); }
  void finishLoad(bool noMore = false) { controller_->finishLoad(noMore); }
  void resetNoMore() { controller_->resetNoMore(); }
  // The tap on a footer that shows a failed page: asks for that page again. False (and
  // nothing) when the footer shows no failure or the list has no load-more handler.
  bool retryLoad();
  // The footer strip (probes and tests: a tap on it) and what the header and footer say now.
  QWidget* footerWidget() const;
  QString headerText() const;
  QString footerText() const;
  RefreshHeaderState headerState() const { return controller_->headerState(); }
  LoadFooterState footerState() const { return controller_->footerState(); }

  // Completes at once (true) while a refresh runs or is on its way; otherwise, 50 ms later, the
  // list scrolls to just above its top over 500 ms at constant speed and its header enters
  // refreshing, which runs the refresh handler; completes with true when that refresh ends, with
  // false when the list goes first.
  Task<bool> requestRefresh() override;

  // Scroll position: 0 shows the top of the content (or the refreshing header); negative while
  // pulled down, above maxScrollOffset() while pulled up.
  double scrollOffset() const { return pixels_; }
  double maxScrollOffset() const;
  void jumpTo(double offset);  // clamped into range
  void animateTo(double offset, int durationMs);
  // What the user looks at moved `delta` down the content (an item above it grew): the list
  // measures its content again and scrolls along, so it stays where it was on screen.
  void followContent(double delta);
  bool isFooterShown() const;
  double contentHeight() const { return contentHeight_; }
  // Told after every change of the scroll position.
  void onScrolled(Context owner, std::function<void()> fn) { scrolled_.add(owner, std::move(fn)); }

  // The drag of a pull, in logical pixels (positive pulls the content down), and its release;
  // mouse drags arrive here too.
  void dragBy(double delta);
  void releaseDrag();

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  class Header;
  class Footer;
  class Thumb;
  friend class RefreshController;

  void attach();
  void controllerChanged();
  void setPixels(double pixels, bool fromScroll);
  void measureContent();
  void layoutChildren();
  void settle(double velocity = 0);
  void springTo(double target, double velocity);
  void stopMotion();
  void enterRefreshing();
  void headerFinished();
  void hideHeader();
  void maybeLoadMore();
  // Runs `run` once after the events at hand, however often asked meanwhile.
  void postOnce(bool RefreshList::*posted, void (RefreshList::*run)());
  void postFill();
  void fillView();
  Task<> runRefresh();
  Task<> runLoadMore();
  double headerExtent() const { return headerExtent_; }
  int viewExtent() const;  // the list's own length along its direction
  int footerExtent() const;

  Qt::Orientation direction_;
  std::shared_ptr<RefreshController> controller_;
  QPointer<QWidget> content_;
  Header* header_;
  Footer* footer_;
  Thumb* thumb_;
  RefreshTexts texts_;
  std::function<Task<>()> onRefresh_;
  std::function<Task<>()> onLoadMore_;
  bool refreshEnabled_ = true;
  bool loadMoreEnabled_ = true;
  int completedShowMs_ = kCompletedShowMs;

  double pixels_ = 0;
  double contentHeight_ = 0;
  double headerExtent_ = 0;  // the header's share of the layout while it refreshes
  bool dragging_ = false;
  bool requestPending_ = false;  // a requested refresh is scrolling to the top
  bool measurePosted_ = false;
  bool placing_ = false;        // the content's geometry is being set
  double pendingFollow_ = 0;    // a followContent() told meanwhile
  bool fillPosted_ = false;
  int measuredView_ = 0;
  double wheelOverscroll_ = 0;

  std::unique_ptr<AnimationController> scroll_;  // programmatic scrolls
  double scrollFrom_ = 0;
  double scrollTo_ = 0;
  std::unique_ptr<Ticker> springTicker_;
  std::optional<SpringSimulation> spring_;

  Listeners scrolled_;
  Lifetime controllerLife_;  // listeners on the current controller
  Lifetime headerTimer_;     // the completed state's hold
  Lifetime requestTimer_;    // the requested refresh's delay
  Lifetime wheelTimer_;      // the end of a wheel pull
  Lifetime lifetime_;
};
