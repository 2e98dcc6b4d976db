/*
 * Supplies the starting data of the digital-human pages: two labelled modules, a fixed table of
 * voice sources, and placeholder texts filled from a tab's current limits. The placeholders are
 * computed on each call, so they follow later changes to the extensions or the duration.
 */
#include "app/state/oral_create_state.h"

#include "app/state/module_kind.h"

DigitalHumanState DigitalHumanState::init() {
  DigitalHumanState s;
  s.videoModule.type = ModuleKind::lips_video.key();
  s.videoModule.title = QStringLiteral("AI口播视频");
  s.imageModule.type = ModuleKind::lips_image.key();
  s.imageModule.title = QStringLiteral("图片数字人");
  return s;
}

const QList<VoiceSourceOption>& voiceSourceOptions() {
  // Built on the first call; later callers share the same list by reference.
  static const QList<VoiceSourceOption> options = [] {
    const QString k = QStringLiteral("aivideo_oral_create_speaker_");
    return QList<VoiceSourceOption>{
        {DubbingType::system, k + "system", k + "system_desc", k + "system_label", QStringLiteral("/aiVideoOralSystem")},
        {DubbingType::clone, k + "remake", k + "remake_desc", k + "remake_label", QStringLiteral("/aiVideoOralRemake")},
        {DubbingType::recording, k + "record", k + "record_desc", k + "record_label", QStringLiteral("/aiVideoOralRecord")},
        {DubbingType::extract, k + "extract", k + "extract_desc", k + "extract_label", QString()},
    };
  }();
  return options;
}

QString OralCreateImageState::placeholderText() const {
  // replace() edits in place, so a copy keeps the marks in the member for the next call.
  QString text = placeholder;
  return text.replace(QStringLiteral("#EXT#"), extensions.join(QLatin1Char('/')));
}

QString OralCreateVideoState::placeholderText() const {
  QString text = placeholder;
  // With the default limits, "#MIN#" becomes "10" and "#MAX#" becomes "300".
  return text.replace(QStringLiteral("#EXT#"), extensions.join(QLatin1Char('/')))
      .replace(QStringLiteral("#MIN#"), QString::number(duration.min))
      .replace(QStringLiteral("#MAX#"), QString::number(duration.max));
}
