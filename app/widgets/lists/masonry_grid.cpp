#include "app/widgets/lists/masonry_grid.h"

#include <QtCore/QEvent>
#include <algorithm>
#include <cmath>

#include "app/core/units.h"

namespace {

// Puts one item at the foot of the shortest column (the first of equal ones).
MasonryGrid::Placement placeNext(std::vector<double>& bottoms, std::vector<bool>& used,
                                 double height, double rowGap) {
  const int c = int(std::min_element(bottoms.begin(), bottoms.end()) - bottoms.begin());
  const double h = std::max(0.0, height);
  const double y = bottoms[size_t(c)] + (used[size_t(c)] ? rowGap : 0);
  bottoms[size_t(c)] = y + h;
  used[size_t(c)] = true;
  return MasonryGrid::Placement{c, y, h};
}

}  // namespace

std::vector<MasonryGrid::Placement> MasonryGrid::place(const std::vector<double>& heights,
                                                       int columns, double rowGap, double top) {
  columns = std::max(1, columns);
  std::vector<double> bottoms(size_t(columns), top);
  std::vector<bool> used(size_t(columns), false);
  std::vector<Placement> out;
  out.reserve(heights.size());
  for (double h : heights) out.push_back(placeNext(bottoms, used, h, rowGap));
  return out;
}

MasonryGrid::MasonryGrid(QWidget* parent) : QWidget(parent) {
  watchParent();
  // Item heights and the built cards' contents are in screen units: at a new scale (the
  // window maximised and back) they are placed and filled again, even at the same width.
  Units::observe(this, [this] {
    filledColumnWidth_ = -1;
    anchor_.width = -1;
    relayout();
  });
}

MasonryGrid::~MasonryGrid() {
  if (watchedParent_) watchedParent_->removeEventFilter(this);
}

void MasonryGrid::setColumns(int columns) {
  columns = std::max(1, columns);
  if (columns == columns_) return;
  columns_ = columns;
  invalidateItems();
}

void MasonryGrid::setSpacing(double columnGap, double rowGap) {
  columnGap_ = std::max(0.0, columnGap);
  rowGap_ = std::max(0.0, rowGap);
  invalidateItems();
}

void MasonryGrid::setPadding(QMarginsF padding) {
  padding_ = padding;
  invalidateItems();
}

void MasonryGrid::setItemHeight(ItemHeight fn) {
  height_ = std::move(fn);
  invalidateItems();
}

void MasonryGrid::setItemBuilder(ItemBuilder fn) {
  build_ = std::move(fn);
  dropBuilt();
  updateVisibleItems();
}

void MasonryGrid::setItemCount(int count) {
  count_ = std::max(0, count);
  anchor_ = Anchor();  // another list: nothing of the old one to keep in view
  dropBuilt();
  relayout();
}

void MasonryGrid::appendItems(int added) {
  if (added <= 0) return;
  const int from = count_;
  count_ += added;
  if (layout_.width >= 0 && int(layout_.items.size()) == from) {
    extend(layout_, from);
    updateGeometry();
    updateVisibleItems();
  } else {
    relayout();
  }
}

void MasonryGrid::invalidateItems() {
  // Built items are filled again with what their index now holds.
  for (auto it = built_.begin(); it != built_.end(); ++it) {
    it.value()->hide();
    pool_.push_back(it.value());
  }
  built_.clear();
  if (!reuse_) {
    for (QWidget* w : pool_) w->deleteLater();
    pool_.clear();
  }
  relayout();
}

void MasonryGrid::heightsChanged() {
  if (layout_.width != width() || int(layout_.items.size()) != count_) {
    relayout();
    return;
  }
  const double cw = layout_.columnWidth;
  bool changed = false;
  for (int i = 0; i < count_ && !changed; ++i) {
    const double h = saneItemHeight(height_ ? height_(i, cw) : cw, cw);
    changed = std::abs(h - layout_.items[size_t(i)].height) > 0.5;
  }
  if (!changed) return;
  // The items are placed anew: the one the user looked at is followed as for a new width.
  anchor_.width = -1;
  relayout();
}

void MasonryGrid::relayout() {
  layout_.width = -1;  // placed again at the next look
  updateGeometry();
  updateVisibleItems();
}

void MasonryGrid::dropBuilt() {
  for (QWidget* w : std::as_const(built_)) w->deleteLater();
  for (QWidget* w : pool_) w->deleteLater();
  built_.clear();
  pool_.clear();
}

double MasonryGrid::saneItemHeight(double height, double columnWidth) {
  if (!std::isfinite(height) || height <= 0) return columnWidth;
  return std::min(height, columnWidth * kMaxItemAspect);
}

