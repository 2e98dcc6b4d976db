/*
 * Builds a screen that slides between two card lists under a transparent app bar, one of them with
 * a filter bar on top. A controller changes its state, and its update calls render(), which brings
 * chips and cards in line with that state; pull gestures go back to the controller. Tapping a chip
 * opens a panel whose taps change the selection in the controller, and a refresh then loads the
 * list for it. Barrier, panel and pager pages sit in no layout, so placePanel() and layoutPager()
 * must run on each animation step and each resize.
 */
#include "app/features/xingtu/xingtu_page.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/xingtu/xingtu_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/controls/xingtu_task_card.h"
#include "app/widgets/layout/flow_layout.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/video_view_dialog.h"

namespace {

// Design units.
constexpr double kXtFilterBar = 90;
constexpr double kXtChipMax = 204;
constexpr double kXtOptionMax = 408;
constexpr double kXtPanelMaxHeight = 621;
constexpr double kXtSide = 30;
inline constexpr ColorPair kXtPageGrey{argb(0xFFF3F5F9), argb(0xFF0C0C0C)};
inline constexpr ColorPair kXtGreyText{argb(0xFF666666), argb(0xFF999999)};
inline constexpr ColorPair kXtNeutral{argb(0xFFF0F1F3), argb(0xFF2A2B2E)};
inline constexpr ColorPair kXtTint{argb(0x1A1973F9), argb(0x331973F9)};
inline constexpr ColorPair kXtRaised{argb(0xFFF6F7F9), argb(0xFF2C2C2C)};
inline constexpr ColorPair kXtBorderGrey{argb(0xFFE3E5E8), argb(0xFF3A3A3A)};
inline constexpr ColorPair kXtTransparent{argb(0x00000000), argb(0x00000000)};
constexpr QColor kXtBarrier = argb(0x99000000);

// With nothing chosen the chip shows the field's name; with options A and B chosen it shows "A,B",
// in the order of the selected list.
QString xtChipLabel(const XingtuFilterField& f) {
  if (f.selected.isEmpty()) return f.name;
  QStringList names;
  for (const XingtuFilterOptionPtr& o : f.selected) names << o->name;
  return names.join(QStringLiteral(","));
}

// A rounded text button (the guide action, the panel's reset and confirm).
class XtTextButton : public QAbstractButton {
 public:
  // Both colours are fixed here and not looked up at paint time, so a theme change leaves them
  // alone; the radius stays in design units and is scaled at each paint.
  XtTextButton(const QString& text, QColor fill, QColor textColor, double radiusUnits, QWidget* parent = nullptr)
      : QAbstractButton(parent), fill_(fill), textColor_(textColor), radius_(radiusUnits) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), su(radius_), su(radius_));
    p.setPen(textColor_);
    p.setFont(pixelFont(sp(26), QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QColor fill_;
  QColor textColor_;
  double radius_;
};

}  // namespace

namespace xingtu_list {

// Pill for one filter field. It reads the shared field afresh at each paint but takes its size
// just once, in the constructor, so a new selection gets a fitting width only when
// XingtuTaskListPage::render() builds a new chip.
class FilterChip : public QWidget {
 public:
  FilterChip(XingtuFilterFieldPtr field, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), field_(std::move(field)), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // The width is the text plus 84 units: 24 before it, 28 for the arrow, 8 between them and 24
    // at the end, capped at 204. The font's weight follows the selection, so field_ must already
    // be set.
    const QFontMetricsF fm(font());
    const double w = std::min(su(kXtChipMax), fm.horizontalAdvance(shownText(label())) + su(24 + 28 + 8 + 24));
    setFixedSize(int(std::ceil(w)), suPx(56));
  }
  const XingtuFilterFieldPtr& field() const { return field_; }
  QString label() const { return xtChipLabel(*field_); }
  bool highlighted() const { return !field_->selected.isEmpty(); }

