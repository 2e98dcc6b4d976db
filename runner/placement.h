#pragma once
// The start window's placement arithmetic, in units of 1/96 inch.

#include <windows.h>

#include "win32_window.h"

// Half the work area's free width and height, counted from the screen's origin (the work
// area's own left and top are not added), with C++ division truncating toward zero.
inline Win32Window::Point startOrigin(const RECT& workArea, const Win32Window::Size& size) {
  return Win32Window::Point((workArea.right - workArea.left - size.width) / 2,
                            (workArea.bottom - workArea.top - size.height) / 2);
}

// A length in 1/96 inch as pixels at `scale` (DPI / 96), truncated toward zero.
inline int scaleToDpi(int source, double scale) { return static_cast<int>(source * scale); }
