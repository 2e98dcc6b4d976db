#pragma once
// The start-up of the application code, run by the exported entry point TavrinAppMain once
// the engine has registered the plugins: the window is prepared through the window manager
// (not waited for), the SQLite library is located, the default page transition is fixed,
// the settings store is loaded, and the interface is built in the engine's view: AppRoot
// inside RestartScope.

#include "app/core/task.h"

class QWidget;
class RestartScope;

// The window's preparation: styled without a system title bar, taken out of full screen,
// maximised or minimised, sized 1200 x 800 (at least 990 x 680), see-through behind the
// pages, kept on the taskbar, then shown and focused. A failing call ends the preparation
// at that call (false); nothing else depends on it.
Task<bool> prepareWindow(double devicePixelRatio);

// The start-up order in `view`. Completes once the interface is built there.
Task<> startApp(QWidget* view);

// The scope start-up built last; nullptr before.
RestartScope* appRestartScope();
