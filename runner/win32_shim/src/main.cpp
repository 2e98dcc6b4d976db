// The program's main() on systems without WinMain: hands the arguments to the shim, runs the
// runner's wWinMain and ends the application object afterwards.

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <malloc.h>

#include "shim.h"
#include "win32_shim.h"

int main(int argc, char** argv) {
  // glibc reserves 64 MB of address space for each thread's own heap: the media threads alone
  // then take gigabytes, and under an address-space limit threads fail to start. Two heaps
  // serve a program that mostly waits on the network and the window.
  mallopt(M_ARENA_MAX, 2);
  TavrinShimSetProcessArguments(argc, argv);
  const int code = wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT);
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete app;
  }
  return code;
}
