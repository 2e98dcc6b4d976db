/*
 * Turns the route's arguments into the extraction screen: a title bar, an optional switch and the
 * module tabs side by side in one area. readArgs comes first, because the slide's bounds and
 * buildUi are both taken from the module list, options_ and selected_ that it fills. From then on
 * slide_ holds the position in tab units, and placeTabs turns it into pixels whenever it moves or
 * the page is laid out.
 */
#include "app/features/extract/ai_video_extract_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/extract/ai_video_extract_logic.h"
#include "app/features/extract/extract_file_tab.h"
#include "app/features/extract/extract_link_tab.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/state/module_kind.h"
#include "app/widgets/controls/app_bar.h"

namespace {

constexpr ColorPair kExtractPageColour{argb(0xFFF5F6FA), argb(0xFF121212)};
// Each option is wide enough for a five-character title at the switch's font.
constexpr double kSwitchItemSu = 220;
constexpr double kSwitchBandSu = 126;

}  // namespace

AiVideoExtractPage::AiVideoExtractPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiVideoExtractLogic>());
  readArgs();
  // The last valid position is the last tab's index: three modules give 0 to 2, and an empty list
  // is held at 0 to 0 instead of 0 to -1.
  slide_.setBounds(0, std::max(0, int(logic_->state.moduleList.size()) - 1));
  slide_.setValue(selected_);
  slide_.onValue(timers(), [this] { placeTabs(); });
  buildUi();
}

// Called here while slide_ and the other members still exist; by the time a base destructor runs
// they are gone.
AiVideoExtractPage::~AiVideoExtractPage() { dispose(); }

void AiVideoExtractPage::readArgs() {
  AiVideoExtractState& s = logic_->state;
  options_.clear();
  s.pageTitle = tr_("aivideo_extract_appbar_title");
  // Without arguments options_ stays empty and no pageController is made, so buildUi creates no
  // switch that could reach it through onTabChanged.
  if (routeArgs().isEmpty()) return;
  // A throw midway keeps what was read before it: if module_list fails, the title and module_info
  // stay set and the list is left as it was.
  try {
    if (std::optional<QString> title = routeArg<QString>(QStringLiteral("page_title")))
      if (!title->isNull()) s.pageTitle = *title;
    s.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
    s.moduleList = routeArg<QList<ModuleInfo>>(QStringLiteral("module_list")).value_or(QList<ModuleInfo>());
  } catch (const std::exception& e) {
    log("AiVideoExtract page error ", QString::fromUtf8(e.what()));
  }
  for (int i = 0; i < s.moduleList.size(); ++i) {
    const ModuleInfo& m = s.moduleList.at(i);
    options_.append(SwitchOption{i, m.title});
    if (s.moduleInfo && m.type == s.moduleInfo->type) selected_ = i;  // a later match wins
    log("AiVideoExtract page ", s.moduleInfo ? s.moduleInfo->title : QString(), " ", m.toJson());
  }
  s.pageController = std::make_shared<PageController>(selected_);
}

void AiVideoExtractPage::buildUi() {
  const AiVideoExtractState& s = logic_->state;
  AppBarOptions bar;
  bar.title = s.pageTitle;
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);
  // With fewer than two options band_ and switch_ stay null, and layoutBody gives the band's
  // height to the tabs.
  if (options_.size() >= 2) {
    band_ = new QWidget(this);
    switch_ = new SegmentedSwitch(selected_, [this](int i) { onTabChanged(i); }, options_,
                                  su(kSwitchItemSu), band_);
  }
  if (!s.moduleList.isEmpty()) {
    pages_ = new QWidget(this);
    for (const ModuleInfo& m : s.moduleList) {
      QWidget* tab = nullptr;
      if (m.type == ModuleKind::audio2text_shipin.key())
        tab = new AiVideoExtractFilePage(s.moduleList.last(), pages_);
      else
        tab = new AiVideoExtractLinkPage(s.moduleList.first(), pages_);
      tabs_.append(tab);
    }
  }
  layoutBody();
}

void AiVideoExtractPage::onTabChanged(int index) {
  log("AiVideoExtract page position ", index);
  selected_ = index;
  logic_->state.pageController->jumpToPage(index);
  if (firstChange_) {
    firstChange_ = false;
    slide_.stop();
    slide_.setValue(index);
    placeTabs();
    return;
  }
  slide_.animateTo(index, kExtractTabSlideMs, Curve::cubic(0.25, 0.1, 0.25, 1.0));
  update();
}

void AiVideoExtractPage::layoutBody() {
  if (!appBar_) return;
  int y = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), y);
  if (band_) {
    const int bandH = suRounded(kSwitchBandSu);
    band_->setGeometry(0, y, width(), bandH);
    const QSize hint = switch_->sizeHint().isValid() ? switch_->sizeHint() : QSize(1, suPx(80));
    // Two options make 440 su, centred in the band. The height is held between 1 and the band's
    // own, whatever the hint asks for.
    const int w = suPx(kSwitchItemSu * options_.size());
    const int h = std::min(bandH, std::max(1, hint.height()));
    switch_->setGeometry((width() - w) / 2, (bandH - h) / 2, w, h);
    y += bandH;
  }
  if (pages_) pages_->setGeometry(0, y, width(), std::max(0, height() - y));
  placeTabs();
}

void AiVideoExtractPage::placeTabs() {
  if (!pages_) return;
  const double at = slide_.value();
  const int w = pages_->width();
  for (int i = 0; i < tabs_.size(); ++i) {
    // At position 0.25 in an area 1000 wide, tab 0 lies at -250 and tab 1 at 750, so both show. At
    // position 1 tab 0 lies at -1000 and its right edge is 0, so it is hidden.
    const int x = int(std::lround((i - at) * w));
    tabs_.at(i)->setGeometry(x, 0, w, pages_->height());
    // Only what is in view shows, so the tab out of view reports 0 to its visibility watch.
    tabs_.at(i)->setVisible(x < w && x + w > 0);
  }
}

void AiVideoExtractPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void AiVideoExtractPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kExtractPageColour));
}

void AiVideoExtractPage::mousePressEvent(QMouseEvent* event) {
  // A press that no child takes arrives here and ends text entry, but only when the focused widget
  // belongs to this page.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  Page::mousePressEvent(event);
}

void installVideoExtractPage() {
  // The builder makes a new page without a parent each time it is called.
  setRoutePage(QStringLiteral("/aiVideoExtract"),
               [](const RouteArgs& args) -> Page* { return new AiVideoExtractPage(args); });
}

namespace {

// The shell cannot name the extraction screens, so the page gives its route when the
// application library loads.
const bool kVideoExtractInstalled = [] {
  installVideoExtractPage();
  return true;
}();

}  // namespace
