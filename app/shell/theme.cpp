/*
 * Turns a stored or given mode text into one dark flag and pushes a change out to the palette and
 * the event bus. For "system" the answer comes from platformPrefersDark, which asks a replaceable
 * reader first and otherwise systemPrefersDark; that one gathers the desktop's texts and leaves
 * the judging to desktopTextsPreferDark, which works on plain strings. applyThemeMode compares the
 * outcome with the current flag, so the palette and the event follow real changes only.
 */
#include "app/shell/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/paint/colors.h"
#include "app/shell/theme_style.h"
#include "app/state/events.h"

namespace {

// Returns a reference to a function-local static, so the setter can assign through it and the
// reader exists from its first use, whatever the order of static initialisation.
std::function<bool()>& darkReader() {
  static std::function<bool()> reader;
  return reader;
}

QString brightnessName(bool dark) { return dark ? QStringLiteral("Brightness.dark") : QStringLiteral("Brightness.light"); }

#ifndef Q_OS_WIN
// One gsettings answer, without its quotes; empty when gsettings is missing or slow.
QString gsetting(const QString& key) {
  // The lookup runs once per process; an empty result is kept too.
  static const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
  if (program.isEmpty()) return QString();
  QProcess p;
  p.start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), key});
  // Blocks the calling thread for up to 300 ms. A failed start, a timeout and a non-zero exit end
  // the same way; the kill and the short second wait keep the QProcess from being destroyed while
  // its child still runs.
  if (!p.waitForFinished(300) || p.exitCode() != 0) {
    p.kill();
    p.waitForFinished(100);
    return QString();
  }
  QString value = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  // The answer 'prefer-dark' becomes prefer-dark. The size check keeps a lone quote from counting
  // as both the opening and the closing one.
  if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
    value = value.mid(1, value.size() - 2);
  return value;
}

QString kdeGlobalsText() {
  QString dir = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config");
  QFile f(dir + QStringLiteral("/kdeglobals"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  // At most 256 KiB are read, which bounds the work of the line parser however large the file is.
  return QString::fromUtf8(f.read(256 * 1024));
}
#endif

// KDE: the colour scheme's name, else the window background's lightness.
std::optional<bool> kdePrefersDark(const QString& text) {
  // The result has three states: dark, light, or nothing when neither key is found, so that the
  // caller can go on to its next source.
  if (text.isEmpty()) return std::nullopt;
  QString section;
  std::optional<bool> byBackground;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      section = line;
      continue;
    }
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    // A scheme name returns at once and so beats a background found earlier, which is only
    // remembered in byBackground. "BreezeDark" gives true and "BreezeLight" gives false, without a
    // look at the colours.
    if (section == QLatin1String("[General]") && key == QLatin1String("ColorScheme") && !value.isEmpty())
      return value.contains(QLatin1String("dark"), Qt::CaseInsensitive);
    if (section == QLatin1String("[Colors:Window]") && key == QLatin1String("BackgroundNormal")) {
      const QStringList rgb = value.split(QLatin1Char(','));
      if (rgb.size() >= 3) {
        const QColor c(rgb[0].trimmed().toInt(), rgb[1].trimmed().toInt(), rgb[2].trimmed().toInt());
        // HSL lightness is the mean of the largest and smallest channel: 35,38,41 gives (41 + 35)
        // / 2 / 255, about 0.15, hence dark.
        byBackground = c.lightnessF() < 0.5;
      }
    }
  }
  return byBackground;
}

}  // namespace

QString readThemeSetting() {
  return prefs().getText(QString::fromLatin1(kSettingDarkKey), QStringLiteral("system"));
}

void saveThemeSetting(const QString& mode) { prefs().setText(QString::fromLatin1(kSettingDarkKey), mode); }

// The order of the tests is the precedence: GTK_THEME, KDE, GNOME's color-scheme, then the GTK
// theme's name. GTK_THEME can only force dark; a value without ":dark" falls through to the rest.
// With all four texts empty the answer is false.
bool desktopTextsPreferDark(const QString& gnomeColorScheme, const QString& gtkTheme,
                            const QString& gtkThemeEnv, const QString& kdeGlobals) {
  // GTK_THEME "Adwaita:dark" overrides the desktop's choice for this program.
  if (gtkThemeEnv.endsWith(QLatin1String(":dark"), Qt::CaseInsensitive)) return true;
  if (const auto kde = kdePrefersDark(kdeGlobals)) return *kde;
  if (gnomeColorScheme == QLatin1String("prefer-dark")) return true;
  if (gnomeColorScheme == QLatin1String("prefer-light")) return false;
  return gtkTheme.contains(QLatin1String("-dark"), Qt::CaseInsensitive);
}

