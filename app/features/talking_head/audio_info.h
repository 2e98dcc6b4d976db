#pragma once
// The stored audio of an id, as every voice flow and the creation tabs look it up.

#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"
#include "app/state/talking_head_records.h"

// Posts "/tweetLipsVideo/getAudioInfo" {audio_id}: the answer's `audio`, or nothing. An empty
// id sends nothing; a refusal shows its message; a failed call or an unreadable audio is
// logged.
Task<std::optional<DubbingAudio>> fetchAudioInfo(QString audioId);
