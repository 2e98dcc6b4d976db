#pragma once
// Steps both talking-head creation tabs take the same way: a voice known only by its address
// (from an earlier work) and its registration before a submission, the answer of a refused
// submission, the way to the new work's detail, and refreshing a history file's time.

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "app/core/task.h"
#include "app/state/talking_head_records.h"
#include "app/state/works_records.h"

struct ApiResult;
struct VoiceSourceOption;

// What a voice source or the dubbing history gave back; `asked` is false when nothing could
// be opened (no router).
struct OralVoiceAnswer {
  bool asked = false;
  std::optional<DubbingAudio> audio;
};

// A config value as text: texts as they are, numbers and truth values written out, else "".
QString oralConfigText(const QJsonValue& v);
// "w,h" split in two parts; nothing without a comma or with fewer than two parts.
std::optional<QStringList> oralSizeParts(const QString& size);
// An "extract" voice named after `title` (or "AI 配音") and the time, for a renew address.
DubbingAudio oralAddressAudio(const QString& title, const QString& url);
// Registers a voice known only by its address; nothing when that failed.
Task<std::optional<DubbingAudio>> registerOralAudio(DubbingAudio audio);
// A refused submission: the warning dialog for 11005, else a toast.
void showOralSubmitFailure(const ApiResult& answer);
// Down to the main frame, the mine page's video works, then the work's detail.
Task<> openOralWork(VideoWorksInfo work, std::optional<ModuleInfo> module);
// The file counts as fresh for another 7 days.
void touchOralFile(const QString& path);
// A voice-source card's flow: the file flow for "extract", else its route with the module.
Task<OralVoiceAnswer> openOralVoiceSource(VoiceSourceOption option, std::optional<ModuleInfo> module);
// "/aiVideoOralHistory" with the chosen voice; an audio only when one was chosen there.
Task<OralVoiceAnswer> openOralAudioHistory(std::optional<DubbingAudio> chosen);
