/*
 * Turns clock ticks into values between two bounds and tells listeners about value and status
 * changes. A run keeps its start, target, length and curve in the shared Data, and a tick computes
 * the value from the elapsed time, not from the previous value, so late ticks do not stretch the
 * run. A listener may start, stop or destroy the controller from inside a notification, so code
 * that goes on afterwards holds its own handle on Data and checks runId or the repeating flag. The
 * run's curve shapes the value itself; the controller's curve shapes only what curvedValue()
 * reads.
 */
#include "app/core/animation.h"

#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/obs.h"

// ---- Curve

namespace {

// Value of the cubic Bézier p0..p3 at the point whose x is `x`; x must grow along the curve.
double bezierAt(Curve::Point p0, Curve::Point p1, Curve::Point p2, Curve::Point p3, double x) {
  auto coord = [](double a, double b, double c, double d, double s) {
    const double r = 1 - s;
    return r * r * r * a + 3 * r * r * s * b + 3 * r * s * s * c + s * s * s * d;
  };
  // Searches for the curve parameter whose x matches, since x and y both depend on it. Sixty
  // halvings narrow the interval to 2^-60, finer than a double resolves near 1.
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {  // bisection: robust where the slope is flat
    const double mid = (lo + hi) / 2;
    if (coord(p0.x, p1.x, p2.x, p3.x, mid) < x)
      lo = mid;
    else
      hi = mid;
  }
  return coord(p0.y, p1.y, p2.y, p3.y, (lo + hi) / 2);
}

}  // namespace

Curve Curve::linear() {
  static const Curve c(std::make_shared<const Fn>([](double t) { return t; }));
  return c;
}
Curve Curve::easeIn() { return cubic(0.42, 0, 1, 1); }
Curve Curve::easeOut() { return cubic(0, 0, 0.58, 1); }
Curve Curve::easeInOut() { return cubic(0.42, 0, 0.58, 1); }
Curve Curve::fastOutSlowIn() { return cubic(0.4, 0, 0.2, 1); }
Curve Curve::decelerate() {
  return Curve(std::make_shared<const Fn>([](double t) { return 1 - (1 - t) * (1 - t); }));
}

Curve Curve::cubic(double x1, double y1, double x2, double y2) {
  return Curve(std::make_shared<const Fn>([=](double t) {
    return bezierAt({0, 0}, {x1, y1}, {x2, y2}, {1, 1}, t);
  }));
}

Curve Curve::threePointCubic(Point a1, Point b1, Point m, Point a2, Point b2) {
  return Curve(std::make_shared<const Fn>([=](double t) {
    // Both pieces carry absolute coordinates, so t is passed on without rescaling. At t == m.x the
    // second piece answers and starts at m, which keeps the join continuous.
    if (t < m.x) return bezierAt({0, 0}, a1, b1, m, t);
    return bezierAt(m, a2, b2, {1, 1}, t);
  }));
}

Curve Curve::flipped() const {
  Curve inner = *this;
  return Curve(std::make_shared<const Fn>([inner](double t) { return 1 - inner.transform(1 - t); }));
}

double Curve::transform(double t) const {
  // Makes the ends exact, where a bisected curve would only come close, and keeps inputs outside
  // 0..1 away from the function.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return (*fn_)(t);
}

// ---- Ticker

Ticker::Ticker(Fn onTick) : onTick_(std::move(onTick)) {}
Ticker::~Ticker() = default;

void Ticker::start() {
  // Drops the running timer first, so a restart does not leave two of them ticking.
  timer_.release();
  clock_ = &appClock();
  startMs_ = clock_->nowMs();
  active_ = true;
  // The tick comes from clock_ itself, so it is alive whenever the callback runs.
  clock_->every(Clock::kFrameMs, timer_, [this] { onTick_(clock_->nowMs() - startMs_); });
}

void Ticker::stop() {
  active_ = false;
  timer_.release();
}

// ---- AnimationController

struct AnimationController::Data : std::enable_shared_from_this<Data> {
  int duration = 0;
  int reverseDuration = 0;
  double lower = 0;
  double upper = 1;
  Curve curve = Curve::linear();
  std::optional<Curve> reverseCurve;

  double value = 0;
  AnimationStatus status = AnimationStatus::dismissed;
  bool forwardDir = true;
  // The direction of the run that curves follow: kept from the start of a run until it
  // reaches a bound, so turning round midway does not make the curved value jump.
  std::optional<bool> curveForward;

