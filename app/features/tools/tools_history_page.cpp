/*
 * Builds the screen from the records held in the logic's state and sends the user's gestures back
 * to that logic. The constructor wires the list's pull-down and load-more to the logic and
 * registers render() for its updates. An update throws away the rows and builds them again from
 * state.records, so the widgets hold no data of their own to keep in step. A tap or a delete on a
 * row calls the logic with that row's record, and the result comes back through the next render().
 * The route is registered by a static initialiser at the end.
 */
#include "app/features/tools/tools_history_page.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/tools/tools_history_logic.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/swipe_delete_row.h"
#include "app/widgets/media/net_image_view.h"

namespace {

// Design units.
constexpr double kHistorySide = 40;
constexpr double kHistoryIcon = 56;
constexpr double kHistoryTitleFont = 30;
constexpr double kHistoryTextFont = 26;
constexpr double kHistoryCaptionFont = 22;
constexpr double kHistoryDeleteFraction = 0.25;
constexpr ColorPair kHistoryFormFill{argb(0xFFF3F5F9), argb(0xFF1F1F1F)};
constexpr ColorPair kHistoryMuted{argb(0xFF999999), argb(0xFF8A8A8A)};
constexpr ColorPair kHistoryDivider{argb(0xFFEEEEEE), argb(0xFF2A2A2A)};

// The label starts as rich text. Callers with back-end text pass an empty string here and switch
// to plain text before they set the real one, so markup in it is never interpreted.
QLabel* historyLine(const QString& html, double font, bool wrap) {
  auto* l = new QLabel();
  l->setTextFormat(Qt::RichText);
  l->setFont(pixelFont(sp(font)));
  l->setWordWrap(wrap);
  l->setText(html);
  return l;
}

// Builds the face of one row, without a parent: the caller has to hand it to an owner. The form
// and the short answer are added only when the record has them, so a record without them leaves no
// gap.
QWidget* historyRecordView(const ToolHistoryItem& r) {
  auto* box = new QWidget();
  box->setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(box);
  const int side = suRounded(kHistorySide);
  column->setContentsMargins(side, suRounded(24), side, suRounded(24));
  column->setSpacing(suRounded(14));
  auto* head = new QHBoxLayout();
  // A radius of half the icon's side, 28 for 56 design units, makes the square picture round.
  auto* icon = new NetImageView(r.icon, {.fit = BoxFit::cover, .radius = su(kHistoryIcon) / 2});
  icon->setFixedSize(suPx(kHistoryIcon), suPx(kHistoryIcon));
  head->addWidget(icon);
  auto* title = new ThemedText(r.title, colorBodyText, sp(kHistoryTitleFont), QFont::Bold);
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // beside the icon, not centred
  title->setMaxLines(1);
  head->addWidget(title, 1);
  column->addLayout(head);
  if (!r.form_info.isEmpty()) {
    auto* form = new RoundedPanel(kHistoryFormFill, su(12));
    auto* lines = new QVBoxLayout(form);
    // Integer division of the already rounded side: a side of 40 gives 20 at left and right and 13
    // above and below.
    lines->setContentsMargins(side / 2, side / 3, side / 2, side / 3);
    for (const auto& e : r.form_info) {
      // Texts from the back end, escaped so they show as they stand.
      const QString text = e.value(QStringLiteral("name")) + QStringLiteral("：") + e.value(QStringLiteral("value"));
      auto* line = historyLine(QString(), kHistoryTextFont, false);
      // As plain text, a value such as "<b>" shows as those three characters.
      line->setTextFormat(Qt::PlainText);
      // Measured with the label's own font, so the cut fits what is painted. With wrapping off,
      // each form entry stays on one line.
      line->setText(QFontMetricsF(line->font()).elidedText(text, Qt::ElideRight, su(600)));
      lines->addWidget(line);
    }
    column->addWidget(form);
  }
  if (!r.short_answer.isEmpty()) {
    // Wraps, unlike the form lines, so a long answer makes the row taller instead of being cut.
    auto* answer = historyLine(QString(), kHistoryTextFont, true);
    answer->setTextFormat(Qt::PlainText);
    answer->setText(r.short_answer);
    column->addWidget(answer);
  }
  auto* foot = new QHBoxLayout();
  foot->addWidget(new ThemedText(r.create_time, kHistoryMuted, sp(kHistoryCaptionFont), QFont::Normal));
  foot->addStretch(1);
  foot->addWidget(new ThemedText(r.answer_length, kHistoryMuted, sp(kHistoryCaptionFont), QFont::Normal));
  column->addLayout(foot);
  return box;
}

}  // namespace

