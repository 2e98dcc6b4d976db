// Log lines: every piece is kept short, since a server's text can run to megabytes.
#include <gtest/gtest.h>

#include "app/core/log.h"

namespace {

// The bound of 300 characters holds for each argument, not for the whole line: the long one keeps
// its first 300 and states its full length, while the text before and after it stays whole.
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
  // A query becomes "?…" and takes a fragment behind it along; a fragment without a query goes
  // without a mark. The user part is dropped and the scheme comes out in lower case. A space or a
  // quote ends the address, and the text after it is kept.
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
      {"a real token", "6f3ecbed68564713b83416b18b19959584cc2a12", "<secret>"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(maskSecret(row.secret), row.masked) << row.name;
    // Looks for two characters, since a single one such as "e" also occurs in the mask's own text.
    // The empty secret is left out because every string contains the empty string.
    if (!row.secret.isEmpty()) EXPECT_FALSE(maskSecret(row.secret).contains(row.secret.left(2))) << row.name;
  }
}

// A reply that did not decipher, or a digest, is cipher text to anyone holding the key: no
// line shows a run of 32 hex digits, whatever step logged it.
TEST(LogLines, RunsOf32HexDigitsNeverReachALine) {
  // Exactly 32 digits in mixed case, so matching only one case would miss the run.
  const QString block = QStringLiteral("0123456789ABCDEFabcdef0123456789");
  struct Row {
    const char* name;
    QString logged;
    QString shown;
  };
  // A run is replaced whole and the mask gives its full length, so two blocks in a row become one
  // mask of 64. Any character that is not a hex digit ends a run, even a letter such as "g" or
  // "x"; no word boundary is needed.
  const Row rows[] = {
      {"31 digits stay", "id " + block.left(31), "id " + block.left(31)},
      {"32 digits go", "data " + block + " end", "data <hex(32)> end"},
      {"every run", block + "-" + block + block + "x", "<hex(32)>-<hex(64)>x"},
      {"upper case", "fetchToken ---------2 " + QString(40, u'A'), "fetchToken ---------2 <hex(40)>"},
      {"digits inside words count", "g" + block + "g", "g<hex(32)>g"},
  };
  for (const Row& row : rows) {
    // A fresh capture for each row, so the single line checked below belongs to this row.
    LogCapture logs;
    log(row.logged);
    ASSERT_EQ(logs.lines().size(), 1) << row.name;
    EXPECT_EQ(logs.lines()[0], row.shown) << row.name;
  }
}

}  // namespace
