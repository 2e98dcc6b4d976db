#pragma once
// The upgrade dialog: a card with the new version, its description and one button (forced
// upgrade) or two (later, upgrade), over a 60 % black mask, on the overlay layer.
//
// It lives in an overlay group of its own, so the close-others of the default group (a later
// confirm dialog, the loading overlay) never closes it; when it opens it closes the default
// group's overlays and an upgrade dialog already showing. The overlay host counts it once as
// an open modal dialog. Back requests and taps on the mask do nothing. The mask leaves
// `topInset` logical pixels at the top of the window free, so the program's own title bar
// stays usable (minimise, close) while a forced upgrade shows.
//
//   UpgradeDialog d = openUpgradeDialog({.version = "3.5.0", .desc = ..., .forced = true,
//                                        .onUpgrade = [] { ... }, .topInset = 32});

#include <QtCore/QString>
#include <functional>

#include "app/core/overlay_host.h"

class QWidget;

struct UpgradeDialogOptions {
  QString version{};
  QString desc{};
  bool forced = false;            // only the upgrade button; nothing closes the dialog
  std::function<void()> onUpgrade{};  // the dialog stays open
  std::function<void()> onLater{};    // runs once the later button has closed the dialog
  int topInset = 0;  // logical pixels at the window's top that the mask leaves free
};

class UpgradeDialog {
 public:
  static constexpr int kFadeMs = 200;
  static const QString& group();

  UpgradeDialog() = default;
  bool isOpen() const { return overlay_.isOpen(); }
  // Closes it (the overlay's close function).
  void close() const { overlay_.close(); }
  const Overlay& overlay() const { return overlay_; }
  // The strip the mask leaves free at the top (the title bar shows or goes away).
  void setTopInset(int px) const;
  // Parts, for probes: the card, and the buttons ("upgrade_later", "upgrade_now").
  QWidget* card() const;
  QWidget* button(const char* name) const;

 private:
  friend UpgradeDialog openUpgradeDialog(UpgradeDialogOptions);
  explicit UpgradeDialog(Overlay overlay) : overlay_(std::move(overlay)) {}
  Overlay overlay_;
};

// Opens the dialog; an empty handle when the window has no overlay host.
UpgradeDialog openUpgradeDialog(UpgradeDialogOptions options);

// The card's width for a window `windowWidth` logical pixels wide.
int upgradeCardWidth(int windowWidth);
