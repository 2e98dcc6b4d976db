/*
 * Builds a container page with two form tabs, one making a video from one or two pictures and one
 * from a pair of frames. The container stores the route inputs, finds the starting tab and creates
 * both tabs with their share of those inputs. Each tab parses its renew record before building any
 * widgets, places a picture section ahead of the prompt and hands buildForm a start callback. Once
 * the form exists, the tab watches the selected model to decide whether the model choice is shown.
 * Examples return to the container's controller.
 */
#include "app/features/generators/pages/ai_video_image_ai_video_pages.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>
#include <exception>

#include "app/core/haptic.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/generators/controllers/ai_video_image_ai_video_logic.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/features/generators/pages/sora_picture_pager.h"
#include "app/shell/app_routes.h"
#include "app/state/module_kind.h"
#include "app/state/shell_state.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/forms/section_header.h"

namespace {


// The common base for both tabs, which then add their own differences. The form's own picture slot
// is off because the tabs supply a picture section through beforePrompt.
SoraFormOptions imageVideoTabOptions() {
  SoraFormOptions o;
  o.appBar = false;
  o.pictureSlot = false;
  o.promptTitleKey = QStringLiteral("aivideo_image_ai_video_prompt");
  o.createTitleKey = QStringLiteral("aivideo_image_ai_video_create");
  o.promptHeading = SoraPromptHeading::plain;
  o.topAnchor = true;
  return o;
}

// Takes the base controller type so both tabs can use it. The callbacks hold it weakly, so a pager
// that outlives the controller does nothing when tapped.
SoraPicturePagerActions imageVideoActions(const std::shared_ptr<SoraPictureFormLogic>& logic) {
  std::weak_ptr<SoraPictureFormLogic> weak = logic;
  SoraPicturePagerActions actions;
  actions.pick = [weak](SoraSlot slot, int index) {
    if (auto me = weak.lock()) me->pickSlotPicture(slot, index);
  };
  actions.remove = [weak](SoraSlot slot, int index) {
    if (auto me = weak.lock()) me->clearSlotPicture(slot, index);
  };
  actions.swap = [weak] {
    if (auto me = weak.lock()) me->swapPictures();
  };
  return actions;
}

// The end box sits in the header row and the pager below it. Both get their parent through the
// layouts, so the returned section owns them.
QWidget* imageVideoSection(QWidget* endBox, QWidget* pager) {
  auto* section = new QWidget;
  auto* col = new QVBoxLayout(section);
  col->setContentsMargins(0, 0, 0, suRounded(40));
  col->setSpacing(suRounded(20));
  col->addWidget(buildSectionHeader(tr_("aivideo_image_ai_video_upload"), nullptr, endBox));
  col->addWidget(pager);
  return section;
}

}  // namespace

// ---------------------------------------------------------------------------------------

