/*
 * Defines two form pages that differ in their controller, table row and log text, and leaves the
 * form itself to the shared base class. Each constructor registers its controller, sets the
 * options and then calls buildForm with the inputs read from the route. Registration at library
 * load ties each route to a factory for its page.
 */
#include "app/features/generators/pages/ai_video_image_ai_pages.h"

#include "app/features/generators/controllers/sora_members.h"
#include "app/shell/app_routes.h"

AiVideoImageAiDaihuoPage::AiVideoImageAiDaihuoPage(const RouteArgs& args, QWidget* parent)
    : SoraFormPage(args, parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoImageAiDaihuo"));
  // The controller has to exist before buildForm below, which receives it.
  logic_ = putLogic(std::make_shared<AiVideoImageAiDaihuoLogic>());
  SoraFormOptions options;
  options.aiWritingLog = QStringLiteral("带货视频 AI生成文案结果 ");
  buildForm(logic_, row, generatorRouteInputs(routeArgs(), row), options);
}

// Disposing here, not in a base destructor, means logic_ has not been destroyed yet.
AiVideoImageAiDaihuoPage::~AiVideoImageAiDaihuoPage() { dispose(); }

AiVideoImageAiMendianPage::AiVideoImageAiMendianPage(const RouteArgs& args, QWidget* parent)
    : SoraFormPage(args, parent) {
  const GeneratorPageRow& row = *generatorPageRow(QStringLiteral("AiVideoImageAiMendian"));
  logic_ = putLogic(std::make_shared<AiVideoImageAiMendianLogic>());
  SoraFormOptions options;
  options.aiWritingLog = QStringLiteral("门店引流 AI生成文案结果 ");
  // The inputs are resolved against the same row that builds the form, so both rest on one table
  // entry.
  buildForm(logic_, row, generatorRouteInputs(routeArgs(), row), options);
}

AiVideoImageAiMendianPage::~AiVideoImageAiMendianPage() { dispose(); }

void installAiVideoImageAiPages() {
  setRoutePage(QStringLiteral("/aiVideoImageAiDaihuo"),
               [](const RouteArgs& args) -> Page* { return new AiVideoImageAiDaihuoPage(args); });
  setRoutePage(QStringLiteral("/aiVideoImageAiMendian"),
               [](const RouteArgs& args) -> Page* { return new AiVideoImageAiMendianPage(args); });
}

namespace {

// The shell cannot name the generator screens, so the pages give their routes when the
// application library loads.
const bool kAiVideoImageAiPagesInstalled = [] {
  installAiVideoImageAiPages();
  return true;
}();

}  // namespace
