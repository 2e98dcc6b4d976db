/*
 * Shows caller content in a modal sheet and hands back the value it closes with. MiSheet::show has
 * the router build a SheetFrame and returns a task that completeWhenClosed finishes once the route
 * ends. The frame lays out heading, scrolling content and close button in a panel, and moves that
 * panel within itself during a drag. The close button, a press outside the panel, a long drag and
 * MiSheet::close lead to closeWith, which removes the frame's own route.
 */
#include "app/widgets/sheets/bottom_sheet.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kPanelColor{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kSubtitleColor{argb(0xFF888888), argb(0xFF888888)};

// A drag further down than this share of the panel's height closes the sheet.
constexpr double kDragCloseShare = 0.25;

// Allocated once and never freed, so it stays valid while other statics are destroyed at exit.
std::function<bool()>& wideLayoutQuery() {
  static auto* query = new std::function<bool()>();
  return *query;
}

// Opening a sheet must not fail because the layout is unknown: whatever wideLayout throws is
// logged and counts as narrow.
bool isWideLayout() {
  try {
    return MiSheet::wideLayout();
  } catch (const std::exception& e) {
    log("MiSheet error ", e.what());
  } catch (...) {
    log("MiSheet error unknown");
  }
  return false;
}


// The sheet the router places: as wide as the page area, holding the panel inset by the
// side margins.
class SheetFrame final : public QWidget {
 public:
  // The route id is read during construction, which runs inside the factory that MiSheet::show
  // gives to pushModal. Side margins apply to the wide, non-transparent sheet alone.
  SheetFrame(QWidget* content, const MiSheetOptions& o, bool wide)
      : route_(registry().buildingRoute()),
        dismissible_(o.dismissible),
        draggable_(o.draggable),
        margin_(wide && !o.transparent ? suRounded(256) : 0) {
    setObjectName(QStringLiteral("sheet_frame"));
    if (o.transparent)
      panel_ = new QWidget(this);
    else
      panel_ = new RoundedPanel(kPanelColor, su(wide ? 30 : 60), true, this);
    // The content's window colour is the panel's, for parts that paint what lies behind them.
    if (!o.transparent) followThemeColour(panel_, QPalette::Window, kPanelColor);
    panel_->setObjectName(QStringLiteral("sheet_panel"));

    scroll_ = new QScrollArea(panel_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);

    column_ = new QWidget();
    column_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!o.transparent) layout->addSpacing(suRounded(38));
    if (!o.transparent && (!o.title.isEmpty() || o.subtitle)) {
      auto* row = new QHBoxLayout();
      row->setContentsMargins(0, suRounded(10), 0, suRounded(10));
      row->setSpacing(0);
      row->addStretch(1);
      if (!o.title.isEmpty()) {
        auto* title = new ThemedText(o.title, colorBodyText, su(34), QFont::DemiBold);
        title->setObjectName(QStringLiteral("sheet_title"));
        row->addWidget(title);
      }
      if (o.subtitle) {
        auto* subtitle = new ThemedText(*o.subtitle, kSubtitleColor, su(30), QFont::DemiBold);
        subtitle->setObjectName(QStringLiteral("sheet_subtitle"));
        row->addWidget(subtitle);
      }
      row->addStretch(1);
      layout->addLayout(row);
    }
    auto* body = new QVBoxLayout();
    // No bottom safe-area inset on the desktop: the least padding below the content is 10.
    if (o.transparent)
      body->setContentsMargins(0, 0, 0, 0);
    else
      body->setContentsMargins(suRounded(o.leftPadding), suRounded(o.topPadding), suRounded(o.rightPadding), suRounded(10));
    if (content) body->addWidget(content);
    layout->addLayout(body);
    scroll_->setWidget(column_);
    column_->setAutoFillBackground(false);  // setWidget fills it; the panel paints the sheet

