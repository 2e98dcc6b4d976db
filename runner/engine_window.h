#pragma once
// The main window: hosts the engine's view as its child content, lets the engine see every
// window message first and shuts the engine down when the window is destroyed.

#include <memory>

#include "tavrin/engine_project.h"
#include "tavrin/view_controller.h"
#include "win32_window.h"

class EngineWindow : public Win32Window {
 public:
  explicit EngineWindow(const tavrin::EngineProject& project);
  ~EngineWindow() override;

  // Null before creation and after destruction of the window.
  tavrin::ViewController* controller() const { return controller_.get(); }

 protected:
  LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool onCreate() override;
  void onDestroy() override;

 private:
  tavrin::EngineProject project_;
  std::unique_ptr<tavrin::ViewController> controller_;
};
