// Every record read from the back end: the first byte picks the record type, the rest is
// its JSON (an object, or a list of objects as list answers carry them). A value of the wrong
// kind may raise JsonTypeError (the callers log it and skip the record); anything else is a
// finding. The storyboard's text records also read back what they write.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <cstdio>
#include <cstdlib>

#include "app/core/json.h"
#include "app/state/app_state.h"
#include "app/state/chat_bot.h"
#include "app/state/chat_records.h"
#include "app/state/create_home_state.h"
#include "app/state/credits_config.h"
#include "app/state/extract_state.h"
#include "app/state/image2video_state.h"
#include "app/state/lipsync_records.h"
#include "app/state/min_max_limit.h"
#include "app/state/music_records.h"
#include "app/state/oral_voice_state.h"
#include "app/state/paint_config.h"
#include "app/state/play_records.h"
#include "app/state/selection_canvas_records.h"
#include "app/state/sora_effect_records.h"
#include "app/state/sora_post_data.h"
#include "app/state/storyboard_modify_records.h"
#include "app/state/storyboard_records.h"
#include "app/state/talking_head_records.h"
#include "app/state/tool_info.h"
#include "app/state/tool_records.h"
#include "app/state/tools_state.h"
#include "app/state/works_records.h"
#include "app/state/xingtu_records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using RecordReader = void (*)(const QJsonObject&);

// Turns one fuzz input into calls of a single record type's fromJson. The input's first byte
// indexes a table of function pointers, each an instance of one of the two templates here, and the
// remaining bytes are parsed as JSON whose objects go to that reader one at a time. The plain
// reader only has to survive the parse, while the other also demands a stable round trip.
// JsonTypeError is swallowed for each record; any other exception, or an abort, ends the run.
template <typename T>
void readRecord(const QJsonObject& o) {
  (void)T::fromJson(o);
}

// What a storyboard text record writes, it reads back as the same record.
template <typename T>
void readRecordBack(const QJsonObject& o) {
  const T first = T::fromJson(o);
  // The comparison is between two parsed records, not with the input object, so keys that fromJson
  // ignores or fills in with defaults do not count as a difference. T needs toJson(), toText() and
  // operator== for this.
  if (!(T::fromJson(first.toJson()) == first)) {
    std::fprintf(stderr, "record does not read back what it wrote: %s\n", qPrintable(first.toText()));
    // abort() is what makes the fuzzer treat a mismatch as a crash and keep the input; a plain
    // return would let it pass unnoticed.
    std::abort();
  }
}

