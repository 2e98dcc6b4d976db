/*
 * Remembers the last script of each voice source in the preferences and turns the dubbing request
 * and its speed into text and back. Scripts of one module kind share one stored map, so a save
 * reads the map, replaces one entry and writes the whole map back. Loading goes through the same
 * tolerant reader.
 */
#include "app/state/oral_voice_state.h"

#include <cmath>
#include <exception>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/translations.h"

#define TAVRIN_SCRIPT_EXAMPLE_FIELDS(X) X(title) X(content)
TAVRIN_JSON_TEXT_RECORD(ScriptExample, TAVRIN_SCRIPT_EXAMPLE_FIELDS)

QJsonObject TextToAudioPostData::toJson() const {
  return QJsonObject{{QStringLiteral("audio_text"), audio_text},
                     {QStringLiteral("voice_id"), voice_id},
                     {QStringLiteral("voice_speed"), voice_speed}};
}

QString TextToAudioPostData::toText() const {
  return json::OrderedMap()
      .text(QStringLiteral("audio_text"), audio_text)
      .text(QStringLiteral("voice_id"), voice_id)
      .text(QStringLiteral("voice_speed"), voice_speed)
      .toText();
}

OralRecordState::OralRecordState() { placeholder = tr_("aivideo_oral_record_prompt_placeholder"); }
OralRemakeState::OralRemakeState() { placeholder = tr_("aivideo_oral_remake_prompt_placeholder"); }
OralSystemState::OralSystemState() { placeholder = tr_("aivideo_oral_system_prompt_placeholder"); }

QString oralLastTextKey(const QString& moduleKind) {
  // Any kind other than lips_image, even an empty one, uses the general key.
  return QString::fromLatin1(moduleKind == QLatin1String("lips_image") ? kOralLastTextImageKey : kOralLastTextKey);
}

namespace {

QJsonObject storedOralScripts(const QString& key) {
  try {
    // An unreadable map is logged and counts as empty, so the next save replaces it with a map
    // holding just the new script.
    return prefs().getJsonMap(key).value_or(QJsonObject());
  } catch (const std::exception& e) {
    log("saveLastOralScript error ", e.what());
    return {};
  }
}

}  // namespace

bool saveLastOralScript(const QString& moduleKind, const DubbingType& type, const QString& text) {
  // Checked before the map is touched, so nothing is written until the store is loaded.
  if (!prefs().isLoaded()) return false;
  const QString key = oralLastTextKey(moduleKind);
  QJsonObject map = storedOralScripts(key);
  map.insert(type.key(), text);
  prefs().setJsonMap(key, map);
  return true;
}

QString loadLastOralScript(const QString& moduleKind, const DubbingType& type) {
  const QJsonValue v = storedOralScripts(oralLastTextKey(moduleKind)).value(type.key());
  return v.isString() ? v.toString() : QString();
}

// Rounding loses digits: 1.46 is written "1.5" and readSpeed then gives 1.5.
QString speedText(double speed) { return QString::number(speed, 'f', 1); }

std::optional<double> readSpeed(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}
