#pragma once
// The answer of the cost check: what the planned creation costs and the user's balance.
// Numbers are any JSON number, truncated; texts only JSON strings (another kind raises
// JsonTypeError).

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <optional>

struct CreditsFreeTimes {
  qint64 free_times = 0;
  qint64 left_times = 0;

  static CreditsFreeTimes fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const CreditsFreeTimes&) const = default;
};

struct CreditsConfig {
  qint64 credits = 0;       // cost of the planned creation
  qint64 orig_credits = 0;  // cost before any reduction
  QString total_credits = QStringLiteral("0");  // the balance, decimal text
  std::optional<CreditsFreeTimes> credits_free;  // free uses, when granted

  static CreditsConfig fromJson(const QJsonObject& o);
  // credits_free is written as its own map, or null.
  QJsonObject toJson() const;
  bool operator==(const CreditsConfig&) const = default;
};

// Travels as a route argument (the dance template pager's cost).
Q_DECLARE_METATYPE(CreditsConfig)
