/*
 * Turns the back end's popup reply into records, builds the compliance sheet and the image popup,
 * and chains the start-up steps. popups_ links the steps: fetchStartupPopups() fills it and the
 * system and image popup steps read it, so the fetch has to run first. A show step opens its
 * window and then suspends on that window's result, which keeps the next step from starting early.
 * The compliance sheet is a route of the router, while the image popup is an overlay of the
 * overlay host, so each closes through its own owner.
 */
#include "app/shell/startup_popups.h"

#include <QtCore/QMarginsF>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/logic.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/image_provider.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/external_link.h"
#include "app/shell/keyboard_hook.h"
#include "app/shell/version_check.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/effects/themed_parts.h"

// ---- Records

SystemPopup SystemPopup::fromJson(const QJsonObject& o) {
  SystemPopup p;
  p.title = json::text(o, QStringLiteral("title"));
  p.content = json::text(o, QStringLiteral("content"));
  p.confirm = json::text(o, QStringLiteral("confirm"));
  p.cancel = json::text(o, QStringLiteral("cancel"));
  return p;
}

QJsonObject SystemPopup::toJson() const {
  return QJsonObject{{QStringLiteral("title"), title},
                     {QStringLiteral("content"), content},
                     {QStringLiteral("confirm"), confirm},
                     {QStringLiteral("cancel"), cancel}};
}

ImagePopup ImagePopup::fromJson(const QJsonObject& o) {
  ImagePopup p;
  p.image_url = json::text(o, QStringLiteral("image_url"));
  p.jump_url = json::text(o, QStringLiteral("jump_url"));
  return p;
}

QJsonObject ImagePopup::toJson() const {
  return QJsonObject{{QStringLiteral("image_url"), image_url}, {QStringLiteral("jump_url"), jump_url}};
}

namespace {

// One popup of the reply: absent when missing, null or a list; dropped alone when it cannot
// be read, so the rest of the start-up goes on.
template <typename Popup>
std::optional<Popup> readPopup(const QJsonObject& data, const QString& key) {
  // A missing key reads as undefined. These three kinds count as "no popup" and return without a
  // log line.
  const QJsonValue v = data.value(key);
  if (v.isUndefined() || v.isNull() || v.isArray()) return std::nullopt;
  try {
    // Thrown inside the try on purpose: a value such as 5 or "x" ends in the same handler as a
    // field of the wrong kind, so both are logged and neither reaches the caller.
    if (!v.isObject()) throw JsonTypeError(key, "object", v);
    return Popup::fromJson(v.toObject());
  } catch (const std::exception& e) {
    log("NavLogic fetchStartupPopups dropped ", key, ": ", e.what());
  }
  return std::nullopt;
}

}  // namespace

StartupPopups parseStartupPopups(const QJsonObject& data) {
  StartupPopups popups;
  popups.systemPopup = readPopup<SystemPopup>(data, QStringLiteral("system_popup"));
  popups.imagePopup = readPopup<ImagePopup>(data, QStringLiteral("image_popup"));
  return popups;
}

// ---- Shared pieces

