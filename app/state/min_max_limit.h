#pragma once
// An integer range from a back-end configuration ({min, max}): the smallest picture side, a
// prompt length, a video's length, frame rate or bit rate.

#include <QtCore/QJsonObject>

struct MinMaxLimit {
  int min = 0;
  int max = 0;

  MinMaxLimit() = default;
  MinMaxLimit(int min, int max) : min(min), max(max) {}

  // Any number is cut toward zero ({"min": 2.9} gives 2); a missing or null key gives 0; a
  // present value that is not a number raises JsonTypeError.
  static MinMaxLimit fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const MinMaxLimit&) const = default;
};
