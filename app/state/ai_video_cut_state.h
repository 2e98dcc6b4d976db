#pragma once
// State of the segment editor ("/aiVideoCut"): the cut being edited with its title, the
// creation's post data and local work (the creation page's own objects), and one editor
// record per text, made when its card is first built and kept for the page's life.

#include <QtCore/QString>
#include <map>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/state/storyboard_records.h"
#include "app/state/works_records.h"

// The edit state of one text (a segment or the title); the page owns its field.
struct SegmentEditor {
  Obs<bool> editing{false};
  Obs<QString> text;  // the model's text at creation, then every typed change
};
using SegmentEditorPtr = std::shared_ptr<SegmentEditor>;

struct AiVideoCutState {
  std::optional<ModuleInfo> moduleInfo;
  AVTCPostDataPtr postData = std::make_shared<AVTCPostData>();
  CutSegmentsPtr segments = std::make_shared<CutSegments>();
  std::shared_ptr<VideoWorksInfo> localWork = std::make_shared<VideoWorksInfo>();
  std::map<int, SegmentEditorPtr> segmentEditors;
  SegmentEditorPtr titleEditor;
  TextConfig titleConfig{7, {}, 0, 0};
  CutSegment titleSegment{{}, 0, 7};
  // The creation page's text limit (route argument "textModel"): the segments together may
  // not pass it. None when the opener gives none.
  std::optional<TextConfig> textConfig;
};
