/*
 * Shows the painting home: a top bar, a header with two type tabs that collapses on scrolling, and
 * a pager with the text and image forms. The route arguments choose the first tab and may carry
 * data to refill its form. Wheel events over either form are caught by eventFilter() and shared by
 * scrollBody() between the header and the list, and layoutBody() turns the collapse into geometry.
 * The examples list returns a record that switches to the matching tab and fills its form. The
 * route itself is registered when the library loads.
 */
#include "app/features/painting/paint_create_page.h"

#include <QtCore/QJsonDocument>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/painting/paint_create_logic.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/features/painting/paint_image2image_logic.h"
#include "app/features/painting/paint_image2image_page.h"
#include "app/features/painting/paint_text2image_logic.h"
#include "app/features/painting/paint_text2image_page.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/lists/code_pager.h"

namespace {

constexpr double kHeaderUnits = 128;
constexpr double kTabSideUnits = 15;

const char kText2Image[] = "text2image";
const char kImage2Image[] = "image2image";

// The renew data of a route: a JSON map, as a map or an object.
std::optional<QJsonObject> renewArg(const RouteArgs& args) {
  const QVariant v = args.value(QStringLiteral("renew_data"));
  // No argument and a null one both mean that there is nothing to refill. So does a value of any
  // type not handled below.
  if (!v.isValid() || v.isNull()) return std::nullopt;
  if (v.metaType() == QMetaType::fromType<QJsonObject>()) return v.toJsonObject();
  if (v.metaType() == QMetaType::fromType<QVariantMap>()) return QJsonObject::fromVariantMap(v.toMap());
  if (v.metaType() == QMetaType::fromType<QJsonValue>() && v.toJsonValue().isObject())
    return v.toJsonValue().toObject();
  return std::nullopt;
}

Task<> openExampleList(QPointer<AiPaintCreatePage> page, ModuleInfo module) {
  Router* r = installedRouter();
  if (!r) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  // The page may be destroyed while the examples list is open, so it is held by QPointer and
  // checked after the wait. The module is a copy from the moment of opening, so the result is
  // applied to the tab it was asked for.
  const QVariant result = co_await r->toNamed(QStringLiteral("/inspireList"), args);
  if (page && !result.isNull() && result.isValid()) page->applyExampleResult(result, module);
}

}  // namespace

AiPaintCreatePage::AiPaintCreatePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  log("AI绘画 initState ", QVariant(routeArgs()));
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) {
    update();
    // The bar picks its theme colours each time it paints.
    if (tabBar_) tabBar_->update();
  });
  logic_ = putLogic(std::make_shared<AiPaintCreateLogic>());
  AiPaintCreateState& s = logic_->state;
  // An unreadable module is logged and the page still opens, on the tab that initialTab_ already
  // names.
  try {
    if (std::optional<ModuleInfo> module = routeArg<ModuleInfo>(QStringLiteral("module_info"))) {
      s.moduleInfo = *module;
      log("AI绘画 module ", module->toJson());
      if (module->type == QLatin1String(kImage2Image)) initialTab_ = 1;
    }
  } catch (const std::exception& e) {
    log("AI绘画 module error ", QString::fromUtf8(e.what()));
  }
  s.renewData = renewArg(routeArgs());
  // The selected tab, the page controller and the tab bar all start from initialTab_; they must
  // agree, or the bar would mark a page that is not shown.
  s.selectedTab = initialTab_;
  s.pageController = std::make_shared<PageController>(initialTab_);
  log("AiPaintCreate initState ", s.renewData ? QJsonValue(*s.renewData) : QJsonValue(QJsonValue::Null));
  buildUi();
}

AiPaintCreatePage::~AiPaintCreatePage() { dispose(); }

ModuleInfo AiPaintCreatePage::moduleForTab(std::optional<int> index) const {
  const int tab = index.value_or(int(logic_->state.selectedTab));
  // The type is written into a copy, so the module in the state keeps the type it came with. Tab 0
  // gives text2image and any other index image2image; without a module an empty record is the
  // base.
  ModuleInfo m = logic_->state.moduleInfo ? logic_->state.moduleInfo->copy() : ModuleInfo::fromJson({});
  m.type = QString::fromLatin1(tab == 0 ? kText2Image : kImage2Image);
  return m;
}

