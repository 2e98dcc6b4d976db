#pragma once
// The device's locale, normalised: deprecated language and region subtags replaced by their
// current ones (the IANA registry's preferred values), and any Simplified or Traditional
// Chinese script mapped to zh_CN or zh_TW.

#include <QtCore/QString>

struct LocaleTag {
  QString language;  // "zh", "he"
  QString script;    // "Hans", "Hant", or empty
  QString country;   // "CN", or empty
  bool operator==(const LocaleTag&) const = default;
  // "zh_CN", "sr_Latn_RS", "en"
  QString name() const;
};

// Parses "zh_CN.UTF-8", "zh-Hant-TW", "sr_RS@latin", "iw": language, optional script, region.
LocaleTag parseLocaleTag(const QString& text);
QString canonicalLanguageCode(const QString& language);
QString canonicalCountryCode(const QString& country);

// The platform's locale as it stands (on Linux LC_ALL, LC_MESSAGES, LANG, then Qt's own).
LocaleTag platformLocale();
// The normalisation of `platform` (logged as "mathLocale ...").
LocaleTag normaliseDeviceLocale(const LocaleTag& platform);
LocaleTag deviceLocale();
