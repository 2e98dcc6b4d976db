#pragma once
// Top-level windows of other processes on the X display: the single-instance search finds them
// by class (WM_CLASS) and title (_NET_WM_NAME) and brings one forward through EWMH requests to
// the window manager. Everything answers "no" when the platform is not X11.

#include <QtCore/QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace win32shim::x11 {

bool available();
// Sets WM_CLASS of the widget's native window to the window class name.
void setWindowClass(QWidget* window, const QString& className);
// Searches the display's client windows; empty strings match anything.
std::optional<uint32_t> findWindow(const QString& className, const QString& title,
                                   bool matchClass, bool matchTitle);
bool exists(uint32_t window);
// Brings a minimised or maximised window back to its normal size and place.
void showNormal(uint32_t window);
void activate(uint32_t window);

}  // namespace win32shim::x11
