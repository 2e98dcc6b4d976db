/*
 * Solves the damped spring once in the constructor, which picks one of three formulas and its
 * constants; x(), dx() and isDone() then evaluate that formula for any time, in any order, without
 * stepping.
 */
#include "app/core/spring_simulation.h"

#include <cmath>

SpringSimulation::SpringSimulation(SpringDescription s, double start, double end, double velocity)
    : end_(end) {
  const double y0 = start - end;
  // The sign of this discriminant picks the case. The default spring gives 10*10 - 4*1*100 = -300:
  // it oscillates, with r_ = -5 and w_ about 8.66.
  const double cmk = s.damping * s.damping - 4 * s.mass * s.stiffness;
  // Near zero the other cases would divide by almost nothing (r2_ - r1_, or w_).
  if (std::abs(cmk) < 1e-9) {
    kind_ = Kind::critical;
    r1_ = -s.damping / (2 * s.mass);
    c1_ = y0;
    c2_ = velocity - r1_ * y0;
  } else if (cmk > 0) {
    kind_ = Kind::over;
    r1_ = (-s.damping - std::sqrt(cmk)) / (2 * s.mass);
    r2_ = (-s.damping + std::sqrt(cmk)) / (2 * s.mass);
    c2_ = (velocity - r1_ * y0) / (r2_ - r1_);
    c1_ = y0 - c2_;
  } else {
    kind_ = Kind::under;
    r_ = -s.damping / (2 * s.mass);
    w_ = std::sqrt(-cmk) / (2 * s.mass);
    c1_ = y0;
    c2_ = (velocity - r_ * y0) / w_;
  }
}

double SpringSimulation::x(double t) const {
  switch (kind_) {
    case Kind::critical:
      return end_ + (c1_ + c2_ * t) * std::exp(r1_ * t);
    case Kind::over:
      return end_ + c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t);
    case Kind::under:
      return end_ + std::exp(r_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
  }
  return end_;
}

double SpringSimulation::dx(double t) const {
  switch (kind_) {
    case Kind::critical: {
      const double e = std::exp(r1_ * t);
      return r1_ * (c1_ + c2_ * t) * e + c2_ * e;
    }
    case Kind::over:
      return c1_ * r1_ * std::exp(r1_ * t) + c2_ * r2_ * std::exp(r2_ * t);
    case Kind::under: {
      const double e = std::exp(r_ * t);
      const double c = std::cos(w_ * t), s = std::sin(w_ * t);
      return e * (r_ * (c1_ * c + c2_ * s) + w_ * (c2_ * c - c1_ * s));
    }
  }
  return 0;
}

bool SpringSimulation::isDone(double t) const {
  // Both are needed: an oscillating spring crosses its end at speed.
  return std::abs(x(t) - end_) < distanceTolerance && std::abs(dx(t)) < velocityTolerance;
}
