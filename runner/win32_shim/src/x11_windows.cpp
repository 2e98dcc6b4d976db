#include "x11_windows.h"

#if defined(TAVRIN_SHIM_HAVE_XCB)

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtWidgets/QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace win32shim::x11 {
namespace {

// Null without a QGuiApplication or on another platform plugin such as Wayland. Qt owns the
// connection, so it must not be disconnected here.
xcb_connection_t* connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // Only successful lookups are stored, so a failed request is tried again next time.
  static QHash<QByteArray, xcb_atom_t> cache;
  const QByteArray key(name);
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return *it;
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(key.size()), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  if (a != XCB_ATOM_NONE) cache.insert(key, a);
  return a;
}

// An absent property, one of another type and an empty one all come back as an empty array. The
// length is counted in 32-bit units: 4096 of them allow 16384 bytes, or 4096 window ids.
QByteArray property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
  if (prop == XCB_ATOM_NONE) return {};
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 4096), nullptr);
  QByteArray value;
  if (r && r->type != XCB_ATOM_NONE) {
    value = QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                       xcb_get_property_value_length(r));
  }
  std::free(r);
  return value;
}

std::vector<xcb_window_t> clientWindows(xcb_connection_t* c) {
  const xcb_window_t root = rootWindow(c);
  std::vector<xcb_window_t> out;
  const QByteArray list = property(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  if (!list.isEmpty()) {
    const auto* ids = reinterpret_cast<const xcb_window_t*>(list.constData());
    // Ids are 32 bits wide, so a 12-byte list yields 3 windows.
    out.assign(ids, ids + list.size() / sizeof(xcb_window_t));
    return out;
  }
  // No window manager: top-level windows are the root's children.
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (tree) {
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    // The children lie inside the reply, so they are copied before it is freed.
    out.assign(kids, kids + xcb_query_tree_children_length(tree));
    std::free(tree);
  }
  return out;
}

bool classMatches(const QByteArray& wmClass, const QString& className) {
  // WM_CLASS holds "instance\0class\0"; either part may carry the name.
  for (const QByteArray& part : wmClass.split('\0')) {
    if (!part.isEmpty() &&
        QString::fromLocal8Bit(part).compare(className, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

QString title(xcb_connection_t* c, xcb_window_t w) {
  const QByteArray net = property(c, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"));
  if (!net.isEmpty()) return QString::fromUtf8(net);
  // Older clients set only WM_NAME, which carries no UTF-8 guarantee.
  return QString::fromLocal8Bit(property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

// `w` is the window the message is about, while the event itself goes to the root, where the
// window manager listens through the substructure masks. `data` may hold at most the five words of
// data32.
void sendToRoot(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w;
  ev.type = type;
  int i = 0;
  for (uint32_t d : data) ev.data.data32[i++] = d;
  xcb_send_event(c, 0, rootWindow(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
}

// The requests must reach the server before a second instance exits.
void sync(xcb_connection_t* c) {
  // The server handles a connection's requests in order, so waiting for this reply proves the
  // earlier ones were processed; a plain flush would only send them.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

constexpr uint32_t kNetWmStateRemove = 0;
constexpr uint32_t kSourcePager = 2;  // a request on the user's behalf, not focus stealing

}  // namespace

bool available() { return connection() != nullptr; }

void setWindowClass(QWidget* window, const QString& className) {
  xcb_connection_t* c = connection();
  if (!c || !window) return;
  const QByteArray name = className.toLocal8Bit();
  // The class name fills both parts: "AB" becomes the six bytes A B 0 A B 0.
  QByteArray value = name + '\0' + name + '\0';
  // winId() creates the native window if the widget has none yet.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, uint32_t(value.size()), value.constData());
  xcb_flush(c);
}

std::optional<uint32_t> findWindow(const QString& className, const QString& windowTitle,
                                   bool matchClass, bool matchTitle) {
  xcb_connection_t* c = connection();
  if (!c) return std::nullopt;
  // The first window passing the enabled tests wins; with both flags false that is the first one
  // listed.
  for (xcb_window_t w : clientWindows(c)) {
    if (matchClass && !classMatches(property(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING), className))
      continue;
    if (matchTitle && title(c, w) != windowTitle) continue;
    return w;
  }
  return std::nullopt;
}

bool exists(uint32_t window) {
  xcb_connection_t* c = connection();
  if (!c) return false;
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  // The server answers an unknown id with an error, which leaves the reply null.
  const bool ok = r != nullptr;
  std::free(r);
  return ok;
}

void showNormal(uint32_t window) {
  xcb_connection_t* c = connection();
  if (!c) return;
  sendToRoot(c, window, atom(c, "_NET_WM_STATE"),
             {kNetWmStateRemove, atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
              atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), kSourcePager, 0});
  // Mapping an iconic window asks the window manager to bring it back (ICCCM 4.1.4).
  xcb_map_window(c, window);
  sync(c);
}

void activate(uint32_t window) {
  xcb_connection_t* c = connection();
  if (!c) return;
  sendToRoot(c, window, atom(c, "_NET_ACTIVE_WINDOW"), {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  // Raises the window in the stacking order too, which also works where no window manager handles
  // the message above.
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  sync(c);
}

}  // namespace win32shim::x11

#else  // no X11 client library: only this process's windows exist

namespace win32shim::x11 {
// Same interface with negative answers, so callers need no conditional code of their own.
bool available() { return false; }
void setWindowClass(QWidget*, const QString&) {}
std::optional<uint32_t> findWindow(const QString&, const QString&, bool, bool) { return std::nullopt; }
bool exists(uint32_t) { return false; }
void showNormal(uint32_t) {}
void activate(uint32_t) {}
}  // namespace win32shim::x11

#endif
