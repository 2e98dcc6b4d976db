#pragma once
// "/aiVideoOralGuidVideo" and "/aiVideoOralGuidImage": the upload guide of a talking-head
// kind before its first video. The guide clip plays by itself; "开始制作" pauses it and opens
// "/aiVideoOralCreate" with the same module and renew data, the guide staying below.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/core/page.h"
#include "app/core/task.h"
#include "app/state/works_records.h"

class OralBarButton;
class VideoPreview;

struct OralGuideState {
  std::optional<ModuleInfo> moduleInfo;
  QVariant renewData;  // a map, or nothing
};

// What tells the two guides apart.
struct OralGuideKind {
  QString route;
  QString video;
  QString cover;
  QString logName;  // "AiVideoOralGuidVideo", "AiVideoOralGuidImage"
  static OralGuideKind video_();
  static OralGuideKind image();
};

class OralGuideLogic : public Logic {
 public:
  explicit OralGuideLogic(OralGuideKind kind) : kind_(std::move(kind)) {}
  OralGuideState state;
  const OralGuideKind& kind() const { return kind_; }
  void onInit() override;

 private:
  OralGuideKind kind_;
};

class OralGuideVideoLogic : public OralGuideLogic {
 public:
  OralGuideVideoLogic() : OralGuideLogic(OralGuideKind::video_()) {}
};

class OralGuideImageLogic : public OralGuideLogic {
 public:
  OralGuideImageLogic() : OralGuideLogic(OralGuideKind::image()) {}
};

class OralGuidePage : public Page {
 public:
  static constexpr double kGuideWidth = 636 * 1.2;  // design units
  static constexpr double kGuideHeight = 922 * 1.2;

  const std::shared_ptr<OralGuideLogic>& logic() const { return logic_; }
  VideoPreview* preview() const { return preview_; }
  OralBarButton* startButton() const { return button_; }
  // "开始制作".
  Task<> start();

 protected:
  explicit OralGuidePage(const RouteArgs& args);
  // The subclass's controller, put under its own type.
  void build(std::shared_ptr<OralGuideLogic> logic);
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  std::shared_ptr<OralGuideLogic> logic_;
  QWidget* appBar_ = nullptr;
  VideoPreview* preview_ = nullptr;
  QWidget* bar_ = nullptr;
  OralBarButton* button_ = nullptr;
};

class OralGuideVideoPage : public OralGuidePage {
 public:
  explicit OralGuideVideoPage(const RouteArgs& args = RouteArgs());
  ~OralGuideVideoPage() override;
};

class OralGuideImagePage : public OralGuidePage {
 public:
  explicit OralGuideImagePage(const RouteArgs& args = RouteArgs());
  ~OralGuideImagePage() override;
};

void installOralGuidePages();
