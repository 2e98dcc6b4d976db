#pragma once
// A pass-through box around one child that reports itself to a callback after every layout,
// once the frame is done (the callback typically reads the box's size).

#include <QtWidgets/QWidget>
#include <functional>

class LayoutReporter : public QWidget {
 public:
  using Callback = std::function<void(QWidget* box)>;
  LayoutReporter(QWidget* child, Callback callback, QWidget* parent = nullptr);
  // Replaces the callback; neither relayouts nor repaints.
  void setCallback(Callback callback) { callback_ = std::move(callback); }
  QWidget* child() const { return child_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_;
  Callback callback_;
};
