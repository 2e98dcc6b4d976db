#pragma once
// The pictures of the local back end's finished works: "drawn/<name>.png" is drawn from the
// name, the same for the same name. WorksStudio hands them out.

#include <string>

namespace localbackend {

class DrawStudio {
 public:
  static std::string drawPng(const std::string& name, int width = 768, int height = 1024);
};

}  // namespace localbackend
