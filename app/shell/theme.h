#pragma once
// The theme mode: light, dark or following the system. applyThemeMode keeps the app's one
// dark flag (isDarkTheme, app/paint/colors.h), switches the application's palette and
// tells the pages through a ThemeModeEvent "changeModel" when the theme changed.

#include <QtCore/QString>
#include <functional>
#include <optional>

class QPalette;

// The settings key of the chosen mode: "light", "dark" or "system".
inline constexpr char kSettingDarkKey[] = "SETTING_DARK";

// The stored mode; "system" when none is stored.
QString readThemeSetting();
// Stores `mode` under SETTING_DARK; it takes effect through applyThemeMode.
void saveThemeSetting(const QString& mode);
// Applies `mode` (the stored one when absent) and returns it. A mode other than the three
// texts changes nothing.
QString applyThemeMode(std::optional<QString> mode = std::nullopt);

// Whether the desktop asks for dark colours: the Windows registry, KDE's colour scheme, or
// GNOME's colour scheme and GTK theme; light when none of them tells.
bool systemPrefersDark();
// The same from the desktop's answers (for tests): GNOME's color-scheme and gtk-theme
// settings, GTK_THEME, and the text of KDE's kdeglobals; empty texts say nothing.
bool desktopTextsPreferDark(const QString& gnomeColorScheme, const QString& gtkTheme,
                            const QString& gtkThemeEnv, const QString& kdeGlobals);
// Replaces the platform brightness reader (tests); an empty function restores the desktop's.
void setPlatformDarkReader(std::function<bool()> reader);
// The platform brightness through the reader in force.
bool platformPrefersDark();

// The palettes of the two themes: the same primary and selection colours; the dark one has
// the dark page background and light text; each its own hint grey.
QPalette buildLightTheme();
QPalette buildDarkTheme();
// Gives the application the palette of the current dark flag, and once the style that draws
// the scroll bars in the theme's colours (theme_style.h).
void applyThemePalette();
