/*
 * Builds the window frame around the pages: a self-drawn title bar, a side bar with a button for
 * each navigation item, and a layer that dims the side bar. Observed state, theme events, unit
 * changes and resizes all end in DexPage::render(), which places the parts, pushes the current
 * state into them and asks again whether the window is maximised. Clicks travel the other way, to
 * DexLogic::changePage() or over the window_manager channel. The widgets do not wait for channel
 * calls, so the answer to the maximise query has to check on return that it is still wanted.
 */
#include "app/shell/dex_page.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <cmath>

#include "app/core/channel.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_logic.h"
#include "app/shell/route_helpers.h"
#include "app/state/events.h"

namespace {

const QString kWindowManagerChannel = QStringLiteral("window_manager");
// These names also serve as the caption buttons' object names and as the keys of captionButton().
// The two maximise names share one button.
const QString kIconMinimize = QStringLiteral("icon_chrome_minimize");
const QString kIconMaximize = QStringLiteral("icon_chrome_maximize");
const QString kIconUnmaximize = QStringLiteral("icon_chrome_unmaximize");
const QString kIconClose = QStringLiteral("icon_chrome_close");

// Caption sizes are plain pixels, like the title bar's height; only the logo's corner radius goes
// through su().
constexpr int kCaptionButtonWidth = 46;
constexpr int kCaptionIconSize = 10;
constexpr int kLogoSize = 14;
constexpr int kLogoLeft = 10;
constexpr int kLogoGap = 6;
constexpr int kTitleTextSize = 12;
constexpr double kTitleLogoRadiusUnits = 6;

// Side bar, in screen units.
constexpr double kTopSpacerUnits = 100;
constexpr double kItemBottomMarginUnits = 40;
constexpr double kItemPaddingUnits = 35;
constexpr double kItemPictureUnits = 56;
constexpr double kItemSidePaddingUnits = 20;
constexpr double kItemRadiusUnits = 16;

constexpr ColorPair kTitleBarBackground{argb(0xFFFFFFFF), argb(0xD1000000)};  // dark: 82 % black
constexpr ColorPair kTitleText{argb(0xE4000000), argb(0xFFFFFFFF)};           // light: 89.56 % black
constexpr ColorPair kSideBarBackground{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr QColor kSideBarEdge = argb(0x1A9E9E9E);     // #9E9E9E at 10 %
constexpr QColor kDialogLayerColor = argb(0x4D000000);  // black at 30 %
// Translucent, so the bar shows through: about 10 % on hover (0x1A of 0xFF) and 20 % when pressed
// (0x33).
constexpr ColorPair kCaptionHover{argb(0x1A000000), argb(0x1AFFFFFF)};
constexpr ColorPair kCaptionPressed{argb(0x33000000), argb(0x33FFFFFF)};
constexpr QColor kCloseHover = argb(0xFFE81123);
constexpr QColor kClosePressed = argb(0xFFF1707A);

// Halves round away from zero: 2.5 gives 3.
int wholePx(double units) { return int(std::lround(units)); }

// ---- Window manager calls; a failed call leaves the window as it is.

Task<> callWindowManager(QString method, QVariant args = QVariant()) {
  // Method and arguments are taken by value, so they live in the coroutine across the wait.
  // Callers mostly drop the Task, which makes this log line the only trace of a failure.
  const MethodChannel wm = channel(kWindowManagerChannel);
  ChannelResult r = co_await wm.invoke(method, args);
  if (!r.ok) log("DexPage window_manager ", method, " failed ", r.error.code);
}

// Asks for the state at click time instead of keeping a copy; without an answer the direction is
// unknown, so nothing is sent.
Task<> toggleMinimized() {
  const MethodChannel wm = channel(kWindowManagerChannel);
  ChannelResult r = co_await wm.invoke(QStringLiteral("isMinimized"));
  if (!r.ok) co_return;
  const QString next = r.value.toBool() ? QStringLiteral("restore") : QStringLiteral("minimize");
  co_await callWindowManager(next);
}

// A caption button in the look of the window manager's own.
class CaptionButton final : public QAbstractButton {
 public:
  CaptionButton(QString iconName, QWidget* parent) : QAbstractButton(parent), icon_(std::move(iconName)) {
    setFixedSize(kCaptionButtonWidth, DexPage::kTitleBarHeight);
    // Without this a click would take the keyboard focus away from the page.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // Set once: setIconName() leaves it alone, so the maximise button keeps its first name while
    // it shows the restore icon.
    setObjectName(icon_);
  }
  void setIconName(const QString& name) {
    if (name == icon_) return;
    icon_ = name;
    update();
  }
  const QString& iconName() const { return icon_; }
  void setDangerous(bool dangerous) { dangerous_ = dangerous; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const bool dark = isDarkTheme();
    const bool hovered = underMouse();
    // Stays invalid when the button is idle, and then nothing is filled. The pressed state is
    // tested first because a pressed button is usually hovered too.
    QColor fill;
    if (isDown())
      fill = dangerous_ ? kClosePressed : pickThemeColor(kCaptionPressed);
    else if (hovered)
      fill = dangerous_ ? kCloseHover : pickThemeColor(kCaptionHover);
    if (fill.isValid()) p.fillRect(rect(), fill);
    // On the red close hover the icon turns white, as the window manager draws it.
    const bool lightIcon = dark || (dangerous_ && (hovered || isDown()));
    const QPixmap icon = builtinPicture(chromeIconPurpose(icon_, lightIcon),
                                        QSize(kCaptionIconSize, kCaptionIconSize));
    // Centred: in 46 x 32 the 10 px icon lands at (18, 11).
    const QPoint at((width() - kCaptionIconSize) / 2, (height() - kCaptionIconSize) / 2);
    p.drawPixmap(at, icon);
  }

 private:
  QString icon_;
  bool dangerous_ = false;
};

// The drag-to-move area with the logo and the product name.
class DragArea final : public QWidget {
 public:
  explicit DragArea(QWidget* parent) : QWidget(parent) {}
  std::function<void()> onDoubleClick;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    e->accept();
    callWindowManager(QStringLiteral("startDragging"));  // not waited for
  }
  // Qt sends the second press of a double click here and not to mousePressEvent, so it toggles the
  // window without starting another drag.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    e->accept();
    if (onDoubleClick) onDoubleClick();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int top = (height() - kLogoSize) / 2;
    const QRectF logo(kLogoLeft, top, kLogoSize, kLogoSize);
    QPainterPath clip;
    // Capped at half the logo, 7 px, where the rounded square becomes a circle, however large the
    // unit scale gets.
    const double radius = std::min(su(kTitleLogoRadiusUnits), kLogoSize / 2.0);
    clip.addRoundedRect(logo, radius, radius);
    // The clip must be undone before the text, which lies wholly outside the logo.
    p.save();
    p.setClipPath(clip);
    p.drawPixmap(logo.topLeft(), builtinPicture(QString::fromLatin1(picture::logo),
                                                QSize(kLogoSize, kLogoSize)));
    p.restore();
    QFont font = p.font();
    font.setPixelSize(kTitleTextSize);
    p.setFont(font);
    p.setPen(pickThemeColor(kTitleText));
    // The name starts at x = 10 + 14 + 6 = 30.
    const QRect text(kLogoLeft + kLogoSize + kLogoGap, 0, width(), height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tavrin"));
  }
};

// A side-bar item: only its picture, on a flat rounded button.
class NavItemButton final : public QAbstractButton {
 public:
  explicit NavItemButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
  }
  // The object name follows the picture, so it changes with the selection and, for a selected
  // item, with the theme.
  void setPicture(const QString& purpose) {
    if (purpose == picture_) return;
    picture_ = purpose;
    setObjectName(purpose);
    update();
  }
  const QString& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(isDown() ? kButtonOverlayColor.darker(110) : kButtonOverlayColor);
      const double r = su(kItemRadiusUnits);
      p.drawRoundedRect(QRectF(rect()), r, r);
    }
    // At least one pixel, so a tiny unit scale never asks for an empty picture.
    const int side = std::max(1, wholePx(su(kItemPictureUnits)));
    const QPoint at((width() - side) / 2, (height() - side) / 2);
    p.drawPixmap(at, builtinPicture(picture_, QSize(side, side)));
  }

 private:
  QString picture_;
};

}  // namespace