 protected:
  QFont font() const { return pixelFont(sp(24), highlighted() ? QFont::Medium : QFont::Normal); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(highlighted() ? kXtTint : kXtNeutral));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const double arrow = su(28);
    // The text box is the width less 80 units, 4 more than was measured, which leaves slack for
    // rounding. At the full 204 units it spans 24 to 148 and the arrow 156 to 184; longer labels
    // are elided.
    const QRectF text(su(24), 0, width() - su(24) - arrow - su(8) - su(20), height());
    const QColor color = highlighted() ? kPrimaryColor : pickThemeColor(kXtGreyText);
    p.setPen(color);
    p.setFont(font());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font()).elidedText(shownText(label()), Qt::ElideRight, text.width()));
    QPixmap pic = builtinPicture(QStringLiteral("xingtu_filter_arrow"), QSize(int(arrow), int(arrow)), color);
    const QPointF at(text.right() + su(8), (height() - arrow) / 2);
    // One picture serves both states: an open field mirrors it top to bottom. The scale flips y
    // about the origin, so the origin is first moved to the arrow's lower edge.
    if (field_->open) {
      p.translate(at.x(), at.y() + arrow);
      p.scale(1, -1);
      p.drawPixmap(QPointF(0, 0), pic);
    } else {
      p.drawPixmap(at, pic);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  XingtuFilterFieldPtr field_;
  std::function<void()> onTap_;
};

// One option: blue border and text on a tint while on, grey on the raised colour otherwise.
class OptionChip : public QWidget {
 public:
  OptionChip(XingtuFilterOptionPtr option, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), option_(std::move(option)), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    const double w = std::min(su(kXtOptionMax), QFontMetricsF(chipFont()).horizontalAdvance(shownText(option_->name)) + su(60));
    setFixedSize(int(std::ceil(w)), suPx(64));
    // The flag is shared with the controller, so a change made there shows here. Font and size are
    // the same on and off, hence a repaint is enough.
    option_->on.observe(this, [this] { update(); });
  }
  const XingtuFilterOptionPtr& option() const { return option_; }

 protected:
  static QFont chipFont() { return pixelFont(sp(24)); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = option_->on.get();
    const double b = su(2);
    p.setPen(QPen(on ? kPrimaryColor : pickThemeColor(kXtBorderGrey), b));
    p.setBrush(pickThemeColor(on ? kXtTint : kXtRaised));
    // A pen is centred on its path, so the outline moves in by half its width (1 unit); otherwise
    // the outer half would be cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2), su(12), su(12));
    p.setPen(on ? kPrimaryColor : pickThemeColor(kXtGreyText));
    p.setFont(chipFont());
    const QRectF text = QRectF(rect()).adjusted(su(30), 0, -su(30), 0);
    p.drawText(text, Qt::AlignCenter, QFontMetricsF(chipFont()).elidedText(shownText(option_->name), Qt::ElideRight, text.width()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  XingtuFilterOptionPtr option_;
  std::function<void()> onTap_;
};

// Drop-down with the options of one field, scrolled when tall. It decides nothing itself: taps go
// out through the callbacks, and the owner gives it its place and asks heightFor() for its size.
class OptionPanel : public QWidget {
 public:
  OptionPanel(XingtuFilterFieldPtr field, std::function<void(const XingtuFilterOptionPtr&)> onOption,
              std::function<void()> onReset, std::function<void()> onConfirm, QWidget* parent)
      : QWidget(parent), field_(std::move(field)) {
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    const int side = suRounded(kXtSide);
    column->setContentsMargins(side, suRounded(30), side, suRounded(30));
    column->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* options = new QWidget();
    auto* flow = new FlowLayout(suRounded(25), suRounded(15), options);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const XingtuFilterOptionPtr& o : field_->choose) {
      auto* chip = new OptionChip(o, [onOption, o] { onOption(o); });
      flow->addWidget(chip);
      chips_.append(chip);
    }
    scroll_->setWidget(options);
    column->addWidget(scroll_);
    // Only a checkbox field confirms its choice; other types take effect at the next refresh.
    if (field_->isCheckbox()) {
      column->addSpacing(suRounded(33));
      auto* row = new QHBoxLayout();
      row->setSpacing(suRounded(20));
      reset_ = new XtTextButton(tr_("xingtu_task_list_filter_reset"), accentGreenColor, Qt::white, 20);
      confirm_ = new XtTextButton(tr_("xingtu_task_list_filter_confirm"), kPrimaryColor, Qt::white, 20);
      for (QAbstractButton* b : {reset_, confirm_}) {
        b->setFixedHeight(suPx(90));
        row->addWidget(b, 1);
      }
      QObject::connect(reset_, &QAbstractButton::clicked, this, onReset);
      QObject::connect(confirm_, &QAbstractButton::clicked, this, onConfirm);
      column->addLayout(row);
    }
  }
  const XingtuFilterFieldPtr& field() const { return field_; }
  const QList<OptionChip*>& chips() const { return chips_; }
  QAbstractButton* resetButton() const { return reset_; }
  QAbstractButton* confirmButton() const { return confirm_; }
  // The sum must follow the constructor's margins and spacings. With the options at their cap of
  // 621 and the buttons shown it is 621 + 123 + 60 = 804 units before scaling, and 2 pixels more.
  // Only the options are capped, the rest comes on top. A null reset_ stands for a field without
  // buttons.
  int heightFor(int width) const {
    QWidget* options = scroll_->widget();
    const int side = suRounded(kXtSide);
    const int flowH = options->layout()->heightForWidth(width - 2 * side);
    const int buttons = reset_ ? suRounded(33) + suPx(90) : 0;
    return std::min(flowH, suRounded(kXtPanelMaxHeight)) + buttons + 2 * suRounded(30) + 2;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(colorPageBackground));
    // The rectangle starts 30 units above the widget, which clips the upper corners away: the top
    // edge meets the filter bar straight and only the lower corners look round.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, -su(30), 0, 0), su(30), su(30));
  }

 private:
  XingtuFilterFieldPtr field_;
  QScrollArea* scroll_ = nullptr;
  QList<OptionChip*> chips_;
  QAbstractButton* reset_ = nullptr;
  QAbstractButton* confirm_ = nullptr;
};

}  // namespace xingtu_list

