#pragma once
// The start-up sequence of the main navigation frame, run once per frame controller after
// its first frame: 450 ms later it fetches the back end's start-up popups ("activity/popup"),
// shows the compliance notice on the very first start, then the system popup (a text
// dialog) and the image popup (a promotional picture) when the back end sent them, and last
// runs the version check. One step at a time: each popup step ends when its popup has closed,
// however it closed (its button, Esc, or another overlay closing it), so the user never sees
// two of them at once and the sequence always reaches the version check.
//
//   StartupSequence::create(navLogic)->run();   // not waited for

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/overlay_host.h"
#include "app/core/task.h"

class Logic;

// Settings key: the compliance notice has been shown on this installation.
inline constexpr char kAlreadyShowenCompliant[] = "ALREADY_SHOWEN_COMPLIANT";

// The reply's `system_popup`: four texts, each "" when missing; `cancel` is kept, not shown.
struct SystemPopup {
  QString title;
  QString content;
  QString confirm;
  QString cancel;

  // A present key holding something other than a text raises JsonTypeError.
  static SystemPopup fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const SystemPopup&) const = default;
};

// The reply's `image_popup`: the picture's address and the address a tap on it opens.
struct ImagePopup {
  QString image_url;
  QString jump_url;

  static ImagePopup fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const ImagePopup&) const = default;
};

struct StartupPopups {
  std::optional<SystemPopup> systemPopup;
  std::optional<ImagePopup> imagePopup;
};

// The popups of an "activity/popup" reply's data. A popup that is missing, null or a list is
// absent; one that is malformed (not an object, or a field of the wrong kind) is dropped on
// its own and logged, and the other one is kept.
StartupPopups parseStartupPopups(const QJsonObject& data);

class StartupSequence : public std::enable_shared_from_this<StartupSequence> {
 public:
  static constexpr int kFetchDelayMs = 450;

  // The sequence stops between steps once `owner` (the frame's controller) has closed.
  static std::shared_ptr<StartupSequence> create(std::weak_ptr<Logic> owner);

  Task<> run();
  // Waits 450 ms, posts "activity/popup" and keeps its popups (none when it failed).
  Task<> fetchStartupPopups();
  // Each completes with false: at once without its popup, else once the popup has closed.
  // The system popup's button ends its step 300 ms after the press (the dialog's callback
  // delay); any other close ends it at once.
  Task<bool> showSystemPopup();
  Task<bool> showImagePopup();

  const StartupPopups& popups() const { return popups_; }
  void setPopups(StartupPopups popups) { popups_ = std::move(popups); }

 private:
  explicit StartupSequence(std::weak_ptr<Logic> owner) : owner_(std::move(owner)) {}
  bool stopped() const;

  std::weak_ptr<Logic> owner_;
  StartupPopups popups_;
};

// Shows the compliance sheet unless ALREADY_SHOWEN_COMPLIANT is set or no navigator exists
// yet; sets the key once the sheet has closed. True when it showed the sheet.
Task<bool> showComplianceNoticeOnce();
// The compliance sheet over the page area; completes with false when it closes by any means
// (its button, a tap on the mask, a back request, close-all).
Task<bool> showComplianceSheet();
// Opens the image popup. `onClose` runs when its close button is pressed; the overlay's
// result completes however it closes. A tap on the picture opens `jumpUrl` (http or https
// only) and leaves the popup open.
Overlay showImagePopupOverlay(const QString& imageUrl, const QString& jumpUrl,
                              std::function<void()> onClose);
