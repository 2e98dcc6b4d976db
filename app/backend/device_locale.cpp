/*
 * Finds the locale the machine runs in and reduces it to a language, script and country.
 * deviceLocale chains the steps: platformLocale picks a source, parseLocaleTag splits its text,
 * and normaliseDeviceLocale turns a tag with a Hans or Hant script into a fixed language and
 * country. The two canonical functions stand apart from that chain's result: a deprecated code may
 * remain in the tag, and whoever sends it maps it.
 */
#include "app/backend/device_locale.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "app/core/log.h"

namespace {

// Deprecated language subtags with a preferred value in the IANA language subtag registry.
const QHash<QString, QString>& deprecatedLanguages() {
  // Each pair is the old code, then its replacement. Keys are lower case and matched exactly,
  // which fits the lower-cased language from parseLocaleTag.
  static const QHash<QString, QString> table = {
      {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},
      {"aam", "aas"}, {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"},
      {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"},
      {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"},
      {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"},
      {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
      {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
      {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"},
      {"meg", "cir"}, {"mst", "mry"}, {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"},
      {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"}, {"pcr", "adx"},
      {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"},
      {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
      {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"},
      {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"},
      {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"},
      {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
  };
  return table;
}

// Deprecated region subtags with a preferred value in the same registry.
const QHash<QString, QString>& deprecatedRegions() {
  // Upper-case keys, to match the country as parseLocaleTag stores it.
  static const QHash<QString, QString> table = {
      {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
  };
  return table;
}

// The bound of 128 keeps letters of other alphabets out, and empty text is refused.
bool isAlpha(const QString& s) {
  for (QChar c : s)
    if (!(c.isLetter() && c.unicode() < 128)) return false;
  return !s.isEmpty();
}

bool isDigits(const QString& s) {
  for (QChar c : s)
    if (!(c.unicode() >= '0' && c.unicode() <= '9')) return false;
  return !s.isEmpty();
}

}  // namespace

// Joins the parts that are present, as in "zh_Hans_CN" or "zh_CN".
QString LocaleTag::name() const {
  QString n = language;
  if (!script.isEmpty()) n += QLatin1Char('_') + script;
  if (!country.isEmpty()) n += QLatin1Char('_') + country;
  return n;
}

LocaleTag parseLocaleTag(const QString& text) {
  QString t = text.trimmed();
  // POSIX names carry a code set and a modifier: "zh_CN.UTF-8", "sr_RS@latin".
  QString modifier;
  if (const int at = t.indexOf(QLatin1Char('@')); at >= 0) {
    // Saved before the cut because it may name the script, which is used once the subtags are
    // read.
    modifier = t.mid(at + 1).toLower();
    t.truncate(at);
  }
  // "sr_RS.UTF-8@latin" has lost its modifier by now and becomes "sr_RS" here.
  if (const int dot = t.indexOf(QLatin1Char('.')); dot >= 0) t.truncate(dot);
  const QStringList parts = t.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
  LocaleTag tag;
  // An empty language tells the caller that the text held no usable locale.
  if (parts.isEmpty() || !isAlpha(parts[0])) return tag;
  tag.language = parts[0].toLower();
  for (int i = 1; i < parts.size(); ++i) {
    const QString& p = parts[i];
    // A script counts only ahead of the country: "zh-hans-cn" gives zh, Hans and CN.
    if (tag.script.isEmpty() && tag.country.isEmpty() && p.size() == 4 && isAlpha(p)) {
      tag.script = p.left(1).toUpper() + p.mid(1).toLower();
    } else if (tag.country.isEmpty() &&
               ((p.size() == 2 && isAlpha(p)) || (p.size() == 3 && isDigits(p)))) {
      // Three-digit regions such as the 419 in "es-419" pass through toUpper unchanged.
      tag.country = p.toUpper();
    } else {
      break;  // variants and extensions do not matter here
    }
  }
  // A script written as a subtag wins over the modifier.
  if (tag.script.isEmpty() && modifier == QLatin1String("latin")) tag.script = QStringLiteral("Latn");
  if (tag.script.isEmpty() && modifier == QLatin1String("cyrillic")) tag.script = QStringLiteral("Cyrl");
  return tag;
}

QString canonicalLanguageCode(const QString& language) {
  return deprecatedLanguages().value(language, language);
}

QString canonicalCountryCode(const QString& country) {
  return deprecatedRegions().value(country, country);
}

LocaleTag platformLocale() {
#ifndef Q_OS_WIN
  // The order is the POSIX precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString v = qEnvironmentVariable(var);
    // The C and POSIX locales name no language, so the next variable gets its chance.
    if (v.isEmpty() || v == QLatin1String("C") || v.startsWith(QLatin1String("C.")) ||
        v == QLatin1String("POSIX"))
      continue;
    const LocaleTag tag = parseLocaleTag(v);
    if (!tag.language.isEmpty()) return tag;
  }
#endif
  // Used when no variable gave a language; on Windows it is the sole source.
  return parseLocaleTag(QLocale::system().bcp47Name());
}

LocaleTag normaliseDeviceLocale(const LocaleTag& platform) {
  // The mapped code serves the log line only; the tag returned below keeps the platform's own
  // language.
  const QString language = canonicalLanguageCode(platform.language);
  log("mathLocale ", platform.name(), " ", language);
  // The script alone decides here, so zh_Hant_HK becomes zh with TW and loses its script. A tag
  // without a script, such as zh_HK, is returned as it came.
  if (platform.script == QLatin1String("Hans"))
    return LocaleTag{QStringLiteral("zh"), {}, QStringLiteral("CN")};
  if (platform.script == QLatin1String("Hant"))
    return LocaleTag{QStringLiteral("zh"), {}, QStringLiteral("TW")};
  return platform;
}

LocaleTag deviceLocale() { return normaliseDeviceLocale(platformLocale()); }
