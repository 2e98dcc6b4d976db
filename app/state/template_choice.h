#pragma once
// The template choice that the style tools and the add page share: the tool's template
// groups, the selected class and template, the class tabs, and the scroll position of the
// sideways template row (the controller scrolls it, the row view attaches to it).
//
//   applyTemplateGroups(state.choice, groups, {.leadingTabs = 0, .selectFirstTemplate = true});
//   co_await scrollTemplateRowToSelection(state.choice, *state.rowScroll, {40, 16, 168});

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/state/play_records.h"

class AnimationController;
class TabController;

struct TemplateChoice {
  QList<PlayTemplateGroup> groups;
  Obs<QString> selectedClassId;
  Obs<QString> selectedTemplateId;  // "0": the user's own picture instead of a template
  std::shared_ptr<TabController> tabs;  // made by applyTemplateGroups
  int leadingTabs = 0;  // tabs before the first group's (the add page's own first tab)

  // The group whose class_id is `classId` (a group without a class has ""); -1 when none.
  int groupIndexOf(const QString& classId) const;
  // The group of the selected class; null when no group has it.
  const PlayTemplateGroup* selectedGroup() const;
  // The selected template's place in the selected group; -1 when it is not there.
  int selectedTemplateIndex() const;
  // One title per group (a group without a class has "").
  QStringList classTitles() const;
};

struct TemplateGroupsSetup {
  int leadingTabs = 0;   // tabs before the groups' (the add page: 1)
  int initialTab = 0;    // the tab selected at first
  bool selectFirstTemplate = true;  // style 5 selects none here
};
// Stores the loaded groups; with at least one, the selected class becomes the first group's
// (empty without a class), the selected template its first template's (when asked and the
// group has one), and a new tab controller (200 ms) gets a tab per group plus the leading
// ones. An empty list changes nothing.
void applyTemplateGroups(TemplateChoice& choice, QList<PlayTemplateGroup> groups, TemplateGroupsSetup setup = {});

// The template row's geometry in design units: the lead before the first item, the gap
// between items and an item's width. Add page and style 4: 40/16; style 5: 22/0.
struct TemplateRowMetrics {
  double lead = 40;
  double gap = 16;
  double itemWidth = 168;
};
// The offset (logical pixels) that centres item `index` in a row `viewWidth` wide: lead +
// (index + 0.5) × (item + gap) − viewWidth / 2, at least 0. All in logical pixels.
double templateRowTarget(int index, double itemWidth, double lead, double gap, double viewWidth);

// The scroll position of one sideways row, held by a controller while the row view comes
// and goes.
class RowScrollController {
 public:
  static constexpr int kGrowPauseMs = 100;
  static constexpr int kScrollMs = 300;

  RowScrollController();
  ~RowScrollController();
  RowScrollController(const RowScrollController&) = delete;
  RowScrollController& operator=(const RowScrollController&) = delete;

  // The view: its greatest offset, its width, and where it shows the content from.
  struct View {
    std::function<double()> maxExtent;
    std::function<double()> viewWidth;
    std::function<void(double)> setOffset;
  };
  void attach(Context owner, View view);
  bool hasClients() const;
  double offset() const { return offset_; }
  double maxScrollExtent() const;
  double viewWidth() const;
  // The view scrolled by the user.
  void userScrolled(double offset) { offset_ = offset; }
  void jumpTo(double offset);
  void animateTo(double offset, int durationMs);
  bool isAnimating() const;
  // Beyond the extent: jump to it, wait 100 ms and read it again; then animate to the
  // smaller of target and extent in 300 ms, ease-in-out. Without a view: logged, nothing.
  Task<> jumpOffset(double target);

 private:
  View view_;
  Lifetime viewLife_;
  bool attached_ = false;
  double offset_ = 0;
  double from_ = 0, to_ = 0;
  std::unique_ptr<AnimationController> animation_;
  Lifetime lifetime_;
};

// After the next frame, scrolls the row to the selected template (nothing without groups or
// when the selected class has no templates). `leadingItems` cards stand before the
// templates but the index counts templates only, as the tools do.
Task<> scrollTemplateRowToSelection(const TemplateChoice& choice, std::shared_ptr<RowScrollController> row,
                                    TemplateRowMetrics metrics);
