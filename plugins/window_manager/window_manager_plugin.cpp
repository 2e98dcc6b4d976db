/*
 * Lets the application steer its top-level window over a method channel and reports window changes
 * on an event channel. A call resolves the view's current window, acts on the widget, and in many
 * cases answers only once the native window shows the requested result or a time limit passes. The
 * same object is an event filter on the view, its window and the native handle, which keeps the
 * confirmed window state current, feeds the event listeners and gives frameless windows their
 * resize edges. Calls and filter share the confirmed state and the remembered "maximised before
 * minimising" flag.
 */
#include "window_manager/window_manager_plugin.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include "common/method_args.h"
#include "common/wait_until.h"
#include "tavrin/plugin_registrar.h"
#include "window_manager/compositor.h"
#include "window_manager/resize_edges.h"

namespace tavrin::plugins {

const QString WindowManagerPlugin::kChannel = QStringLiteral("window_manager");
const QString WindowManagerPlugin::kEventChannel = QStringLiteral("window_manager/events");

namespace {

// An unknown name yields no edges, which startResizing answers with an error.
Qt::Edges edgesFromName(const QString& name) {
  static const QHash<QString, Qt::Edges> table = {
      {QStringLiteral("top"), Qt::TopEdge},
      {QStringLiteral("bottom"), Qt::BottomEdge},
      {QStringLiteral("left"), Qt::LeftEdge},
      {QStringLiteral("right"), Qt::RightEdge},
      {QStringLiteral("topLeft"), Qt::TopEdge | Qt::LeftEdge},
      {QStringLiteral("topRight"), Qt::TopEdge | Qt::RightEdge},
      {QStringLiteral("bottomLeft"), Qt::BottomEdge | Qt::LeftEdge},
      {QStringLiteral("bottomRight"), Qt::BottomEdge | Qt::RightEdge},
  };
  return table.value(name);
}

int toPixels(double v) { return qRound(v); }

// What the window system has confirmed for a window, which trails what the widget was asked:
// a call answers once these match.
QSize shownSize(const QWidget* w) {
  // Before the native window exists there is nothing to confirm, so the widget's own size stands
  // in.
  const QWindow* h = w->windowHandle();
  return h ? h->size() : w->size();
}

QPoint shownPos(const QWidget* w) {
  const QWindow* h = w->windowHandle();
  // The frame position is compared because QWidget::move and pos also count from the outer frame,
  // not from the client area.
  return h ? h->framePosition() : w->pos();
}

// Sizes of 0 or below, and the unbounded size a caller sends as infinity, mean "no limit".
int maximumExtent(std::optional<double> v) {
  // The range test comes before rounding, since an infinite value has no valid integer conversion.
  if (!v || *v <= 0 || *v >= QWIDGETSIZE_MAX) return QWIDGETSIZE_MAX;
  return toPixels(*v);
}

QVariantMap boundsOf(const QWidget* w) {
  return {{QStringLiteral("x"), double(w->x())},
          {QStringLiteral("y"), double(w->y())},
          {QStringLiteral("width"), double(w->width())},
          {QStringLiteral("height"), double(w->height())}};
}

}  // namespace

// The compositor test is stored as a callable, not as a result, so setBackground gets the answer
// that holds when a colour is set. The final window() call hooks up a window the view may already
// have; later ones are picked up through the view's ParentChange event.
WindowManagerPlugin::WindowManagerPlugin(PluginRegistrar& registrar, QObject* parent)
    : QObject(parent), registrar_(registrar), hasCompositor_(desktopHasCompositor) {
  auto& channels = ChannelRegistry::instance();
  channels.setMethodHandler(kChannel,
                            [this](const QString& method, const QVariant& args,
                                   MethodResult result) { handle(method, args, std::move(result)); });
  StreamHandler stream;
  // Sinks are held weakly, so this list does not keep a listener's sink alive; expired or inactive
  // entries are dropped on cancel and before each event.
  stream.onListen = [this](const QVariant&, std::shared_ptr<EventSink> sink) {
    sinks_.push_back(sink);
  };
  stream.onCancel = [this](const QVariant&) {
    std::erase_if(sinks_, [](const std::weak_ptr<EventSink>& s) {
      auto sink = s.lock();
      return !sink || !sink->isActive();
    });
  };
  channels.setStreamHandler(kEventChannel, std::move(stream));
  if (QWidget* view = registrar_.view()) view->installEventFilter(this);
  window();
}

// A borrowed cursor is given back first. The channel handlers capture this object, so they must be
// replaced with empty ones before it is gone.
WindowManagerPlugin::~WindowManagerPlugin() {
  setEdgeCursor(nullptr, Qt::ArrowCursor);
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
  ChannelRegistry::instance().setStreamHandler(kEventChannel, {});
}

// Looked up afresh on each call because the view can be moved to another top-level window. As a
// side effect the event filters follow to the window found; the result is null while there is no
// view.
QWidget* WindowManagerPlugin::window() {
  QWidget* view = registrar_.view();
  QWidget* w = view ? view->window() : nullptr;
  watch(w);
  return w;
}

// Moves the event filters when the window or its native handle has changed, and does nothing
// otherwise, so it can be called repeatedly. The two are compared separately because a widget may
// get its handle later, or a new one while the widget stays the same.
void WindowManagerPlugin::watch(QWidget* w) {
  if (w != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = w;
    if (w) w->installEventFilter(this);
  }
  QWindow* handle = w ? w->windowHandle() : nullptr;
  if (handle != watchedHandle_) {
    if (watchedHandle_) watchedHandle_->removeEventFilter(this);
    watchedHandle_ = handle;
    if (handle) {
      handle->installEventFilter(this);
      // The handle's present state becomes the baseline, so a window that is already maximised
      // when first watched emits no "maximize" event for it.
      confirmedStates_ = handle->windowStates();
    }
  }
}

// Replies with success and the given value whether or not the condition was met; running into the
// limit shows only in the repliesPastLimit_ counter.
void WindowManagerPlugin::answerWhen(std::function<bool()> done, MethodResult result,
                                     QVariant value) {
  // A window system that never confirms (no window manager) still gets its answer: late
  // is better than a start-up that hangs.
  waitUntil(this, std::move(done), replyLimitMs_,
            [this, result = std::move(result), value = std::move(value)](bool met) {
              if (!met) ++repliesPastLimit_;
              result(ChannelReply::success(value));
            });
}

void WindowManagerPlugin::handle(const QString& method, const QVariant& rawArgs,
                                 MethodResult result) {
  QWidget* w = window();
  if (!w) {
    result(ChannelReply::error(QStringLiteral("no_window"), QStringLiteral("the view has no window")));
    return;
  }
  const QVariantMap args = argMap(rawArgs);
  QPointer<QWidget> win = w;
  // Wraps a test so that a window destroyed during the wait counts as done. The wait then ends at
  // once, and the test never runs on a dead widget.
  auto alive = [win](auto test) { return [win, test] { return !win || test(win.data()); }; };

  if (method == QLatin1String("ensureInitialized")) {
    result(ChannelReply::success());
  } else if (method == QLatin1String("waitUntilReadyToShow")) {
    answerWhen(alive([](QWidget* x) { return x->windowHandle() != nullptr; }), std::move(result));
  } else if (method == QLatin1String("setTitleBarStyle")) {
    const bool hidden = argString(args, QStringLiteral("titleBarStyle")) == QLatin1String("hidden");
    // The caption buttons are the app's own views; on this desktop a hidden title bar is a
    // frameless window whose resize edges this plugin provides.
    setFrameless(w, hidden);
    // Without a native window there is no flag to confirm, so the answer need not wait for one.
    answerWhen(alive([hidden](QWidget* x) {
                 return !x->windowHandle() ||
                        bool(x->windowHandle()->flags() & Qt::FramelessWindowHint) == hidden;
               }),
               std::move(result));
  } else if (method == QLatin1String("isFullScreen")) {
    result(ChannelReply::success(w->isFullScreen()));
  } else if (method == QLatin1String("setFullScreen")) {
    const bool on = argBool(args, QStringLiteral("isFullScreen"), false);
    // Only the full-screen bit is cleared, so other state bits such as maximised survive. Turning
    // it off for a window that is not full screen changes nothing.
    if (on)
      w->showFullScreen();
    else if (w->isFullScreen())
      w->setWindowState(w->windowState() & ~Qt::WindowFullScreen);
    answerWhen(alive([this, on](QWidget* x) { return bool(shownStates(x) & Qt::WindowFullScreen) == on; }),
               std::move(result));
  } else if (method == QLatin1String("isMaximized")) {
    // Qt can keep the maximised bit set on a minimised window, which is not reported as maximised
    // here.
    result(ChannelReply::success(w->isMaximized() && !w->isMinimized()));
  } else if (method == QLatin1String("maximize")) {
    if (argBool(args, QStringLiteral("vertically"), false)) {
      // Full height of the work area, keeping the horizontal place and width.
      const QRect area = w->screen()->availableGeometry();
      const QRect frame = w->frameGeometry();
      // resize() takes the client height, so the frame's share is taken off. With a 630 high frame
      // around a 600 high client, the extra is 30, and a work area of 1050 gives a client height
      // of 1020.
      const int frameExtra = frame.height() - w->height();
      w->move(frame.x(), area.y());
      w->resize(w->width(), area.height() - frameExtra);
      // Qt caps the resize at the maximum height; waiting for the uncapped value would run into
      // the time limit.
      const int want = qMin(area.height() - frameExtra, w->maximumHeight());
      answerWhen(alive([want](QWidget* x) { return shownSize(x).height() == want; }), std::move(result));
    } else {
      w->showMaximized();
      answerWhen(alive([this](QWidget* x) { return bool(shownStates(x) & Qt::WindowMaximized); }),
                 std::move(result));
    }
  } else if (method == QLatin1String("unmaximize")) {
    if (w->isMaximized()) w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
    answerWhen(alive([this](QWidget* x) { return !(shownStates(x) & Qt::WindowMaximized); }),
               std::move(result));
  } else if (method == QLatin1String("isMinimized")) {
    result(ChannelReply::success(w->isMinimized()));
  } else if (method == QLatin1String("minimize")) {
    // Recorded only when the window is not yet minimised, so a repeated minimize call cannot
    // overwrite what was noted the first time.
    if (!w->isMinimized()) maximizedBeforeMinimize_ = bool(shownStates(w) & Qt::WindowMaximized);
    w->showMinimized();
    answerWhen(alive([this](QWidget* x) { return bool(shownStates(x) & Qt::WindowMinimized); }),
               std::move(result));
  } else if (method == QLatin1String("restore")) {
    if (w->isMinimized()) {
      // Back to the state before minimising (maximised stays maximised), as the taskbar does;
      // remembered here because some window systems drop "maximised" while a window is iconic.
      const Qt::WindowStates target =
          maximizedBeforeMinimize_ ? Qt::WindowMaximized : Qt::WindowNoState;
      w->setWindowState(target);
      w->show();
      answerWhen(alive([this, target](QWidget* x) {
                   const Qt::WindowStates shown = shownStates(x);
                   // Only the maximised bits are compared, so the wait ends when the window is
                   // visible, no longer minimised, and maximised exactly if it was before.
                   return x->isVisible() && !(shown & Qt::WindowMinimized) &&
                          (shown & Qt::WindowMaximized) == (target & Qt::WindowMaximized);
                 }),
                 std::move(result));
      return;
    }
    // For a window that is not minimised, restoring means leaving the maximised or full-screen
    // state. A plain window is left as it is, though the answer still waits for it to be visible.
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) w->showNormal();
    answerWhen(alive([this](QWidget* x) {
                 return x->isVisible() &&
                        !(shownStates(x) & (Qt::WindowMaximized | Qt::WindowFullScreen));
               }),
               std::move(result));
  } else if (method == QLatin1String("isVisible")) {
    result(ChannelReply::success(w->isVisible() && !w->isMinimized()));
  } else if (method == QLatin1String("isFocused")) {
    result(ChannelReply::success(w->isActiveWindow()));
  } else if (method == QLatin1String("show")) {
    const bool inactive = argBool(args, QStringLiteral("inactive"), false);
    // Set on every show, so an earlier inactive show does not stop a later normal one from
    // activating the window.
    w->setAttribute(Qt::WA_ShowWithoutActivating, inactive);
    w->show();
    if (!inactive) {
      w->raise();
      w->activateWindow();
    }
    // Visible alone is true as soon as the widget was asked to show; exposure tells that the
    // window system has put the window on screen.
    answerWhen(alive([](QWidget* x) {
                 return x->isVisible() && x->windowHandle() && x->windowHandle()->isExposed();
               }),
               std::move(result));
  } else if (method == QLatin1String("hide")) {
    w->hide();
    answerWhen(alive([](QWidget* x) { return !x->isVisible(); }), std::move(result));
  } else if (method == QLatin1String("focus")) {
    // Only the minimised bit is removed, so a maximised window comes back maximised before it is
    // raised.
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    answerWhen(alive([](QWidget* x) {
                 return x->isActiveWindow() &&
                        (!x->windowHandle() || QGuiApplication::focusWindow() == x->windowHandle());
               }),
               std::move(result));
  } else if (method == QLatin1String("close")) {
    result(ChannelReply::success());
    // After the answer: closing may end the run, and the caller's continuation comes first.
    QTimer::singleShot(0, w, [win] {
      if (win) win->close();
    });
  } else if (method == QLatin1String("setBounds") || method == QLatin1String("setSize") ||
             method == QLatin1String("setPosition")) {
    // Sizes are logical pixels, as Qt's geometry is; the caller's devicePixelRatio is the
    // ratio of that same window and needs no conversion here. Absent keys keep their value.
    const auto x = argNumber(args, QStringLiteral("x"));
    const auto y = argNumber(args, QStringLiteral("y"));
    const auto width = argNumber(args, QStringLiteral("width"));
    const auto height = argNumber(args, QStringLiteral("height"));
    std::optional<QPoint> pos;
    if (x || y) pos = QPoint(x ? toPixels(*x) : w->x(), y ? toPixels(*y) : w->y());
    if (pos) w->move(*pos);
    std::optional<QSize> size;
    if (width || height) {
      const QSize asked(width ? toPixels(*width) : w->width(), height ? toPixels(*height) : w->height());
      // Clamped to the widget's limits so that the wait has a reachable goal: 300 asked with a
      // minimum width of 400 waits for 400.
      size = asked.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
      w->resize(*size);
    }
    // A part that was not asked for counts as met, so a call with neither position nor size is
    // satisfied straight away.
    answerWhen(alive([pos, size](QWidget* x) {
                 return (!pos || shownPos(x) == *pos) && (!size || shownSize(x) == *size);
               }),
               std::move(result));
  } else if (method == QLatin1String("getBounds")) {
    result(ChannelReply::success(boundsOf(w)));
  } else if (method == QLatin1String("getSize")) {
    result(ChannelReply::success(QVariantMap{{QStringLiteral("width"), double(w->width())},
                                             {QStringLiteral("height"), double(w->height())}}));
  } else if (method == QLatin1String("getPosition")) {
    result(ChannelReply::success(
        QVariantMap{{QStringLiteral("x"), double(w->x())}, {QStringLiteral("y"), double(w->y())}}));
  } else if (method == QLatin1String("center")) {
    const QRect area = w->screen()->availableGeometry();
    const QSize frame = w->frameGeometry().size();
    // The frame size is used because move() places the frame. An 800 by 600 frame in a 1920 by
    // 1040 work area at (0, 0) lands at (560, 220).
    const QPoint pos(area.x() + (area.width() - frame.width()) / 2,
                     area.y() + (area.height() - frame.height()) / 2);
    w->move(pos);
    answerWhen(alive([pos](QWidget* x) { return shownPos(x) == pos; }), std::move(result));
  } else if (method == QLatin1String("setMinimumSize")) {
    const int mw = qMax(0, toPixels(argNumber(args, QStringLiteral("width")).value_or(0)));
    const int mh = qMax(0, toPixels(argNumber(args, QStringLiteral("height")).value_or(0)));
    w->setMinimumSize(mw, mh);  // also grows a window that is smaller now
    // A maximised or full-screen window is not held to the minimum. Otherwise a minimum above the
    // current maximum is awaited only up to that maximum, since the window cannot grow past it.
    answerWhen(alive([mw, mh](QWidget* x) {
                 const QSize shown = shownSize(x);
                 return x->isMaximized() || x->isFullScreen() ||
                        (shown.width() >= qMin(mw, x->maximumWidth()) &&
                         shown.height() >= qMin(mh, x->maximumHeight()));
               }),
               std::move(result));
  } else if (method == QLatin1String("setMaximumSize")) {
    w->setMaximumSize(maximumExtent(argNumber(args, QStringLiteral("width"))),
                      maximumExtent(argNumber(args, QStringLiteral("height"))));
    // Read back from the widget, so the wait uses the limit actually in force.
    const QSize limit = w->maximumSize();
    answerWhen(alive([limit](QWidget* x) {
                 const QSize shown = shownSize(x);
                 return shown.width() <= limit.width() && shown.height() <= limit.height();
               }),
               std::move(result));
  } else if (method == QLatin1String("setBackgroundColor")) {
    // Values are rounded and clamped to 0..255, so 300 becomes 255. A missing key counts as 0; a
    // missing alpha therefore asks for a fully transparent background.
    auto channel = [&](const char* key) {
      return qBound(0, toPixels(argNumber(args, QLatin1String(key)).value_or(0)), 255);
    };
    setBackground(w, channel("backgroundColorA"), channel("backgroundColorR"),
                  channel("backgroundColorG"), channel("backgroundColorB"));
    result(ChannelReply::success());
  } else if (method == QLatin1String("setSkipTaskbar")) {
    const bool skip = argBool(args, QStringLiteral("isSkipTaskbar"), false);
    const bool isTool = (w->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
    // A tool window normally gets no taskbar entry, so the window type is swapped and the other
    // hints are kept. As in setFrameless, the flags go to the widget's record and the existing
    // native window separately, which avoids creating a new one.
    if (skip != isTool) {
      Qt::WindowFlags f = (w->windowFlags() & ~Qt::WindowType_Mask) | (skip ? Qt::Tool : Qt::Window);
      w->overrideWindowFlags(f);
      if (QWindow* h = w->windowHandle()) h->setFlags(f);
    }
    result(ChannelReply::success());
  } else if (method == QLatin1String("setTitle")) {
    w->setWindowTitle(argString(args, QStringLiteral("title")));
    result(ChannelReply::success());
  } else if (method == QLatin1String("getTitle")) {
    result(ChannelReply::success(w->windowTitle()));
  } else if (method == QLatin1String("startDragging")) {
    // Runs inside the caller's mouse press, which the window system's move needs.
    if (QWindow* h = w->windowHandle()) h->startSystemMove();
    result(ChannelReply::success());
  } else if (method == QLatin1String("startResizing")) {
    const Qt::Edges edges = edgesFromName(argString(args, QStringLiteral("resizeEdge")));
    if (!edges) {
      result(ChannelReply::error(QStringLiteral("bad_args"), QStringLiteral("unknown resizeEdge")));
      return;
    }
    if (QWindow* h = w->windowHandle()) h->startSystemResize(edges);
    result(ChannelReply::success());
  } else {
    result(ChannelReply::notImplemented());
  }
}

void WindowManagerPlugin::setFrameless(QWidget* w, bool frameless) {
  Qt::WindowFlags f = w->windowFlags();
  f.setFlag(Qt::FramelessWindowHint, frameless);
  if (f == w->windowFlags()) return;
  if (QWindow* h = w->windowHandle()) {
    // QWidget::setWindowFlags would re-create the native window (hiding it and giving it a
    // new handle, which the runner holds); changing the existing window's flags keeps both.
    w->overrideWindowFlags(f);
    h->setFlags(f);
  } else {
    // With no native window yet there is nothing to re-create, so the ordinary setter will do.
    w->setWindowFlags(f);
  }
}

// Paints the window through its palette. An opaque colour is used as given; one with alpha below
// 255 needs a translucent widget, a native surface with alpha and a running compositor, and is
// otherwise replaced by an opaque palette colour. The compositor is asked last, only when the
// other conditions already hold.
void WindowManagerPlugin::setBackground(QWidget* w, int a, int r, int g, int b) {
  QColor colour(r, g, b, a);
  const bool seeThroughSurface = w->testAttribute(Qt::WA_TranslucentBackground) &&
                                 w->windowHandle() && w->windowHandle()->format().hasAlpha();
  if (a < 255 && !(seeThroughSurface && hasCompositor_ && hasCompositor_())) {
    // Without a compositor (or a surface with alpha) a see-through window shows garbage or
    // black; the window keeps the page colour under the view instead.
    QWidget* view = registrar_.view();
    colour = (view ? view->palette() : w->palette()).color(QPalette::Window);
    colour.setAlpha(255);
  }
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, colour);
  w->setPalette(palette);
  w->setAutoFillBackground(true);
}

