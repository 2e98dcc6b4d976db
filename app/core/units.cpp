/*
 * Holds one scale for the whole process and tells observers of its changes. A SizeWatcher on each
 * tracked window recomputes it on resize and hands it to setScale(). With several windows tracked,
 * the one resized last decides.
 */
#include "app/core/units.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>
#include <algorithm>

#include "app/core/obs.h"

namespace {

// The start window until a window is tracked.
Obs<double>& scaleValue() {
  // min(1200 / 750, 800 / 1624) = min(1.6, 0.493), so the height decides.
  static Obs<double>* value = new Obs<double>(Units::scaleFor(1200, 800));
  return *value;
}

class SizeWatcher final : public QObject {
 public:
  static constexpr const char* kName = "tavrin_units_watcher";
  // The window is the parent, so the watcher dies with it.
  explicit SizeWatcher(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QLatin1String(kName));
    window->installEventFilter(this);
    apply();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Resize) apply();
    // False lets the window still handle the event.
    return false;
  }

 private:
  void apply() {
    const double s = Units::scaleFor(window_->width(), window_->height());
    if (s > 0) Units::setScale(s);  // a window not laid out yet keeps the last scale
  }
  QWidget* window_;
};

}  // namespace

double Units::scaleFor(double width, double height) {
  if (width <= 0 || height <= 0) return 0;
  return std::min(width / kDesignWidth, height / kDesignHeight);
}

void Units::track(QWidget* window) {
  if (!window) return;
  // The object name marks a tracked window, so a repeated call adds no second watcher.
  if (window->findChild<QObject*>(QLatin1String(SizeWatcher::kName), Qt::FindDirectChildrenOnly))
    return;
  new SizeWatcher(window);
}

double Units::scale() { return scaleValue().get(); }

void Units::setScale(double scale) {
  if (scale > 0) scaleValue().set(scale);
}

void Units::observe(Context owner, std::function<void()> fn) {
  scaleValue().observe(owner, std::move(fn));
}

void Units::follow(Context owner, std::function<void()> fn) {
  fn();
  observe(owner, std::move(fn));
}