// ---- Title bar

class DexPage::TitleBar final : public QWidget {
 public:
  explicit TitleBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kTitleBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    drag_ = new DragArea(this);
    drag_->onDoubleClick = [this] { toggleMaximized(); };
    minimize_ = new CaptionButton(kIconMinimize, this);
    maximize_ = new CaptionButton(kIconMaximize, this);
    close_ = new CaptionButton(kIconClose, this);
    close_->setDangerous(true);
    // Stretch 1 gives the drag area all that the three 46 px buttons leave: 862 px of a 1000 px
    // window.
    row->addWidget(drag_, 1);
    row->addWidget(minimize_);
    row->addWidget(maximize_);
    row->addWidget(close_);
    connect(minimize_, &QAbstractButton::clicked, this, [] { toggleMinimized(); });
    connect(maximize_, &QAbstractButton::clicked, this, [this] { toggleMaximized(); });
    connect(close_, &QAbstractButton::clicked, this,
            [] { callWindowManager(QStringLiteral("close")); });
  }

  // Asked anew on every build of the frame; the button follows the last answer.
  void refreshMaximized() {
    // Numbers the queries, so that only the answer to the newest one counts.
    const quint64 asked = ++asked_;
    queryMaximized(QPointer<TitleBar>(this), asked);
  }
  bool maximized() const { return maximized_; }
  CaptionButton* minimizeButton() const { return minimize_; }
  CaptionButton* maximizeButton() const { return maximize_; }
  CaptionButton* closeButton() const { return close_; }
  // Colours are picked while painting, so a repaint is all a theme change needs here.
  void rebuild() {
    update();
    drag_->update();
    minimize_->update();
    maximize_->update();
    close_->update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), pickThemeColor(kTitleBarBackground));
  }

 private:
  static Task<> queryMaximized(QPointer<TitleBar> self, quint64 asked) {
    // Static, with a QPointer in place of this: the title bar may be destroyed while the query
    // waits, and the pointer then reads null.
    const MethodChannel wm = channel(kWindowManagerChannel);
    ChannelResult r = co_await wm.invoke(QStringLiteral("isMaximized"));
    // The pointer is tested before it is used. If two renders ask as 1 and 2, answer 1 is dropped
    // even when it arrives last. A failed query keeps the previous state and icon.
    if (!self || self->asked_ != asked || !r.ok) co_return;
    self->maximized_ = r.value.toBool();
    self->maximize_->setIconName(self->maximized_ ? kIconUnmaximize : kIconMaximize);
  }
  // Acts on the last answer and leaves maximized_ unchanged; the flag and icon move only when a
  // later query answers, for instance after the resize that maximising brings.
  void toggleMaximized() {
    if (maximized_) {
      callWindowManager(QStringLiteral("unmaximize"));
    } else {
      QVariantMap args;
      args.insert(QStringLiteral("vertically"), false);
      callWindowManager(QStringLiteral("maximize"), args);
    }
  }

  DragArea* drag_ = nullptr;
  CaptionButton* minimize_ = nullptr;
  CaptionButton* maximize_ = nullptr;
  CaptionButton* close_ = nullptr;
  bool maximized_ = false;
  quint64 asked_ = 0;
};

