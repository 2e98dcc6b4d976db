/*
 * Shows a scrolling form for choosing a video effect and one or two pictures, driven by a single
 * controller's state. The constructor copies the route inputs into that state, builds the
 * sections, connects handles and observers, renders and lays out once, and asks for the page data
 * last. Taps go to the controller, and its changes return through the observers to render(), which
 * rebuilds the effect strip when the effect list differs from the one shown. The controller also
 * drives the switch and the strip's scrolling through callbacks into the page, which the
 * destructor clears. Waiting coroutines hold the controller and check that it is still open before
 * using it.
 */
#include "app/features/generators/pages/ai_video_effect_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/core/animation.h"
#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/generators/controllers/ai_video_effect_logic.h"
#include "app/features/generators/pages/generator_start.h"
#include "app/features/generators/pages/sora_picture_pager.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/state/sora_effect_state.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/hot_case_strip.h"
#include "app/widgets/forms/section_header.h"
#include "app/widgets/layout/form_list.h"
#include "app/widgets/lists/sideways_strip.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/hot_case_sheet.h"

namespace {

constexpr ColorPair kEffectPageColour{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kEffectNameGrey{argb(0xFF999999), argb(0xFF888888)};
const QColor kEffectSelectedBlue(0x19, 0x73, 0xF9);
constexpr double kEffectCardWidthUnits = 193 * 1.2;
constexpr double kEffectCardHeightUnits = 258 * 1.2;
constexpr double kEffectBorderUnits = 3 * 1.2;
constexpr double kEffectNameUnits = 56;

// Called again from render(), because a fill made for one theme has to be replaced when the theme
// changes.
void effectFillPage(QWidget* w) {
  fillWithThemeColour(w, kEffectPageColour);
}

// One effect: its preview (only through NetImageView), a blue border when selected, and its
// name on one line under it.
class EffectCard : public QAbstractButton {
 public:
  // The preview is a child widget covering the upper part of the card, so the button itself paints
  // nothing but the name underneath.
  explicit EffectCard(const VideoEffectItem& item) : name_(item.name) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suRounded(kEffectCardWidthUnits), suRounded(kEffectCardHeightUnits + kEffectNameUnits));
    PictureViewOptions o;
    o.fit = BoxFit::cover;
    o.radius = su(16);
    o.placeholder = [] { return newPictureLoadingMark(48, kEffectSelectedBlue); };
    o.errorView = [] { return newBrokenPictureMark(64); };
    preview_ = new NetImageView(item.image_url, o, this);
    // Without this the preview would take the mouse presses over the picture and the button would
    // not report a click there.
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    preview_->setGeometry(0, 0, suRounded(kEffectCardWidthUnits), suRounded(kEffectCardHeightUnits));
  }
  void setSelected(bool on) {
    // render() calls this for every card on each pass, so an unchanged card skips the repaint.
    if (selected_ == on) return;
    selected_ = on;
    update();
  }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = suRounded(kEffectCardHeightUnits);
    QFont f = pixelFont(sp(26));
    f.setWeight(selected_ ? QFont::Medium : QFont::Normal);
    p.setFont(f);
    p.setPen(selected_ ? kEffectSelectedBlue : pickThemeColor(kEffectNameGrey));
    // The name starts 10 units under the preview and takes the rest of the card, about 46 of the
    // 56 units. A name wider than the card is cut with an ellipsis on the right.
    const QRect nameRect(0, h + suRounded(10), width(), height() - h - suRounded(10));
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(f).elidedText(name_, Qt::ElideRight, width()));
  }

 private:
  QString name_;
  NetImageView* preview_ = nullptr;
  bool selected_ = false;
};

