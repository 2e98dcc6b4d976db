#pragma once
// The window's overlay layer: toasts, dialogs, the loading overlay and the busy indicator, on
// top of everything in the window and above page changes. Overlays sit in named groups (""
// is the default group) and may close the others of their group when they open; each has an
// optional full-window mask, may let taps through, and says what Esc does to it.
//
// Every modal dialog opened here tells ModalTracker when it opens and, synchronously, when its
// close starts (before its result reaches the awaiting code), so work queued in the same turn
// already sees it closed. Toasts, the busy indicator and the loading overlay are not counted.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/core/toast_defaults.h"

class QWidget;
struct OverlayEntry;

// Stacking, bottom to top; within a layer the newer overlay is on top.
enum class OverlayLayer { Dialog, Loading, Busy, Toast };

// What a back request (Esc, the mouse's back button) does while the overlay is the top one.
enum class BackBehavior {
  Close,   // closes it with no result
  Ignore,  // swallowed: nothing closes, nothing below hears it
  PassOn,  // goes on to what lies below (toasts)
};

struct OverlayOptions {
  OverlayLayer layer = OverlayLayer::Dialog;
  QString group;             // "" is the default group
  bool closeOthers = false;  // close the group's other overlays before this one shows
  QColor maskColor = QColor(0, 0, 0, 0);
  bool tapThrough = false;         // taps on the mask reach the window below
  bool closeOnMaskTap = false;     // a tap on the mask closes the overlay (no result)
  bool contentTapThrough = false;  // the content takes no taps either (toasts)
  BackBehavior back = BackBehavior::Close;
  bool modal = false;         // counts as an open modal dialog for the main frame
  QPointF alignment{0, 0};    // (0, 0) centre, (0, 1) bottom centre, (-1, -1) top left
  // Placed at a point of the window instead of by alignment: above it, starting at its x and
  // `anchorSpacing.y()` apart; below it when that does not fit above; `anchorSpacing.x()`
  // from the window's sides at least.
  std::optional<QPoint> anchor;
  QPoint anchorSpacing{0, 0};
  int fadeInMs = 200;
  int fadeOutMs = 200;
  int durationMs = 0;  // closes itself this long after it opened; 0 stays until closed
};

// The usual modal dialog: a 60 % black mask that takes taps, Esc closes, the default group's
// other overlays close first.
struct DialogOptions {
  QString group;
  bool closeOthers = true;
  QColor maskColor = QColor(0, 0, 0, 153);
  bool closeOnMaskTap = false;
  BackBehavior back = BackBehavior::Close;
  QPointF alignment{0, 0};
  int fadeMs = 200;

  OverlayOptions toOverlay() const;
};

// One shown overlay; copies refer to the same one. An empty handle (no host) is closed.
class Overlay {
 public:
  Overlay() = default;
  // Shown and its close has not started.
  bool isOpen() const;
  // Starts the close (with its fade-out unless `animate` is false); the result goes to every
  // awaiter. Later calls do nothing.
  void close(const QVariant& result = {}, bool animate = true) const;
  // Completes with the result when the close starts (a null QVariant for Esc, a mask tap,
  // close-others, the end of its time or the window going).
  Task<QVariant> result() const;
  // The overlay's close function, safe to call at any time and more than once.
  std::function<void()> closer() const;
  QWidget* content() const;
  const QString& group() const;
  OverlayLayer layer() const;
  bool operator==(const Overlay& o) const { return entry_ == o.entry_; }

 private:
  friend class OverlayHost;
  explicit Overlay(std::shared_ptr<OverlayEntry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<OverlayEntry> entry_;
};

class OverlayHost final : public QObject {
 public:
  // Puts an overlay layer over `window` (once; later calls return the same host). The first
  // host installed is the one the free functions below use.
  static OverlayHost* install(QWidget* window);
  ~OverlayHost() override;

  QWidget* window() const { return window_; }