namespace {

constexpr ColorPair kSurface{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kSheetText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr QColor kButtonBlue = argb(0xFF1973F9);
constexpr QColor kPopupGrey = argb(0xFF888888);


// Without a registered AppLogic the layout counts as narrow.
bool isWideLayout() {
  std::shared_ptr<AppLogic> app = registry().tryFind<AppLogic>();
  return app && app->state.isWideLayout;
}

// A blue button with rounded corners and a white label.
class BlueButton final : public QAbstractButton {
 public:
  BlueButton(const QString& text, double heightUnits, double labelUnits, QFont::Weight weight) {
    setText(text);
    QFont f = font();
    // Qt accepts only pixel sizes above zero, so a very small scale is held at 1.
    f.setPixelSize(std::max(1, int(std::lround(sp(labelUnits)))));
    f.setWeight(weight);
    setFont(f);
    setFixedHeight(suPx(heightUnits));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
  }
  // The width is the label plus 20 units on either side. The height repeats the fixed height set
  // in the constructor, so the font and height must be set before a layout asks.
  QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + suPx(40), height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? kButtonBlue.darker(115) : kButtonBlue);
    // The radius never exceeds half the height, so a low button ends in half circles: at a height
    // of 20 it is at most 10.
    const double r = std::min(su(16), height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// ---- Compliance sheet

// The sheet the router places along the page area's bottom: transparent, holding the card
// inset by the side margins of the wide layout.
class ComplianceSheet final : public QWidget {
 public:
  // Must be built inside the router's push, because buildingRoute() is read here to learn which
  // route the button later removes. The margin is fixed here too, so it does not follow a later
  // change of layout.
  explicit ComplianceSheet(bool wide)
      : route_(registry().buildingRoute()), margin_(wide ? suPx(256) : 0) {
    setObjectName(QStringLiteral("compliance_sheet"));
    card_ = new RoundedPanel(kSurface, su(wide ? 30 : 60), true, this);
    card_->setObjectName(QStringLiteral("compliance_card"));
    auto* column = new QVBoxLayout(card_);
    // No bottom safe-area inset on the desktop: the least padding below the content is 10;
    // an open keyboard lifts the card by its height.
    column->setContentsMargins(suPx(40), suPx(52), suPx(40), suPx(10) + int(std::lround(keyboardInset())));
    column->setSpacing(0);
    auto* title = new ThemedText(tr_("compliant_title"), kSheetText, sp(36), QFont::Bold);
    title->setObjectName(QStringLiteral("compliance_title"));
    title->setAlignment(Qt::AlignLeft);
    column->addWidget(title);
    column->addSpacing(suPx(40));
    auto* text = new ThemedText(tr_("compliant_content"), kSheetText, sp(30), QFont::Normal);
    text->setObjectName(QStringLiteral("compliance_text"));
    text->setAlignment(Qt::AlignLeft);
    column->addWidget(text);
    column->addSpacing(suPx(54));
    button_ = new BlueButton(tr_("compliant_ok"), 108, 34, QFont::DemiBold);
    button_->setObjectName(QStringLiteral("compliance_ok"));
    column->addWidget(button_);
    column->addSpacing(suPx(20));
    QObject::connect(button_, &QAbstractButton::clicked, this, [this] {
      // Set before the route is removed, because the coroutine waiting for the route reads it
      // afterwards to log whether the button was used.
      pressed = true;
      if (Router* r = installedRouter()) r->removeRoute(route_, false);
    });
  }

  bool pressed = false;  // the sheet's own button gave the result

  // The text wraps, so the height depends on the width the card will get. The card's width is
  // worked out as in resizeEvent(): an area of 1200 with margins of 200 leaves 800, and the card
  // is asked for its height at 800. If the two formulas differed, the text could be cut or leave a
  // gap.
  QSize sizeHint() const override {
    const int areaWidth = parentWidget() ? parentWidget()->width() : width();
    const int cardWidth = std::max(1, areaWidth - 2 * margin_);
    return {areaWidth, std::max(1, card_->heightForWidth(cardWidth))};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    card_->setGeometry(margin_, 0, std::max(1, width() - 2 * margin_), height());
  }
  // It cannot be dragged; a press on the card stays on the card.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }

 private:
  RouteId route_;
  int margin_;
  RoundedPanel* card_ = nullptr;
  QAbstractButton* button_ = nullptr;
};

// ---- Image popup

// A ring turning once a second, while the picture loads.
class LoadingRing final : public QWidget {
 public:
  explicit LoadingRing(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(suPx(100), suPx(100));
    // Only asks for repaints; the angle comes from the clock in paintEvent(), so a late or lost
    // tick does not slow the turning.
    appClock().every(Clock::kFrameMs * 2, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(1.0, su(2));
    p.setPen(QPen(kButtonBlue, w, Qt::SolidLine, Qt::RoundCap));
    // Pulled in by a full pen width so that the stroke, half of which lies outside the arc's line,
    // stays within the widget.
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    const double turn = double(appClock().nowMs() % 1000) / 1000;
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes
    // the ring turn clockwise. At 250 ms into a second, turn is 0.25 and the start is -90 degrees,
    // passed as -1440; the arc always spans 270 degrees.
    p.drawArc(r, int(-turn * 360 * 16), 270 * 16);
  }
};

// The picture: whole inside its box (a promotion's heading is at its top: a cover fit would
// cut it), centred, its own corners rounded and clipped; a ring while it loads and the
// broken-picture glyph when it cannot be had. A click opens the jump address.
class PopupPicture final : public QWidget {
 public:
  enum class Status { loading, shown, failed };

  PopupPicture(const QString& imageUrl, QString jumpUrl, QWidget* parent)
      : QWidget(parent), jumpUrl_(std::move(jumpUrl)) {
    setObjectName(QStringLiteral("image_popup_picture"));
    // Created before load(), which hides the ring when it finishes.
    ring_ = new LoadingRing(this);
    load(imageUrl);
  }
  Status status() const { return status_; }
  const QString& jumpUrl() const { return jumpUrl_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
  }
  // Accepting the press keeps it from the popup behind and makes this widget receive the matching
  // release.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    // The link opens on release, and only if the pointer is still over the widget, so dragging off
    // cancels it. The test uses the whole widget, including the bands a contained picture leaves
    // free. Without a jump address a click does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !jumpUrl_.isEmpty())
      openExternalLink(jumpUrl_, QStringLiteral("showImagePopup jump"));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool shown = status_ == Status::shown && !image_.isNull();
    // The clip follows the fitted picture, not the widget, so the rounded corners sit on the
    // picture itself. A 1000 x 500 image in a 400 x 600 widget is drawn and clipped at 400 x 200.
    const QRectF box = shown ? fittedRect(image_.size(), QRectF(rect()), BoxFit::contain) : QRectF(rect());
    QPainterPath shape;
    const double r = su(40);
    shape.addRoundedRect(box, r, r);
    p.setClipPath(shape);
    if (shown) {
      p.drawImage(box, image_);
    } else if (status_ == Status::failed) {
      const int glyph = suPx(200);
      const QPixmap broken =
          builtinPicture(QString::fromLatin1(picture::brokenPicture), QSize(glyph, glyph), kPopupGrey);
      p.drawPixmap((width() - glyph) / 2, (height() - glyph) / 2, broken);
    }
  }

 private:
  // Started by the constructor and not waited for. The address is taken by value because a
  // reference could dangle once the coroutine is suspended.
  Task<> load(QString url) {
    QPointer<PopupPicture> self(this);
    std::optional<QImage> image = co_await imageProviderFor(url).load();
    // The popup may be closed while the picture loads; from here on members are touched only if
    // the widget still exists.
    if (!self) co_return;
    ring_->hide();
    // No image and an empty image both count as failed, so the user sees the glyph instead of a
    // blank box.
    if (image && !image->isNull()) {
      image_ = std::move(*image);
      status_ = Status::shown;
    } else {
      status_ = Status::failed;
    }
    update();
  }

  QString jumpUrl_;
  LoadingRing* ring_ = nullptr;
  QImage image_;
  Status status_ = Status::loading;
};

// The round close button: a grey ring holding the close glyph at 70 %.
class PopupCloseButton final : public QAbstractButton {
 public:
  explicit PopupCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("image_popup_close"));
    setFixedSize(suPx(60), suPx(60));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = std::max(1.0, su(3));
    p.setPen(QPen(kPopupGrey, bw));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving the path in by half the pen width keeps the ring
    // inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2));
    QColor glyph = kPopupGrey;
    glyph.setAlphaF(0.7);
    const int g = std::min(suPx(50), width());
    p.drawPixmap((width() - g) / 2, (height() - g) / 2,
                 builtinPicture(QString::fromLatin1(picture::close), QSize(g, g), glyph));
  }
};

// Lays out the picture with the close button above its right end. The button reports through
// onClose_ and closes the overlay; other ways of closing do not run onClose_.
class ImagePopupView final : public QWidget {
 public:
  ImagePopupView(const QString& imageUrl, const QString& jumpUrl, std::function<void()> onClose)
      : onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("image_popup"));
    picture_ = new PopupPicture(imageUrl, jumpUrl, this);
    close_ = new PopupCloseButton(this);
    QObject::connect(close_, &QAbstractButton::clicked, this, [this] {
      // Called before closing, while this view and its callback still exist.
      if (onClose_) onClose_();
      OverlayHost::closeOverlayOf(this);
    });
  }
  // The width follows the window up to 500 pixels, less 22 units on each side. If su(22) is 11, a
  // window of 1200 gives 478 and one of 300 gives 278. The window is taken as the parent of the
  // holder; without one, 500 is assumed.
  QSize sizeHint() const override {
    const QWidget* holder = parentWidget();
    const QWidget* area = holder ? holder->parentWidget() : nullptr;
    const double windowWidth = area ? area->width() : 500;
    const int w = std::max(1, int(std::lround(std::min(windowWidth, 500.0) - 2 * su(22))));
    return {w, suPx(790)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int w = std::max(1, width() - suPx(64));
    // The picture starts 60 units down, the height of the close button, so the two do not overlap.
    // In the full 790 units it is 720 high and ends at 780; in a lower popup it shrinks to what is
    // left, but not below 1 pixel.
    picture_->setGeometry((width() - w) / 2, suPx(60), w, std::min(suPx(720), std::max(1, height() - suPx(60))));
    close_->move(width() - close_->width(), 0);
  }
  // Taps beside the picture stay in the popup.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }

 private:
  std::function<void()> onClose_;
  PopupPicture* picture_ = nullptr;
  PopupCloseButton* close_ = nullptr;
};

}  // namespace

