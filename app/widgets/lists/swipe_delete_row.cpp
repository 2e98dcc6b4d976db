/*
 * Turns a horizontal mouse drag into an offset between 0 and the action's width and lays the row
 * out from it. Drags, taps, closing and resizing all end in setOffset(), which also keeps the
 * static pointer to the single open row. The row handles the mouse for its content, so a press
 * that never became a drag is sorted out on release: it closes the row, clicks a button in the
 * content, or runs the tap handler.
 */
#include "app/widgets/lists/swipe_delete_row.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <algorithm>

#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"

namespace {

class SwipeDeleteAction : public QAbstractButton {
 public:
  SwipeDeleteAction() {
    setObjectName(QStringLiteral("swipe_delete_action"));
    setCursor(Qt::PointingHandCursor);
  }
  QColor colour = SwipeDeleteRow::kDefaultActionColor;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), colour);
    const int side = std::max(1, std::min(width(), height()) / 3);
    p.drawPixmap((width() - side) / 2, (height() - side) / 2,
                 builtinPicture(QStringLiteral("trash"), QSize(side, side), Qt::white));
  }
};

}  // namespace

// Shared by the rows of all lists; being a QPointer, it becomes null by itself when the open row
// is destroyed.
QPointer<SwipeDeleteRow> SwipeDeleteRow::open_;

SwipeDeleteRow::SwipeDeleteRow(QWidget* content, double actionFraction, std::function<void()> onTap,
                               std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), content_(content), action_(new SwipeDeleteAction()), fraction_(actionFraction),
      onTap_(std::move(onTap)) {
  action_->setParent(this);
  content_->setParent(this);
  // The row takes the presses itself, so a drag anywhere on it slides it.
  content_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The content is parented after the action and so lies above it; its filled background hides the
  // part of the action not yet uncovered.
  content_->setAutoFillBackground(true);
  connect(action_, &QAbstractButton::clicked, this, [this, onDelete = std::move(onDelete)] {
    // Closing comes first, so the row is not used again after the handler, which may remove it.
    close();
    if (onDelete) onDelete();
  });
}

SwipeDeleteRow::~SwipeDeleteRow() = default;

void SwipeDeleteRow::setActionColor(QColor colour) {
  static_cast<SwipeDeleteAction*>(action_)->colour = colour;
  action_->update();
}

QColor SwipeDeleteRow::actionColor() const { return static_cast<SwipeDeleteAction*>(action_)->colour; }

QSize SwipeDeleteRow::sizeHint() const { return content_->sizeHint(); }

bool SwipeDeleteRow::hasHeightForWidth() const { return content_->hasHeightForWidth(); }

int SwipeDeleteRow::heightForWidth(int width) const { return content_->heightForWidth(width); }

int SwipeDeleteRow::actionWidth() const { return std::max(1, int(width() * fraction_)); }

// With a 400 px row and a fraction of 0.2 the action is 80 px wide at x 320; an offset of 30
// leaves the content 370 px, uncovering the action's last 30.
void SwipeDeleteRow::setOffset(int offset) {
  offset_ = std::clamp(offset, 0, actionWidth());
  // The content narrows beside the action rather than sliding out to the left: on a wide row
  // the action's share of the width would push the whole text out of view.
  content_->setGeometry(0, 0, width() - offset_, height());
  action_->setGeometry(width() - actionWidth(), 0, actionWidth(), height());
  action_->setVisible(offset_ > 0);
  if (offset_ > 0 && open_ != this) {
    // Closing the other row runs its own setOffset(0), which clears open_, so this row is recorded
    // only afterwards.
    if (open_) open_->close();
    open_ = this;
  } else if (offset_ == 0 && open_ == this) {
    open_ = nullptr;
  }
}

void SwipeDeleteRow::close() { setOffset(0); }

void SwipeDeleteRow::closeOpenRow() {
  if (open_) open_->close();
}

void SwipeDeleteRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  dragged_ = false;
  pressX_ = event->position().toPoint().x();
  pressOffset_ = offset_;
}

void SwipeDeleteRow::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const int dx = event->position().toPoint().x() - pressX_;
  if (!dragged_ && std::abs(dx) < QApplication::startDragDistance()) return;
  dragged_ = true;
  // Counted from the press rather than the previous move: pressed at offset 0 and dragged 30 px
  // left, dx is -30 and the offset 30.
  setOffset(pressOffset_ - dx);
}

void SwipeDeleteRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  if (dragged_) {
    // Snaps open from half way: of 80 px, 40 opens fully and 39 closes.
    setOffset(offset_ * 2 >= actionWidth() ? actionWidth() : 0);
    return;
  }
  if (offset_ > 0) {
    close();
    return;
  }
  // This row is closed here, so open_ is another row; it closes and the tap still goes through.
  if (open_) open_->close();
  // A tap on a button inside the row (a play control) presses that button, not the row.
  for (QWidget* w = content_->childAt(content_->mapFrom(this, event->position().toPoint())); w && w != content_;
       w = w->parentWidget()) {
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isEnabled()) {
      button->click();
      return;
    }
  }
  if (onTap_) onTap_();
}

void SwipeDeleteRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The action's width follows the row's, so the offset is clamped again: open at 80 of 400 px, a
  // row shrunk to 200 px ends at 40.
  setOffset(offset_);
}
