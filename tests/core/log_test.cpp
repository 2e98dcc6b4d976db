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

TEST(LogLines, AMaskedSecretShowsNoneOfItsCharacters) {
  struct Row {
    const char* name;
    QString secret;
    QString masked;
  };
  const Row rows[] = {
      {"empty", "", "<empty>"},
      {"four characters", "ab12", "<secret>(4)"},
      {"fifteen characters", "abcdefghijklmno", "<secret>(15)"},
      {"sixteen characters: not even the length", "abcdefghijklmnop", "<secret>"},
      {"a real token", "6f1c2b9a8e7d6c5b4a39281706f5e4d3c2b1a090", "<secret>"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(maskSecret(row.secret), row.masked) << row.name;
    if (!row.secret.isEmpty()) EXPECT_FALSE(maskSecret(row.secret).contains(row.secret.left(2))) << row.name;
  }
}

TEST(LogLines, EveryAddressInAnErrorTextLosesItsQuery) {
  struct Row {
    const char* name;
    QString text;
    QString shown;
  };
  const Row rows[] = {
      {"Qt's refused transfer",
       "Error transferring http://127.0.0.1:8787/cos/a.jpg?sign=abc&expires=17 - server replied: Forbidden",
       "Error transferring http://127.0.0.1:8787/cos/a.jpg?… - server replied: Forbidden"},
      {"two addresses and a user part", "from https://u:p@a.example/x?t=1 to https://b.example/y#frag.",
       "from https://a.example/x?… to https://b.example/y"},
      {"no address", "Connection refused", "Connection refused"},
      {"an address without a query", "Host http://a.example/p not found", "Host http://a.example/p not found"},
  };
  for (const Row& row : rows) EXPECT_EQ(dropQueriesInText(row.text), row.shown) << row.name;
}

}  // namespace