// Handles three watched objects: the view for a change of parent, the native handle for confirmed
// states and edge resizing, and the window widget for the remaining events. Everything is passed
// on except a press that starts an edge resize, so the application still sees its own events.
bool WindowManagerPlugin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == registrar_.view()) {
    if (event->type() == QEvent::ParentChange) window();
    return false;
  }
  if (watched == watchedHandle_) {
    // The window system's own report (the widget also sees the request before it is done).
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
      const Qt::WindowStates before = confirmedStates_;
      Qt::WindowStates now = watchedHandle_->windowStates();
      // Keeps "maximised" set while minimised. Maximised to minimised gives before = maximised and
      // now = minimised plus maximised, so only "minimize" is emitted; coming back to maximised
      // then emits only "restore". The flag is recorded on entry alone, so later reports during
      // minimisation do not change it.
      if (now & Qt::WindowMinimized) {
        if (!(before & Qt::WindowMinimized))
          maximizedBeforeMinimize_ = bool((before | now) & Qt::WindowMaximized);
        // An iconic window keeps reading as it will come back.
        now.setFlag(Qt::WindowMaximized, maximizedBeforeMinimize_);
      }
      confirmedStates_ = now;
      emitStateEvents(before, now);
    }
    return resizeEdgeEvent(watchedHandle_, event);
  }
  if (watched != watchedWindow_) return false;

  QWidget* w = watchedWindow_;
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
    case QEvent::PlatformSurface:
      // Watching the handle again here matters because state reports and edge presses arrive
      // through its filter.
      watch(w);  // the native window may be new
      break;
    case QEvent::ActivationChange:
      emitEvent(w->isActiveWindow() ? QStringLiteral("focus") : QStringLiteral("blur"));
      break;
    case QEvent::Resize:
      emitEvent(QStringLiteral("resize"));
      break;
    case QEvent::Move:
      emitEvent(QStringLiteral("move"));
      break;
    // Only reported: the event goes on to the window, so listeners cannot hold the closing back
    // from here.
    case QEvent::Close:
      emitEvent(QStringLiteral("close"));
      break;
    default:
      break;
  }
  return false;
}

