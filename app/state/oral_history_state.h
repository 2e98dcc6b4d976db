#pragma once
// The dubbing history's state: the next page to ask, the header tip, the audios shown and
// the audio the creation tab has chosen (kept first).

#include <QtCore/QList>
#include <memory>
#include <optional>

#include "app/state/talking_head_records.h"
#include "app/state/works_records.h"

class RefreshController;

struct OralHistoryState {
  bool loading = true;  // until the first answer has been handled
  int page = 1;         // the next page of "/tweetLipsVideo/getAudioList"
  std::shared_ptr<RefreshController> refresher;
  ListTips tips;
  QList<DubbingAudio> list;
  std::optional<DubbingAudio> selected;  // from `audio_data`
};
