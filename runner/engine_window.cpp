#include "engine_window.h"

#include <optional>

#include "generated_plugin_registrant.h"

EngineWindow::EngineWindow(const tavrin::EngineProject& project) : project_(project) {}

EngineWindow::~EngineWindow() = default;

bool EngineWindow::onCreate() {
  if (!Win32Window::onCreate()) return false;

  const RECT frame = getClientArea();
  // Starts the engine; the application's entry point runs on the message loop's first turn.
  controller_.reset();
  controller_ = std::make_unique<tavrin::ViewController>(frame.right - frame.left,
                                                         frame.bottom - frame.top, project_);
  if (!controller_->engine() || !controller_->view()) return false;
  registerPlugins(controller_->engine());
  setChildContent(static_cast<HWND>(controller_->viewNativeWindow()));
  return true;
}

void EngineWindow::onDestroy() {
  if (controller_) {
    // Forgotten before it is released: releasing may come back here.
    std::unique_ptr<tavrin::ViewController> controller = std::move(controller_);
    controller.reset();
  }
  Win32Window::onDestroy();
}

LRESULT EngineWindow::messageHandler(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
  // The engine and the plugins that watch top-level messages see them first.
  if (controller_) {
    const std::optional<intptr_t> result =
        controller_->handleTopLevelWindowProc(window, message, wparam, lparam);
    if (result) return *result;
  }

  switch (message) {
    case WM_FONTCHANGE:
      if (controller_) controller_->reloadSystemFonts();
      break;
  }

  return Win32Window::messageHandler(window, message, wparam, lparam);
}
