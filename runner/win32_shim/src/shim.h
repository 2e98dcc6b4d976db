#pragma once
// Internals of the Windows API shim: the one application object, windows as Qt widgets and
// the coordinate conversions between physical pixels and Qt's logical ones.

#include <windows.h>

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <string>

class QScreen;

namespace win32shim {

// The process's one QApplication, created by the first call that needs it and never deleted
// by the shim while the runner runs.
void ensureApplication();

QString toQString(LPCWSTR s);
std::wstring toWide(const QString& s);

// Physical pixels (what handles carry) <-> Qt's logical pixels. Qt keeps a screen's top-left
// in physical pixels and scales around it.
QScreen* screenAtPhysical(QPoint p);
QPoint toLogical(QPoint physical, const QScreen* screen);
QPoint toPhysical(QPoint logical, const QScreen* screen);
QRect toPhysical(const QRect& logical, const QScreen* screen);
int toLogicalLength(int physical, qreal dpr);
int toPhysicalLength(int logical, qreal dpr);

// A window made by CreateWindowExW: a top-level widget with its class's procedure and the
// user data slot.
class ShimWindow final : public QWidget {
  Q_OBJECT

 public:
  ShimWindow(std::wstring className, WNDPROC proc, const QString& title);
  ~ShimWindow() override;

  HWND handle() { return reinterpret_cast<HWND>(static_cast<QWidget*>(this)); }
  const std::wstring& className() const { return className_; }
  LRESULT send(UINT message, WPARAM wparam, LPARAM lparam);
  // WM_DESTROY and WM_NCDESTROY, once; the handle is stale afterwards.
  void finish();

  LONG_PTR userData = 0;
  bool destroying = false;
  // The class icon, given to the window once its first frame is on screen.
  HICON classIcon = nullptr;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void watchScreen();
  void onScreenChanged(QScreen* screen);
  void applyNativeClass();

  std::wstring className_;
  WNDPROC proc_;
  bool framed_ = false;
  class QWindow* watchedWindow_ = nullptr;
  qreal lastDpr_ = 0;
};

struct WindowClass {
  std::wstring name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HINSTANCE instance = nullptr;
  ATOM atom = 0;
  int liveWindows = 0;
};

// The widget behind a handle of this process, or null (foreign or stale handles).
QWidget* widgetFor(HWND window);
ShimWindow* shimWindowFor(HWND window);

}  // namespace win32shim
