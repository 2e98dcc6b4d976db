/*
 * Builds the caption font at a whole pixel size: 13.8 gives 13, and 0.4 gives 1.
 */
#include "app/paint/brand_font.h"

#include <algorithm>

QFont brandCaptionFont(double pixelSize) {
  QFont f(QStringLiteral("PuHui"));
  f.setFamilies({QStringLiteral("PuHui"), QStringLiteral("Noto Sans CJK SC")});
  f.setWeight(QFont::Black);
  f.setItalic(true);
  f.setPixelSize(std::max(1, int(pixelSize)));
  return f;
}