double MasonryGrid::columnWidthFor(int width) const {
  const double inner = width - padding_.left() - padding_.right() - (columns_ - 1) * columnGap_;
  return std::max(0.0, inner / columns_);
}

void MasonryGrid::extend(Layout& l, int from) const {
  // Continues the columns as they stand: the same rule as place(), item by item.
  std::vector<double> heights;
  heights.reserve(size_t(std::max(0, count_ - from)));
  for (int i = from; i < count_; ++i)
    heights.push_back(saneItemHeight(height_ ? height_(i, l.columnWidth) : l.columnWidth, l.columnWidth));
  std::vector<bool> used(l.columnBottoms.size(), false);
  for (const Placement& p : l.items) used[size_t(p.column)] = true;
  l.items.reserve(size_t(count_));
  for (double h : heights) l.items.push_back(placeNext(l.columnBottoms, used, h, rowGap_));
  const double bottom = *std::max_element(l.columnBottoms.begin(), l.columnBottoms.end());
  l.height = l.items.empty() ? 0 : bottom + padding_.bottom();
}

const MasonryGrid::Layout& MasonryGrid::layoutFor(int width) const {
  if (layout_.width == width && int(layout_.items.size()) == count_) return layout_;
  layout_ = Layout();
  layout_.width = width;
  layout_.columnWidth = columnWidthFor(width);
  layout_.columnBottoms.assign(size_t(columns_), padding_.top());
  extend(layout_, 0);
  return layout_;
}

int MasonryGrid::heightForWidth(int width) const {
  return int(std::ceil(layoutFor(width).height));
}

QSize MasonryGrid::sizeHint() const {
  const int w = width() > 0 ? width() : 375;
  return QSize(w, heightForWidth(w));
}

QRectF MasonryGrid::itemRect(int index) const {
  const Layout& l = layoutFor(width());
  if (index < 0 || index >= int(l.items.size())) return QRectF();
  const Placement& p = l.items[size_t(index)];
  return QRectF(padding_.left() + p.column * (l.columnWidth + columnGap_), p.top, l.columnWidth,
                p.height);
}

int MasonryGrid::itemColumn(int index) const {
  const Layout& l = layoutFor(width());
  return index >= 0 && index < int(l.items.size()) ? l.items[size_t(index)].column : -1;
}

