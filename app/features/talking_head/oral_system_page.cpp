/*
 * Has the script read by a stock voice, adding to the shared reading page a section title and what
 * happens when a voice is picked. The constructor points system_ and the base's logic_ at one
 * object and then builds the interface, at a stage where virtual calls reach these overrides.
 */
#include "app/features/talking_head/oral_system_page.h"

#include <QtWidgets/QVBoxLayout>

#include "app/core/translations.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "app/shell/app_routes.h"

OralSystemPage::OralSystemPage(const RouteArgs& args, QWidget* parent)
    : OralReadingPage(args, nullptr, QStringLiteral("OralSystem")) {
  setParent(parent);
  setObjectName(QStringLiteral("oral_system_page"));
  system_ = putLogic(std::make_shared<OralSystemLogic>());
  logic_ = system_;
  buildReadingUi(QStringLiteral("aivideo_oral_system"), QStringLiteral("aivideo_oral_system_prompt"),
                 QStringLiteral("aivideo_oral_system_by_ai"), QStringLiteral("aivideo_oral_system_btn"),
                 OralVoiceRow::Look::stock);
}

OralSystemPage::~OralSystemPage() { dispose(); }

void OralSystemPage::buildVoiceHeader(QVBoxLayout* section) {
  section->addWidget(buildOralSectionTitle(tr_("aivideo_oral_system_sound")));
}

// The logic takes the selection first, then setSampleVoice gets the same voice.
void OralSystemPage::pickVoice(const VoiceInfo& voice) {
  system_->speakerSelect(voice);
  setSampleVoice(voice);
}

void installOralSystemPage() {
  setRoutePage(QStringLiteral("/aiVideoOralSystem"), [](const RouteArgs& args) -> Page* { return new OralSystemPage(args); });
}

namespace {
const bool kOralSystemInstalled = [] {
  installOralSystemPage();
  return true;
}();
}  // namespace
