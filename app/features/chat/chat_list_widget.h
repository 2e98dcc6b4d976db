#pragma once
// The chat's vertical message list: it builds the views of the items in view only (and a
// little beyond), measures each one built and estimates those never built, so a history of
// thousands of sessions opens as fast as one of ten. Wheel and scroll-bar scrolling; a
// built item that changes its height (a streaming answer) moves the items below it, and a
// list resting at its end stays there while it grows (items added keep the offset).
//
//   auto* list = new ChatListWidget(page);
//   list->setBuilder([](int index) { return new QLabel(QString::number(index)); });
//   list->setItemCount(501);
//   logic->state.listController = list->handle();

#include <QtWidgets/QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"

class AnimationController;
class ChatListView;
class QScrollBar;

class ChatListWidget : public QWidget {
 public:
  using Builder = std::function<QWidget*(int index)>;

  explicit ChatListWidget(QWidget* parent = nullptr);
  ~ChatListWidget() override;

  void setBuilder(Builder builder);
  void setItemCount(int count);
  int itemCount() const { return int(heights_.size()); }
  // Drops every built view; those in view are built again at once.
  void rebuild();
  // Drops the view of item `index`; it is built again with the next layout.
  void rebuildItem(int index);

  // The view of item `index` while it is built, else nullptr.
  QWidget* itemWidget(int index) const;
  // The indices built now, ascending.
  std::vector<int> builtIndices() const;
  // How many views the builder has made so far.
  int buildCount() const { return builds_; }

  double offset() const { return offset_; }
  double maxScrollExtent() const;
  double contentHeight() const;
  void jumpTo(double offset);
  // Top of item `index` in the content (estimated while items above it were never built).
  double itemTop(int index) const;
  double itemHeight(int index) const;
  // Scrolls so that item `index` starts at the top (or, with alignBottom, ends at the bottom),
  // over `durationMs` with an ease-in-out curve, aiming again each frame as heights become
  // known. A far target is first approached by a jump, so the way there builds nothing.
  Task<> animateToIndex(int index, int durationMs, bool alignBottom);
  // Told after every change of the scroll position, and of the extent it can reach.
  void onScrolled(Context owner, std::function<void()> fn);

  // The list as the chat's controller sees it; it outlives the widget as an unattached list.
  std::shared_ptr<::ChatListView> handle();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutItems();
  void scheduleLayout();
  void finishScroll();
  double measure(QWidget* w) const;
  double targetOf(int index, bool alignBottom) const;
  void setOffset(double offset);
  void syncBar();
  void notifyScrolled();

  Builder builder_;
  std::vector<double> heights_;  // < 0: never measured
  std::map<int, QWidget*> built_;
  double estimate_ = 120;
  double offset_ = 0;
  double toldOffset_ = 0;  // what the scroll listeners were last told
  double toldMax_ = 0;
  int builds_ = 0;
  bool laying_ = false;
  bool layoutQueued_ = false;
  bool atEnd_ = true;
  QWidget* viewport_;
  QScrollBar* bar_;
  std::unique_ptr<AnimationController> scroll_;
  std::shared_ptr<std::function<void()>> scrollDone_;
  double animFrom_ = 0;
  int animIndex_ = 0;
  bool animAlignBottom_ = false;
  Listeners scrolled_;
  std::shared_ptr<::ChatListView> handle_;
};