// The border over the preview, drawn above the picture.
class EffectCardBorder : public QWidget {
 public:
  // A separate child is needed because a widget's own painting lies beneath its children. It must
  // be created after the preview, since later siblings stack on top.
  explicit EffectCardBorder(EffectCard* card) : QWidget(card), card_(card) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, suRounded(kEffectCardWidthUnits), suRounded(kEffectCardHeightUnits));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!card_->selected()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = su(kEffectBorderUnits);
    p.setPen(QPen(kEffectSelectedBlue, w));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so the rectangle is drawn in by half the pen width. A
    // 3.6-unit border is inset by 1.8 units and stays wholly inside the widget instead of being
    // clipped to half.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), su(16), su(16));
  }

 private:
  EffectCard* card_;
};

// Both parameters are taken by value: the coroutine outlives the call, so it needs its own hold on
// the controller and its own copy of the item, whatever happens to the list it came from.
Task<> effectHotCase(std::shared_ptr<AiVideoImageAiEffectLogic> logic, ExploreItem item) {
  std::optional<QJsonObject> params = co_await showHotCaseSheet(item);
  // The page may have closed while the sheet was open, so the controller is checked after the wait
  // and before it is touched.
  if (!params || logic->isClosed()) co_return;
  // A record that cannot be read or applied ends in the log, so the exception does not leave the
  // coroutine.
  try {
    co_await logic->setRenewData(SoraEffectPostData::fromJson(*params));
  } catch (const std::exception& e) {
    log(AiVideoImageAiEffectLogic::logPrefix() + QStringLiteral(" 创作同款 error "), QString::fromUtf8(e.what()));
  }
}

// Opens the examples list for the page's module and passes the choice back to the controller,
// which the coroutine keeps alive during the wait. Without an installed router it does nothing.
Task<> effectExamples(std::shared_ptr<AiVideoImageAiEffectLogic> logic) {
  Router* r = installedRouter();
  if (!r) co_return;
  const std::optional<ModuleInfo>& module = logic->state.moduleInfo;
  RouteArgs args;
  // With no module in the state, the list still receives a ModuleInfo, built from an empty object.
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module ? *module : ModuleInfo::fromJson({})));
  const QVariant result = co_await r->toNamed(QStringLiteral("/inspireList"), args);
  // Leaving the list without a choice gives an invalid or null result, which must not reach the
  // controller.
  if (logic->isClosed() || !result.isValid() || result.isNull()) co_return;
  co_await logic->onExamplesReturned(result);
}

}  // namespace

// Nine effects take two rows and give {0,1}, {2,3}, {4,5}, {6,7}, {8}; the inner std::min keeps
// the last column short. Five effects take one row and give five single-entry columns. A count of
// zero gives an empty list.
QList<QList<int>> effectStripColumns(int count) {
  const int rows = effectStripRows(count);
  QList<QList<int>> columns;
  for (int start = 0; start < count; start += rows) {
    QList<int> column;
    for (int i = start; i < std::min(count, start + rows); ++i) column << i;
    columns << column;
  }
  return columns;
}

