#pragma once
// The main window's native side: bounds, states, title-bar style, background, dragging and
// resizing of the frameless window, and a stream of window events.
//
// The window is the top level of the engine's view, looked up on every call: the runner
// re-parents the view into its own window after the plugins are registered.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QCursor>
#include <functional>
#include <memory>
#include <vector>

#include "tavrin/channels.h"

class QWidget;
class QWindow;

namespace tavrin {
class PluginRegistrar;
}

namespace tavrin::plugins {

class WindowManagerPlugin : public QObject {
  Q_OBJECT
 public:
  static const QString kChannel;       // "window_manager"
  static const QString kEventChannel;  // "window_manager/events"

  explicit WindowManagerPlugin(PluginRegistrar& registrar, QObject* parent = nullptr);
  ~WindowManagerPlugin() override;

  // How long a call waits for the window system before it answers anyway.
  void setReplyLimitMs(int ms) { replyLimitMs_ = ms; }
  // Replaces the compositor probe (tests; the default asks the desktop).
  void setCompositorProbe(std::function<bool()> probe) { hasCompositor_ = std::move(probe); }

  // Calls answered at the limit, before the window system confirmed their setting.
  int repliesPastLimit() const { return repliesPastLimit_; }

  void handle(const QString& method, const QVariant& args, MethodResult result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window();
  void watch(QWidget* window);
  void answerWhen(std::function<bool()> done, MethodResult result, QVariant value = {});
  void setFrameless(QWidget* w, bool frameless);
  void setBackground(QWidget* w, int a, int r, int g, int b);
  bool resizeEdgeEvent(QWindow* handle, QEvent* event);
  void setEdgeCursor(QWidget* under, Qt::CursorShape shape);
  Qt::WindowStates shownStates(const QWidget* w) const;
  void emitStateEvents(Qt::WindowStates before, Qt::WindowStates now);
  void emitEvent(const QString& name);

  PluginRegistrar& registrar_;
  QPointer<QWidget> watchedWindow_;
  QPointer<QWindow> watchedHandle_;
  int replyLimitMs_ = 500;
  int repliesPastLimit_ = 0;
  std::function<bool()> hasCompositor_;
  QPointer<QWidget> edgeCursorWidget_;  // wears the resize cursor now
  bool edgeCursorHadOwn_ = false;
  QCursor edgeCursorSaved_;
  Qt::WindowStates confirmedStates_;  // as the window system last reported them
  bool maximizedBeforeMinimize_ = false;
  std::vector<std::weak_ptr<EventSink>> sinks_;
};

}  // namespace tavrin::plugins
