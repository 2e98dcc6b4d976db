#pragma once
// State of the first-run guide ("/guide"): which of its six pages shows and the pager that
// moves between them. Only code moves the pager (the user cannot swipe it).

#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/callbacks.h"
#include "app/core/lifetime.h"
#include "app/core/task.h"

class AnimationController;

// One page of the guide: its title and line of text (drawn by the page, not part of the
// clip) and its cover picture and looping video, both "assets/" texts.
struct GuideIntroItem {
  QString title;
  QString text;
  QString cover;
  QString video;
};

// The six pages in the order they show. The asset numbers do not follow that order.
const QList<GuideIntroItem>& guideIntroItems();
// The text of every page's next button.
QString guideNextButtonText();

// A horizontal pager's position, in pages, moved only through this controller. Views paint
// position() and hear every change; the page index reported is the nearest page, so it
// changes halfway through a move.
class PagerController {
 public:
  static constexpr int kMoveMs = 300;

  explicit PagerController(int pageCount, int initialPage = 0);
  ~PagerController();
  PagerController(const PagerController&) = delete;
  PagerController& operator=(const PagerController&) = delete;

  int pageCount() const { return pageCount_; }
  double position() const;
  // The page nearest to the position.
  int page() const { return page_; }
  bool isMoving() const;

  // Moves one page on with the pager's animation; completes when the move has ended (at
  // once on the last page).
  Task<> nextPage();
  // Puts the pager on `index` without animation.
  void jumpToPage(int index);

  // Every change of the position (each animation frame).
  void onPosition(Context owner, std::function<void()> fn);
  // Every change of the nearest page, with the new index.
  void onPageChanged(Context owner, std::function<void(int)> fn);

 private:
  void positionChanged();

  int pageCount_;
  int page_;
  int target_;  // where the last move goes
  std::unique_ptr<AnimationController> move_;
  std::vector<Completer<void>> waiting_;
  Callbacks<> position_;
  Callbacks<int> pageChanged_;
  Lifetime life_;
};

struct GuideState {
  static constexpr int kPageCount = 6;

  // The page shown; the pager's index-changed callback writes it.
  int pageIndex = 0;
  int lastPageIndex = kPageCount - 1;
  std::shared_ptr<PagerController> pagerController = std::make_shared<PagerController>(kPageCount);
};
