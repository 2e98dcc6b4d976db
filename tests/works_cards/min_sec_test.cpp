// Minutes:seconds texts count whole minutes past an hour and do not depend on the time zone:
// checked in a zone whose offset is not a whole number of hours.

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <ctime>

#include "app/core/date_format.h"

namespace {

class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneScope() {
    if (had_)
      qputenv("TZ", old_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  bool had_;
  QByteArray old_;
};

TEST(MinSec, HalfHourZoneShiftsNothing) {
  for (const char* zone : {"UTC", "Asia/Kolkata", "Australia/Adelaide", "Asia/Kathmandu"}) {
    SCOPED_TRACE(zone);
    ZoneScope scope(zone);
    if (QByteArrayView(zone) == "Asia/Kolkata")
      ASSERT_EQ(QDateTime::fromSecsSinceEpoch(0).offsetFromUtc(), 5 * 3600 + 30 * 60)
          << "the zone took effect";
    struct Row {
      qint64 seconds;
      const char* text;
    };
    const Row rows[] = {{0, "00:00"},    {65, "01:05"},   {59, "00:59"},    {3600, "60:00"},
                        {3661, "61:01"}, {3900, "65:00"}, {-5, "00:00"},    {6000, "100:00"}};
    for (const Row& row : rows)
      EXPECT_EQ(formatMinSec(row.seconds), QString::fromLatin1(row.text)) << row.seconds;
  }
}

}  // namespace
