/*
 * Builds a QSlider style sheet from the theme colours and passes the builder itself, not its text,
 * so that the colours can be picked afresh.
 */
#include "app/widgets/controls/themed_slider.h"

#include <QtWidgets/QSlider>

#include "app/widgets/effects/themed_parts.h"

namespace {

QString themedSliderSheet() {
  const QString track = pickThemeColor(kSliderTrack).name();
  const QString accent = kSliderAccent.name();
  const QString handle = pickThemeColor(kSliderHandleFill).name();
  // The handle is 12 + 2 * 3 = 18 px across, so radius 9 makes it round and the -7 margins centre
  // it on the 4 px groove. A vertical slider has its minimum at the bottom, so its filled part is
  // add-page.
  return QStringLiteral(
             "QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
             "QSlider::groove:vertical { width: 4px; background: %1; border-radius: 2px; }"
             "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
             "QSlider::add-page:vertical { background: %2; border-radius: 2px; }"
             "QSlider::handle:horizontal { background: %3; border: 3px solid %2; width: 12px; height: 12px;"
             " margin: -7px 0; border-radius: 9px; }"
             "QSlider::handle:vertical { background: %3; border: 3px solid %2; width: 12px; height: 12px;"
             " margin: 0 -7px; border-radius: 9px; }")
      .arg(track, accent, handle);
}

}  // namespace

void styleThemedSlider(QSlider* slider) {
  if (!slider) return;
  followThemeStyleSheet(slider, themedSliderSheet);
}
