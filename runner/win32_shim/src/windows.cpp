// Windows, window classes and the message queue on Qt widgets.

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <cwctype>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "shim.h"
#include "win32_shim.h"
#include "x11_windows.h"

namespace win32shim {

// The QIcon belongs to the icon cache; null means an unknown handle or no readable picture.
QIcon* iconFor(HICON handle);

namespace {

// A top-level window of another process, found by FindWindowW. Handles stay valid for the
// process's life: there are only ever a few.
struct ForeignWindow {
  uint32_t xid;
};

// What the API calls share, without a lock, on the UI thread. Classes and foreign records are
// owned here; windows are not, and leave the set when they are finished or refused.
struct State {
  std::map<std::wstring, std::unique_ptr<WindowClass>> classes;  // by lower-case name
  std::set<ShimWindow*> windows;                                  // live ones
  std::map<uint32_t, std::unique_ptr<ForeignWindow>> foreign;
  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;
  // The innermost loop GetMessageW is sleeping in, or null; it lives on that call's stack.
  QEventLoop* waiting = nullptr;
  ATOM nextAtom = 0xC000;
  bool failNextCreate = false;
};

State& state() {
  static State s;
  return s;
}

// Class names match without regard to case, so Main and MAIN are the same class.
std::wstring classKey(const std::wstring& name) {
  std::wstring key = name;
  for (wchar_t& ch : key) ch = wchar_t(std::towlower(wint_t(ch)));
  return key;
}

WindowClass* findClass(LPCWSTR name) {
  // A number posing as a name must not be read as text, so atoms do not find a class here.
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  auto it = state().classes.find(classKey(name));
  return it == state().classes.end() ? nullptr : it->second.get();
}

ForeignWindow* foreignFor(HWND window) {
  for (auto& [xid, fw] : state().foreign)
    if (reinterpret_cast<HWND>(fw.get()) == window) return fw.get();
  return nullptr;
}

HWND foreignHandle(uint32_t xid) {
  auto& slot = state().foreign[xid];
  if (!slot) slot = std::make_unique<ForeignWindow>(ForeignWindow{xid});
  return reinterpret_cast<HWND>(slot.get());
}

// Ends the sleep so GetMessageW looks at the queue again. With nobody waiting there is nothing to
// do, because the queue is checked before each sleep.
void wake() {
  if (QEventLoop* loop = state().waiting) loop->quit();
}

// Top-level windows take their frame's origin and their client size, as on Windows the window
// rectangle includes the frame; before the window manager decorates it the two agree.
void placeWidget(QWidget* w, int x, int y, int cx, int cy, bool move, bool size) {
  if (w->isWindow()) {
    // The target's screen decides the scale of the size too, so a move to another screen measures
    // with the ratio used there.
    QScreen* screen = move ? screenAtPhysical(QPoint(x, y)) : w->screen();
    const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
    if (move) w->move(toLogical(QPoint(x, y), screen));
    if (size) {
      // cx and cy include the frame: with 16 extra pixels of width at ratio 1, a cx of 1000 leaves
      // 984 for the client.
      const QSize frameExtra = w->frameGeometry().size() - w->size();
      w->resize(qMax(0, toLogicalLength(cx, dpr) - frameExtra.width()),
                qMax(0, toLogicalLength(cy, dpr) - frameExtra.height()));
    }
    return;
  }
  // A child is placed relative to its parent, so lengths are scaled without a screen origin.
  const qreal dpr = w->devicePixelRatioF();
  QRect g = w->geometry();
  if (move) g.moveTopLeft(QPoint(toLogicalLength(x, dpr), toLogicalLength(y, dpr)));
  if (size) g.setSize(QSize(toLogicalLength(cx, dpr), toLogicalLength(cy, dpr)));
  w->setGeometry(g);
}

// The right and bottom edges lie one past the last pixel, unlike QRect's: 100 wide at left 10
// gives right 110, where QRect::right() is 109.
RECT toRect(const QRect& r) {
  return RECT{LONG(r.left()), LONG(r.top()), LONG(r.left() + r.width()),
              LONG(r.top() + r.height())};
}

}  // namespace

// ShimWindow ----------------------------------------------------------------------------------

ShimWindow::ShimWindow(std::wstring className, WNDPROC proc, const QString& title)
    : QWidget(nullptr, Qt::Window), className_(std::move(className)), proc_(proc) {
  setWindowTitle(title);
  setAttribute(Qt::WA_QuitOnClose, false);
}

// A window that was destroyed or refused already has destroying set, so finish() then returns at
// once.
ShimWindow::~ShimWindow() {
  // Deleted behind the API's back (its parent or the application going): still a destroy.
  finish();
}

// Runs the procedure before returning, and that may destroy this window, so check destroying
// before going on.
LRESULT ShimWindow::send(UINT message, WPARAM wparam, LPARAM lparam) {
  return proc_ ? proc_(handle(), message, wparam, lparam)
               : DefWindowProcW(handle(), message, wparam, lparam);
}

void ShimWindow::finish() {
  if (destroying) return;
  // Set before the messages go out, so a DestroyWindow from inside WM_DESTROY is refused instead
  // of starting over.
  destroying = true;
  send(WM_DESTROY, 0, 0);
  send(WM_NCDESTROY, 0, 0);
  State& s = state();
  // Leaves the set after both messages, because the procedure may still look up its handle and
  // user data during them.
  s.windows.erase(this);
  auto cls = s.classes.find(classKey(className_));
  if (cls != s.classes.end()) --cls->second->liveWindows;
  const HWND self = handle();
  // A later widget can get the same address; leftover posts would then reach the wrong window.
  std::erase_if(s.queue, [self](const MSG& m) { return m.hwnd == self; });
}

bool ShimWindow::event(QEvent* event) {
  const QEvent::Type type = event->type();
  // A deferred delete ends this object inside the base handler: touch nothing afterwards.
  if (type == QEvent::DeferredDelete || destroying) return QWidget::event(event);
  // Qt handles the event first; its handlers can run the procedure, which may destroy the window,
  // hence the second check.
  const bool result = QWidget::event(event);
  if (destroying) return result;
  switch (type) {
    case QEvent::UpdateRequest:
      if (!framed_ && classIcon) {
        framed_ = true;
        // After this frame has gone to the screen.
        QTimer::singleShot(0, this, [this] {
          // The timer dies with this object, but a destroyed window lives on until its deferred
          // delete, so the flag is checked as well.
          if (QIcon* icon = iconFor(classIcon); icon && !destroying) setWindowIcon(*icon);
        });
      }
      break;
    case QEvent::WindowActivate:
      send(WM_ACTIVATE, WA_ACTIVE, 0);
      break;
    case QEvent::WindowDeactivate:
      send(WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    case QEvent::WinIdChange:
      // A new native window does not carry the class set on the old one and may come with a new
      // QWindow, so both are set up again.
      applyNativeClass();
      watchScreen();
      break;
    case QEvent::Show:
      watchScreen();
      break;
    default:
      break;
  }
  return result;
}

void ShimWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (destroying) return;
  const QSize min = minimumSize();
  // The correction runs later, not inside this handler, and brings its own resize event; WM_SIZE
  // still goes out for the current size.
  if (event->size().width() < min.width() || event->size().height() < min.height()) {
    // A window manager that ignores the size hints: the minimum still holds.
    QTimer::singleShot(0, this, [this] {
      if (!destroying) resize(size().expandedTo(minimumSize()));
    });
  }
  const qreal dpr = devicePixelRatioF();
  // Minimized is tested first, because Qt can keep the maximized state set on a minimized window.
  const WPARAM kind = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
  // 800x600 at ratio 1.5 is reported as 1200x900, with the width in the low half.
  send(WM_SIZE, kind,
       MAKELPARAM(toPhysicalLength(event->size().width(), dpr),
                  toPhysicalLength(event->size().height(), dpr)));
}

void ShimWindow::closeEvent(QCloseEvent* event) {
  // The close goes through the window procedure, which destroys the window (or not).
  event->ignore();
  // Posted, so the procedure runs from the message loop and not inside Qt's close handling.
  if (!destroying) PostMessageW(handle(), WM_CLOSE, 0, 0);
}

void ShimWindow::watchScreen() {
  QWindow* w = windowHandle();
  if (!w || w == watchedWindow_) return;
  watchedWindow_ = w;
  lastDpr_ = w->devicePixelRatio();
  connect(w, &QWindow::screenChanged, this, &ShimWindow::onScreenChanged);
}

void ShimWindow::onScreenChanged(QScreen* screen) {
  if (destroying || !screen) return;
  const qreal dpr = screen->devicePixelRatio();
  // Moving between screens of equal ratio sends nothing.
  if (qFuzzyCompare(dpr, lastDpr_)) return;
  lastDpr_ = dpr;
  // 96 DPI is a ratio of 1, so 1.5 gives 144.
  const int dpi = qRound(96.0 * dpr);
  RECT suggested = toRect(toPhysical(frameGeometry(), screen));
  send(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

void ShimWindow::applyNativeClass() {
  if (testAttribute(Qt::WA_WState_Created) && x11::available())
    x11::setWindowClass(this, QString::fromStdWString(className_));
}

// Handles ------------------------------------------------------------------------------------

ShimWindow* shimWindowFor(HWND window) {
  if (!window) return nullptr;
  // Compares addresses and does not follow the handle, so a stale one gives null.
  for (ShimWindow* w : state().windows)
    if (w->handle() == window) return w;
  return nullptr;
}

QWidget* widgetFor(HWND window) {
  if (!window) return nullptr;
  if (ShimWindow* w = shimWindowFor(window)) return w;
  if (!QApplication::instance()) return nullptr;
  // Other widgets (the engine's view) are known by address, never by dereferencing a handle
  // that may be stale; the ones seen before are remembered so a resize need not scan them all.
  static std::vector<QPointer<QWidget>> adopted;
  // QPointer turns null when its widget is deleted, so a reused address is not matched to an old
  // entry.
  std::erase_if(adopted, [](const QPointer<QWidget>& w) { return w.isNull(); });
  for (const QPointer<QWidget>& w : adopted)
    if (reinterpret_cast<HWND>(w.data()) == window) return w.data();
  for (QWidget* w : QApplication::allWidgets()) {
    if (reinterpret_cast<HWND>(w) != window) continue;
    if (qobject_cast<ShimWindow*>(w)) return nullptr;  // a window already destroyed
    adopted.emplace_back(w);
    return w;
  }
  return nullptr;
}

}  // namespace win32shim

using namespace win32shim;

extern "C" {

// Classes ------------------------------------------------------------------------------------

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  State& s = state();
  const std::wstring key = classKey(wc->lpszClassName);
  // A name that differs only in case counts as taken, and the first registration stays.
  if (s.classes.count(key)) return 0;
  auto cls = std::make_unique<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->proc = wc->lpfnWndProc;
  cls->style = wc->style;
  cls->icon = wc->hIcon;
  cls->cursor = wc->hCursor;
  cls->instance = wc->hInstance;
  cls->atom = s.nextAtom++;
  // Copied out because cls is empty after the move.
  const ATOM atom = cls->atom;
  s.classes.emplace(key, std::move(cls));
  return atom;
}

BOOL WINAPI UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  WindowClass* cls = findClass(class_name);
  if (!cls || cls->liveWindows > 0) return FALSE;  // windows of the class still exist
  state().classes.erase(classKey(class_name));
  return TRUE;
}

BOOL WINAPI GetClassInfoW(HINSTANCE, LPCWSTR class_name, WNDCLASSW* wc) {
  WindowClass* cls = findClass(class_name);
  if (!cls) return FALSE;
  if (wc) {
    *wc = WNDCLASSW{};
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->hInstance = cls->instance;
    wc->hIcon = cls->icon;
    wc->hCursor = cls->cursor;
    // This is the caller's own pointer, good for as long as the caller keeps the text.
    wc->lpszClassName = class_name;
  }
  return TRUE;
}

// Windows ------------------------------------------------------------------------------------

HWND WINAPI CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  ensureApplication();
  State& s = state();
  WindowClass* cls = findClass(class_name);
  if (!cls) return nullptr;
  // Clears the hook as it reads it, so one creation fails; an unknown class returns earlier and
  // leaves it set.
  if (std::exchange(s.failNextCreate, false)) return nullptr;

