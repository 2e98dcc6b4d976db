// How long each library takes to load with its dependencies resolved, in a process that has
// the application object already (as the runner has when the engine loads the app library):
// prints "load <file> <ms> ms" for each file named, loaded in the order given.
// scripts/bench-start runs it once per library.

#include <dlfcn.h>

#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const auto start = std::chrono::steady_clock::now();
    void* handle = dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!handle) {
      std::printf("load %s failed: %s\n", argv[i], dlerror());
      ++failed;
      continue;
    }
    std::printf("load %s %.2f ms\n", argv[i], took.count());
  }
  return failed ? 1 : 0;
}