ToolsHistoryPage::ToolsHistoryPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<ToolsHistoryLogic>());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildAppBar({.title = tr_("tool_history_appbar_title")}));
  list_ = new RefreshList();
  list_->setController(logic_->state.refresher);
  // The callbacks stored in widgets hold the logic weakly, so they do not keep it alive; once it
  // is gone they return an empty task.
  std::weak_ptr<ToolsHistoryLogic> weak = logic_;
  list_->onRefresh([weak]() -> Task<> {
    if (auto l = weak.lock()) return l->onRefresh();
    return Task<>();
  });
  list_->onLoadMore([weak]() -> Task<> {
    if (auto l = weak.lock()) return l->onLoadMore();
    return Task<>();
  });
  list_->onScrolled(this, [] { SwipeDeleteRow::closeOpenRow(); });
  content_ = new QWidget();
  rowsBox_ = new QVBoxLayout(content_);
  rowsBox_->setContentsMargins(0, 0, 0, 0);
  rowsBox_->setSpacing(0);
  list_->setContent(content_);
  column->addWidget(list_, 1);
  logic_->onUpdate(this, [this] { render(); });
  // The update callback reports later changes only, so the first state is drawn here.
  render();
}

// dispose() runs in this destructor's body, while the members declared in this class still exist.
ToolsHistoryPage::~ToolsHistoryPage() { dispose(); }

// Rebuilds the whole list. The old rows are deleted at once, so a pointer taken earlier from
// rows() or emptyView() must not be used after an update.
void ToolsHistoryPage::render() {
  while (QLayoutItem* item = rowsBox_->takeAt(0)) {
    // A layout item does not own its widget, so both are deleted. The stretch at the end has no
    // widget, and deleting null does nothing.
    delete item->widget();
    delete item;
  }
  empty_ = nullptr;
  rows_.clear();
  const ToolsHistoryState& s = logic_->state;
  if (s.records.isEmpty()) {
    empty_ = new EmptyView(tr_(s.notYetAnswered ? "global_empty_title" : "global_empty_writer_title"));
    rowsBox_->addWidget(empty_);
  }
  std::weak_ptr<ToolsHistoryLogic> weak = logic_;
  for (const ToolHistoryItem& r : s.records) {
    // Each handler keeps its own copy of the record, so a press acts on the record the row shows
    // even if state.records has changed since.
    auto* row = new SwipeDeleteRow(
        historyRecordView(r), kHistoryDeleteFraction,
        [weak, r] {
          if (auto l = weak.lock()) l->openItem(r);
        },
        [weak, r] {
          if (auto l = weak.lock()) l->deleteItem(r);
        });
    rowsBox_->addWidget(row);
    rows_.append(row);
    auto* divider = new RoundedPanel(kHistoryDivider, 0);
    divider->setFixedHeight(1);
    rowsBox_->addWidget(divider);
  }
  // Takes up the spare height, so a few rows stay at the top instead of spreading out.
  rowsBox_->addStretch(1);
  content_->adjustSize();
}

void installToolsHistoryPage() {
  setRoutePage(QStringLiteral("/toolHistory"), [](const RouteArgs& args) -> Page* { return new ToolsHistoryPage(args); });
}

namespace {

// The constant exists only to run the call during static initialisation. The order between source
// files is not fixed there, so the registration must not need another file's globals.
const bool kToolHistoryInstalled = [] {
  installToolsHistoryPage();
  return true;
}();

}  // namespace