  // Shows `content` (the host takes ownership) as an overlay.
  Overlay open(QWidget* content, const OverlayOptions& options);
  // Closes the open overlays of `group`.
  void closeGroup(const QString& group);
  // Closes every open overlay.
  void closeAll();
  // Overlays that are open (their close not started), bottom to top.
  QList<Overlay> openOverlays() const;
  // Overlays still on screen, closing ones included.
  int shownCount() const;

  // A back request: the top overlay that takes it (Close or Ignore) gets it, else the
  // fallback. True when someone took it.
  bool handleBackRequest();
  // Asked when no overlay takes a back request (the router: its sheets, then its top page).
  void setBackFallback(std::function<bool()> fallback) { backFallback_ = std::move(fallback); }
  bool hasBackFallback() const { return bool(backFallback_); }

  // Closes the overlay whose content holds `widget` (a dialog's own buttons). False when
  // `widget` is in no open overlay.
  static bool closeOverlayOf(QWidget* widget, const QVariant& result = {});

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit OverlayHost(QWidget* window);
  friend class Overlay;
  friend struct OverlayEntry;
  void beginClose(const std::shared_ptr<OverlayEntry>& entry, const QVariant& result,
                  bool animate = true);
  void remove(const std::shared_ptr<OverlayEntry>& entry);
  void layout(OverlayEntry& entry);
  void layoutAll();
  void restack();
  bool isOurs(const QObject* object) const;
  bool isBackRequest(QObject* watched, QEvent* event) const;
  static bool wantsEscapeItself(QWidget* receiver, const QEvent* event);
  void closeOnOutsideTap(QObject* watched, QEvent* event);
  QList<std::shared_ptr<OverlayEntry>> sorted() const;

  QPointer<QWidget> window_;
  QList<std::shared_ptr<OverlayEntry>> entries_;
  quint64 nextSeq_ = 1;
  std::function<bool()> backFallback_;
  bool restacking_ = false;

  // An input event that nobody takes climbs to the receiver's parents and passes the
  // application filter again on each; it is looked at only where it landed first.
  struct FirstReceiver {
    const QEvent* event = nullptr;
    QPointer<QObject> target;
    bool isClimb(QObject* watched, const QEvent* ev);
    void mark(QObject* watched, const QEvent* ev) {
      event = ev;
      target = watched;
    }
  };
  FirstReceiver backSeen_;
  FirstReceiver tapSeen_;
};

// The main window's host; nullptr before OverlayHost::install.
OverlayHost* overlayHost();

// ---- What the screens call

// Shows a modal dialog and completes with its result (null when dismissed without one):
//   bool ok = (co_await showDialog(card)).toBool();
Task<QVariant> showDialog(QWidget* content, const DialogOptions& options = {});
// The same, keeping the handle (for callers that hand out its close function).
Overlay openDialog(QWidget* content, const DialogOptions& options = {});

// A text toast; nothing when `text` is empty. A new toast replaces the one showing.
void showToast(const QString& text, int durationMs = kToastDefaultMs, QPointF alignment = kToastDefaultAlignment);
// The waiting spinner without text; one at a time.
void showBusyIndicator();
void dismissBusyIndicator(bool animate = true);
// The "AI处理中..." overlay; returns its close function and remembers it for hideLoading.
std::function<void()> showLoading();
// Calls the remembered close function; nothing before the first showLoading.
void hideLoading();
// Closes every overlay of `group` ("" is the default group).
void closeAllOverlays(const QString& group);
// Closes every overlay.
void closeAllOverlays();

// The views of the toast, busy indicator and loading overlay. The plain look is core's; the
// shell sets its finished look once at start. Members left empty keep the plain look.
struct OverlayLook {
  std::function<QWidget*(const QString& text)> toast;
  std::function<QWidget*()> busyIndicator;
  std::function<QWidget*()> loading;
};
void setOverlayLook(OverlayLook look);
// The mask behind the loading overlay (none until the root sets it).
void setLoadingMaskColor(const QColor& color);
