#pragma once
// State of the painting detail page ("/paintDetail").

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <optional>

#include "app/core/obs.h"
#include "app/state/works_records.h"

// Whether a saved painting keeps its watermark; written by the watermark settings page.
inline constexpr char PAINT_SAVE_WATERMARK[] = "PAINT_SAVE_WATERMARK";

// The stored PAINT_SAVE_WATERMARK, true when it was never stored.
bool readPaintSaveWatermark();

struct AiPaintDetailState {
  std::optional<ModuleInfo> tweetModule;  // the work's module; renew opens it
  std::optional<ModuleInfo> hdModule;     // the HD button shows while set
  std::optional<ModuleInfo> videoModule;  // the to-video button shows while set
  PaintWorksInfo info;
  Obs<QString> leftTime;
  bool done = true;  // the actions are enabled only while set
  bool allowAgain = false;
  QString from = QStringLiteral("list");
  bool saveWatermark = readPaintSaveWatermark();  // read once, when the state is made
  std::optional<QJsonObject> params;              // the renew data of a repeat
};

// The registry tag of a detail page's controller, so pages of different works can be open one
// above the other.
inline QString paintDetailTag(const QString& worksId) {
  return QStringLiteral("#super-paint-d:") + worksId;
}
