#pragma once
// Reading the dates the back end writes: ISO 8601 dates and date-times, with a blank allowed
// between date and time.

#include <optional>

class QDateTime;
class QString;

// "2026-12-17", "2026-12-17T09:30:00", "2026-12-17 09:30", with seconds, fractions and an
// offset or "Z" optional. nullopt for a text in no such form (a format error).
std::optional<QDateTime> tryParseDate(const QString& text);