  // The run under way.
  quint64 runId = 0;
  double begin = 0;
  double target = 0;
  double runMs = 0;
  Curve runCurve = Curve::linear();
  bool repeating = false;
  bool repeatReverse = false;
  double repeatOffsetMs = 0;

  Ticker ticker{[this](qint64 elapsed) { tick(elapsed); }};
  Listeners valueListeners;
  Callbacks<AnimationStatus> statusListeners;

  double clamp(double v) const { return std::clamp(v, lower, upper); }
  double range() const { return upper - lower; }

  void setValue(double v) {
    if (v == value) return;
    value = v;
    valueListeners.notify();
  }

  void setStatus(AnimationStatus s) {
    // Stands before the early return so that a run ending in the status it already had still
    // forgets its direction.
    if (s == AnimationStatus::dismissed || s == AnimationStatus::completed) curveForward.reset();
    if (status == s) return;
    status = s;
    statusListeners.notify(s);
  }

  void halt() {
    ticker.stop();
    repeating = false;
    // A changed id tells code further up the stack, after its listeners have run, that its own run
    // is over.
    ++runId;
  }

  void run(double to, double ms, Curve c, bool forward) {
    auto keep = shared_from_this();
    halt();
    to = clamp(to);
    forwardDir = forward;
    // Running forward to 0.6 and then reversing keeps this true, so curvedValue() stays on the
    // forward curve until a bound is reached.
    if (!curveForward) curveForward = forward;
    const quint64 id = runId;
    // With no time or no distance the run ends on the spot, without a tick, yet still reports its
    // end status.
    if (ms <= 0 || value == to) {
      setValue(to);
      if (id == runId) setStatus(forward ? AnimationStatus::completed : AnimationStatus::dismissed);
      return;
    }
    begin = value;
    target = to;
    runMs = ms;
    runCurve = std::move(c);
    setStatus(forward ? AnimationStatus::forward : AnimationStatus::reverse);
    // A status listener may have stopped this run or begun another; starting the ticker then would
    // revive the first or reset the time of the second.
    if (id == runId) ticker.start();
  }

  void tick(qint64 elapsed) {
    auto keep = shared_from_this();  // a listener may destroy the controller
    const quint64 id = runId;
    if (repeating) {
      const double period = std::max(1, duration);
      // With a duration of 200 and no offset, 250 ms gives 1.25 cycles: whole 1, frac 0.25. Back
      // and forth, the odd cycle runs backward and stands at 0.75 of the range; otherwise it
      // stands at 0.25.
      const double cycles = (double(elapsed) + repeatOffsetMs) / period;
      const double whole = std::floor(cycles);
      const double frac = cycles - whole;
      const bool forwardPhase = !repeatReverse || std::fmod(whole, 2.0) == 0;
      forwardDir = forwardPhase;
      setValue(lower + range() * (forwardPhase ? frac : 1 - frac));
      if (id == runId)
        setStatus(forwardPhase ? AnimationStatus::forward : AnimationStatus::reverse);
      return;
    }
    const double t = std::min(1.0, double(elapsed) / runMs);
    const bool done = t >= 1;
    // The last tick takes the target itself, so comparing the final value with == works. The clamp
    // holds curves that overshoot inside the bounds.
    const double v = done ? target : clamp(begin + (target - begin) * runCurve.transform(t));
    // Stopped before the listeners hear of the value: they see isAnimating() false, and a run they
    // start is not stopped afterwards.
    if (done) ticker.stop();
    setValue(v);
    if (done && id == runId)
      setStatus(forwardDir ? AnimationStatus::completed : AnimationStatus::dismissed);
  }

  double share(double to, bool forward) const {
    const int ms = forward || reverseDuration <= 0 ? duration : reverseDuration;
    // From 0.25 to 1 with bounds 0..1 and a duration of 300, the run takes 300 * 0.75 = 225 ms.
    // Equal bounds give 0, which run() finishes at once.
    return range() > 0 ? ms * std::abs(to - value) / range() : 0;
  }
};

AnimationController::AnimationController(int durationMs) : d(std::make_shared<Data>()) {
  d->duration = std::max(0, durationMs);
}

// A method still on the stack may keep Data alive, so the ticker has to be stopped here; the new
// run id also keeps that method from reporting a status.
AnimationController::~AnimationController() { d->halt(); }