// ---- Side bar

class DexPage::SideBar final : public QWidget {
 public:
  // The buttons are made once, from the list as it stands now. The parameter has been moved from
  // by the time the body runs, so the body reads logic_.
  SideBar(QWidget* parent, std::shared_ptr<DexLogic> logic) : QWidget(parent), logic_(std::move(logic)) {
    for (int i = 0; i < int(logic_->state.navItems.size()); ++i) {
      auto* button = new NavItemButton(this);
      buttons_.append(button);
      connect(button, &QAbstractButton::clicked, this, [this, i] {
        // The item is looked up at click time: the list is the controller's.
        const auto& items = logic_->state.navItems;
        if (i < items.size()) logic_->changePage(items[i]);
      });
    }
  }

  NavItemButton* button(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
  }

  void render() {
    const DexState& s = logic_->state;
    const bool dark = isDarkTheme();
    for (int i = 0; i < buttons_.size() && i < s.navItems.size(); ++i) {
      // Selection compares the item's own index with currentIndex, not its position in the list.
      const NavItem& item = s.navItems[i];
      // Unselected items keep the light theme's normal picture in both themes.
      const QString purpose = item.index == s.currentIndex.get()
                                  ? (dark ? item.selectedDark : item.selectedLight)
                                  : item.normalLight;
      buttons_[i]->setPicture(purpose);
    }
    // Needed besides resizeEvent: a change of the unit scale moves the items even when the bar
    // keeps its size.
    layoutItems();
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutItems(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), pickThemeColor(kSideBarBackground));
    p.fillRect(QRect(width() - 1, 0, 1, height()), kSideBarEdge);
  }

 private:
  void layoutItems() {
    // 35 * 2 + 56 = 126 units high and 56 + 2 * 20 = 96 wide. At one pixel per unit the items
    // start at y = 100, 266, 432 and so on, in steps of 126 + 40.
    const int buttonHeight = wholePx(su(kItemPaddingUnits * 2 + kItemPictureUnits));
    const int buttonWidth =
        std::min(width(), wholePx(su(kItemPictureUnits + 2 * kItemSidePaddingUnits)));
    const int margin = wholePx(su(kItemBottomMarginUnits));
    // The 1 leaves out the edge line at the right: a 120 px bar puts a 96 px button at x = 11.
    const int x = (width() - 1 - buttonWidth) / 2;
    // Items 0-3 from the top, after the spacer; the last item at the bottom.
    int y = wholePx(su(kTopSpacerUnits));
    // With no buttons this is -1 and nothing is placed; a single button skips the loop and goes to
    // the bottom.
    const int last = int(buttons_.size()) - 1;
    for (int i = 0; i < last; ++i) {
      buttons_[i]->setGeometry(x, y, buttonWidth, buttonHeight);
      y += buttonHeight + margin;
    }
    if (last >= 0)
      buttons_[last]->setGeometry(x, height() - margin - buttonHeight, buttonWidth, buttonHeight);
  }

  std::shared_ptr<DexLogic> logic_;
  QList<NavItemButton*> buttons_;
};