// ---- Steps

Task<bool> showComplianceSheet() {
  Router* router = installedRouter();
  if (!router) co_return false;
  const bool wide = isWideLayout();
  ModalOptions modal;
  modal.dismissible = true;  // a tap on the mask closes it
  modal.maskArgb = wide ? 0x50000000u : 0xC4000000u;  // 80 / 255 wide, 196 / 255 otherwise
  modal.placement = ModalOptions::Placement::bottom;
  // Watches the sheet without owning it: it turns null if the widget is deleted before the log
  // line below reads it.
  QPointer<ComplianceSheet> sheet;
  // The builder captures locals by reference. They live in the coroutine's frame, so they outlast
  // the wait for the route to close.
  Task<QVariant> closed = router->pushModal(
      [&]() -> QWidget* {
        auto* s = new ComplianceSheet(wide);
        sheet = s;
        return s;
      },
      modal);
  co_await closed;
  log("MiSheetCompliant status: ", sheet && sheet->pressed);
  co_return false;
}

Task<bool> showComplianceNoticeOnce() {
  if (prefs().getBool(QString::fromLatin1(kAlreadyShowenCompliant))) co_return false;
  // Checked here as well as in showComplianceSheet(), which would return at once without a router;
  // the key would then be set although nobody had seen the notice.
  if (!installedRouter()) co_return false;
  co_await showComplianceSheet();
  // Written only after the sheet has closed, so a program ended while it is open shows the notice
  // again at the next start.
  prefs().setBool(QString::fromLatin1(kAlreadyShowenCompliant), true);
  co_return true;
}

