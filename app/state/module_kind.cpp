/*
 * Answers questions about module keys from one table that pairs each key with its label. Support,
 * label and the image tool test all rest on a key's row index, so the order of the rows carries
 * meaning. The list functions build their kinds from the same rows, while the named constants are
 * defined apart from the table and must be kept in step with it.
 */
#include "app/state/module_kind.h"

namespace {

struct KindRow {
  const char* key;
  const char* label;  // UTF-8; "" for none
};

// In the order of allModuleKinds: 24 creation and chat kinds, then the 12 image tools.
constexpr int kImageToolStart = 24;
// A kind added among the first 24 rows must raise kImageToolStart as well; otherwise chat_tool
// slides from row 23 to row 24 and counts as an image tool. Labels may repeat, so a label does not
// identify a kind.
constexpr KindRow kRows[] = {
    {"sora", "AI图生视频"},
    {"sora_image2frame", "AI图生视频"},
    {"sora_image2effect", "AI照片特效"},
    {"sora_text2video", "AI文生视频"},
    {"sora_daihuo", "带货视频"},
    {"sora_mendian", "门店引流视频"},
    {"lips_sync", "AI对口型"},
    {"lips_video", "AI口播视频"},
    {"lips_image", "图片数字人"},
    {"videomix", "AI混剪视频"},
    {"text2video", "AI动漫视频"},
    {"audio2text_lianjie", "链接转文案"},
    {"audio2text_shipin", "视频转文案"},
    {"text2image", "AI绘画"},
    {"image2image", "AI绘画"},
    {"music_inspiration", "AI音乐"},
    {"music_lyrics", "AI音乐"},
    {"video_dance", "视频舞蹈秀·简单"},
    {"video_dance_pro", "视频舞蹈秀·专业"},
    {"sora_zhenrenduanju", "真人短剧"},
    {"sora_dongmanduanju", "动漫短剧"},
    {"chat", ""},
    {"chat_bot", ""},
    {"chat_tool", ""},
    {"play_photo_enhance", "照片变高清"},
    {"play_photo_repair", "老照片修复"},
    {"play_inpaint", "AI消除"},
    {"play_remove_people", "去路人"},
    {"play_remove_watermark", "去水印"},
    {"play_remove_bg", "AI抠图"},
    {"play_outpaint", "AI扩图"},
    {"play_image_add", "AI增加"},
    {"play_image_replace", "AI替换"},
    {"play_common_1", ""},
    {"play_common_4", ""},
    {"play_common_5", ""},
};

// The range leaves out `to`: kindsOf(24, 36) gives rows 24 to 35, twelve kinds.
QList<ModuleKind> kindsOf(int from, int to) {
  QList<ModuleKind> kinds;
  kinds.reserve(to - from);
  for (int i = from; i < to; ++i) kinds.append(ModuleKind(QString::fromLatin1(kRows[i].key)));
  return kinds;
}

constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));

// Gives the index of the first row whose key matches exactly, or -1 for an unknown key.
int rowOf(const QString& key) {
  for (int i = 0; i < kRowCount; ++i)
    if (key == QLatin1String(kRows[i].key)) return i;
  return -1;
}

}  // namespace

// #k turns the constant's name into its key text, so the two cannot differ. A constant whose name
// has no row in kRows would report itself as unsupported.
#define TAVRIN_MODULE_KIND(k) const ModuleKind ModuleKind::k{QStringLiteral(#k)};
TAVRIN_MODULE_KIND(sora)
TAVRIN_MODULE_KIND(sora_image2frame)
TAVRIN_MODULE_KIND(sora_image2effect)
TAVRIN_MODULE_KIND(sora_text2video)
TAVRIN_MODULE_KIND(sora_daihuo)
TAVRIN_MODULE_KIND(sora_mendian)
TAVRIN_MODULE_KIND(lips_sync)
TAVRIN_MODULE_KIND(lips_video)
TAVRIN_MODULE_KIND(lips_image)
TAVRIN_MODULE_KIND(videomix)
TAVRIN_MODULE_KIND(text2video)
TAVRIN_MODULE_KIND(audio2text_lianjie)
TAVRIN_MODULE_KIND(audio2text_shipin)
TAVRIN_MODULE_KIND(text2image)
TAVRIN_MODULE_KIND(image2image)
TAVRIN_MODULE_KIND(music_inspiration)
TAVRIN_MODULE_KIND(music_lyrics)
TAVRIN_MODULE_KIND(video_dance)
TAVRIN_MODULE_KIND(video_dance_pro)
TAVRIN_MODULE_KIND(sora_zhenrenduanju)
TAVRIN_MODULE_KIND(sora_dongmanduanju)
TAVRIN_MODULE_KIND(chat)
TAVRIN_MODULE_KIND(chat_bot)
TAVRIN_MODULE_KIND(chat_tool)
TAVRIN_MODULE_KIND(play_photo_enhance)
TAVRIN_MODULE_KIND(play_photo_repair)
TAVRIN_MODULE_KIND(play_inpaint)
TAVRIN_MODULE_KIND(play_remove_people)
TAVRIN_MODULE_KIND(play_remove_watermark)
TAVRIN_MODULE_KIND(play_remove_bg)
TAVRIN_MODULE_KIND(play_outpaint)
TAVRIN_MODULE_KIND(play_image_add)
TAVRIN_MODULE_KIND(play_image_replace)
TAVRIN_MODULE_KIND(play_common_1)
TAVRIN_MODULE_KIND(play_common_4)
TAVRIN_MODULE_KIND(play_common_5)
#undef TAVRIN_MODULE_KIND

QString ModuleKind::displayLabel() const {
  // An unknown key and a row without a label both give an empty text; isSupported tells them
  // apart.
  const int row = rowOf(value);
  return row < 0 ? QString() : QString::fromUtf8(kRows[row].label);
}

bool ModuleKind::isSupported() const { return rowOf(value) >= 0; }

// An unknown key's -1 lies below the start row, so it needs no test of its own.
bool ModuleKind::isImageTool() const { return rowOf(value) >= kImageToolStart; }

QList<ModuleKind> allModuleKinds() { return kindsOf(0, kRowCount); }

QList<ModuleKind> imageToolModuleKinds() { return kindsOf(kImageToolStart, kRowCount); }
