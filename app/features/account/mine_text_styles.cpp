#include "app/features/account/mine_text_styles.h"

#include <algorithm>
#include <cmath>

#include "app/core/units.h"

QFont MineTextStyle::font() const {
  QFont f;
  f.setPixelSize(std::max(1, int(std::lround(fontUnits ? sp(size) : su(size)))));
  f.setWeight(weight);
  return f;
}

MineTextStyles MineTextStyles::build() {
  MineTextStyles s;
  s.title = {34, false, QFont::Bold, {argb(0xFFFFFFFF), argb(0xFFFFFFFF)}};
  // Blue text on the pill's blue tint: darker in the light theme, lighter in the dark one, so it
  // reads (4.5:1) on the tint over either page.
  s.accent = {22, true, QFont::Normal, {argb(0xFF105FD8), argb(0xFF78ADFF)}};
  s.hint = {22, true, QFont::Normal, {argb(0xFF888888), argb(0xFF888888)}};
  s.secondary = {22, true, QFont::DemiBold, {argb(0xFF555555), argb(0xFF555555)}};
  return s;
}