int AnimationController::duration() const { return d->duration; }
void AnimationController::setDuration(int ms) { d->duration = std::max(0, ms); }
void AnimationController::setReverseDuration(int ms) { d->reverseDuration = std::max(0, ms); }

void AnimationController::setBounds(double lower, double upper) {
  d->lower = std::min(lower, upper);
  d->upper = std::max(lower, upper);
  // Going through setValue() stops any run, whose target may now lie outside the bounds, and
  // derives the status anew.
  setValue(d->clamp(d->value));
}
double AnimationController::lowerBound() const { return d->lower; }
double AnimationController::upperBound() const { return d->upper; }

void AnimationController::setCurve(Curve curve, std::optional<Curve> reverseCurve) {
  d->curve = std::move(curve);
  d->reverseCurve = std::move(reverseCurve);
}

double AnimationController::value() const { return d->value; }

double AnimationController::curvedValue() const {
  return curvedValue(d->curve, d->reverseCurve);
}

double AnimationController::curvedValue(const Curve& curve,
                                        const std::optional<Curve>& reverseCurve) const {
  const double progress = d->range() > 0 ? (d->value - d->lower) / d->range() : 0;
  // After a jump to a midway value no direction may be kept, so the status decides. At either
  // bound the choice does not matter, as both curves give 0 or 1 there.
  const bool backward =
      d->curveForward ? !*d->curveForward : d->status == AnimationStatus::reverse;
  return backward && reverseCurve ? reverseCurve->transform(progress) : curve.transform(progress);
}

// A listener may destroy the controller while one of these runs: they work on a local
// handle of the data, never on `this` after a notification.
void AnimationController::setValue(double value) {
  const auto k = d;
  k->halt();
  const quint64 id = k->runId;
  k->setValue(k->clamp(value));
  if (id != k->runId) return;
  // Equal bounds count as dismissed. Between the bounds the status repeats the last direction
  // although nothing is running.
  if (k->value == k->lower)
    k->setStatus(AnimationStatus::dismissed);
  else if (k->value == k->upper)
    k->setStatus(AnimationStatus::completed);
  else
    k->setStatus(k->forwardDir ? AnimationStatus::forward : AnimationStatus::reverse);
}

AnimationStatus AnimationController::status() const { return d->status; }
bool AnimationController::isAnimating() const { return d->ticker.isActive(); }

void AnimationController::forward(std::optional<double> from) {
  const auto k = d;
  // Has to come before run(), because share() measures the distance from the current value.
  if (from) setValue(*from);
  k->run(k->upper, k->share(k->upper, true), Curve::linear(), true);
}

void AnimationController::reverse(std::optional<double> from) {
  const auto k = d;
  if (from) setValue(*from);
  k->run(k->lower, k->share(k->lower, false), Curve::linear(), false);
}

void AnimationController::animateTo(double target, std::optional<int> durationMs, Curve curve) {
  const auto k = d;
  const double to = k->clamp(target);
  // An equal target counts as forward. The end status follows the direction, not the bound: going
  // from 0.2 to 0.6 ends as completed.
  const bool forward = to >= k->value;
  k->run(to, durationMs ? double(*durationMs) : k->share(to, forward), std::move(curve), forward);
}

void AnimationController::repeat(bool reverse) {
  const auto k = d;
  k->halt();
  k->repeating = true;
  k->repeatReverse = reverse;
  // Lets the first cycle continue from the current value: at 0.25 of the range with a duration of
  // 200, it starts as if 50 ms had passed.
  k->repeatOffsetMs = k->range() > 0 ? (k->value - k->lower) / k->range() * k->duration : 0;
  k->forwardDir = true;
  if (!k->curveForward) k->curveForward = true;
  k->setStatus(AnimationStatus::forward);
  // A status listener that called stop() or began a single run has cleared the flag, and the
  // ticker stays as it left it.
  if (k->repeating) k->ticker.start();
}

// The kept curve direction survives as well, so a run resumed from here does not make the curved
// value jump.
void AnimationController::stop() { d->halt(); }

void AnimationController::onValue(Context owner, std::function<void()> fn) {
  d->valueListeners.add(owner, std::move(fn));
}

void AnimationController::onStatus(Context owner, std::function<void(AnimationStatus)> fn) {
  d->statusListeners.add(owner, std::move(fn));
}