    // A child of the panel and not of the scrolled column, so the button stays in place while the
    // content scrolls.
    if (dismissible_ && !o.transparent) {
      close_ = new RoundCloseButton(panel_);
      close_->setObjectName(QStringLiteral("sheet_close"));
      QObject::connect(close_, &QAbstractButton::clicked, this, [this] { closeWith({}); });
    }
  }

  RouteId route() const { return route_; }
  void closeWith(const QVariant& value) {
    // Removal goes by id, so it targets this sheet even when another route lies on top of it.
    if (Router* r = installedRouter()) r->removeRoute(route_, value);
  }

  QSize sizeHint() const override {
    // The frame takes the whole area width but measures the content at the panel's: an area of
    // 1200 with margins of 100 measures at 1000. This matters for text that wraps.
    const int areaWidth = parentWidget() ? parentWidget()->width() : width();
    const int panelWidth = std::max(1, areaWidth - 2 * margin_);
    const int h = column_->hasHeightForWidth() ? column_->heightForWidth(panelWidth)
                                               : column_->sizeHint().height();
    return {areaWidth, std::max(1, h)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    const QPoint pos = e->position().toPoint();
    if (!panel_->geometry().contains(pos)) {
      if (dismissible_) closeWith({});
      return;
    }
    // A tap beside an input takes the keyboard focus away from it.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
      focus->clearFocus();
    if (draggable_) {
      dragging_ = true;
      pressY_ = pos.y();
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    e->accept();
    if (!dragging_) return;
    // The frame stays still while the panel moves, so positions remain comparable with pressY_; an
    // upward drag gives 0.
    dragOffset_ = std::max(0, e->position().toPoint().y() - pressY_);
    place();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (!dragging_) return;
    dragging_ = false;
    // A panel 800 high closes past 200; at exactly 200 it returns to its place.
    const bool far = dragOffset_ > panel_->height() * kDragCloseShare;
    if (far) {
      closeWith({});
      return;
    }
    dragOffset_ = 0;
    place();
  }

 private:
  void place() {
    const int w = std::max(1, width() - 2 * margin_);
    // The panel keeps its full height when dragged, so its lower part slides out of the frame. The
    // close button is raised because the scroll area covers the whole panel.
    panel_->setGeometry(margin_, dragOffset_, w, height());
    scroll_->setGeometry(0, 0, w, height());
    if (close_) {
      close_->move(w - suRounded(48) - close_->width(), suRounded(48));
      close_->raise();
    }
  }

  RouteId route_;
  bool dismissible_;
  bool draggable_;
  int margin_;
  QWidget* panel_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  RoundCloseButton* close_ = nullptr;
  bool dragging_ = false;
  int pressY_ = 0;
  int dragOffset_ = 0;
};

// The parameters are taken by value because they must survive the suspension at co_await. With a
// JSON object expected, a string becomes an empty value instead of reaching the caller.
Task<void> completeWhenClosed(Task<QVariant> route, Completer<QVariant> done, QMetaType type) {
  QVariant value = co_await route;
  if (done.isCompleted()) co_return;  // the caller completed it first
  if (type.isValid() && value.isValid() && value.metaType() != type) value = QVariant();
  done.complete(value);
}

}  // namespace

Task<QVariant> MiSheet::show(QWidget* content, MiSheetOptions options) {
  Completer<QVariant> done = options.completer.value_or(Completer<QVariant>());
  Router* router = installedRouter();
  if (!router) {
    log("MiSheet error no router");
    // show has taken the content over, so with no router to place it, it is deleted here and the
    // caller gets an empty value at once.
    delete content;
    done.complete(QVariant());
    return done.task();
  }
  const bool wide = isWideLayout();
  ModalOptions modal;
  modal.dismissible = options.dismissible;
  modal.maskArgb = kMaskArgb;
  modal.placement = ModalOptions::Placement::bottom;
  // The factory refers to locals of this function, so it must run before pushModal returns.
  Task<QVariant> route =
      router->pushModal([&] { return new SheetFrame(content, options, wide); }, modal);
  completeWhenClosed(std::move(route), done, options.resultType);
  return done.task();
}

bool MiSheet::close(QWidget* inside, const QVariant& value) {
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    // SheetFrame has no Q_OBJECT macro, so qobject_cast could not tell it apart. The nearest
    // enclosing sheet is the one closed.
    if (auto* frame = dynamic_cast<SheetFrame*>(w)) {
      Router* router = installedRouter();
      if (!router || !router->hasRoute(frame->route())) return false;
      // A route that is already leaving can still be on the stack, and a second close is refused
      // with false.
      for (const RouteInfo& r : router->stack())
        if (r.id == frame->route() && r.leaving) return false;
      frame->closeWith(value);
      return true;
    }
  }
  return false;
}

bool MiSheet::wideLayout() {
  if (!wideLayoutQuery()) throw std::runtime_error("application controller not reachable");
  return wideLayoutQuery()();
}

void MiSheet::setWideLayoutQuery(std::function<bool()> query) {
  wideLayoutQuery() = std::move(query);
}
