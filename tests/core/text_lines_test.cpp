// A text field's edits lose the line breaks they enter and keep those the text already had.

#include <gtest/gtest.h>

#include <QtCore/QString>

#include "app/core/text_lines.h"

TEST(EnteredBreaks, OnlyTheBreaksAnEditEntersAreTakenOut) {
  struct Case {
    const char* name;
    QString before, after, kept;
  };
  // In the fourth row the breaks are alike, so which one was typed cannot be told; what counts is
  // that three become two. The last row has a carriage return and the Unicode paragraph and line
  // separators, which are taken out just like "\n".
  const Case cases[] = {
      {"a typed break", "ab", "a\nb", "ab"},
      {"a pasted text with breaks", "", "雨夜\n重逢\r\n再见", "雨夜重逢再见"},
      {"typing after a text with paragraphs", "一\n二\n三", "一\n二\n三完", "一\n二\n三完"},
      {"a break typed beside a kept one", "一\n\n二", "一\n\n\n二", "一\n\n二"},
      {"a break deleted", "一\n二", "一二", "一二"},
      {"a selection replaced by a break and text", "一\n二三四", "一\n二\n五四", "一\n二五四"},
      {"the same text", "一\n二", "一\n二", "一\n二"},
      {"every kind of break", "ab", QStringLiteral("a\r\u2029\u2028b"), "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(withoutEnteredBreaks(c.before, c.after), c.kept) << c.name;
}
