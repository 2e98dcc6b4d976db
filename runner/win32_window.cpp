/*
 * Wraps a native top-level window in an object and routes its messages to virtual methods.
 * create() passes `this` to CreateWindowExW, wndProc() stores it in the window's user data on
 * WM_NCCREATE, and later messages reach messageHandler() through that pointer. Closing by the user
 * and closing by code both end in destroy(), which is therefore re-entered. The live-object count
 * decides when the shared window class is unregistered.
 */
#include "win32_window.h"

#include "placement.h"
#include "resource.h"
#include "tavrin/engine.h"

// The extern declaration in the header gives this const external linkage; otherwise it would be
// local to this file.
const wchar_t kWindowClassName[] = L"TAVRIN_RUNNER_WINDOW";

namespace {

// Live Win32Window objects; the class is unregistered when the last one goes.
int activeWindowCount = 0;

using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);

// Scales the title bar and borders with the monitor where the system can (Windows 10 1607+).
void enableFullDpiSupportIfAvailable(HWND window) {
  HMODULE user32 = LoadLibraryA("User32.dll");
  if (!user32) return;
  auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  // The call must come before FreeLibrary, which drops the reference that LoadLibraryA took.
  if (enable) enable(window);
  FreeLibrary(user32);
}

}  // namespace

// Registers the window class at first use and unregisters it on request.
class WindowClassRegistrar {
 public:
  static WindowClassRegistrar* instance() {
    // Never deleted, so it is still usable when static objects are destroyed at exit.
    static WindowClassRegistrar* registrar = new WindowClassRegistrar;
    return registrar;
  }

  const wchar_t* getWindowClass() {
    if (!classRegistered_) {
      WNDCLASSW windowClass{};
      windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      windowClass.lpszClassName = kWindowClassName;
      windowClass.style = CS_HREDRAW | CS_VREDRAW;
      windowClass.cbClsExtra = 0;
      windowClass.cbWndExtra = 0;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
      // With no brush the system does not erase the client area; the child content has to paint
      // it.
      windowClass.hbrBackground = nullptr;
      windowClass.lpszMenuName = nullptr;
      windowClass.lpfnWndProc = Win32Window::wndProc;
      RegisterClassW(&windowClass);
      classRegistered_ = true;
    }
    return kWindowClassName;
  }

  void unregisterWindowClass() {
    UnregisterClassW(kWindowClassName, nullptr);
    // Lets the next getWindowClass() register the class again.
    classRegistered_ = false;
  }

 private:
  WindowClassRegistrar() = default;
  bool classRegistered_ = false;
};

Win32Window::Win32Window() { ++activeWindowCount; }

Win32Window::~Win32Window() {
  // Lowered before destroy(), so that the last object sees zero there and unregisters the class.
  // Inside this destructor onDestroy() resolves to the base version, not a subclass override.
  --activeWindowCount;
  destroy();
}

bool Win32Window::create(const std::wstring& title, const Point& origin, const Size& size) {
  destroy();

  const wchar_t* windowClass = WindowClassRegistrar::instance()->getWindowClass();

  const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const UINT dpi = TavrinGetDpiForMonitor(monitor);
  // 96 dpi is scale 1, so a 144 dpi monitor gives 1.5. The monitor is picked with the unscaled
  // origin.
  const double scale = dpi / 96.0;

  HWND window = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                scaleToDpi(origin.x, scale), scaleToDpi(origin.y, scale),
                                scaleToDpi(size.width, scale), scaleToDpi(size.height, scale),
                                nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  return onCreate();
}

LRESULT CALLBACK Win32Window::wndProc(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* createStruct = reinterpret_cast<CREATESTRUCT*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(createStruct->lpCreateParams));
    auto* that = static_cast<Win32Window*>(createStruct->lpCreateParams);
    enableFullDpiSupportIfAvailable(window);
    // Set before CreateWindowExW returns, so messages sent during creation already find the
    // handle; create() need not store it.
    that->windowHandle_ = window;
  } else if (Win32Window* that = getThisFromHandle(window)) {
    return that->messageHandler(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // Clearing the handle keeps the destroy() below from calling DestroyWindow a second time.
      windowHandle_ = nullptr;  // the window is already going
      destroy();
      if (quitOnClose_) PostQuitMessage(0);
      return 0;

    case WM_DPICHANGED: {
      auto* suggested = reinterpret_cast<RECT*>(lparam);
      const LONG width = suggested->right - suggested->left;
      const LONG height = suggested->bottom - suggested->top;
      // The suggested rectangle is already in the new DPI's pixels. Resizing brings a WM_SIZE,
      // which refits the child.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_SIZE: {
      if (childContent_ != nullptr) {
        const RECT rect = getClientArea();
        MoveWindow(childContent_, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      // Returning 0 skips the default handling, which would focus the frame instead of the child.
      if (childContent_ != nullptr) SetFocus(childContent_);
      return 0;
  }
  return DefWindowProcW(windowHandle_, message, wparam, lparam);
}

void Win32Window::destroy() {
  // DestroyWindow sends WM_DESTROY synchronously, and its handler calls destroy() again, so
  // onDestroy() can run more than once per window, and also runs before the first create().
  // Overrides must tolerate that.
  onDestroy();
  if (windowHandle_) {
    DestroyWindow(windowHandle_);
    windowHandle_ = nullptr;
  }
  if (activeWindowCount == 0) WindowClassRegistrar::instance()->unregisterWindowClass();
}

Win32Window* Win32Window::getThisFromHandle(HWND window) noexcept {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Needs an existing window: with a null parent, SetParent would attach the content to the desktop.
void Win32Window::setChildContent(HWND content) {
  childContent_ = content;
  SetParent(content, windowHandle_);
  const RECT frame = getClientArea();
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
             TRUE);
  SetFocus(childContent_);
}

RECT Win32Window::getClientArea() {
  RECT frame{};
  GetClientRect(windowHandle_, &frame);
  return frame;
}

void Win32Window::setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }

// An override returning false makes create() report failure, but the window stays until destroy().
bool Win32Window::onCreate() { return true; }

void Win32Window::onDestroy() {}
