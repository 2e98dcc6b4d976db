#pragma once
// Option switches that keep their selected index, animate a highlight to the new option and
// call onChange with the selected index (also when it did not change):
// - ToggleSwitch: a pill with a sliding white knob over two labelled options;
// - SegmentedSwitch: two labels with a sliding gradient underline.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

class AnimationController;

struct SwitchOption {
  int index = 0;
  QString title;
};

class ToggleSwitch : public QWidget {
 public:
  using OnChange = std::function<void(int index)>;
  // Sizes in logical pixels: item width 160 and height 78 screen units when not given; the
  // corner radius defaults to fully round.
  ToggleSwitch(int initialIndex, OnChange onChange, QList<SwitchOption> options,
               std::optional<double> itemWidth = {}, std::optional<double> height = {},
               std::optional<double> radius = {}, QWidget* parent = nullptr);
  ~ToggleSwitch() override;

  int index() const { return index_; }
  // Sets the index, rebuilds, then calls onChange with it.
  void switchTo(int index);
  // A tap anywhere on the switch: 0 becomes 1, anything else 0.
  void tap();
  // The knob's offset from the left padding, animated over 100 ms.
  double knobOffset() const;
  QRectF knobRect() const;
  double itemWidth() const { return itemWidth_; }

  static constexpr int kSlideMs = 100;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void slideTo(int index);
  // Sizes from the design units, again after every change of scale.
  void applyScale();

  int index_;
  OnChange onChange_;
  QList<SwitchOption> options_;
  // The sizes asked for, in design units (the scale they were given at taken out).
  double itemUnits_;
  double heightUnits_;
  double radiusUnits_;
  double itemWidth_ = 0;
  double height_ = 0;
  double knobHeight_ = 0;
  double outerRadius_ = 0;
  double knobRadius_ = 0;
  std::unique_ptr<AnimationController> knob_;
};

class SegmentedSwitch : public QWidget {
 public:
  using OnChange = std::function<void(int index)>;
  // `itemWidth` in logical pixels.
  SegmentedSwitch(int initialIndex, OnChange onChange, QList<SwitchOption> options,
                  double itemWidth, QWidget* parent = nullptr);
  ~SegmentedSwitch() override;

  int index() const { return index_; }
  // Sets the index and rebuilds; no onChange.
  void setIndex(int index);
  // setIndex, then onChange with the index.
  void switchTo(int index);
  // A tap on the option at `position` in the row.
  void tapOption(int position);
  double underlineOffset() const;
  QRectF underlineRect() const;
  QRectF optionRect(int position) const;

  static constexpr int kSlideMs = 100;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void applyScale();

  int index_;
  OnChange onChange_;
  QList<SwitchOption> options_;
  double itemUnits_;
  double itemWidth_ = 0;
  std::unique_ptr<AnimationController> slide_;
};

using SegmentTabs = ToggleSwitch;