AiVideoImageAiEffectPage::AiVideoImageAiEffectPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoImageAiEffect"));
  const GeneratorInputs inputs = generatorRouteInputs(routeArgs(), row);
  auto logic = std::make_shared<AiVideoImageAiEffectLogic>();
  AiVideoImageAiEffectState& s = logic->state;
  s.moduleInfo = inputs.module;
  // A record that fails to parse is logged and the page opens as if none had come: initialIndex_
  // stays 0 and no renew record is stored.
  if (inputs.renew) {
    try {
      SoraEffectPostData renew = SoraEffectPostData::fromJson(*inputs.renew);
      // Must be read before the next line, which moves the record away.
      initialIndex_ = pictureCountStart(renew.image_num);
      s.renewData = std::make_shared<SoraEffectPostData>(std::move(renew));
    } catch (const std::exception& e) {
      log(row.page + QStringLiteral(" renewData error "), QString::fromUtf8(e.what()));
    }
  }
  // Has to happen before the picture pager is built, because the pager is given this controller.
  // Index 1 then opens on the same page that the switch shows as selected.
  if (initialIndex_ == 1) s.picturePager = std::make_shared<PageController>(1);
  logic_ = putLogic(std::move(logic));
  log(row.initLog, logic_->state.renewData ? json::compactText(logic_->state.renewData->toJson()) : QStringLiteral("null"));
  // The local pointer was moved from above, so the state is reached through logic_ from here on.
  AiVideoImageAiEffectState& st = logic_->state;

  AppBarOptions bar;
  bar.title = st.moduleInfo ? st.moduleInfo->title : QString();
  bar.actions = {new DemoAppBarButton([this] { openExamples(); })};
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  list_ = buildFormList(this);
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // The strip gets a function instead of a list, so it reads the current hot cases when it asks.
  // The captured reference points into the controller's state.
  hotCases_ = new HotCaseStrip([&st]() -> const QList<ExploreItem>& { return st.hotCases; },
                               HotCaseStrip::Header::full, kEffectPageColour, [this](int i) { openHotCase(i); });
  col->addWidget(hotCases_);

  // Holds just the header for now; buildEffectStrip() adds the cards beneath it once there are
  // effects.
  stripSection_ = new QWidget;
  auto* stripCol = new QVBoxLayout(stripSection_);
  stripCol->setContentsMargins(0, 0, 0, suRounded(40));
  stripCol->setSpacing(suRounded(20));
  stripCol->addWidget(buildSectionHeader(tr_("aivideo_image_ai_video_effect")));
  col->addWidget(stripSection_);

  // Upload section: the title with the switch at its far end, then the pager.
  switch_ = new ToggleSwitch(initialIndex_, [this](int i) { onImageCountChanged(i); },
                             {SwitchOption{0, tr_("aivideo_image_ai_video_switch_one")},
                              SwitchOption{1, tr_("aivideo_image_ai_video_switch_two")}});
  auto* switchBox = new QWidget;
  auto* switchRow = new QHBoxLayout(switchBox);
  switchRow->setContentsMargins(0, 0, 0, 0);
  switchRow->addWidget(switch_);
  col->addWidget(buildSectionHeader(tr_("aivideo_image_ai_video_upload"), nullptr, switchBox));
  col->addSpacing(suRounded(20));
  SoraPicturePagerActions actions;
  // The picture and submit callbacks hold the controller weakly, so the widgets do not keep it
  // alive and a late call finds nothing to do.
  std::weak_ptr<AiVideoImageAiEffectLogic> weak = logic_;
  actions.pick = [weak](SoraSlot slot, int index) {
    if (auto me = weak.lock()) me->pickSlotPicture(slot, index);
  };
  actions.remove = [weak](SoraSlot slot, int index) {
    if (auto me = weak.lock()) me->clearSlotPicture(slot, index);
  };
  actions.swap = [weak] {
    if (auto me = weak.lock()) me->swapPictures();
  };
  pictures_ = new SoraPicturePager(st.pictures, st.picturePager, std::move(actions));
  col->addWidget(pictures_);
  auto* end = new QWidget;
  end->setFixedHeight(suRounded(260));
  col->addWidget(end);
  col->addStretch(1);
  list_->setWidget(content);
  effectFillPage(content);

  CreateButtonOptions createOptions;
  // These two options are addresses, not copies, so the button can follow later changes; the
  // values must stay in place as long as it uses them.
  createOptions.enabled = &st.submitEnabled;
  createOptions.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create_ = buildCreateButton(this, st.credits, tr_("aivideo_image_ai_video_create"), [weak] {
    if (auto me = weak.lock()) me->submit();
  }, createOptions);
  effectFillPage(create_);

  // The controller's handles on the switch and the strip.
  st.switchKey.switchTo = [this](int i) { switch_->switchTo(i); };
  stripScroll_ = std::make_unique<AnimationController>(kEffectStripScrollMs);
  // The animation's value is the scroll offset in pixels, rounded for the scroll bar. The strip
  // can be missing or replaced while the animation runs, hence the check.
  stripScroll_->onValue(this, [this] {
    if (strip_) strip_->horizontalScrollBar()->setValue(int(std::lround(stripScroll_->value())));
  });
  // Both measurements read strip_ at the time of the call, so they follow a rebuilt strip and give
  // 0 when there is none.
  st.effectScroller.visibleWidth = [this] { return strip_ ? double(strip_->viewport()->width()) : 0.0; };
  st.effectScroller.maxExtent = [this] { return strip_ ? double(strip_->horizontalScrollBar()->maximum()) : 0.0; };
  st.effectScroller.animateTo = [this](double offset) { scrollStripTo(offset); };
  st.selectedEffect.observe(this, [this] { render(); });
  st.switchVisible.observe(this, [this] { render(); });
  logic_->onUpdate(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); });
  Units::observe(this, [this] { layoutPage(); });
  render();
  layoutPage();
  // Comes last so that the handles, observers and widgets are in place before any loaded data can
  // trigger them.
  logic_->loadPageData();
}