bool WindowManagerPlugin::resizeEdgeEvent(QWindow* handle, QEvent* event) {
  QWidget* w = watchedWindow_;
  if (!w || !handle) return false;
  // Edges act only on a frameless window in its normal state whose size can change; equal minimum
  // and maximum sizes mean a fixed size.
  const bool edgesLive = (w->windowFlags() & Qt::FramelessWindowHint) &&
                         !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen |
                                               Qt::WindowMinimized)) &&
                         w->minimumSize() != w->maximumSize();
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // With a button held a drag is under way, so the cursor stays as it is.
      if (mouse->buttons() != Qt::NoButton) return false;
      const QPoint pos = mouse->position().toPoint();
      const Qt::Edges edges = edgesLive ? resizeEdgesAt(pos, handle->size()) : Qt::Edges{};
      // A child with its own cursor would hide one set on the window, so the innermost child under
      // the pointer gets the shape, or the window where there is no child.
      QWidget* under = w->childAt(pos);
      setEdgeCursor(under ? under : w, cursorForEdges(edges));
      return false;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!edgesLive || mouse->button() != Qt::LeftButton) return false;
      const Qt::Edges edges = resizeEdgesAt(mouse->position().toPoint(), handle->size());
      if (!edges) return false;
      // True consumes the press so that no widget beneath reacts to it; if the platform refuses
      // the resize, false lets it through as a normal click.
      return handle->startSystemResize(edges);  // the press is the window system's now
    }
    case QEvent::Leave:
    case QEvent::Hide:
      setEdgeCursor(nullptr, Qt::ArrowCursor);
      return false;
    default:
      return false;
  }
}