// ---- Dialog layer: dims the side bar and takes its clicks while a dialog is open.

class DexPage::DialogLayer final : public QWidget {
 public:
  explicit DialogLayer(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kDialogLayerColor); }
  // The layer lies over the side bar as its sibling, so Qt delivers the mouse here; accepting the
  // event keeps it from going on to the frame.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

// ---- Frame

DexPage::DexPage(QWidget* parent) : QWidget(parent) {
  // Must come first, since DexLogic is built on this AppLogic.
  std::shared_ptr<AppLogic> app = AppLogic::ensureRegistered();
  {
    Registry::RouteScope outsideAnyRoute(0, RouteArgs());
    // Keeps what put() returns, not the object passed in, because the registry may already hold a
    // live DexLogic.
    logic_ = registry().put<DexLogic>(std::make_shared<DexLogic>(app));
  }
  installShellBackendHooks();

  // The parts must exist before the observers and the first render(), which use them unchecked;
  // the side bar also needs logic_ set.
  titleBar_ = new TitleBar(this);
  pageArea_ = new QWidget(this);
  pageArea_->setObjectName(QStringLiteral("pageArea"));
  sideBar_ = new SideBar(this, logic_);
  dialogLayer_ = new DialogLayer(this);

  const auto rerender = [this] { render(); };
  logic_->onUpdate(this, rerender);
  logic_->state.sideWidth.observe(this, rerender);
  logic_->state.dividerWidth.observe(this, rerender);
  logic_->state.currentIndex.observe(this, rerender);
  if (const auto& a = logic_->app()) {
    // Read before the render() at the end, so the first layout already fits the start-up state.
    started_ = a->state.isStarted.get();
    // The callback is handed to the AppLogic's own state; a strong pointer in it could keep that
    // object alive through itself.
    std::weak_ptr<AppLogic> weak = a;
    a->state.isStarted.observe(this, [this, weak] {
      if (auto l = weak.lock()) started_ = l->state.isStarted.get();
      render();
    });
  }
  appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) { render(); },
                                   QStringLiteral("DexPage theme"));
  Units::observe(this, rerender);
  render();
}