Overlay showImagePopupOverlay(const QString& imageUrl, const QString& jumpUrl,
                              std::function<void()> onClose) {
  OverlayHost* host = overlayHost();
  if (!host) {
    log("showImagePopup no overlay host");
    return {};
  }
  OverlayOptions o;
  o.layer = OverlayLayer::Dialog;
  // Overlays already open stay open under this one. A tap on the mask is ignored, so the popup is
  // left by its close button or a back request.
  o.closeOthers = false;
  o.maskColor = QColor(0, 0, 0, 210);
  o.closeOnMaskTap = false;
  o.back = BackBehavior::Close;
  o.modal = true;
  o.fadeInMs = 200;
  o.fadeOutMs = 200;
  return host->open(new ImagePopupView(imageUrl, jumpUrl, std::move(onClose)), o);
}

std::shared_ptr<StartupSequence> StartupSequence::create(std::weak_ptr<Logic> owner) {
  return std::shared_ptr<StartupSequence>(new StartupSequence(std::move(owner)));
}

// An owner that has been destroyed counts as closed. The weak pointer lets the sequence outlive
// the controller without keeping it alive.
bool StartupSequence::stopped() const {
  std::shared_ptr<Logic> owner = owner_.lock();
  return !owner || owner->isClosed();
}

Task<> StartupSequence::fetchStartupPopups() {
  // The coroutine owns a share of the sequence, so the object survives the waits even when the
  // caller has dropped its own pointer.
  auto self = shared_from_this();
  co_await delay(kFetchDelayMs);
  // Emptied before the request, so a failed request or a reply that is not an object leaves no
  // popups from an earlier fetch.
  popups_ = {};
  if (stopped()) co_return;
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("activity/popup"));
  if (r.success && r.data.isObject()) popups_ = parseStartupPopups(r.data.toObject());
  log("NavLogic fetchStartupPopups system ", popups_.systemPopup.has_value(), " image ",
      popups_.imagePopup.has_value());
}