AiVideoFromImagePage::AiVideoFromImagePage(const GeneratorInputs& inputs, QWidget* parent)
    : SoraFormPage(RouteArgs(), parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoFromImage"));
  logic_ = putLogic(std::make_shared<AiVideoFromImageLogic>());
  AiVideoFromImageState& s = logic_->state;
  // Kept outside the try block because the start callback below copies it for the log; it stays
  // empty if parsing fails.
  std::optional<SoraImagePostData> renew;
  if (inputs.renew) {
    try {
      renew = SoraImagePostData::fromJson(*inputs.renew);
      // The picture count is read before the widgets are made, since it sets both the switch
      // position and the pager's first page.
      initialIndex_ = pictureCountStart(renew->image_num);
      soraTakeImageRecord(s, *renew);
    } catch (const std::exception& e) {
      log(row.page + QStringLiteral(" renewData error "), QString::fromUtf8(e.what()));
    }
  }
  // Replaces the controller before the pager below receives it; doing so later would leave the
  // pager on the old one.
  if (initialIndex_ == 1) s.picturePager = std::make_shared<PageController>(1);

  switch_ = new ToggleSwitch(initialIndex_, [this](int i) { onImageCountChanged(i); },
                             {SwitchOption{0, tr_("aivideo_image_ai_video_switch_one")},
                              SwitchOption{1, tr_("aivideo_image_ai_video_switch_two")}});
  auto* switchBox = new QWidget;
  auto* switchRow = new QHBoxLayout(switchBox);
  switchRow->setContentsMargins(0, 0, 0, 0);
  switchRow->addWidget(switch_);
  pictures_ = new SoraPicturePager(s.pictures, s.picturePager, imageVideoActions(logic_));
  SoraFormOptions options = imageVideoTabOptions();
  options.promptHeading = SoraPromptHeading::optional;
  options.beforePrompt = imageVideoSection(switchBox, pictures_);
  // The renew record is copied because this local ends with the constructor. The row is captured
  // by reference, so the table entry must outlive the callback.
  options.start = [this, &row, renew](const GeneratorInputs& in) {
    logic_->state.moduleInfo = in.module;
    log(row.initLog, renew ? json::compactText(renew->toJson()) : QStringLiteral("null"));
    return logic_->startPage();
  };
  // Set before buildForm, so the handle is there by the time the start callback can run.
  s.switchKey.switchTo = [this](int i) {
    if (switch_) switch_->switchTo(i);
  };
  buildForm(logic_, row, inputs, options);
  // Follows buildForm, because renderOwn() works on the model section that the form provides.
  logic_->state.selectedModel.observe(this, [this] { renderOwn(); });
}

AiVideoFromImagePage::~AiVideoFromImagePage() {
  // The handle captures this page, so it is removed before disposal in case the controller is held
  // elsewhere.
  if (logic_) logic_->state.switchKey.switchTo = nullptr;
  dispose();
}

void AiVideoFromImagePage::onImageCountChanged(int index) {
  logic_->onSwitchChanged(index);
  render();
}

void AiVideoFromImagePage::renderOwn() {
  if (!models() || !logic_) return;
  const AiVideoFromImageState& s = logic_->state;
  // With fewer than two models there is nothing to choose: one model hides the section, two show
  // it. It also stays hidden until hasModels is set.
  models()->setVisible(s.hasModels && s.models.size() >= 2);
}

// ---------------------------------------------------------------------------------------

AiVideoFromFramesPage::AiVideoFromFramesPage(const GeneratorInputs& inputs, QWidget* parent)
    : SoraFormPage(RouteArgs(), parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoFromFrames"));
  logic_ = putLogic(std::make_shared<AiVideoFromFramesLogic>());
  AiVideoFromFramesState& s = logic_->state;
  std::optional<SoraFramesPostData> renew;
  if (inputs.renew) {
    try {
      renew = SoraFramesPostData::fromJson(*inputs.renew);
      // Inside the try block too, so a failure while applying the record is logged like a parse
      // error and the tab still opens.
      soraTakeFramesRecord(s, *renew);
    } catch (const std::exception& e) {
      log(row.page + QStringLiteral(" renewData error "), QString::fromUtf8(e.what()));
    }
  }
  SoraPicturePagerActions actions = imageVideoActions(logic_);
  actions.leftTitleKey = "aivideo_image_ai_frames_upload_two_title_1";
  actions.rightTitleKey = "aivideo_image_ai_frames_upload_two_title_2";
  actions.pairNote = false;
  // Starts on page 1, the page the image tab uses for its second switch position. This tab has no
  // switch, so the pager is made here and not taken from the state.
  pictures_ = new SoraPicturePager(s.pictures, std::make_shared<PageController>(1), std::move(actions));
  auto* endBox = new QWidget;
  // An empty box fills the header place where the image tab has its switch, giving the row a fixed
  // 120-unit end.
  endBox->setFixedHeight(suRounded(120));
  SoraFormOptions options = imageVideoTabOptions();
  options.measureAfterWait = true;
  options.beforePrompt = imageVideoSection(endBox, pictures_);
  // The module is put in the state before startPage() runs, so the controller can read it from
  // there.
  options.start = [this, &row, renew](const GeneratorInputs& in) {
    logic_->state.moduleInfo = in.module;
    log(row.initLog, renew ? json::compactText(renew->toJson()) : QStringLiteral("null"));
    return logic_->startPage();
  };
  buildForm(logic_, row, inputs, options);
  logic_->state.selectedModel.observe(this, [this] { renderOwn(); });
}

