#pragma once
// The monitors: geometry, work area, pixel ratio and DPI (96 x ratio), refresh rate.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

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
  QPointer<QWidget> view_;
};

}  // namespace tavrin::plugins
