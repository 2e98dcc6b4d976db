#pragma once
// Curves, tickers and animation controllers, all driven by the Clock's frame tick so that a
// FakeClock steps them in tests.

#include <functional>
#include <memory>
#include <optional>

#include "app/core/callbacks.h"
#include "app/core/lifetime.h"

class Clock;
class Listeners;

// A curve maps progress t in [0, 1] to a value; every curve maps 0 to 0 and 1 to 1.
class Curve {
 public:
  struct Point {
    double x;
    double y;
  };

  static Curve linear();
  static Curve easeIn();
  static Curve easeOut();
  static Curve easeInOut();
  static Curve fastOutSlowIn();
  static Curve decelerate();
  // The cubic Bézier from (0,0) to (1,1) with control points (x1,y1) and (x2,y2).
  static Curve cubic(double x1, double y1, double x2, double y2);
  // Two cubic Béziers joined at m: (0,0)-a1-b1-m and m-a2-b2-(1,1).
  static Curve threePointCubic(Point a1, Point b1, Point m, Point a2, Point b2);

  // The curve run backwards: 1 - f(1 - t).
  Curve flipped() const;
  double transform(double t) const;
  double operator()(double t) const { return transform(t); }

 private:
  using Fn = std::function<double(double)>;
  explicit Curve(std::shared_ptr<const Fn> fn) : fn_(std::move(fn)) {}
  std::shared_ptr<const Fn> fn_;
};

// Calls back on every frame tick of the clock in force with the milliseconds since start().
class Ticker {
 public:
  using Fn = std::function<void(qint64 elapsedMs)>;
  explicit Ticker(Fn onTick);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // (Re)starts counting from now; the first tick comes one frame later.
  void start();
  void stop();
  bool isActive() const { return active_; }

 private:
  Fn onTick_;
  Lifetime timer_;
  Clock* clock_ = nullptr;
  qint64 startMs_ = 0;
  bool active_ = false;
};

enum class AnimationStatus { dismissed, forward, reverse, completed };

// A value that runs between its bounds (0..1 unless set) over a duration, frame by frame.
// A run that ends going forward leaves the status completed, one going backward dismissed.
class AnimationController {
 public:
  explicit AnimationController(int durationMs = 0);
  ~AnimationController();
  AnimationController(const AnimationController&) = delete;
  AnimationController& operator=(const AnimationController&) = delete;

  int duration() const;
  void setDuration(int ms);
  // Duration of backward runs; 0 means the same as forward.
  void setReverseDuration(int ms);
  // Bounds of the value (0 and 1 by default); the value is clamped into them.
  void setBounds(double lower, double upper);
  double lowerBound() const;
  double upperBound() const;

  // The curve of curvedValue(); the reverse curve applies while a backward run is under way.
  void setCurve(Curve curve, std::optional<Curve> reverseCurve = std::nullopt);

  double value() const;
  // The value's progress between the bounds, through the controller's curve.
  double curvedValue() const;
  // The same through other curves, for a second element driven by this controller.
  double curvedValue(const Curve& curve, const std::optional<Curve>& reverseCurve) const;
  // Jumps to `value`, stopping any run.
  void setValue(double value);

  AnimationStatus status() const;
  bool isAnimating() const;
  bool isCompleted() const { return status() == AnimationStatus::completed; }
  bool isDismissed() const { return status() == AnimationStatus::dismissed; }

  // Runs to the upper (forward) or lower (reverse) bound, taking the share of the duration
  // that the remaining distance needs.
  void forward(std::optional<double> from = std::nullopt);
  void reverse(std::optional<double> from = std::nullopt);
  // Runs to `target` along `curve`; without a duration, the share the distance needs.
  void animateTo(double target, std::optional<int> durationMs = std::nullopt,
                 Curve curve = Curve::linear());
  // Runs from the lower to the upper bound again and again (back and forth with `reverse`)
  // until stopped.
  void repeat(bool reverse = false);
  // Stops where the value is; the status stays as it was.
  void stop();
  void reset() { setValue(lowerBound()); }

  void onValue(Context owner, std::function<void()> fn);
  void onStatus(Context owner, std::function<void(AnimationStatus)> fn);

  struct Data;

 private:
  std::shared_ptr<Data> d;
};