AiVideoImageAiEffectPage::~AiVideoImageAiEffectPage() {
  // A coroutine may still hold the controller after the page is gone, so its callbacks into the
  // page are removed before anything is torn down.
  if (logic_) {
    logic_->state.switchKey.switchTo = nullptr;
    logic_->state.effectScroller = {};
  }
  dispose();
}

// Animates from where the strip stands now, stopping at its end. With a maximum of 600, an offset
// of 800 is cut to 600.
void AiVideoImageAiEffectPage::scrollStripTo(double offset) {
  if (!strip_) return;
  QScrollBar* bar = strip_->horizontalScrollBar();
  // The upper bound is at least 1, so the range is not empty when the cards fit without scrolling.
  // Bounds go first, since the start value and the target belong to this strip's range.
  stripScroll_->setBounds(0, std::max(1.0, double(bar->maximum())));
  stripScroll_->setValue(bar->value());
  stripScroll_->animateTo(std::min(offset, double(bar->maximum())), kEffectStripScrollMs,
                          Curve::cubic(0.42, 0, 0.58, 1));
}

// Keeps three things in step: the strip widget, cards_ and shownEffects_. An unchanged list
// returns early, which leaves the cards and the user's scroll position alone.
void AiVideoImageAiEffectPage::buildEffectStrip() {
  const QList<VideoEffectItem>& effects = logic_->state.effects;
  if (effects == shownEffects_) return;
  shownEffects_ = effects;
  if (strip_) {
    // Deletion waits for the event loop because a rebuild can start inside a card's own click
    // handler. The pointer is cleared at once, so the scroll handles stop using the old strip.
    strip_->deleteLater();
    strip_ = nullptr;
  }
  cards_.clear();
  // With no effects strip_ stays null, and the section shows its header alone.
  if (effects.isEmpty()) return;
  auto* content = new QWidget;
  auto* grid = new QGridLayout(content);
  // The gap is what remains of the pitch after the card width, so the left edges of neighbouring
  // columns lie one pitch apart.
  const int gap = suRounded(kEffectStripPitchUnits - kEffectCardWidthUnits);
  grid->setContentsMargins(suRounded(kEffectStripPaddingUnits), 0, suRounded(kEffectStripPaddingUnits), 0);
  grid->setHorizontalSpacing(gap);
  grid->setVerticalSpacing(suRounded(20));
  const QList<QList<int>> columns = effectStripColumns(int(effects.size()));
  for (int j = 0; j < columns.size(); ++j) {
    for (int r = 0; r < columns.at(j).size(); ++r) {
      const int i = columns.at(j).at(r);
      auto* card = new EffectCard(effects.at(i));
      new EffectCardBorder(card);
      // The captured index refers to shownEffects_, and stays right because a changed list
      // replaces these cards.
      QObject::connect(card, &QAbstractButton::clicked, this, [this, i] { onEffectTap(i); });
      grid->addWidget(card, r, j, Qt::AlignTop | Qt::AlignLeft);
      while (cards_.size() <= i) cards_ << nullptr;
      // Stored by list index rather than grid position, so render() can pair cards_ with
      // shownEffects_ entry by entry.
      cards_[i] = card;
    }
  }
  const int rows = effectStripRows(int(effects.size()));
  // Must match the grid: two rows need two card heights plus one 20-unit gap, one row needs a card
  // height and no gap.
  const int height = rows * suRounded(kEffectCardHeightUnits + kEffectNameUnits) + (rows - 1) * suRounded(20);
  strip_ = buildSidewaysStrip(content, height);
  stripSection_->layout()->addWidget(strip_);
}

