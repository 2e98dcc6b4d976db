// The program's main() on systems without WinMain: hands the arguments to the shim, runs the
// runner's wWinMain and ends the application object afterwards.

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include "shim.h"
#include "win32_shim.h"

int main(int argc, char** argv) {
  TavrinShimSetProcessArguments(argc, argv);
  const int code = wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT);
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete app;
  }
  return code;
}
