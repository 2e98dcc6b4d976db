#pragma once
// State of the settings pages: the settings list ("/setting") and the dark-mode choice
// ("/dark_manage"). Account management and the watermark page keep no state of their own;
// they read AppState.

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "app/backend/app_model.h"
#include "app/core/obs.h"
#include "app/core/translations.h"

struct ThemeOption {
  QString type;   // "system", "light" or "dark"
  QString title;  // translated
};

// The three dark-mode options in their order.
inline QList<ThemeOption> themeOptions() {
  return {{QStringLiteral("system"), tr_("setting_darkmode_system")},
          {QStringLiteral("light"), tr_("setting_darkmode_light")},
          {QStringLiteral("dark"), tr_("setting_darkmode_dark")}};
}

// The title of `type` among `options`; the first option's for an unknown type.
inline QString themeOptionTitle(const QList<ThemeOption>& options, const QString& type) {
  for (const ThemeOption& o : options)
    if (o.type == type) return o.title;
  return options.isEmpty() ? QString() : options.first().title;
}

struct SettingState {
  Obs<QString> cacheSize{QStringLiteral("0.00MB")};
  Obs<bool> clearing{false};
  // Decided once when the page is ready: a contact link that arrives later adds no row.
  bool showContact = false;
  std::optional<AppModel> appModel;
  QList<ThemeOption> darkOptions = themeOptions();
  Obs<QString> darkTitle{themeOptionTitle(darkOptions, QStringLiteral("system"))};
  Obs<QString> darkType{QStringLiteral("system")};
};

struct DarkModeState {
  QList<ThemeOption> options = themeOptions();
  Obs<QString> title{themeOptionTitle(options, QStringLiteral("system"))};
  Obs<QString> type{QStringLiteral("system")};
};
