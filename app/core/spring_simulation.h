#pragma once
// A damped spring pulling a position towards its rest point, solved in closed form so that a
// frame tick can ask for the position at any time. Lengths in pixels, time in seconds.

struct SpringDescription {
  double mass = 1;
  double stiffness = 100;
  double damping = 10;
};

class SpringSimulation {
 public:
  SpringSimulation(SpringDescription spring, double start, double end, double velocity);

  double x(double seconds) const;
  double dx(double seconds) const;
  // At rest: within `distanceTolerance` of the end and slower than `velocityTolerance`.
  bool isDone(double seconds) const;
  double end() const { return end_; }

  static constexpr double distanceTolerance = 0.1;
  static constexpr double velocityTolerance = 1.0;

 private:
  enum class Kind { critical, over, under };
  Kind kind_;
  double end_;
  double r1_ = 0, r2_ = 0, c1_ = 0, c2_ = 0;  // over and critical
  double r_ = 0, w_ = 0;                     // under: e^(r t) (c1 cos wt + c2 sin wt)
};
