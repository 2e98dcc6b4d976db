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

// Network errors name the address they failed on, signed query and all.
TEST(LogLines, AddressesInsideATextLoseTheirQueries) {
  struct Row {
    const char* name;
    QString text;
    QString logged;
  };
  const Row rows[] = {
      {"Qt's transfer error", "Error transferring https://cdn.example.com/a.png?sign=s1&expires=9 - server replied: Forbidden",
       "Error transferring https://cdn.example.com/a.png?… - server replied: Forbidden"},
      {"two addresses", "from http://a.example/x?sign=1 to HTTPS://b.example/y?sign=2#top",
       "from http://a.example/x?… to https://b.example/y?…"},
      {"user part and fragment", "\"http://me:pw@h.example/p#frag\"", "\"http://h.example/p\""},
      {"an address without a query stays", "GET http://h.example:8080/p/q.png failed",
       "GET http://h.example:8080/p/q.png failed"},
      {"no address", "Connection refused", "Connection refused"},
      {"another scheme is no web address", "ftp://h.example/a?sign=3", "ftp://h.example/a?sign=3"},
  };
  for (const Row& row : rows) EXPECT_EQ(addressesForLog(row.text), row.logged) << row.name;
}

}  // namespace