// Unlike the image tab, this one gives its controller no callback into the page, so there is no
// handle to clear first.
AiVideoFromFramesPage::~AiVideoFromFramesPage() { dispose(); }

void AiVideoFromFramesPage::renderOwn() {
  if (!models() || !logic_) return;
  const AiVideoFromFramesState& s = logic_->state;
  // The same rule as in the image tab: the section needs hasModels and at least two entries.
  models()->setVisible(s.hasModels && s.models.size() >= 2);
}

// ---------------------------------------------------------------------------------------

AiVideoImageAiVideoPage::AiVideoImageAiVideoPage(const RouteArgs& args, QWidget* parent)
    : SoraTabContainerPage(args, parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoImageAiVideo"));
  logic_ = putLogic(std::make_shared<AiVideoImageAiVideoLogic>());
  AiVideoImageAiVideoState& s = logic_->state;
  const GeneratorInputs inputs = generatorRouteInputs(routeArgs(), row);
  s.moduleInfo = inputs.module;
  // Stored in the state first, because the tab inputs further down are made from the state's
  // copies.
  s.renewData = inputs.renew;
  const GeneratorContainerStart start = startGeneratorContainer(row, inputs);
  s.tabIndex.set(start.startTab);
  s.pageController = start.pages;

  AppBarOptions bar;
  bar.title = ModuleKind::sora.displayLabel();
  bar.actions = {new DemoAppBarButton([this] {
    haptic();
    openExamples();
  })};

  // Both tabs now: an example returned later always finds its tab's controller.
  const GeneratorPageRow& imageRow = *generatorPageRow(QStringLiteral("AiVideoFromImage"));
  const GeneratorPageRow& framesRow = *generatorPageRow(QStringLiteral("AiVideoFromFrames"));
  image_ = new AiVideoFromImagePage(generatorTabInputs(s.moduleInfo, s.renewData, 0, start.startTab, imageRow), this);
  // The tab's position and the starting tab go in together. If the page starts on tab 0, this call
  // passes 1 and 0, so the frames tab is not the one shown first.
  frames_ = new AiVideoFromFramesPage(generatorTabInputs(s.moduleInfo, s.renewData, 1, start.startTab, framesRow), this);
  Tabs tabs;
  tabs.appBar = buildAppBar(bar);
  tabs.first = image_;
  tabs.second = frames_;
  tabs.firstTitle = tr_("aivideo_image_ai_type_image");
  tabs.secondTitle = tr_("aivideo_image_ai_type_frames");
  // Called last, since it needs both pages, the titles and the bar, as well as the tab index and
  // pager set in the state above.
  buildTabs(s, start.startTab, tabs);
}

AiVideoImageAiVideoPage::~AiVideoImageAiVideoPage() { dispose(); }

void AiVideoImageAiVideoPage::openExamples() {
  // The tab of the tap decides where the example goes, whatever is shown when it returns.
  std::weak_ptr<AiVideoImageAiVideoLogic> weak = logic_;
  openSoraTabExamples(logic_, logic_->moduleForTab(), [weak](QVariant result, ModuleInfo shown) -> Task<> {
    // The awaited call runs on the locked pointer, which keeps the controller alive until the
    // returned example has been handled.
    if (auto me = weak.lock()) co_await me->onExamplesReturned(std::move(result), std::move(shown));
  });
}

void installAiVideoImageAiVideoPage() {
  setRoutePage(QStringLiteral("/aiVideoImageAiVideo"),
               [](const RouteArgs& args) -> Page* { return new AiVideoImageAiVideoPage(args); });
}

namespace {

// Static initialisation makes the registration call; the stored value itself carries no
// information.
const bool kAiVideoImageAiVideoPageInstalled = [] {
  installAiVideoImageAiVideoPage();
  return true;
}();

}  // namespace
