#include "app/widgets/layout/layout_reporter.h"

#include <QtWidgets/QVBoxLayout>

#include "app/core/clock.h"

LayoutReporter::LayoutReporter(QWidget* child, Callback callback, QWidget* parent)
    : QWidget(parent), child_(child), callback_(std::move(callback)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child_) layout->addWidget(child_);
}

void LayoutReporter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // One call per layout, after the frame, in the order the layouts happened.
  afterNextFrame(this, [this] {
    if (callback_) callback_(this);
  });
}
