/*
 * Tells whether the desktop blends see-through windows, choosing the test by platform: a fixed yes
 * on Windows and Wayland, a live question to the X server under xcb when that support is compiled
 * in, and no for everything else.
 */
#include "window_manager/compositor.h"

#include <QtGui/QGuiApplication>

#if __has_include(<xcb/xcb.h>) && defined(TAVRIN_HAVE_XCB)
#  include <QtGui/qguiapplication_platform.h>
#  include <xcb/xcb.h>
#  define TAVRIN_CHECK_X11_COMPOSITOR 1
#endif

namespace tavrin::plugins {

bool desktopHasCompositor() {
#if defined(Q_OS_WIN)
  return true;  // the desktop window manager always composites
#else
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland"))) return true;
#  ifdef TAVRIN_CHECK_X11_COMPOSITOR
  if (platform == QLatin1String("xcb")) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    // A compositing manager owns the _NET_WM_CM_S<screen> selection (EWMH).
    const QByteArray name = "_NET_WM_CM_S0";
    auto atomCookie = xcb_intern_atom(c, 0, name.size(), name.constData());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, atomCookie, nullptr);
    if (!atom) return false;
    auto ownerCookie = xcb_get_selection_owner(c, atom->atom);
    // The owner request already carries the atom's value, so this reply can be freed before the
    // owner is read.
    free(atom);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, ownerCookie, nullptr);
    // A failed request gives a null reply, which counts as no compositor.
    const bool has = owner && owner->owner != XCB_NONE;
    free(owner);
    return has;
  }
#  endif
  return false;
#endif
}

}  // namespace tavrin::plugins