// Brings the widgets in line with the state and can be called at any time. The strip is rebuilt
// before the selection loop, since that loop indexes shownEffects_ by the positions in cards_.
void AiVideoImageAiEffectPage::render() {
  if (!logic_) return;
  const AiVideoImageAiEffectState& s = logic_->state;
  hotCases_->render();
  buildEffectStrip();
  const QString selected = s.selectedEffect.get().effect_id;
  for (int i = 0; i < cards_.size(); ++i) {
    auto* card = static_cast<EffectCard*>(cards_.at(i));
    if (!card) continue;
    // An empty selected id marks no card, even if an effect in the list has an empty id too.
    const bool on = !selected.isEmpty() && shownEffects_.at(i).effect_id == selected;
    card->setSelected(on);
    // The border has no meta-object: findChildren by its type would hand back every child.
    for (QWidget* child : card->findChildren<QWidget*>())
      if (dynamic_cast<EffectCardBorder*>(child)) child->update();
  }
  switch_->setVisible(s.switchVisible.get());
  create_->setCredits(s.credits);
  effectFillPage(list_->widget());
  effectFillPage(create_);
  if (appBar_) appBar_->update();
  update();
}

void AiVideoImageAiEffectPage::onEffectTap(int index) {
  // Indexes the list the cards were made from, not the state's list, so the tapped card and the
  // chosen effect agree.
  if (index < 0 || index >= shownEffects_.size()) return;
  haptic();
  logic_->selectEffect(shownEffects_.at(index));
}

void AiVideoImageAiEffectPage::onImageCountChanged(int index) {
  // The controller takes the new count first, so the render that follows shows the state it
  // leaves.
  logic_->onSwitchChanged(index);
  render();
}

void AiVideoImageAiEffectPage::openExamples() { effectExamples(logic_); }

void AiVideoImageAiEffectPage::openHotCase(int index) {
  const QList<ExploreItem>& cases = logic_->state.hotCases;
  // The list belongs to the state and may have changed since the strip was drawn, so the index is
  // checked again here.
  if (index < 0 || index >= cases.size()) return;
  haptic();
  effectHotCase(logic_, cases.at(index));
}

void AiVideoImageAiEffectPage::layoutPage() {
  if (!list_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  // The list and the create bar share what is left under the top bar: a height of 800 with a bar
  // of 100 gives 700 from y = 100. A page shorter than its bar gets a height of 0, not a negative
  // one.
  placeCreateBar(list_, create_, QRect(0, barH, width(), std::max(0, height() - barH)));
}

void AiVideoImageAiEffectPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

void AiVideoImageAiEffectPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The colour is picked while painting, so the update() in render() is enough to show a theme
  // change.
  p.fillRect(rect(), pickThemeColor(kEffectPageColour));
}

void installAiVideoEffectPage() {
  setRoutePage(QStringLiteral("/aiVideoImageAiEffect"),
               [](const RouteArgs& args) -> Page* { return new AiVideoImageAiEffectPage(args); });
}

namespace {

// Runs the registration as part of static initialisation; the bool exists to give that call a
// place.
const bool kAiVideoEffectPageInstalled = [] {
  installAiVideoEffectPage();
  return true;
}();

}  // namespace
