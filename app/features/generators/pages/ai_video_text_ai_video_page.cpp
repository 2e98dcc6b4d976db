/*
 * Builds the text-to-video form on the shared template, with a start routine and a picker rule of
 * its own. The constructor creates the controller and hands its options to buildForm, which calls
 * back into startTextToVideoPage to fill the state and begin the first load. Later controller
 * updates reach renderOwn through the template's render. The route is registered during static
 * initialization.
 */
#include "app/features/generators/pages/ai_video_text_ai_video_page.h"

#include <exception>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/features/generators/controllers/ai_video_text_ai_video_logic.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/shell/app_routes.h"

Task<> startTextToVideoPage(AiVideoTextAiVideoLogic& logic, const GeneratorPageRow& row, const GeneratorInputs& inputs) {
  AiVideoTextAiVideoState& s = logic.state;
  s.moduleInfo = inputs.module;
  std::optional<SoraTextPostData> renew;
  if (inputs.renew) {
    try {
      renew = SoraTextPostData::fromJson(*inputs.renew);
      // The shared state holds the common form; the text record itself stays local and is kept for
      // the log line below.
      s.renewData = std::make_shared<SoraCommonPostData>(renew->toCommon());
    } catch (const std::exception& e) {
      log(row.page + QStringLiteral(" renewData error "), QString::fromUtf8(e.what()));
    }
  }
  log(row.initLog, renew ? json::compactText(renew->toJson()) : QStringLiteral("null"));
  return logic.startPage();
}

AiVideoTextAiVideoPage::AiVideoTextAiVideoPage(const RouteArgs& args, QWidget* parent) : SoraFormPage(args, parent) {
  // The name must be in the table, since the result is dereferenced; the static table keeps the
  // reference captured by start valid.
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoTextAiVideo"));
  // Set before buildForm, which runs the start lambda that dereferences logic_.
  logic_ = putLogic(std::make_shared<AiVideoTextAiVideoLogic>());
  SoraFormOptions options;
  options.pictureSlot = false;
  options.promptTitleKey = QStringLiteral("aivideo_text_ai_video_prompt");
  options.promptHeading = SoraPromptHeading::plain;
  options.createTitleKey = QStringLiteral("aivideo_text_ai_video_create");
  options.start = [this, &row](const GeneratorInputs& in) { return startTextToVideoPage(*logic_, row, in); };
  buildForm(logic_, row, generatorRouteInputs(routeArgs(), row), options);
  // The picker redraws by itself on a model choice (its listener came first): hide it after.
  logic_->state.selectedModel.observe(this, [this] { renderOwn(); });
}

AiVideoTextAiVideoPage::~AiVideoTextAiVideoPage() { dispose(); }

void AiVideoTextAiVideoPage::renderOwn() {
  if (!models() || !logic_) return;
  const AiVideoTextAiVideoState& s = logic_->state;
  // One model hides the picker, two show it, but only once hasModels is set.
  models()->setVisible(s.hasModels && s.models.size() >= 2);
}

void installAiVideoTextAiVideoPage() {
  setRoutePage(QStringLiteral("/aiVideoTextAiVideo"),
               [](const RouteArgs& args) -> Page* { return new AiVideoTextAiVideoPage(args); });
}

namespace {

const bool kAiVideoTextAiVideoPageInstalled = [] {
  installAiVideoTextAiVideoPage();
  return true;
}();

}  // namespace
