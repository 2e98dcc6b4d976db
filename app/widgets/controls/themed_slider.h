#pragma once
// The one look of the app's sliders: a grey track, the part before the handle in the primary
// blue and a white handle ringed in blue. Its colours are picked for the theme and picked again
// after every switch, so track and handle stand out (3:1) on the sheets of either theme.

#include "app/paint/colors.h"

class QSlider;

// The track beyond the handle, and the fill of the handle itself.
inline constexpr ColorPair kSliderTrack{argb(0xFF8A8A8A), argb(0xFF808080)};
inline constexpr ColorPair kSliderHandleFill{argb(0xFFFFFFFF), argb(0xFFFFFFFF)};
// The track before the handle and the handle's ring.
inline constexpr QColor kSliderAccent = kPrimaryColor;

// Styles `slider` with the look above now and after every theme switch; a later call is
// harmless. The slider keeps its range, value and signals.
void styleThemedSlider(QSlider* slider);