DexPage::~DexPage() = default;

double DexPage::contentLeftInset() const {
  return logic_->state.dividerWidth.get() + logic_->state.sideWidth.get();
}

QWidget* DexPage::titleBar() const { return titleBar_; }
QWidget* DexPage::sideBar() const { return sideBar_; }
QWidget* DexPage::dialogLayer() const { return dialogLayer_; }
QAbstractButton* DexPage::sideItem(int index) const { return sideBar_->button(index); }

// Either maximise name finds the button, whichever icon it shows; an unknown name gives nullptr.
QAbstractButton* DexPage::captionButton(const QString& iconName) const {
  if (iconName == kIconMinimize) return titleBar_->minimizeButton();
  if (iconName == kIconMaximize || iconName == kIconUnmaximize) return titleBar_->maximizeButton();
  if (iconName == kIconClose) return titleBar_->closeButton();
  return nullptr;
}

QString DexPage::maximizeIcon() const { return titleBar_->maximizeButton()->iconName(); }

// A full render, not just a layout, so the maximise icon is asked for again when the window
// changes size by other means than its button.
void DexPage::resizeEvent(QResizeEvent*) { render(); }

void DexPage::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), pickThemeColor(colorPageBackground));
}

void DexPage::render() {
  // Done before layoutParts(), because resizing the page area there can make the pages lay out at
  // once.
  if (started_) {
    // Pages read the page area's left edge from there when they lay out their grids.
    if (const auto& a = logic_->app()) a->state.contentLeftInset = contentLeftInset();
  }
  layoutParts();
  sideBar_->render();
  titleBar_->rebuild();
  titleBar_->refreshMaximized();
  update();
}

void DexPage::layoutParts() {
  const int w = width();
  const int h = height();
  titleBar_->setGeometry(0, 0, w, kTitleBarHeight);
  // The title bar has just been given the top strip, so the page area has to be raised to cover
  // it.
  if (!started_) {
    sideBar_->hide();
    dialogLayer_->hide();
    pageArea_->setGeometry(0, 0, w, h);
    pageArea_->raise();
    return;
  }
  const DexState& s = logic_->state;
  const int side = wholePx(s.sideWidth.get());
  // One pixel left of contentLeftInset(): side 120 and divider 1 give an inset of 121 and a page
  // area from 120.
  const int pageLeft = wholePx(s.dividerWidth.get() + s.sideWidth.get() - 1);
  // A window lower than the title bar gives 0, not a negative height.
  const int below = std::max(0, h - kTitleBarHeight);
  pageArea_->setGeometry(pageLeft, kTitleBarHeight, std::max(0, w - pageLeft), below);
  sideBar_->setGeometry(0, kTitleBarHeight, side, below);
  dialogLayer_->setGeometry(0, kTitleBarHeight, side, below);
  sideBar_->show();
  // dialogOpen is read, not observed, so a change shows at the next render().
  dialogLayer_->setVisible(s.dialogOpen);
  // The last one raised ends on top. The dialog layer has to follow the side bar to cover it, and
  // the side bar follows the page area so that its edge line wins if they overlap.
  titleBar_->raise();
  pageArea_->raise();
  sideBar_->raise();
  dialogLayer_->raise();
}
