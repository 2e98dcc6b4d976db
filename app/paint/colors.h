#pragma once
// Theme colours. Every colour a view shows comes as a light / dark pair and is picked by the
// app's one dark flag, so switching the theme changes the next pick everywhere.

#include <QtCore/QList>
#include <QtGui/QColor>

// The app's dark flag (false at start). Only the shell's theme-mode switch writes it.
bool isDarkTheme();
void setDarkTheme(bool dark);

// A colour written as 0xAARRGGBB.
constexpr QColor argb(quint32 v) {
  return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int(v >> 24));
}

struct ColorPair {
  QColor light;
  QColor dark;
};

// The dark colour while the dark theme is on, else the light one.
QColor pickThemeColor(const ColorPair& pair);
// The same, with the dark colour in both themes when `onDark` (a part over a dark fill).
QColor pickThemeColor(const ColorPair& pair, bool onDark);
// The list form: the last entry while dark, else the first. An empty list is a programming
// error and throws std::invalid_argument.
QColor pickThemeColor(const QList<QColor>& colors);

// Theme colours (the same in both themes).
inline constexpr QColor kPrimaryColor = argb(0xFF1973F9);
// The green accent (renew buttons and other highlights).
inline constexpr QColor accentGreenColor = argb(0xFF29C77B);
inline constexpr QColor captionGreyColor = argb(0xFF999999);
inline constexpr QColor kCursorColor = argb(0xFF1973F9);
inline constexpr QColor kSelectionHandleColor = argb(0xFF1973F9);
inline constexpr QColor kTextSelectionColor = argb(0x801973F9);
inline constexpr QColor kButtonOverlayColor = argb(0x0F1973F9);
inline constexpr QColor kCupertinoPrimaryColor = argb(0xFF1973F9);
// Font families tried, in order, before the system's own.
inline constexpr const char* kFontFallback[] = {"PingFang SC", "Heiti SC"};

inline constexpr ColorPair colorPageBackground{argb(0xFFFFFFFF), argb(0xFF121212)};
inline constexpr ColorPair colorBodyText{argb(0xFF222222), argb(0xFFEEEEEE)};
// The grey of hints in empty fields.
inline constexpr ColorPair colorHintText{argb(0xFF999999), argb(0xFF777777)};
inline constexpr ColorPair colorWhite{argb(0xFFFFFFFF), argb(0xFFFFFFFF)};
// The light grey fills of boxes on a page (text boxes, empty picture places).
inline constexpr ColorPair subtleFillColor{argb(0xFFEEEEEE), argb(0xFF3D3D3D)};
// The outline of an unselected chip: 3:1 against a white or dark page and sheet.
inline constexpr ColorPair colorChipOutline{argb(0xFF8E8E8E), argb(0xFF808080)};
// Cards and dialogs raised over the page.
inline constexpr ColorPair colorCard{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
// Scroll bars: a faint track and a handle, translucent so that they suit any panel behind.
inline constexpr ColorPair colorScrollBarTrack{argb(0x0A000000), argb(0x0FFFFFFF)};
inline constexpr ColorPair colorScrollBarHandle{argb(0x4D000000), argb(0x52FFFFFF)};
inline constexpr ColorPair colorScrollBarHandleActive{argb(0x80000000), argb(0x8CFFFFFF)};
// A scroll bar's property: set true, it takes the dark theme's colours in both themes (a bar
// over a dark fill, such as a code block's).
inline constexpr const char* kScrollBarOnDark = "scrollBarOnDark";

// The thin grey lines and the grey panels of the tool pages, picked for the theme.
QColor colorGreyLine();   // #DDDDDD light, #3D3D3D dark
QColor colorGreyPanel();  // #F5F5F7 light, #3D3D3D dark
// The surface of raised panels and cards, picked for the theme.
QColor colorSurface();
