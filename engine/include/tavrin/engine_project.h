#pragma once
// The project the runner starts the engine with: paths inside the data folder beside the
// program and the entry point's arguments. Header-only over the C interface, so the Windows
// runner needs nothing of Qt.

#include <string>
#include <vector>

#include "tavrin/engine.h"

namespace tavrin {

class EngineProject {
 public:
  // `folder` is the data folder, relative to the program's folder ("data").
  explicit EngineProject(const std::wstring& folder)
      : assetsPath_(folder + L"\\assets"),
        icuDataPath_(folder + L"\\icudtl.dat"),
        appLibraryPath_(folder + L"\\app.so") {}

  const std::wstring& assetsPath() const { return assetsPath_; }
  const std::wstring& icuDataPath() const { return icuDataPath_; }
  const std::wstring& appLibraryPath() const { return appLibraryPath_; }
  // Empty: the application's default entry point.
  const std::string& entryPoint() const { return entryPoint_; }
  void setEntryPoint(std::string name) { entryPoint_ = std::move(name); }
  const std::vector<std::string>& entryPointArguments() const { return arguments_; }
  void setEntryPointArguments(std::vector<std::string> arguments) {
    arguments_ = std::move(arguments);
  }
  // Tests point the engine at another application library.
  void setAppLibraryPath(std::wstring path) { appLibraryPath_ = std::move(path); }

 private:
  std::wstring assetsPath_;
  std::wstring icuDataPath_;
  std::wstring appLibraryPath_;
  std::string entryPoint_;
  std::vector<std::string> arguments_;
};

}  // namespace tavrin
