#pragma once
// The text styles of the mine page, shared with other screens (the first-run guide).

#include <QtGui/QColor>
#include <QtGui/QFont>

#include "app/paint/colors.h"

struct MineTextStyle {
  double size = 22;         // scaled units (title) or scaled font units
  bool fontUnits = true;    // sp() rather than su()
  QFont::Weight weight = QFont::Normal;
  ColorPair colour{argb(0xFF888888), argb(0xFF888888)};

  QFont font() const;       // sized for the current screen scale
  QColor color() const { return pickThemeColor(colour); }
};

struct MineTextStyles {
  MineTextStyle title;
  MineTextStyle accent;
  MineTextStyle hint;
  MineTextStyle secondary;

  static MineTextStyles build();
};
