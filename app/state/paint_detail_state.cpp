/*
 * Reads the stored watermark choice, which defaults to keeping the watermark.
 */
#include "app/state/paint_detail_state.h"

#include "app/core/prefs.h"

bool readPaintSaveWatermark() {
  return prefs().getBool(QString::fromLatin1(PAINT_SAVE_WATERMARK), true);
}