namespace {

class XtBarrier : public QWidget {
 public:
  XtBarrier(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kXtBarrier); }
  // QWidget's own handler would ignore the press and hand it on to the parent; accepting it keeps
  // it here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// ---- Task lists

XingtuTaskListView::XingtuTaskListView(std::shared_ptr<XingtuTaskPagesLogic> logic, const char* emptyKey, QWidget* parent)
    : Page(RouteArgs(), parent), pagesLogic_(std::move(logic)), emptyKey_(emptyKey) {
  // The first render() is left to the derived constructors: a virtual call from here would not
  // reach an override, and the filter bar that override uses does not exist yet.
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  list_ = new RefreshList();
  list_->setController(pagesLogic_->pages().refresher);
  // The callbacks hold the controller weakly: the list must not keep it alive, and once it is gone
  // a gesture ends in an empty task.
  std::weak_ptr<XingtuTaskPagesLogic> weak = pagesLogic_;
  list_->onRefresh([weak]() -> Task<> {
    if (auto l = weak.lock()) return l->onRefresh();
    return Task<>();
  });
  list_->onLoadMore([weak]() -> Task<> {
    if (auto l = weak.lock()) return l->onLoadMore();
    return Task<>();
  });
  content_ = new QWidget();
  rows_ = new QVBoxLayout(content_);
  const int side = suRounded(kXtSide);
  rows_->setContentsMargins(side, suRounded(20), side, suRounded(20));
  rows_->setSpacing(suRounded(20));
  list_->setContent(content_);
  column_->addWidget(list_, 1);
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });
}

XingtuTaskListView::~XingtuTaskListView() = default;

// Decides whether render() may append. No cards (the empty face or the first run), a new reset
// count, fewer tasks than cards, or a differing id at any position each mean a full rebuild.
bool XingtuTaskListView::showsStartOf(const XingtuTaskPagesState& s) const {
  if (cards_.isEmpty() || s.resets != shownResets_ || s.tasks.size() < cards_.size()) return false;
  for (qsizetype i = 0; i < cards_.size(); ++i)
    if (cards_.at(i)->task().xiaoshuo_id != s.tasks.at(i).xiaoshuo_id) return false;
  return true;
}

