#pragma once
// The monitors: geometry, work area, pixel ratio and DPI (96 x ratio), refresh rate; and
// keepScreenOn {on}, which holds the display awake (the screen saver inhibited over D-Bus on
// Linux, the thread's execution state on Windows) and answers false when it cannot.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <functional>

class QScreen;
class QWidget;

namespace tavrin::plugins {

QVariantMap describeScreen(const QScreen* screen);

class ScreenInfoPlugin : public QObject {
 public:
  static const QString kChannel;  // "screen_info"

  // `view` decides the window's screen; it may be null.
  explicit ScreenInfoPlugin(QWidget* view, QObject* parent = nullptr);
  ~ScreenInfoPlugin() override;

 private:
  void keepScreenOn(bool on, std::function<void(bool)> done);

  QPointer<QWidget> view_;
  quint32 inhibitCookie_ = 0;  // 0 while nothing is held
};

}  // namespace tavrin::plugins
