// The module kinds: the supported list and its order, the image tools and the labels.

#include <gtest/gtest.h>

#include "app/state/module_kind.h"

namespace {

// Keeps list order and repeats, so comparing its result with a literal list checks order, count
// and spelling at once.
QStringList keysOf(const QList<ModuleKind>& kinds) {
  QStringList keys;
  for (const ModuleKind& k : kinds) keys << k.key();
  return keys;
}

TEST(ModuleKind, SupportedListsInOrder) {
  // Kept apart because it serves twice: alone as the expected image tools, and as the tail of the
  // full list. The tools must therefore stay together, in this order, at the end of the supported
  // kinds.
  const QStringList tools{"play_photo_enhance", "play_photo_repair", "play_inpaint",
                          "play_remove_people", "play_remove_watermark", "play_remove_bg",
                          "play_outpaint", "play_image_add", "play_image_replace",
                          "play_common_1", "play_common_4", "play_common_5"};
  const QStringList all = QStringList{"sora", "sora_image2frame", "sora_image2effect",
                                      "sora_text2video", "sora_daihuo", "sora_mendian",
                                      "lips_sync", "lips_video", "lips_image", "videomix",
                                      "text2video", "audio2text_lianjie", "audio2text_shipin",
                                      "text2image", "image2image", "music_inspiration",
                                      "music_lyrics", "video_dance", "video_dance_pro",
                                      "sora_zhenrenduanju", "sora_dongmanduanju", "chat",
                                      "chat_bot", "chat_tool"} + tools;
  EXPECT_EQ(keysOf(allModuleKinds()), all);
  EXPECT_EQ(keysOf(imageToolModuleKinds()), tools);
  // New lists each call: changing one leaves the next untouched.
  QList<ModuleKind> mine = allModuleKinds();
  mine.clear();
  // 24 general kinds plus the 12 tools make 36; a kind added to the supported list has to be added
  // above and counted here.
  EXPECT_EQ(allModuleKinds().size(), 36);
}

TEST(ModuleKind, LabelsAndSupport) {
  // An empty label is an expected value too: play_common_4 and chat are supported yet have no
  // label, while unsupported keys have neither label nor support.
  struct Row { const char* key; const char* label; bool supported; bool tool; };
  const Row rows[] = {
      {"image2image", "AI绘画", true, false},
      {"text2image", "AI绘画", true, false},
      {"video_dance", "视频舞蹈秀·简单", true, false},
      {"video_dance_pro", "视频舞蹈秀·专业", true, false},
      {"audio2text_lianjie", "链接转文案", true, false},
      {"audio2text_shipin", "视频转文案", true, false},
      {"lips_image", "图片数字人", true, false},
      {"sora_mendian", "门店引流视频", true, false},
      {"play_remove_bg", "AI抠图", true, true},
      {"play_common_4", "", true, true},
      {"chat", "", true, false},
      {"chat_tool", "", true, false},
      {"Lips_video", "", false, false},  // exact texts, case included
      {"", "", false, false},
      {"future_module", "", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    // A kind can be built from any text, known or not; support is a question asked of it
    // afterwards, so the unknown rows must construct without trouble.
    const ModuleKind kind{QString::fromUtf8(r.key)};
    EXPECT_EQ(kind.displayLabel(), QString::fromUtf8(r.label));
    EXPECT_EQ(kind.isSupported(), r.supported);
    EXPECT_EQ(kind.isImageTool(), r.tool);
  }
  // Five characters come before the dot, at indexes 0 to 4, so index 5 is the separator. Checking
  // its code point catches a look-alike dot that the table above could share with the code.
  EXPECT_EQ(QString::fromUtf8("视频舞蹈秀·简单").at(5), QChar(0x00B7)) << "a middle dot";
  // The named constant and a kind built from the text compare equal, so equality goes by key.
  EXPECT_EQ(ModuleKind::lips_sync, ModuleKind(QStringLiteral("lips_sync")));
}

}  // namespace
