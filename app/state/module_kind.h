#pragma once
// The creation module keys. A ModuleInfo's `type` (or `page`) names one; the create home,
// the module jumps and the quick strip test them against the supported lists below. Keys
// are compared as exact texts, case included.

#include <QtCore/QList>
#include <QtCore/QString>

#include "app/core/value_kind.h"

struct ModuleKind : ValueKind<ModuleKind, QString> {
  using ValueKind::ValueKind;

  const QString& key() const { return value; }
  // The display name of the key; "" for a key without one (chat kinds, play_common_*,
  // unknown keys).
  QString displayLabel() const;
  // In allModuleKinds.
  bool isSupported() const;
  bool isImageTool() const;

  static const ModuleKind sora;
  static const ModuleKind sora_image2frame;
  static const ModuleKind sora_image2effect;
  static const ModuleKind sora_text2video;
  static const ModuleKind sora_daihuo;
  static const ModuleKind sora_mendian;
  static const ModuleKind lips_sync;
  static const ModuleKind lips_video;
  static const ModuleKind lips_image;
  static const ModuleKind videomix;
  static const ModuleKind text2video;
  static const ModuleKind audio2text_lianjie;
  static const ModuleKind audio2text_shipin;
  static const ModuleKind text2image;
  static const ModuleKind image2image;
  static const ModuleKind music_inspiration;
  static const ModuleKind music_lyrics;
  static const ModuleKind video_dance;
  static const ModuleKind video_dance_pro;
  static const ModuleKind sora_zhenrenduanju;
  static const ModuleKind sora_dongmanduanju;
  static const ModuleKind chat;
  static const ModuleKind chat_bot;
  static const ModuleKind chat_tool;
  static const ModuleKind play_photo_enhance;
  static const ModuleKind play_photo_repair;
  static const ModuleKind play_inpaint;
  static const ModuleKind play_remove_people;
  static const ModuleKind play_remove_watermark;
  static const ModuleKind play_remove_bg;
  static const ModuleKind play_outpaint;
  static const ModuleKind play_image_add;
  static const ModuleKind play_image_replace;
  static const ModuleKind play_common_1;
  static const ModuleKind play_common_4;
  static const ModuleKind play_common_5;
};

// Every kind this client can open (36), a new list on each call: the 24 creation and chat
// kinds, then imageToolModuleKinds().
QList<ModuleKind> allModuleKinds();
// The twelve AI image tool kinds, a new list on each call.
QList<ModuleKind> imageToolModuleKinds();