Task<bool> StartupSequence::showSystemPopup() {
  auto self = shared_from_this();
  if (!popups_.systemPopup) co_return false;
  // Copied, because popups_ can be replaced through setPopups() or another fetch while the dialog
  // is open.
  const SystemPopup popup = *popups_.systemPopup;
  Completer<bool> confirmed;
  ConfirmDialogOptions o;
  // An empty title is not passed on, which leaves the dialog's own default in place.
  if (!popup.title.isEmpty()) o.title = popup.title;
  // Without a button text the dialog would have no way out but Esc: it keeps the default one.
  o.confirmText = popup.confirm.isEmpty() ? tr_("global_toast_btn_confirm") : popup.confirm;
  o.contentPadding = QMarginsF(50, 30, 50, 46);
  o.contentAlign = Qt::AlignLeft;
  o.onConfirm = [confirmed]() mutable { confirmed.complete(false); };
  const ConfirmDialog dialog = showConfirmDialog(popup.content, std::move(o));
  // A dialog that did not open has nothing to wait for, so the step ends here and the sequence
  // moves on.
  if (!dialog.isOpen()) co_return false;
  const ConfirmButton pressed = co_await dialog.result();
  // The button's callback runs 300 ms after the press; any other close ends the step now.
  if (pressed == ConfirmButton::confirm) co_await confirmed.task();
  co_return false;
}

Task<bool> StartupSequence::showImagePopup() {
  auto self = shared_from_this();
  if (!popups_.imagePopup) co_return false;
  const Overlay overlay =
      showImagePopupOverlay(popups_.imagePopup->image_url, popups_.imagePopup->jump_url, [] {
        log("NavLogic showImagePopup closed");
      });
  // Its result completes however the popup closes: the close button, Esc, close-all.
  co_await overlay.result();
  co_return false;
}

// Looks at stopped() after each wait, since the controller may close while a popup is open; the
// next step then does not start.
Task<> StartupSequence::run() {
  auto self = shared_from_this();
  try {
    co_await fetchStartupPopups();
    if (stopped()) co_return;
    co_await showComplianceNoticeOnce();
    if (stopped()) co_return;
    co_await showSystemPopup();
    if (stopped()) co_return;
    co_await showImagePopup();
    if (stopped()) co_return;
    co_await AppUpgradeChecker::create()->check();
  } catch (const std::exception& e) {
    log("NavLogic runStartupSequence error ", e.what());
  }
}