// Needs the stretch that render() puts at the end of rows_. The tap handler holds its own copy of
// the task, so the detail page gets what this card was built from even after the state's list has
// changed.
void XingtuTaskListView::addCard(const XingtuTask& task) {
  auto* card = new XingtuTaskCard(task, [task] {
    if (Router* r = installedRouter()) r->toNamed(QStringLiteral("/xingtuTaskDetail"), RouteArgs{{QStringLiteral("tast_info"), QVariant::fromValue(task)}});
  });
  // Before the closing stretch.
  rows_->insertWidget(rows_->count() - 1, card);
  cards_.append(card);
}

void XingtuTaskListView::render() {
  const XingtuTaskPagesState& s = pagesLogic_->pages();
  // A loaded page costs its own cards only, and the cards above keep their place.
  if (showsStartOf(s)) {
    // Same start and same length leave nothing to add. With 20 cards and 30 tasks the loop below
    // adds the tasks at 20 to 29.
    if (s.tasks.size() == cards_.size()) return;
    for (qsizetype i = cards_.size(); i < s.tasks.size(); ++i) addCard(s.tasks.at(i));
    content_->adjustSize();
    return;
  }
  // takeAt() hands over the item, and deleting that does not delete its widget, so both go. The
  // stretch has no widget, and deleting null does nothing.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  empty_ = nullptr;
  cards_.clear();
  shownResets_ = s.resets;
  // The stretch comes first, because the empty face is inserted ahead of it and addCard() counts
  // on it being last.
  rows_->addStretch(1);
  if (s.tasks.isEmpty()) {
    // Before the first answer the list is not known to be empty.
    empty_ = new EmptyView(tr_(s.loading ? "global_empty_title" : emptyKey_));
    rows_->insertWidget(0, empty_);
  }
  for (const XingtuTask& task : s.tasks) addCard(task);
  content_->adjustSize();
}

XingtuTaskListPage::XingtuTaskListPage(QWidget* parent)
    : XingtuTaskListView(std::make_shared<XingtuTaskListLogic>(), "global_empty_xingtu_task_title", parent) {
  logic_ = putLogic(std::static_pointer_cast<XingtuTaskListLogic>(pagesLogic_));
  filterBar_ = new QWidget();
  filterBar_->setFixedHeight(suPx(kXtFilterBar));
  chipRow_ = new QHBoxLayout(filterBar_);
  chipRow_->setContentsMargins(suRounded(kXtSide), 0, suRounded(kXtSide), 0);
  chipRow_->setSpacing(suRounded(20));
  column_->insertWidget(0, filterBar_);
  slide_ = std::make_unique<AnimationController>(kPanelSlideMs);
  slide_->onValue(ownedControllers(), [this] { placePanel(); });
  logic_->onUpdate(this, [this] { render(); });
  render();
}

XingtuTaskListPage::~XingtuTaskListPage() { dispose(); }