// An arrow shape means "off the edges": it restores the borrowed widget and stops. Moving onto
// another widget restores the old one before the new one is borrowed, so at most one widget
// carries the edge cursor.
void WindowManagerPlugin::setEdgeCursor(QWidget* under, Qt::CursorShape shape) {
  // The cursor is set on the widget under the pointer and given back when the pointer leaves
  // the band; an application-wide override would pop the app's own busy cursor.
  if (edgeCursorWidget_ && (shape == Qt::ArrowCursor || under != edgeCursorWidget_)) {
    // A widget without a cursor of its own must be unset rather than given the saved shape, or it
    // would stop inheriting its parent's cursor.
    if (edgeCursorHadOwn_)
      edgeCursorWidget_->setCursor(edgeCursorSaved_);
    else
      edgeCursorWidget_->unsetCursor();
    edgeCursorWidget_ = nullptr;
  }
  if (shape == Qt::ArrowCursor || !under) return;
  // Saved only when a widget is first borrowed. Going from the left edge to a corner on the same
  // widget changes the shape but must not store the resize cursor as the original.
  if (!edgeCursorWidget_) {
    edgeCursorWidget_ = under;
    edgeCursorHadOwn_ = under->testAttribute(Qt::WA_SetCursor);
    edgeCursorSaved_ = under->cursor();
  }
  under->setCursor(shape);
}

