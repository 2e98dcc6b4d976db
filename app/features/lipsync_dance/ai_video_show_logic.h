#pragma once
// The controller of the dance show's entry ("/aiVideoShow"): which tab the page opens on (the
// module record's type, or a repeat record of the custom kind, which goes to the custom tab),
// the examples page and the example chosen there, which moves the switch and, for the custom
// kind, fills the custom tab 100 ms later.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>

#include "app/core/logic.h"
#include "app/core/route_args.h"
#include "app/core/task.h"
#include "app/state/dance_show_state.h"

class AppLogic;

inline constexpr int kDanceShowExampleDelayMs = 100;
inline constexpr int kDanceShowSlideMs = 260;

class AiVideoShowLogic : public Logic {
 public:
  enum Tab { templates = 0, custom = 1 };

  AiVideoShowLogic();
  ~AiVideoShowLogic() override;

  AiVideoShowState state;

  // Reads `module_info` and `renew_data`; the tab to open on. An unreadable repeat record is
  // logged and dropped.
  int readOpening(const RouteArgs& args);
  // "/inspireList" with the module; an example chosen there comes back as its renew text.
  Task<> openExamples();
  Task<> onExampleReturned(QString text);

 private:
  std::shared_ptr<AppLogic> app_;
};

// The custom record of a repeat text whose `type` (default "video_dance") is
// "video_dance_pro"; nothing for another type. Raises JsonTypeError for a text that is no JSON
// map or a record with a value of the wrong kind.
std::optional<CustomDanceSubmit> readCustomDanceRenew(const QVariant& value);
