/*
 * Drives the prompt form by keeping state.params, which describes the song to create, in step with
 * the observable fields of the page. Text reaches it from typing, from renewed work data or from
 * an applied example, and the prompt setter ends in checkSubmit(), which decides whether
 * submitting is possible. The music types are built only after the request for ready prompts has
 * ended, so the wanted type waits in state.params until then.
 */
#include "app/features/music/music_prompt_logic.h"

#include <QtCore/QJsonArray>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"

namespace {

const char kPromptPrefix[] = "AiMusicCreatePrompt";

}  // namespace

AiMusicCreatePromptLogic::AiMusicCreatePromptLogic(std::shared_ptr<AppLogic> app)
    : MusicTabLogic(QString::fromLatin1(kPromptPrefix), QStringLiteral("inspiration"), std::move(app)) {
  state.titlePlaceholder = tr_("aimusic_create_title_placeholder");
  state.promptPlaceholder = tr_("aimusic_create_prompt_placeholder");
}

AiMusicCreatePromptLogic::~AiMusicCreatePromptLogic() = default;

Task<> AiMusicCreatePromptLogic::start(std::optional<MusicCreateParams> renew) {
  auto self = guard();
  co_await delay(kMusicStartDelayMs);
  // The page can close during either wait, so this is tested after each of them.
  if (isClosed()) co_return;
  state.renewData = std::move(renew);
  // An earlier random pick is not this example: its id would be compared against it.
  state.appliedExample.reset();
  state.params.type = ownType();
  co_await delay(kMusicStartDelayMs);
  if (isClosed()) co_return;
  fetchCost();
  // Must come before the examples are loaded: buildMusicTypes() selects by
  // state.params.music_type, which the renewed data fills.
  applyRenewData();
  loadPromptExamples();
}

void AiMusicCreatePromptLogic::applyRenewData() {
  if (!state.renewData) return;
  log(kPromptPrefix, " logic renewData ", state.renewData->toJson());
  state.params = *state.renewData;
  // The copied parameters bring their own type, which must not replace that of this tab.
  state.params.type = ownType();
  setTitleText(state.params.title);
  setPromptText(state.params.inspiration);
}

void AiMusicCreatePromptLogic::setPromptText(const QString& text) {
  // Set first, so that onPromptChanged() finds the same text and does not set it a second time.
  state.promptText.forceSet(text);
  onPromptChanged(text);
}

void AiMusicCreatePromptLogic::onPromptChanged(const QString& text) {
  state.params.inspiration = text;
  if (state.promptText.get() != text) state.promptText.set(text);
  // Counts UTF-16 units, so a character outside the basic plane, such as many emoji, counts as
  // two.
  state.promptCount.set(int(text.size()));
  checkSubmit();
}

void AiMusicCreatePromptLogic::buildMusicTypes() {
  state.typesReady = false;
  state.musicTypes = {
      {QStringLiteral("song"), tr_("aimusic_create_type_1"), QString()},
      {QStringLiteral("pure"), tr_("aimusic_create_type_2"), QString()},
  };
  selectTypeById(state.params.music_type);
  state.typesReady = true;
}

void AiMusicCreatePromptLogic::selectMusicType(const MusicType& type) {
  state.selectedMusicType.set(type);
  state.params.music_type = type.type_id;
}

// An id that is not in the list, an empty one included, falls back to the first type, "song".
// Before the types are built it changes nothing, and state.params keeps the id for later.
void AiMusicCreatePromptLogic::selectTypeById(const QString& id) {
  if (state.musicTypes.isEmpty()) return;
  for (const MusicType& type : state.musicTypes) {
    if (type.type_id == id) {
      selectMusicType(type);
      return;
    }
  }
  selectMusicType(state.musicTypes.first());
}

Task<> AiMusicCreatePromptLogic::loadPromptExamples() {
  auto self = guard();
  ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/music/prompt"), QJsonObject());
  try {
    if (!answer.success) throw JsonTypeError(answer.message);
    const QJsonValue list = answer.data.toObject().value(QStringLiteral("list"));
    if (list.isArray() && !list.toArray().isEmpty()) {
      // Collected apart from the state: one bad entry throws and the earlier examples stay whole.
      // An empty list leaves them in place too.
      QList<MusicPromptExample> read;
      for (const QJsonValue& v : list.toArray()) {
        if (!v.isObject()) throw JsonTypeError(QStringLiteral("list"), "object", v);
        read.append(MusicPromptExample::fromJson(v.toObject()));
      }
      state.promptExamples = read;
    }
  } catch (const std::exception& e) {
    log(kPromptPrefix, " _updateDisplayPrompt ", QString::fromUtf8(e.what()));
  }
  // Runs after a failure as well, since the types do not depend on the answer.
  buildMusicTypes();
  update();
}

bool AiMusicCreatePromptLogic::checkSubmit() {
  MusicCreateParams& p = state.params;
  state.submitEnabled.set(true);
  if (p.title.isEmpty() || p.inspiration.isEmpty()) {
    state.submitEnabled.set(false);
    return false;
  }
  if (const auto& example = state.appliedExample) {
    // The example's id holds only while title, prompt and music type all equal the example. One
    // changed letter gives "0", and changing it back restores the id at the next check.
    p.example_id = example->example_id;
    if (p.title != example->title || p.inspiration != example->inspiration ||
        p.music_type != example->music_type)
      p.example_id = QStringLiteral("0");
  }
  return true;
}

void AiMusicCreatePromptLogic::applyExample() {
  if (!state.appliedExample) return;
  // Replaces all the parameters, not just the visible fields, so nothing from earlier input is
  // left over.
  state.params = MusicCreateParams::fromJson(state.appliedExample->toJson());
  state.params.type = ownType();
  setTitleText(state.params.title);
  setPromptText(state.params.inspiration);
  selectTypeById(state.params.music_type);
  update();
}