bool systemPrefersDark() {
#ifdef Q_OS_WIN
  const QSettings personalize(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
      QSettings::NativeFormat);
  const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
  // A missing value reads as light; without isValid the invalid variant's toInt would give 0 and
  // pass for dark.
  return light.isValid() && light.toInt() == 0;
#else
  // Each source is asked only when the ones before it did not tell.
  const QString env = qEnvironmentVariable("GTK_THEME");
  // With the other three texts empty, only GTK_THEME can make this true, so a dark override is
  // settled without reading a file or starting a process.
  if (desktopTextsPreferDark(QString(), QString(), env, QString())) return true;
  if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive)) {
    const QString kdeText = kdeGlobalsText();
    // Tests whether KDE told anything, not what it told: a light answer is an optional holding
    // false and must end the search here as well.
    if (kdePrefersDark(kdeText)) return desktopTextsPreferDark(QString(), QString(), env, kdeText);
  }
  const QString scheme = gsetting(QStringLiteral("color-scheme"));
  // Any other scheme text, such as "default" or an empty one, leaves the choice to the GTK theme's
  // name and costs a second gsettings run.
  if (scheme == QLatin1String("prefer-dark") || scheme == QLatin1String("prefer-light"))
    return desktopTextsPreferDark(scheme, QString(), env, QString());
  return desktopTextsPreferDark(scheme, gsetting(QStringLiteral("gtk-theme")), env, QString());
#endif
}

void setPlatformDarkReader(std::function<bool()> reader) { darkReader() = std::move(reader); }

// An empty std::function tests false, which is how clearing the reader brings the desktop's own
// answer back.
bool platformPrefersDark() { return darkReader() ? darkReader()() : systemPrefersDark(); }

QPalette buildLightTheme() {
  QPalette p;
  const QColor page = colorPageBackground.light;
  const QColor text = colorBodyText.light;
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
    p.setColor(role, page);
  // A factor of 104 divides the colour's HSV value by 1.04, so alternate rows stand out only
  // slightly from the page.
  p.setColor(QPalette::AlternateBase, page.darker(104));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(role, text);
  p.setColor(QPalette::Highlight, kTextSelectionColor);
  p.setColor(QPalette::HighlightedText, text);
  p.setColor(QPalette::Link, kPrimaryColor);
  p.setColor(QPalette::PlaceholderText, colorHintText.light);
  return p;
}

QPalette buildDarkTheme() {
  // Starts from the light palette, so roles not set below, Highlight and Link among them, keep its
  // colours. A role added to the light theme reaches the dark one too unless it is overridden
  // here.
  QPalette p = buildLightTheme();
  const QColor page = colorPageBackground.dark;
  const QColor text = colorBodyText.dark;
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
    p.setColor(role, page);
  p.setColor(QPalette::AlternateBase, page.lighter(130));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
    p.setColor(role, text);
  // Without its own, a dark palette's hints keep the light one's black at half strength.
  p.setColor(QPalette::PlaceholderText, colorHintText.dark);
  return p;
}

void applyThemePalette() {
  // Palettes and styles need a QApplication; under a plain QCoreApplication, or before one exists,
  // the call does nothing.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installThemeStyle();
  QApplication::setPalette(isDarkTheme() ? buildDarkTheme() : buildLightTheme());
}

QString applyThemeMode(std::optional<QString> given) {
  const QString mode = given ? *given : readThemeSetting();
  bool dark = false;
  if (mode == QLatin1String("light")) {
    dark = false;
  } else if (mode == QLatin1String("dark")) {
    dark = true;
  } else if (mode == QLatin1String("system")) {
    dark = platformPrefersDark();
    if (dark != isDarkTheme()) log("darkType ", mode, " ", brightnessName(dark));
  } else {
    // An unknown text leaves before the flag is touched and is handed back as it came.
    return mode;
  }
  // No change means no palette, no style and no event. A start whose mode matches the initial flag
  // therefore gets its palette only from a separate applyThemePalette call.
  if (dark == isDarkTheme()) return mode;
  // The flag goes first because applyThemePalette reads it, and the event goes last so that its
  // listeners find the new flag and palette in place.
  setDarkTheme(dark);
  applyThemePalette();
  log("darkType ", mode, " ", isDarkTheme());
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
  return mode;
}