// The macros turn a type name into a pointer to that type's reader, which gives all entries the
// one RecordReader signature. A type belongs in the READ_BACK form only if it can be written as
// well as read.
#define TAVRIN_FUZZ_READ(T) &readRecord<T>
#define TAVRIN_FUZZ_READ_BACK(T) &readRecordBack<T>
// An entry's position is its selector: with 93 entries, byte 0 picks TokenInfo, byte 60 picks
// VideomixMaterial, and byte 93 wraps round to TokenInfo again. Inserting, removing or reordering
// entries makes saved inputs reach other types, and even appending moves the bytes that wrap. One
// byte can select at most 256 entries.
const RecordReader kRecordReaders[] = {
    TAVRIN_FUZZ_READ(TokenInfo),
    TAVRIN_FUZZ_READ(AccountInfo),
    TAVRIN_FUZZ_READ(AccountManage),
    TAVRIN_FUZZ_READ(ActivityBanner),
    TAVRIN_FUZZ_READ(SpeechConfig),
    TAVRIN_FUZZ_READ(ChatBot),
    TAVRIN_FUZZ_READ(SearchLink),
    TAVRIN_FUZZ_READ(StreamAnswer),
    TAVRIN_FUZZ_READ(ChatModel),
    TAVRIN_FUZZ_READ(ChatConfig),
    TAVRIN_FUZZ_READ(ChatMessage),
    TAVRIN_FUZZ_READ(ChatSession),
    TAVRIN_FUZZ_READ(ExampleQuestion),
    TAVRIN_FUZZ_READ(BannerItem),
    TAVRIN_FUZZ_READ(DisplayClass),
    TAVRIN_FUZZ_READ(DisplayItem),
    TAVRIN_FUZZ_READ(DisplayGroup),
    TAVRIN_FUZZ_READ(CreditsFreeTimes),
    TAVRIN_FUZZ_READ(CreditsConfig),
    TAVRIN_FUZZ_READ(AudioExtractLimit),
    TAVRIN_FUZZ_READ(AiVideoImagePostData),
    TAVRIN_FUZZ_READ(LipSyncTemplate),
    TAVRIN_FUZZ_READ(DanceTemplate),
    TAVRIN_FUZZ_READ(LipSyncSubmit),
    TAVRIN_FUZZ_READ(CustomLipSyncSubmit),
    TAVRIN_FUZZ_READ(CustomDanceSubmit),
    TAVRIN_FUZZ_READ(DanceTemplateSubmit),
    TAVRIN_FUZZ_READ(MinMaxLimit),
    TAVRIN_FUZZ_READ(MusicCreateParams),
    TAVRIN_FUZZ_READ(MusicStyle),
    TAVRIN_FUZZ_READ(MusicPromptExample),
    TAVRIN_FUZZ_READ(ScriptExample),
    TAVRIN_FUZZ_READ(PaintModel),
    TAVRIN_FUZZ_READ(PaintSize),
    TAVRIN_FUZZ_READ(PaintPromptExample),
    TAVRIN_FUZZ_READ(PaintStyle),
    TAVRIN_FUZZ_READ(PaintImage2ImagePostData),
    TAVRIN_FUZZ_READ(PaintText2ImagePostData),
    TAVRIN_FUZZ_READ(PlayPostData),
    TAVRIN_FUZZ_READ(PlayTemplate),
    TAVRIN_FUZZ_READ(PlayTemplateClass),
    TAVRIN_FUZZ_READ(PlayTemplateGroup),
    TAVRIN_FUZZ_READ(PlayToolConfig),
    TAVRIN_FUZZ_READ(PlayModel),
    TAVRIN_FUZZ_READ(OutpaintRatio),
    TAVRIN_FUZZ_READ(ToolSubmitResult),
    TAVRIN_FUZZ_READ(VideoEffectItem),
    TAVRIN_FUZZ_READ(SoraEffectPostData),
    TAVRIN_FUZZ_READ(SoraModelArgs),
    TAVRIN_FUZZ_READ(SoraModel),
    TAVRIN_FUZZ_READ(PromptExample),
    TAVRIN_FUZZ_READ(SoraCommonPostData),
    TAVRIN_FUZZ_READ(SoraFramesPostData),
    TAVRIN_FUZZ_READ(SoraImagePostData),
    TAVRIN_FUZZ_READ(SoraTextPostData),
    TAVRIN_FUZZ_READ(FootageRepaint),
    TAVRIN_FUZZ_READ(Footage),
    TAVRIN_FUZZ_READ(AiVideoModifyPostData),
    TAVRIN_FUZZ_READ(CutSegment),
    TAVRIN_FUZZ_READ(CutSegments),
    TAVRIN_FUZZ_READ_BACK(VideomixMaterial),
    TAVRIN_FUZZ_READ_BACK(BackgroundOption),
    TAVRIN_FUZZ_READ_BACK(SubtitleBackground),
    TAVRIN_FUZZ_READ_BACK(FontOption),
    TAVRIN_FUZZ_READ_BACK(FontStylePreset),
    TAVRIN_FUZZ_READ_BACK(VideoStyleOption),
    TAVRIN_FUZZ_READ_BACK(VideoSizeOption),
    TAVRIN_FUZZ_READ_BACK(BgmOption),
    TAVRIN_FUZZ_READ_BACK(CommentatorOption),
    TAVRIN_FUZZ_READ_BACK(ExampleWork),
    TAVRIN_FUZZ_READ_BACK(XingtuGuide),
    TAVRIN_FUZZ_READ_BACK(CaptionStyle),
    TAVRIN_FUZZ_READ_BACK(TextConfig),
    TAVRIN_FUZZ_READ_BACK(AVTCPostData),
    TAVRIN_FUZZ_READ(VoiceInfo),
    TAVRIN_FUZZ_READ(DubbingAudio),
    TAVRIN_FUZZ_READ(OralImageSubmit),
    TAVRIN_FUZZ_READ(OralVideoSubmit),
    TAVRIN_FUZZ_READ(SampleText),
    TAVRIN_FUZZ_READ(ToolInfo),
    TAVRIN_FUZZ_READ(ToolFormItem),
    TAVRIN_FUZZ_READ(ToolHistoryItem),
    TAVRIN_FUZZ_READ(HotSearchWord),
    TAVRIN_FUZZ_READ(ToolWorksInfo),
    TAVRIN_FUZZ_READ(MusicWorksInfo),
    TAVRIN_FUZZ_READ(PaintWorksInfo),
    TAVRIN_FUZZ_READ(VideoWorksInfo),
    TAVRIN_FUZZ_READ(ListTips),
    TAVRIN_FUZZ_READ(ModuleInfo),
    TAVRIN_FUZZ_READ(ExploreItem),
    TAVRIN_FUZZ_READ(XingtuTask),
    TAVRIN_FUZZ_READ(XingtuFilterOption),
    TAVRIN_FUZZ_READ(XingtuFilterField),
};
#undef TAVRIN_FUZZ_READ
#undef TAVRIN_FUZZ_READ_BACK

}  // namespace

TAVRIN_FUZZ_STARTS_QT(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Input in(bytes, size);
  // The selector has to be taken before in.rest(), since the JSON starts at the second byte. The
  // modulo keeps the index inside the table for whatever byte comes.
  const RecordReader read = kRecordReaders[in.byte() % std::size(kRecordReaders)];
  const auto value = json::parse(in.rest());
  // Text that is not JSON is an ordinary outcome and ends the run quietly, before any record is
  // read.
  if (!value) return 0;
  // A lone value is wrapped in a one-element array so that the same loop serves both shapes:
  // {"a":1} becomes [{"a":1}].
  QJsonArray records = value->isArray() ? value->toArray() : QJsonArray{*value};
  for (const QJsonValue& record : records) {
    // toObject() on a number or string would give an empty object, and the reader would then be
    // run on a record the input never held. So [7,{}] calls the reader once.
    if (!record.isObject()) continue;
    // The try sits inside the loop, so a record with a value of the wrong kind does not keep the
    // later ones in the list from being read.
    try {
      read(record.toObject());
    } catch (const JsonTypeError&) {
    }
  }
  return 0;
}
