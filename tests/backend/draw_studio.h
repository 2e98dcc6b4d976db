#pragma once
// The pictures of the local back end's finished works: "drawn/<name>.png" is drawn from the
// name, the same for the same name. WorksStudio hands them out.

#include <string>

class QImage;
class QJsonArray;
class QString;

namespace localbackend {

class DrawStudio {
 public:
  static constexpr int kMinSide = 16;
  static constexpr int kMaxSide = 2048;
  // Sides outside [kMinSide, kMaxSide] are brought into it.
  static std::string drawPng(const std::string& name, int width = 768, int height = 1024);
  // The picture's average colour as "#RRGGBB", what a feed item carries as `avg_color`.
  static std::string averageColor(const std::string& name);
  // Paintings of "/draw/works" beyond the first page: page 2 holds unfinished ones only
  // ("0", "1", "3"), page 3 finished ones among unfinished ones, later pages none.
  static QJsonArray paintingsPage(int page, const QString& baseUrl);
};

}  // namespace localbackend
