// Log lines: every piece is kept short, since a server's text can run to megabytes.
#include <gtest/gtest.h>

#include "app/core/log.h"

namespace {

TEST(LogLines, LongPiecesAreCutAndMarkedWithTheirLength) {
  LogCapture logs;
  log("Prefix ", QString(100000, u'x'), " tail");
  log(QString(300, u'y'));
  log("n ", 12345);
  ASSERT_EQ(logs.lines().size(), 3);
  EXPECT_EQ(logs.lines()[0], "Prefix " + QString(300, u'x') + "…(100000 chars) tail");
  EXPECT_EQ(logs.lines()[1], QString(300, u'y')) << "a piece at the bound stays whole";
  EXPECT_EQ(logs.lines()[2], "n 12345");
}

}  // namespace