// The confirmed states belong to the watched handle alone; for a window without that handle the
// widget's requested state is the best available.
Qt::WindowStates WindowManagerPlugin::shownStates(const QWidget* w) const {
  return w->windowHandle() && w->windowHandle() == watchedHandle_ ? confirmedStates_ : w->windowState();
}

// Each state bit is compared on its own, so one report can give several events: going from
// maximised alone to full screen alone emits "unmaximize" and then "enter-full-screen".
void WindowManagerPlugin::emitStateEvents(Qt::WindowStates before, Qt::WindowStates now) {
  const auto changed = [&](Qt::WindowState s) { return bool(before & s) != bool(now & s); };
  if (changed(Qt::WindowMinimized))
    emitEvent(now & Qt::WindowMinimized ? QStringLiteral("minimize") : QStringLiteral("restore"));
  if (changed(Qt::WindowMaximized))
    emitEvent(now & Qt::WindowMaximized ? QStringLiteral("maximize") : QStringLiteral("unmaximize"));
  if (changed(Qt::WindowFullScreen))
    emitEvent(now & Qt::WindowFullScreen ? QStringLiteral("enter-full-screen")
                                         : QStringLiteral("leave-full-screen"));
}

void WindowManagerPlugin::emitEvent(const QString& name) {
  std::erase_if(sinks_, [](const std::weak_ptr<EventSink>& s) {
    auto sink = s.lock();
    return !sink || !sink->isActive();
  });
  if (sinks_.empty()) return;
  const QVariantMap message{{QStringLiteral("event"), name}};
  // The copy keeps the loop valid if the list changes meanwhile. Its entries are still weak, and
  // each is locked and checked just before delivery, so a sink cancelled by an earlier listener is
  // skipped.
  auto sinks = sinks_;  // a listener may cancel while we deliver
  for (auto& s : sinks)
    if (auto sink = s.lock(); sink && sink->isActive()) sink->success(message);
}

}  // namespace tavrin::plugins

// The header's moc output, compiled with this file rather than in a file of its own.
#include "moc_window_manager_plugin.cpp"
