/*
 * Keeps a tool's template selection and scrolls its sideways row to the selected card. Loading
 * groups resets the class and builds the tabs; the lookups then search the groups by the selected
 * ids on every call, with no cached index. For scrolling, the selected index becomes a centring
 * offset, which the row controller reaches by a jump, an animation or both. The controller owns
 * the offset, so it outlasts the view that displays it.
 */
#include "app/state/template_choice.h"

#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/category_tabs.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/units.h"

namespace {

QString choiceClassId(const PlayTemplateGroup& g) { return g.klass ? g.klass->class_id : QString(); }

}  // namespace

// The first match wins: of several groups without a class, only the first can be found.
int TemplateChoice::groupIndexOf(const QString& classId) const {
  for (int i = 0; i < groups.size(); ++i)
    if (choiceClassId(groups[i]) == classId) return i;
  return -1;
}

const PlayTemplateGroup* TemplateChoice::selectedGroup() const {
  const int i = groupIndexOf(selectedClassId.get());
  // Points into groups, so the pointer must not be kept once the list is replaced or changed.
  return i < 0 ? nullptr : &groups[i];
}

int TemplateChoice::selectedTemplateIndex() const {
  const PlayTemplateGroup* g = selectedGroup();
  if (!g) return -1;
  for (int i = 0; i < g->list.size(); ++i)
    if (g->list[i].template_id == selectedTemplateId.get()) return i;
  return -1;
}

QStringList TemplateChoice::classTitles() const {
  QStringList titles;
  for (const PlayTemplateGroup& g : groups) titles << (g.klass ? g.klass->class_title : QString());
  return titles;
}

void applyTemplateGroups(TemplateChoice& choice, QList<PlayTemplateGroup> groups, TemplateGroupsSetup setup) {
  if (groups.isEmpty()) return;
  choice.groups = std::move(groups);
  choice.leadingTabs = setup.leadingTabs;
  const PlayTemplateGroup& first = choice.groups.first();
  // The groups are stored before the ids change, so a lookup made in response to the change
  // already searches the new list.
  choice.selectedClassId.set(choiceClassId(first));
  if (setup.selectFirstTemplate && !first.list.isEmpty()) choice.selectedTemplateId.set(first.list.first().template_id);
  const int length = int(choice.groups.size()) + setup.leadingTabs;
  // With at least one group and no negative leadingTabs, length is at least 1 and the clamp range
  // is valid. Three groups and one leading tab give 4 tabs, so an initialTab of 9 becomes 3.
  choice.tabs = std::make_shared<TabController>(length, std::clamp(setup.initialTab, 0, length - 1),
                                                TabController::kAnimationMs);
}

double templateRowTarget(int index, double itemWidth, double lead, double gap, double viewWidth) {
  // With item 168, gap 16, lead 40 and view 375, index 3 gives 40 + 3.5 × 184 − 187.5 = 496.5;
  // index 0 gives −55.5, raised to 0.
  return std::max(0.0, lead + (index + 0.5) * (itemWidth + gap) - viewWidth / 2);
}

RowScrollController::RowScrollController() : animation_(std::make_unique<AnimationController>()) {
  animation_->onValue(lifetime_, [this] {
    offset_ = from_ + (to_ - from_) * animation_->value();
    if (attached_ && view_.setOffset) view_.setOffset(offset_);
  });
}

RowScrollController::~RowScrollController() = default;

void RowScrollController::attach(Context owner, View view) {
  // Expires the token held by the previous owner's cleanup, so that cleanup, running late, cannot
  // detach the view set here.
  viewLife_.release();
  view_ = std::move(view);
  attached_ = true;
  // The view going away leaves the controller without one.
  std::weak_ptr<void> alive = viewLife_.token();
  owner.lifetime().add([this, alive] {
    if (alive.expired()) return;
    attached_ = false;
    view_ = {};
  });
  // A returning view resumes at the remembered offset.
  if (view_.setOffset) view_.setOffset(offset_);
}

bool RowScrollController::hasClients() const { return attached_; }

double RowScrollController::maxScrollExtent() const {
  return attached_ && view_.maxExtent ? std::max(0.0, view_.maxExtent()) : 0;
}

double RowScrollController::viewWidth() const {
  return attached_ && view_.viewWidth ? view_.viewWidth() : 0;
}

void RowScrollController::jumpTo(double offset) {
  // Stopped first, since a running animation would overwrite the new offset at its next value.
  animation_->stop();
  offset_ = offset;
  if (attached_ && view_.setOffset) view_.setOffset(offset_);
}

void RowScrollController::animateTo(double offset, int durationMs) {
  // Both ends are set before the value returns to 0, so a callback at 0 yields the present offset
  // and the row does not jump.
  from_ = offset_;
  to_ = offset;
  animation_->setValue(0);
  animation_->animateTo(1, durationMs, Curve::cubic(0.42, 0, 0.58, 1));
}

bool RowScrollController::isAnimating() const { return animation_->isAnimating(); }

Task<> RowScrollController::jumpOffset(double target) {
  std::weak_ptr<void> alive = lifetime_.token();
  if (!attached_) {
    log("jumpOffset error ", "no row attached");
    co_return;
  }
  double extent = maxScrollExtent();
  // For target 900 and extent 600, the row jumps to 600 and waits; if the extent has grown to 1000
  // it animates to 900, if only to 700 it stops there.
  if (extent < target) {
    jumpTo(extent);
    co_await delay(kGrowPauseMs);
    // The controller may be destroyed during the wait, so this check precedes any member access.
    if (alive.expired()) co_return;
    if (!attached_) {
      log("jumpOffset error ", "the row went away");
      co_return;
    }
    extent = maxScrollExtent();
  }
  animateTo(std::min(target, extent), kScrollMs);
}

Task<> scrollTemplateRowToSelection(const TemplateChoice& choice, std::shared_ptr<RowScrollController> row,
                                    TemplateRowMetrics metrics) {
  if (!row || choice.groups.isEmpty()) co_return;
  const PlayTemplateGroup* group = choice.selectedGroup();
  if (!group || group->list.isEmpty()) co_return;
  // Read before the wait, so a later selection change is not followed. An index of -1 yields a
  // negative offset with the usual metrics, which sends the row to its start.
  const int index = choice.selectedTemplateIndex();
  // After the next frame: the row has been laid out with the new class's items.
  Completer<bool> frame;
  Lifetime owner;
  std::weak_ptr<RowScrollController> weak = row;
  afterNextFrame(owner, [frame]() mutable { frame.complete(true); });
  co_await frame.task();
  auto r = weak.lock();
  if (!r) co_return;
  // Already in logical pixels, unlike the metrics, which su converts.
  const double width = r->viewWidth();
  const double target = templateRowTarget(index, su(metrics.itemWidth), su(metrics.lead), su(metrics.gap), width);
  co_await r->jumpOffset(target);
}
