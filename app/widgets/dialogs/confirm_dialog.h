#pragma once
// The application's one confirm dialog: a rounded card over a 60 % black mask with an
// optional title, a body and at most two buttons, on the window's overlay layer (so it stays
// above page changes and controllers without a page can open it).
//
// The buttons are named by their default texts; they are positions, not meanings: callers
// put a deletion on the cancel button as freely as on the confirm one. A button closes the
// dialog at once and runs its callback 300 ms later, once the close animation is over.
//
//   auto pressed = co_await showConfirmDialog(tr_("..."), {.title = ..., .type = "confirm"});
//   showConfirmDialog(text, {.onConfirm = [] { ... }});  // or drop the handle

#include <QtCore/QMarginsF>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "app/core/overlay_host.h"
#include "app/core/task.h"

class QWidget;

enum class ConfirmButton {
  none,     // closed by its close function, a back request or another dialog
  cancel,   // the leading button
  confirm,  // the trailing button
};

struct ConfirmDialogOptions {
  std::optional<QString> title{};  // no heading when absent
  QWidget* contentView = nullptr;  // shown instead of the message; the dialog takes it
  Qt::Alignment contentAlign = Qt::AlignHCenter;
  // Padding round the body in screen units; by default (70, 52, 70, 46), or a top of 30
  // with a title.
  std::optional<QMarginsF> contentPadding{};
  QString type{};  // "confirm" adds the cancel button and the divider
  std::optional<QString> cancelText{};   // default: global_toast_btn_cancel
  std::optional<QString> confirmText{};  // default: global_toast_btn_confirm; "" leaves it out
  std::function<void()> onCancel{};
  std::function<void()> onConfirm{};
  // Right-to-left puts the cancel button on the right.
  Qt::LayoutDirection buttonDirection = Qt::LeftToRight;
  // Closes the default group's other overlays (another dialog, the loading overlay) first.
  bool closeOthers = true;
};

// The shown dialog; copies refer to the same one.
class ConfirmDialog {
 public:
  ConfirmDialog() = default;
  bool isOpen() const { return overlay_.isOpen(); }
  // Closes it at once; no callback runs.
  void close() const { overlay_.close(); }
  std::function<void()> closer() const { return overlay_.closer(); }
  // Which button closed it (none for any other way), as soon as the close starts.
  Task<ConfirmButton> result() const;
  Task<ConfirmButton> operator co_await() const { return result(); }
  const Overlay& overlay() const { return overlay_; }

  // The callback delay after a button press.
  static constexpr int kCallbackDelayMs = 300;
  static constexpr int kAnimationMs = 200;

 private:
  friend ConfirmDialog showConfirmDialog(const QString&, ConfirmDialogOptions);
  explicit ConfirmDialog(Overlay overlay) : overlay_(std::move(overlay)) {}
  Overlay overlay_;
};

ConfirmDialog showConfirmDialog(const QString& message, ConfirmDialogOptions options = {});

// The works' detail pages' deletion question: "确定" runs `onDelete`.
ConfirmDialog showDeleteWorkConfirm(std::function<void()> onDelete);