QRect MasonryGrid::itemGeometry(const Layout& l, int index) const {
  // Whole pixels that keep the gaps even: both edges are rounded, not the width.
  const Placement& p = l.items[size_t(index)];
  const double left = padding_.left() + p.column * (l.columnWidth + columnGap_);
  const int x0 = int(std::lround(left)), x1 = int(std::lround(left + l.columnWidth));
  const int y0 = int(std::lround(p.top)), y1 = int(std::lround(p.top + p.height));
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

QList<int> MasonryGrid::builtIndexes() const {
  QList<int> out = built_.keys();
  std::sort(out.begin(), out.end());
  return out;
}

// A stacked-layout switch turns a page's updates off and on; a grid built into the page
// meanwhile was seen left with its updates off while its parent's were on, and so were the
// cards built into it: every card in place, none ever painted. Updates off without a parent
// that holds them off are put back on, the grid's and its cards'.
void MasonryGrid::restoreUpdates() {
  const QWidget* p = parentWidget();
  if ((p && !p->updatesEnabled()) || testAttribute(Qt::WA_ForceUpdatesDisabled)) return;
  if (!updatesEnabled()) setUpdatesEnabled(true);
  for (QWidget* w : std::as_const(built_))
    if (!w->updatesEnabled() && !w->testAttribute(Qt::WA_ForceUpdatesDisabled)) w->setUpdatesEnabled(true);
}

void MasonryGrid::updateVisibleItems() {
  if (updating_) return;
  updating_ = true;
  restoreUpdates();
  const Layout& l = layoutFor(width());
  // The grid's part inside its parent's rectangle, widened by the cache extent.
  const QRectF view = visiblePart();
  const bool shown = build_ && !view.isEmpty() && width() > 0;
  const double top = view.top() - cacheExtent_, bottom = view.bottom() + cacheExtent_;

  std::vector<int> wanted;
  if (shown) {
    for (int i = 0; i < int(l.items.size()); ++i) {
      const Placement& p = l.items[size_t(i)];
      if (p.top + p.height >= top && p.top <= bottom) wanted.push_back(i);
    }
  }
  // Recycle first, so the widgets that left can serve the ones that came.
  for (auto it = built_.begin(); it != built_.end();) {
    if (!std::binary_search(wanted.begin(), wanted.end(), it.key())) {
      it.value()->hide();
      if (reuse_)
        pool_.push_back(it.value());
      else
        it.value()->deleteLater();
      it = built_.erase(it);
    } else {
      ++it;
    }
  }
  const bool refill = std::abs(l.columnWidth - filledColumnWidth_) > 0.01;
  for (int i : wanted) {
    if (built_.contains(i)) {
      placeBuilt(l, i, refill);
      continue;
    }
    QWidget* reused = nullptr;
    if (!pool_.empty()) {
      reused = pool_.back();
      pool_.pop_back();
    }
    ++builderCalls_;
    QWidget* w = build_(i, reused);
    if (reused && w != reused) reused->deleteLater();
    if (!w) continue;
    if (w->parentWidget() != this) w->setParent(this);
    built_.insert(i, w);
    w->setGeometry(itemGeometry(l, i));
    w->show();
  }
  filledColumnWidth_ = l.columnWidth;
  if (!wanted.empty()) keepItemOrder(wanted);

  // A new width, column count or item heights moved the items: the one the user looked at
  // stays where it was in the view.
  double follow = 0;
  if (shown) {
    const bool moved = anchor_.width != l.width || anchor_.columns != columns_;
    if (anchor_.index >= 0 && moved && anchor_.index < int(l.items.size()))
      follow = l.items[size_t(anchor_.index)].top - anchor_.offset - view.top();
    Anchor next;
    for (int i : wanted) {
      const double t = l.items[size_t(i)].top;
      if (t >= view.top() && (next.index < 0 || t < l.items[size_t(next.index)].top)) next.index = i;
    }
    if (next.index >= 0) {
      next.offset = l.items[size_t(next.index)].top - view.top();
      next.width = l.width;
      next.columns = columns_;
    }
    anchor_ = next;
  }
  restoreUpdates();
  updating_ = false;
  // Told last: the view scrolling along moves the grid, which places its items again.
  if (std::abs(follow) > 0.5 && shifted_) shifted_(follow);
}

void MasonryGrid::keepItemOrder(const std::vector<int>& wanted) {
  // Recycling hands widgets out in any order; the built ones are kept in the item order (as
  // children and in stacking), as a grid that built them afresh has them.
  const QObjectList& kids = children();
  qsizetype last = -1;
  size_t from = 0;
  for (; from < wanted.size(); ++from) {
    const QWidget* w = built_.value(wanted[from]);
    if (!w) continue;
    const qsizetype at = kids.indexOf(w, last + 1);
    if (at < 0) break;
    last = at;
  }
  // Those from the first out of turn on go to the end, in turn.
  for (; from < wanted.size(); ++from)
    if (QWidget* w = built_.value(wanted[from])) w->raise();
}

void MasonryGrid::placeBuilt(const Layout& l, int index, bool refill) {
  QWidget* w = built_.value(index);
  if (refill) {
    ++builderCalls_;
    QWidget* fresh = build_(index, w);
    if (fresh != w) {
      w->hide();
      w->deleteLater();
      if (!fresh) {
        built_.remove(index);
        return;
      }
      if (fresh->parentWidget() != this) fresh->setParent(this);
      built_.insert(index, fresh);
      fresh->setGeometry(itemGeometry(l, index));
      fresh->show();
      return;
    }
  }
  const QRect g = itemGeometry(l, index);
  if (w->geometry() != g) w->setGeometry(g);
}

QRectF MasonryGrid::visiblePart() const {
  QRectF view = rect();
  if (QWidget* p = parentWidget()) view &= QRectF(QPointF(-pos()), QSizeF(p->size()));
  return view;
}

void MasonryGrid::watchParent() {
  QWidget* p = parentWidget();
  if (p == watchedParent_) return;
  if (watchedParent_) watchedParent_->removeEventFilter(this);
  watchedParent_ = p;
  if (p) p->installEventFilter(this);
}

void MasonryGrid::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  updateVisibleItems();
}

void MasonryGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  updateVisibleItems();
}

bool MasonryGrid::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) {
    watchParent();
    updateVisibleItems();
  } else if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) {
    // A built item asked for a new geometry: its height may have changed. A hidden grid is
    // asked nothing (Qt posts no layout request to it), so it looks again when it shows.
    heightsChanged();
  } else if (e->type() == QEvent::ParentAboutToChange && watchedParent_) {
    watchedParent_->removeEventFilter(this);
    watchedParent_ = nullptr;
  }
  return QWidget::event(e);
}

bool MasonryGrid::eventFilter(QObject* watched, QEvent* e) {
  if (watched == watchedParent_ && e->type() == QEvent::Resize) updateVisibleItems();
  return QWidget::eventFilter(watched, e);
}