// Runs on each controller update. The chips are all rebuilt, since their width is fixed at
// construction, while an open panel is left alone; with no filters the whole bar is hidden.
void XingtuTaskListPage::render() {
  while (QLayoutItem* item = chipRow_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  chips_.clear();
  filterBar_->setVisible(!logic_->state.filters.isEmpty());
  for (const XingtuFilterFieldPtr& field : logic_->state.filters) {
    auto* chip = new xingtu_list::FilterChip(field, [this, field] {
      // Compares pointers: a tap on the chip whose panel is open closes it, and a tap on another
      // chip switches panels through openPanel().
      if (panel_ && panel_->field() == field) return closePanel();
      openPanel(field);
    });
    chipRow_->addWidget(chip);
    chips_.append(chip);
  }
  chipRow_->addStretch(1);
  XingtuTaskListView::render();
}

QList<QWidget*> XingtuTaskListPage::optionChips() const {
  QList<QWidget*> out;
  if (panel_)
    for (QWidget* chip : panel_->chips()) out.append(chip);
  return out;
}

QAbstractButton* XingtuTaskListPage::resetButton() const { return panel_ ? panel_->resetButton() : nullptr; }
QAbstractButton* XingtuTaskListPage::confirmButton() const { return panel_ ? panel_->confirmButton() : nullptr; }
QWidget* XingtuTaskListPage::chip(int index) const { return index < chips_.size() ? chips_.at(index) : nullptr; }
QString XingtuTaskListPage::chipLabel(int index) const { return index < chips_.size() ? chips_.at(index)->label() : QString(); }

// At most one panel is open, so an earlier one goes first. The open flag is set before the
// render() at the end, whose new chips then draw the arrow flipped.
void XingtuTaskListPage::openPanel(const XingtuFilterFieldPtr& field) {
  if (panel_) closePanel();
  haptic();
  field->open = true;
  std::weak_ptr<XingtuTaskListLogic> weak = logic_;
  barrier_ = new XtBarrier([this] { closePanel(); }, this);
  panel_ = new xingtu_list::OptionPanel(
      field,
      [this, weak, field](const XingtuFilterOptionPtr& option) {
        auto l = weak.lock();
        if (!l) return;
        haptic();
        // The selection in the controller changes with every tap, and closing the panel undoes
        // nothing. A radio field has no confirm button, so its tap also refreshes the list and
        // closes the panel.
        l->toggleFilterOption(field, option);
        if (field->isRadio()) {
          l->onRefresh();
          closePanel();
        }
      },
      [weak, field] {
        haptic();
        if (auto l = weak.lock()) l->resetField(field);
      },
      [this, weak] {
        haptic();
        if (auto l = weak.lock()) l->onRefresh();
        closePanel();
      },
      this);
  barrier_->show();
  panel_->show();
  // Back to the start, since an earlier opening leaves the slide at its end; placePanel() then
  // sets the geometry without waiting for a step.
  slide_->setValue(0);
  slide_->forward();
  placePanel();
  render();
}

void XingtuTaskListPage::closePanel() {
  if (!panel_) return;
  const XingtuFilterFieldPtr field = panel_->field();
  panel_->hide();
  barrier_->hide();
  // Deleted later, because this call may come from a handler of the barrier or of the panel's own
  // chips and buttons that is still running.
  panel_->deleteLater();
  barrier_->deleteLater();
  panel_ = nullptr;
  barrier_ = nullptr;
  render();
  // The render() above has already made new chips; the flag affects their arrow and not their
  // size, so a repaint is enough.
  field->open = false;
  for (xingtu_list::FilterChip* chip : chips_) chip->update();
}

void XingtuTaskListPage::placePanel() {
  if (!panel_) return;
  // QRect::bottom() is the last row inside, so a bar at 0 with a height of 90 gives 89, and the
  // panel starts at 90.
  const int top = filterBar_->isVisible() ? filterBar_->geometry().bottom() + 1 : 0;
  barrier_->setGeometry(0, top, width(), std::max(0, height() - top));
  const int h = panel_->heightFor(width());
  // At 0 the panel's lower edge is at top, at 1 its upper edge is. With top 90, a height of 400
  // and a curved value of 0.25 it sits at 90 - 300 = -210.
  const int y = top - int(std::lround((1.0 - slide_->curvedValue()) * h));
  panel_->setGeometry(0, y, width(), h);
  // Raised from back to front: the panel slides out from under the bar, and the bar's chips can
  // still be tapped while it is open.
  barrier_->raise();
  panel_->raise();
  filterBar_->raise();
}

void XingtuTaskListPage::resizeEvent(QResizeEvent* event) {
  // The options wrap differently at a new width, so the panel's height is measured again and not
  // just kept.
  XingtuTaskListView::resizeEvent(event);
  placePanel();
}

XingtuTaskMinePage::XingtuTaskMinePage(QWidget* parent)
    : XingtuTaskListView(std::make_shared<XingtuTaskMineLogic>(), "global_empty_xingtu_mine_title", parent) {
  logic_ = putLogic(std::static_pointer_cast<XingtuTaskMineLogic>(pagesLogic_));
  logic_->onUpdate(this, [this] { render(); });
  render();
}

XingtuTaskMinePage::~XingtuTaskMinePage() { dispose(); }

// ---- The two-page screen

XingtuPage::XingtuPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<XingtuLogic>());
  // A guide that cannot be read costs the action button, not the page: the error is logged and
  // guide_ stays empty.
  try {
    guide_ = routeArg<XingtuGuide>(QStringLiteral("guid"));
  } catch (const std::exception& e) {
    log("XingtuPage guid ", e.what());
  }
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });
  slide_ = std::make_unique<AnimationController>(kPagerSlideMs);
  slide_->onValue(ownedControllers(), [this] { layoutPager(); });

  switch_ = new ToggleSwitch(
      0,
      [this](int index) {
        // The animation's target is the page index itself: 0 shows the first list, 1 the second,
        // and in between layoutPager() shows part of both.
        logic_->state.page = index;
        slide_->animateTo(index, kPagerSlideMs, Curve::cubic(0.25, 0.1, 0.25, 1.0));
      },
      {{0, tr_("xingtu_appbar_switch_task_list")}, {1, tr_("xingtu_appbar_switch_task_mine")}});
  AppBarOptions bar;
  // In a box of its own: the bar centres a title by its size hint, which the switch has not.
  auto* title = new QWidget();
  auto* titleBox = new QHBoxLayout(title);
  titleBox->setContentsMargins(0, 0, 0, 0);
  titleBox->addWidget(switch_);
  bar.titleView = title;
  bar.background = kXtTransparent;
  if (guide_) {
    action_ = new XtTextButton(tr_("xingtu_appbar_action"), kPrimaryColor, Qt::white, 20);
    action_->setFixedSize(suPx(168), suPx(60));
    QObject::connect(action_, &QAbstractButton::clicked, this, [this] { runGuide(); });
    // The bar sets its actions against its end: the pill keeps 30 units from the window's edge.
    auto* actionBox = new QWidget();
    auto* actionRow = new QHBoxLayout(actionBox);
    actionRow->setContentsMargins(0, 0, suRounded(30), 0);
    actionRow->addWidget(action_);
    bar.actions = {actionBox};
  }
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);
  pager_ = new QWidget(this);
  // Both pages exist from the start and are only moved, never rebuilt, by the switch.
  // layoutPager() comes last, as it touches the bar, the pager and both pages.
  taskList_ = new XingtuTaskListPage(pager_);
  taskMine_ = new XingtuTaskMinePage(pager_);
  layoutPager();
}

