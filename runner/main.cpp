// The program's entry point: one instance per desktop, then the main window with the engine,
// and the message loop until that window is closed.

#include <windows.h>

#include <objbase.h>

#include <string>

#include "engine_window.h"
#include "placement.h"
#include "tavrin/engine_project.h"
#include "utils.h"

namespace {
const wchar_t kWindowTitle[] = L"Tavrin";
}

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE prev, wchar_t* commandLine, int showCommand) {
  // A running instance comes back to its normal size and place, in front; this one ends.
  if (HWND running = FindWindowW(kWindowClassName, kWindowTitle)) {
    ShowWindow(running, SW_SHOWNORMAL);
    SetForegroundWindow(running);
    return 1;
  }

  // The application code loads while the window is made.
  tavrin::EngineProject project(L"data");
  TavrinEnginePreloadAppLibrary(project.appLibraryPath().c_str());

  // A console for output when run from one or under a debugger.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) attachConsole();

  // COM for the plugins that need it; the result does not matter here.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  project.setEntryPointArguments(commandLineArguments());

  EngineWindow window(project);

  RECT workArea{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  const Win32Window::Size size(1200, 800);
  const Win32Window::Point origin = startOrigin(workArea, size);
  if (!window.create(kWindowTitle, origin, size)) return 1;
  window.setQuitOnClose(true);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  CoUninitialize();
  return 0;
}
