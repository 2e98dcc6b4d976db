/*
 * Supplies the guide's intro entries and a pager whose fractional position is the value of one
 * animation. A step animates that value and a jump sets it; value changes go to the position
 * listeners, and to the page listeners once the nearest page differs. Callers awaiting a step wait
 * in a shared list, emptied when the animation ends, a jump is made or the pager is destroyed.
 */
#include "app/state/guide_state.h"

#include <algorithm>
#include <cmath>

#include "app/core/animation.h"

const QList<GuideIntroItem>& guideIntroItems() {
  // Built on the first call and shared afterwards. The list order is its own: the asset numbers
  // run 0, 5, 6, 3, 1, 2.
  static const QList<GuideIntroItem> items = {
      {QStringLiteral("小说推文"), QStringLiteral("故事小说绘本，打造专业级视频"),
       QStringLiteral("assets/media/vindera_new_guid_0.jpg"), QStringLiteral("assets/media/vindera_new_guid_0.mp4")},
      {QStringLiteral("带货丨探店视频"), QStringLiteral("不用拍摄！不用剪辑！AI 都搞定~"),
       QStringLiteral("assets/media/vindera_new_guid_5.jpg"), QStringLiteral("assets/media/vindera_new_guid_5.mp4")},
      {QStringLiteral("AI 短剧"), QStringLiteral("不用演员，我用AI做穿越重生剧"),
       QStringLiteral("assets/media/vindera_new_guid_6.jpg"), QStringLiteral("assets/media/vindera_new_guid_6.mp4")},
      {QStringLiteral("AI 数字人"), QStringLiteral("只用说12345，自动生成数字人视频"),
       QStringLiteral("assets/media/vindera_new_guid_3.jpg"), QStringLiteral("assets/media/vindera_new_guid_3.mp4")},
      {QStringLiteral("AI 视频"), QStringLiteral("动态视频、创意视频一键制作"),
       QStringLiteral("assets/media/vindera_new_guid_1.jpg"), QStringLiteral("assets/media/vindera_new_guid_1.mp4")},
      {QStringLiteral("AI 照片特效"), QStringLiteral("有趣搞怪、海量特效一键使用"),
       QStringLiteral("assets/media/vindera_new_guid_2.jpg"), QStringLiteral("assets/media/vindera_new_guid_2.mp4")},
  };
  return items;
}

QString guideNextButtonText() { return QStringLiteral("下一步"); }

// At least one page is assumed, which keeps the upper bound of every clamp at 0 or more; a count
// of 0 gives the single page 0.
PagerController::PagerController(int pageCount, int initialPage)
    : pageCount_(std::max(1, pageCount)),
      page_(std::clamp(initialPage, 0, pageCount_ - 1)),
      target_(page_),
      move_(std::make_unique<AnimationController>(kMoveMs)) {
  move_->setBounds(0, pageCount_ - 1);
  move_->setValue(page_);
  move_->onValue(life_, [this] { positionChanged(); });
  move_->onStatus(life_, [this](AnimationStatus s) {
    if (s != AnimationStatus::completed && s != AnimationStatus::dismissed) return;
    // The list is moved out before completing, so a waiter that resumes at once and asks for
    // another page adds to the emptied list, not to the one being walked.
    auto done = std::move(waiting_);
    waiting_.clear();
    for (auto& c : done) c.complete();
  });
}

PagerController::~PagerController() {
  life_.release();
  // A move cut short by the pager going still completes for whoever waits on it.
  auto done = std::move(waiting_);
  for (auto& c : done) c.complete();
}

double PagerController::position() const { return move_->value(); }

bool PagerController::isMoving() const { return move_->isAnimating(); }

Task<> PagerController::nextPage() {
  // Counts from the target, not the page showing: two quick calls from page 0 head for page 2. The
  // last page is the limit.
  target_ = std::min(target_ + 1, pageCount_ - 1);
  Completer<void> done;
  // Registered before the animation starts, so even a move that ends immediately finds its waiter.
  waiting_.push_back(done);
  move_->animateTo(target_, kMoveMs, Curve::easeInOut());
  co_await done.task();
}

void PagerController::jumpToPage(int index) {
  target_ = std::clamp(index, 0, pageCount_ - 1);
  move_->setValue(target_);
  auto done = std::move(waiting_);
  waiting_.clear();
  for (auto& c : done) c.complete();
}

void PagerController::onPosition(Context owner, std::function<void()> fn) {
  position_.add(owner, std::move(fn));
}

void PagerController::onPageChanged(Context owner, std::function<void(int)> fn) {
  pageChanged_.add(owner, std::move(fn));
}

void PagerController::positionChanged() {
  position_.notify();
  // The page changes at the halfway point: 1.49 rounds to 1, 1.5 to 2.
  const int nearest = std::clamp(int(std::lround(move_->value())), 0, pageCount_ - 1);
  if (nearest == page_) return;
  // Stored before notifying, so a listener that moves the position again does not get the same
  // page reported twice.
  page_ = nearest;
  pageChanged_.notify(nearest);
}
