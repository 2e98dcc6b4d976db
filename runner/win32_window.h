#pragma once
// A top-level window that registers its class once, creates itself at a size in 1/96 inch
// scaled to its monitor, follows DPI changes and keeps one child window over its client area.

#include <windows.h>

#include <string>

// The runner's window class: registered for the main window and searched for by a second
// instance.
extern const wchar_t kWindowClassName[];

class Win32Window {
 public:
  struct Point {
    int x;
    int y;
    Point(int x, int y) : x(x), y(y) {}
  };
  struct Size {
    int width;
    int height;
    Size(int width, int height) : width(width), height(height) {}
  };

  Win32Window();
  virtual ~Win32Window();

  // Creates the window (visible at once) with `title` at `origin` and `size`; true when it
  // exists and onCreate() succeeded.
  bool create(const std::wstring& title, const Point& origin, const Size& size);
  // Closes this object's window, if any.
  void destroy();
  void setChildContent(HWND content);
  RECT getClientArea();
  // When set, the window's destruction posts the quit message with code 0.
  void setQuitOnClose(bool quitOnClose);
  HWND getHandle() const { return windowHandle_; }

 protected:
  virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool onCreate();
  virtual void onDestroy();

 private:
  friend class WindowClassRegistrar;

  static LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static Win32Window* getThisFromHandle(HWND window) noexcept;

  bool quitOnClose_ = false;
  HWND windowHandle_ = nullptr;
  HWND childContent_ = nullptr;
};