XingtuPage::~XingtuPage() {
  // The list pages go first: their controllers leave the registry with them.
  delete taskList_;
  delete taskMine_;
  dispose();
}

double XingtuPage::pagerPosition() const { return slide_->value(); }

void XingtuPage::runGuide() {
  if (!guide_ || guide_->url.isEmpty()) return;
  if (guide_->type == QLatin1String("web")) {
    if (Router* r = installedRouter()) r->toNamed(QStringLiteral("/webview"), RouteArgs{{QStringLiteral("url"), guide_->url}});
  } else if (guide_->type == QLatin1String("video")) {
    showVideoView(guide_->url);  // its remote entry takes http(s) only
  }
}

void XingtuPage::layoutPager() {
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  pager_->setGeometry(0, barH, width(), std::max(0, height() - barH));
  const int w = pager_->width();
  const int h = pager_->height();
  // The two pages move as one strip. In a pager 400 wide a shift of 100 puts the first at -100 and
  // the second at 300; pager_, their parent, clips what sticks out.
  const int shift = int(std::lround(slide_->curvedValue(Curve::linear(), std::nullopt) * w));
  taskList_->setGeometry(-shift, 0, w, h);
  taskMine_->setGeometry(w - shift, 0, w, h);
}

void XingtuPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPager();
}

void XingtuPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, pickThemeColor(colorPageBackground));
  // The last stop is at 0.3 and its colour carries on past it, so the lower 70% of the page is
  // plain grey.
  g.setColorAt(0.3, pickThemeColor(kXtPageGrey));
  p.fillRect(rect(), g);
}

void installXingtuPages() {
  setRoutePage(QStringLiteral("/xingtuTask"), [](const RouteArgs& args) -> Page* { return new XingtuPage(args); });
}

namespace {

// Initialised for its side effect: the route is registered while the program's globals are set up.
// C++ leaves the order among source files open, so this must not count on another file's globals.
const bool kXingtuPagesInstalled = [] {
  installXingtuPages();
  return true;
}();

}  // namespace