void AiPaintCreatePage::buildUi() {
  auto* title = new QLabel(tr_("paint_appbar_title"));
  QFont f;
  f.setPixelSize(std::max(1, int(std::lround(sp(36)))));
  f.setBold(true);
  title->setFont(f);
  title->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  AppBarOptions bar;
  bar.titleView = title;
  bar.background = ColorPair{argb(0x00000000), argb(0x00000000)};
  bar.actions = {new DemoAppBarButton([this] { openExamples(); }, std::nullopt, colorWhite)};
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  // The header sits inside a clipping widget. layoutBody() shrinks the clip and shifts the header
  // in it, so the hidden part is cut off instead of being drawn over the top bar.
  headerClip_ = new QWidget(this);
  header_ = new QWidget(headerClip_);
  auto* headerCol = new QVBoxLayout(header_);
  headerCol->setContentsMargins(int(su(kTabSideUnits)), 0, int(su(kTabSideUnits)), 0);
  headerCol->addStretch(1);
  tabBar_ = new TypeTabBar(initialTab_, [this](int i) { onTypeChanged(i); },
                           {{0, tr_("paint_create_type_text")}, {1, tr_("paint_create_type_image")}});
  headerCol->addWidget(tabBar_);

  pages_ = new CodePager(logic_->state.pageController, 2, [this](int i) { return buildTab(i); }, this);
  layoutBody();
}

QWidget* AiPaintCreatePage::buildTab(int index) {
  // Only the tab shown first gets the renew data.
  std::optional<QJsonObject> renew;
  // Opened on tab 1, the image form gets the data and the text form gets none.
  if (initialTab_ == index) renew = logic_->state.renewData;
  if (index == 0) {
    textTab_ = new AiPaintText2ImagePage(moduleForTab(0), renew, pages_);
    watchScrolling(textTab_->list());
    return textTab_;
  }
  imageTab_ = new AiPaintImage2ImagePage(moduleForTab(1), renew, pages_);
  watchScrolling(imageTab_->list());
  return imageTab_;
}

// Before the pager exists, the starting tab stands for the position.
double AiPaintCreatePage::tabPosition() const { return pages_ ? pages_->position() : initialTab_; }

// The height is rounded to whole pixels here so that the collapse limit in scrollBody() and the
// geometry in layoutBody() use the same number.
double AiPaintCreatePage::headerHeight() const { return double(std::lround(su(kHeaderUnits))); }

void AiPaintCreatePage::watchScrolling(QScrollArea* list) {
  // Wheel events over a scroll area arrive at its viewport, so the filter goes there and not on
  // the area itself.
  if (list) list->viewport()->installEventFilter(this);
}

bool AiPaintCreatePage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    QScrollArea* list = nullptr;
    // Either tab may not have been built yet, so each pointer is tested before its viewport is
    // compared.
    if (textTab_ && watched == textTab_->list()->viewport()) list = textTab_->list();
    if (imageTab_ && watched == imageTab_->list()->viewport()) list = imageTab_->list();
    if (list) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      // Pixel deltas from touchpads are used as they are. A wheel without them reports angles, 120
      // to a notch: with 3 lines per notch and a single step of 20, one notch gives 60 pixels.
      double delta = wheel->pixelDelta().y();
      if (delta == 0) {
        delta = wheel->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() *
                list->verticalScrollBar()->singleStep();
      }
      if (delta != 0) {
        // Qt reports a turn towards the user as negative, while scrollBody() takes a positive dy
        // as moving down, hence the sign. Returning true stops the list from scrolling a second
        // time by itself.
        scrollBody(-delta, list);
        return true;
      }
    }
  }
  return Page::eventFilter(watched, event);
}

void AiPaintCreatePage::scrollBody(double dy, QScrollArea* list) {
  QScrollBar* bar = list ? list->verticalScrollBar() : nullptr;
  const double full = headerHeight();
  double c = collapse_;
  if (dy > 0) {
    // Moving down collapses the header first, and the list gets the rest. With a full height of
    // 128 and 100 already collapsed, a dy of 60 takes 28 for the header and 32 for the list.
    const double take = std::min(dy, full - c);
    c += take;
    if (bar) bar->setValue(bar->value() + int(std::lround(dy - take)));
  } else if (dy < 0) {
    double rest = -dy;
    if (bar) {
      // Moving up goes the other way: the list returns to its top before the header opens. With
      // the list at 20 and a dy of -60, the list uses 20 and the remaining 40 reduce the collapse.
      const int inner = std::min(bar->value(), int(std::lround(rest)));
      bar->setValue(bar->value() - inner);
      rest -= inner;
    }
    c -= std::min(rest, c);
  }
  // The layout is redone just when the header moved; a pure list scroll leaves the geometry alone.
  if (c != collapse_) {
    collapse_ = c;
    layoutBody();
  }
}

