#pragma once
// The state of the music work detail ("/aiMusicDetail").

#include "app/state/works_records.h"

struct AiMusicDetailState {
  bool done = false;        // the last "/music/works" answer read status "2": save and renew
  bool allowAgain = false;  // `allow_again_submit` was the number 1
  bool isDemo = false;
  MusicWorksInfo info;
};
