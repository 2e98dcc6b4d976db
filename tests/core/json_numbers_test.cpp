/*
 * Pins how JSON doubles become integers at and beyond the edges of the target type. Reading as a
 * whole number gives no value for fractions, out-of-range numbers, infinities and NaN. Truncation
 * drops the fraction, clamps to the nearest end of the range and turns NaN into 0. The object
 * readers build on the same limits and either throw or return the caller's fallback.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <cmath>
#include <limits>

#include "app/core/json.h"

namespace {

// Any number the back end sends is read without an undefined cast (the fuzz targets found
// 1e300, 2e41 and 1e19 in codes, lengths and sizes).
TEST(JsonNumbersTest, WholeNumbersPastSixtyFourBitsAreNoneAndTruncationHoldsToTheRange) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const qint64 kMax = std::numeric_limits<qint64>::max(), kMin = std::numeric_limits<qint64>::min();
  struct Case {
    double value;
    std::optional<qint64> whole;
    qint64 truncated;
    int truncatedInt;
  };
  // 9007199254740992 fits qint64 but not int, so only the int column clamps. The two 64-bit edges
  // differ: 2^63 is one more than kMax and is refused, while -2^63 is exactly kMin and is
  // accepted.
  const Case cases[] = {
      {0, 0, 0, 0},
      {-42, -42, -42, -42},
      {2.5, std::nullopt, 2, 2},
      {-2.5, std::nullopt, -2, -2},
      {9007199254740992.0, 9007199254740992LL, 9007199254740992LL, std::numeric_limits<int>::max()},
      {9223372036854775808.0, std::nullopt, kMax, std::numeric_limits<int>::max()},  // 2^63
      {-9223372036854775808.0, kMin, kMin, std::numeric_limits<int>::min()},          // -2^63
      {1e300, std::nullopt, kMax, std::numeric_limits<int>::max()},
      {-2.01778e41, std::nullopt, kMin, std::numeric_limits<int>::min()},
      {kInf, std::nullopt, kMax, std::numeric_limits<int>::max()},
      {-kInf, std::nullopt, kMin, std::numeric_limits<int>::min()},
      {kNaN, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(json::wholeNumber(c.value), c.whole);
    EXPECT_EQ(json::truncatedTo<qint64>(c.value), c.truncated);
    EXPECT_EQ(json::truncatedTo<int>(c.value), c.truncatedInt);
  }
}

TEST(JsonNumbersTest, IntegerReadersRefuseWholeNumbersPastTheRange) {
  // The edge value is 2^63, the smallest positive double that no longer fits qint64; a check
  // against kMax converted to double would let it through, since that conversion rounds up to
  // 2^63.
  const QJsonObject o{{"big", 1e300}, {"edge", 9223372036854775808.0}, {"ok", 12.0}};
  EXPECT_THROW(json::integer(o, QStringLiteral("big")), JsonTypeError);
  EXPECT_THROW(json::integer(o, QStringLiteral("edge")), JsonTypeError);
  EXPECT_EQ(json::integer(o, QStringLiteral("ok")), 12);
  EXPECT_EQ(json::integerLoose(o, QStringLiteral("big"), -1), -1);
  EXPECT_EQ(json::integerLoose(o, QStringLiteral("ok"), -1), 12);
}

}  // namespace