void AiPaintCreatePage::onTypeChanged(int index) {
  // The state is updated before the jump, so moduleForTab() without an index already answers for
  // the new tab.
  logic_->state.selectedTab = index;
  logic_->state.pageController->jumpToPage(index);
}

void AiPaintCreatePage::openExamples() {
  openExampleList(QPointer<AiPaintCreatePage>(this), moduleForTab());
}

void AiPaintCreatePage::applyExampleResult(const QVariant& result, const ModuleInfo& module) {
  log("示例返回: ", result);
  QString text;
  try {
    const QVariantMap map = result.toMap();
    // A result without renew_data is not an error and changes nothing.
    if (!map.contains(QStringLiteral("renew_data"))) return;
    text = map.value(QStringLiteral("renew_data")).toString();
  } catch (const std::exception& e) {
    log("示例返回 创作同款 error ", QString::fromUtf8(e.what()));
    return;
  }
  try {
    log("AI绘画示例返回: ", text);
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse yields a document that is not an object, so bad JSON also ends in
    // the catch below.
    if (!doc.isObject()) throw std::runtime_error("renew_data is not a JSON map");
    const QJsonObject renew = doc.object();
    // The record is read before the tab switches: one that cannot be read leaves the page as it was.
    if (module.type == QLatin1String(kText2Image)) {
      const PaintText2ImagePostData data = PaintText2ImagePostData::fromJson(renew);
      tabBar_->switchTo(0);
      // The form's controller is looked up after the switch; if none is registered, the tab has
      // changed but the record is not applied.
      if (auto t = registry().tryFind<AiPaintText2ImageLogic>()) t->applyRenewData(data);
    } else {
      const PaintImage2ImagePostData data = PaintImage2ImagePostData::fromJson(renew);
      tabBar_->switchTo(1);
      if (auto t = registry().tryFind<AiPaintImage2ImageLogic>()) t->applyRenewData(data);
    }
  } catch (const std::exception& e) {
    log("AI绘画 创作同款 error ", QString::fromUtf8(e.what()));
  }
}

void AiPaintCreatePage::layoutBody() {
  // A resize can arrive before buildUi() has created the widgets.
  if (!appBar_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  const int headerH = int(std::lround(headerHeight()));
  // The header's pixel height depends on the unit scale, so a collapse from an earlier size may
  // now exceed it and is limited again.
  collapse_ = std::clamp(collapse_, 0.0, double(headerH));
  const int shown = headerH - int(std::lround(collapse_));
  // The header's content moves up under the top bar as it collapses.
  headerClip_->setGeometry(0, barH, width(), shown);
  // With a header of 128 and a collapse of 40, the clip is 88 high and the header starts at -40,
  // which leaves its lower 88 pixels visible.
  header_->setGeometry(0, shown - headerH, width(), headerH);
  const int side = int(std::lround(su(kTabSideUnits)));
  // The pager takes what is left below the header and between the side margins; the lower limit of
  // 0 avoids negative sizes in a very small window.
  pages_->setGeometry(side, barH + shown, std::max(0, width() - 2 * side),
                      std::max(0, height() - barH - shown));
}

void AiPaintCreatePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void AiPaintCreatePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kPaintPageColour));
  // The blue fades to full transparency at 200 pixels, so it runs into the page colour without an
  // edge. The top bar's background is transparent and lets it show through.
  QLinearGradient g(0, 0, 0, 200);
  g.setColorAt(0, QColor(25, 115, 249));
  g.setColorAt(1, QColor(25, 115, 249, 0));
  p.fillRect(QRect(0, 0, width(), 200), g);
}

void installPaintCreatePage() {
  setRoutePage(QStringLiteral("/paintCreate"),
               [](const RouteArgs& args) -> Page* { return new AiPaintCreatePage(args); });
}

namespace {

// The shell cannot name the painting screens, so the home gives its route when the
// application library loads.
const bool kPaintCreateInstalled = [] {
  // This runs during static initialisation of the library; the constant exists just to trigger the
  // call.
  installPaintCreatePage();
  return true;
}();

}  // namespace