  auto* win = new ShimWindow(cls->name, cls->proc, toQString(window_name));
  // Its pictures are read once the window has shown its first frame: they are the largest
  // pictures of the start, and no frame needs them.
  win->classIcon = cls->icon;
  // Counted and listed before the first message, so the procedure can already use the handle, for
  // example to store user data in WM_NCCREATE.
  ++cls->liveWindows;
  s.windows.insert(win);
  const HWND hwnd = win->handle();

  QScreen* screen = screenAtPhysical(QPoint(x, y));
  const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
  win->move(toLogical(QPoint(x, y), screen));
  win->resize(qMax(1, toLogicalLength(width, dpr)), qMax(1, toLogicalLength(height, dpr)));
  if (x11::available()) {
    win->winId();  // the native window, so WM_CLASS is there before the window manager looks
    x11::setWindowClass(win, QString::fromStdWString(cls->name));
  }

  // Lives on this stack: the procedure may read it during the two messages but must not keep the
  // pointer.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, LONG(style), window_name,
                   class_name, ex_style};
  if (!win->send(WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // Refused before it existed: only WM_NCDESTROY, as the system does.
    win->destroying = true;
    win->send(WM_NCDESTROY, 0, 0);
    // Undone by hand, because with destroying set finish() will not do it.
    s.windows.erase(win);
    --cls->liveWindows;
    win->deleteLater();
    return nullptr;
  }
  // A result of -1 gets the full destroy with WM_DESTROY, since the window had already passed
  // WM_NCCREATE.
  if (win->send(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // Looked up again, as the procedure may have destroyed the window; the object itself stays until
  // its deferred delete.
  if ((style & WS_VISIBLE) && shimWindowFor(hwnd)) win->show();
  return shimWindowFor(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND window) {
  ShimWindow* w = shimWindowFor(window);
  if (!w || w->destroying) return FALSE;  // a destroy already under way, or no such window
  w->hide();
  w->finish();
  // Later: this may run inside one of the window's own event handlers.
  w->deleteLater();
  return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
  return (widgetFor(window) != nullptr || foreignFor(window) != nullptr) ? TRUE : FALSE;
}

HWND WINAPI FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  ensureApplication();
  const bool matchClass = class_name != nullptr;
  const bool matchTitle = window_name != nullptr;
  const QString cls = toQString(class_name);
  const QString title = toQString(window_name);
  for (ShimWindow* w : state().windows) {
    if (matchClass && classKey(w->className()) != classKey(class_name)) continue;
    if (matchTitle && w->windowTitle() != title) continue;
    return w->handle();
  }
  if (!x11::available()) return nullptr;
  const std::optional<uint32_t> xid = x11::findWindow(cls, title, matchClass, matchTitle);
  if (!xid) return nullptr;
  // The X search can come upon a window of this process, which then gets its real handle and not a
  // foreign record.
  for (ShimWindow* w : state().windows)
    if (w->testAttribute(Qt::WA_WState_Created) && uint32_t(w->winId()) == *xid) return w->handle();
  return foreignHandle(*xid);
}

LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_NCCREATE:
      // A nonzero result lets the creation go on; 0 would make CreateWindowExW give up.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  ShimWindow* w = shimWindowFor(window);
  // A result of 0 means either failure or a previous value of 0.
  if (!w || index != GWLP_USERDATA) return 0;
  return std::exchange(w->userData, value);
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index) {
  ShimWindow* w = shimWindowFor(window);
  return (w && index == GWLP_USERDATA) ? w->userData : 0;
}

// Placement, visibility, focus ---------------------------------------------------------------

BOOL WINAPI ShowWindow(HWND window, int command) {
  if (ForeignWindow* fw = foreignFor(window)) {
    // Other commands have no effect on another process's window.
    if (command == SW_SHOWNORMAL || command == SW_RESTORE) x11::showNormal(fw->xid);
    return TRUE;
  }
  QWidget* w = widgetFor(window);
  if (!w) return FALSE;
  // The result tells whether the window was visible before, not whether the call worked.
  const BOOL wasVisible = w->isVisible() ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      w->hide();
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      w->showNormal();
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      w->showMinimized();
      break;
    case SW_MAXIMIZE:
      w->showMaximized();
      break;
    // SW_SHOW and SW_SHOWDEFAULT land here and keep the window's current state.
    default:
      w->show();
      break;
  }
  return wasVisible;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
  if (ForeignWindow* fw = foreignFor(window)) {
    x11::activate(fw->xid);
    return TRUE;
  }
  QWidget* w = widgetFor(window);
  if (!w) return FALSE;
  // A child cannot be activated by itself, so its top-level window is.
  w = w->window();
  if (w->isHidden()) w->show();
  w->raise();
  w->activateWindow();
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
  QWidget* w = widgetFor(window);
  if (!w) return FALSE;
  placeWidget(w, x, y, cx, cy, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  QWidget* w = widgetFor(window);
  if (!w) return FALSE;
  placeWidget(w, x, y, width, height, true, true);
  if (repaint) w->update();
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, RECT* rect) {
  QWidget* w = widgetFor(window);
  if (!w || !rect) return FALSE;
  const qreal dpr = w->devicePixelRatioF();
  *rect = RECT{0, 0, LONG(toPhysicalLength(w->width(), dpr)),
               LONG(toPhysicalLength(w->height(), dpr))};
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, RECT* rect) {
  QWidget* w = widgetFor(window);
  if (!w || !rect) return FALSE;
  // A top-level window counts its frame; a child has none and is mapped to the screen.
  const QRect logical =
      w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
  *rect = toRect(toPhysical(logical, w->screen()));
  return TRUE;
}

HWND WINAPI SetParent(HWND child, HWND new_parent) {
  QWidget* c = widgetFor(child);
  QWidget* p = new_parent ? widgetFor(new_parent) : nullptr;
  if (!c || (new_parent && !p)) return nullptr;
  QWidget* previous = c->parentWidget();
  // setParent hides the widget; with a null parent it becomes top-level and stays hidden until
  // shown.
  c->setParent(p);
  if (p) c->show();  // a child window is visible with its parent
  return reinterpret_cast<HWND>(previous);
}

HWND WINAPI GetParent(HWND window) {
  QWidget* w = widgetFor(window);
  return w ? reinterpret_cast<HWND>(w->parentWidget()) : nullptr;
}

HWND WINAPI SetFocus(HWND window) {
  QWidget* w = widgetFor(window);
  if (!w) return nullptr;
  QWidget* previous = QApplication::focusWidget();
  w->setFocus(Qt::ActiveWindowFocusReason);
  return reinterpret_cast<HWND>(previous);
}

HWND WINAPI GetFocus(void) {
  return QApplication::instance() ? reinterpret_cast<HWND>(QApplication::focusWidget()) : nullptr;
}

BOOL WINAPI IsIconic(HWND window) {
  QWidget* w = widgetFor(window);
  return (w && w->isMinimized()) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND window) {
  QWidget* w = widgetFor(window);
  return (w && w->isMaximized()) ? TRUE : FALSE;
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD) {
  ensureApplication();
  // The handle is the QScreen's address; a point off every screen gets the nearest one, whatever
  // the flags.
  return reinterpret_cast<HMONITOR>(screenAtPhysical(QPoint(pt.x, pt.y)));
}

BOOL WINAPI SystemParametersInfoW(UINT action, UINT, LPVOID pvparam, UINT) {
  ensureApplication();
  // The work area is the one action supported, and it is the primary screen's.
  if (action != SPI_GETWORKAREA || !pvparam) return FALSE;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return FALSE;
  *static_cast<RECT*>(pvparam) = toRect(toPhysical(screen->availableGeometry(), screen));
  return TRUE;
}

// Messages -----------------------------------------------------------------------------------

BOOL WINAPI GetMessageW(MSG* msg, HWND, UINT, UINT) {
  // The window and filter arguments are ignored: messages for all windows come in the order
  // posted.
  ensureApplication();
  State& s = state();
  for (;;) {
    if (!s.queue.empty()) {
      *msg = s.queue.front();
      s.queue.pop_front();
      return TRUE;
    }
    // As on Windows, the quit message comes once nothing else is posted.
    if (s.quitPending) {
      // Cleared so the quit is delivered once; the FALSE that follows ends the caller's loop.
      s.quitPending = false;
      *msg = MSG{nullptr, WM_QUIT, WPARAM(s.quitCode), 0, 0, POINT{0, 0}};
      return FALSE;
    }
    // Qt's own loop, so deferred deletes and nested loops behave; a post ends it.
    QEventLoop loop;
    // A handler may call GetMessageW again, so the outer loop is kept and put back when the inner
    // one ends.
    QEventLoop* outer = std::exchange(s.waiting, &loop);
    // Qt's events are handled in here; on return the queue is looked at anew, even if nothing was
    // posted.
    loop.exec();
    s.waiting = outer;
  }
}

BOOL WINAPI TranslateMessage(const MSG*) {
  return FALSE;  // keys reach Qt's widgets directly
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  ShimWindow* w = shimWindowFor(msg->hwnd);
  // A window destroyed since the post, or a null one, gets no call and the result is 0.
  return w ? w->send(msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // A null window is allowed and queues a message for no window; handles of other widgets or
  // processes are refused.
  if (window && !shimWindowFor(window)) return FALSE;
  state().queue.push_back(MSG{window, message, wparam, lparam, 0, POINT{0, 0}});
  wake();
  return TRUE;
}

LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Skips the queue, so it overtakes messages posted earlier.
  ShimWindow* w = shimWindowFor(window);
  return w ? w->send(message, wparam, lparam) : 0;
}

void WINAPI PostQuitMessage(int exit_code) {
  State& s = state();
  // The run does not stop here: messages posted before the quit is fetched still go first, and a
  // second call until then replaces the exit code.
  s.quitPending = true;
  s.quitCode = exit_code;
  wake();
}

// Test hooks ---------------------------------------------------------------------------------

void TavrinShimFailNextWindowCreation(void) { state().failNextCreate = true; }

// Windows, classes and the creation hook stay as they are.
void TavrinShimResetMessageQueue(void) {
  state().queue.clear();
  state().quitPending = false;
  state().quitCode = 0;
}

}  // extern "C"
