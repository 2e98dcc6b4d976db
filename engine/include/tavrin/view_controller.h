/*
 * Turns an EngineProject into the C property struct, creates the engine from it and releases it in
 * the destructor. The accessors and the message call go through the one handle kept here and give
 * null or no answer when creation failed, so a runner may call them without checking first. The
 * handles they return are borrowed and end with this object.
 */
#pragma once
// Owning C++ wrapper of an engine view controller. Header-only over the C interface.

#include <optional>
#include <vector>

#include "tavrin/engine.h"
#include "tavrin/engine_project.h"

namespace tavrin {

class ViewController {
 public:
  // Creates and starts the engine; check engine() and view() for success.
  ViewController(int width, int height, const EngineProject& project) {
    // These pointers borrow the strings held by `project` and need to last only through the create
    // call; the engine copies the arguments it keeps.
    std::vector<const char*> argv;
    argv.reserve(project.entryPointArguments().size());
    for (const std::string& a : project.entryPointArguments()) argv.push_back(a.c_str());
    TavrinEngineProperties properties{};
    properties.assets_path = project.assetsPath().c_str();
    properties.icu_data_path = project.icuDataPath().c_str();
    properties.app_library_path = project.appLibraryPath().c_str();
    properties.entry_point = project.entryPoint().c_str();
    properties.entry_point_argc = static_cast<int>(argv.size());
    properties.entry_point_argv = argv.empty() ? nullptr : argv.data();
    controller_ = TavrinViewControllerCreate(width, height, &properties);
  }
  ~ViewController() {
    if (controller_) TavrinViewControllerRelease(controller_);
  }
  // A copy would release the same controller twice.
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  TavrinEngineRef engine() const {
    return controller_ ? TavrinViewControllerGetEngine(controller_) : nullptr;
  }
  TavrinViewRef view() const {
    return controller_ ? TavrinViewControllerGetView(controller_) : nullptr;
  }
  void* viewNativeWindow() const {
    TavrinViewRef v = view();
    return v ? TavrinViewGetNativeWindow(v) : nullptr;
  }

  std::optional<intptr_t> handleTopLevelWindowProc(void* window, uint32_t message,
                                                   uintptr_t wparam, intptr_t lparam) {
    // An answer of 0 still means that a delegate handled the message; only nullopt leaves it to
    // the runner.
    intptr_t result = 0;
    if (controller_ && TavrinViewControllerHandleTopLevelWindowProc(controller_, window, message,
                                                                    wparam, lparam, &result))
      return result;
    return std::nullopt;
  }

  void reloadSystemFonts() {
    if (TavrinEngineRef e = engine()) TavrinEngineReloadSystemFonts(e);
  }

 private:
  TavrinViewControllerRef controller_ = nullptr;
};

}  // namespace tavrin
