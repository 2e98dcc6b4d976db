/*
 * Wraps items into lines using their size hints. One walk, place, both measures for heightForWidth
 * and positions for setGeometry, so the two agree on where lines break. The layout owns its items
 * until takeAt hands them out.
 */
#include "app/widgets/layout/flow_layout.h"

#include <QtWidgets/QWidget>
#include <algorithm>

FlowLayout::FlowLayout(int hSpacing, int vSpacing, QWidget* parent)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::setSpacings(int hSpacing, int vSpacing) {
  hSpacing_ = hSpacing;
  vSpacing_ = vSpacing;
  invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  int x = area.x(), y = area.y(), lineHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize hint = item->sizeHint();
    // The first item of a line never wraps, however wide; it is narrowed to the area below.
    // QRect::right() is x + width - 1, hence the + 1: at width 100 and spacing 10, items of 40 and
    // 50 share a line.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + vSpacing_;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
    x += hint.width() + hSpacing_;
    lineHeight = std::max(lineHeight, hint.height());
  }
  // y started below the top margin, so only the bottom one is added.
  return y + lineHeight - rect.y() + m.bottom();
}
