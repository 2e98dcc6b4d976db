// The name the save-as dialog suggests for a back-end address never leads out of the folder
// the user picks, and is never empty.

#include <gtest/gtest.h>

#include "app/media/save_flows.h"

namespace {

TEST(SaveName, SuggestedNamesStayInTheChosenFolder) {
  struct Row {
    const char* name;
    QString url;
    QString expected;
  };
  const Row rows[] = {
      {"the last segment", QStringLiteral("https://cdn.example/a/b.wav?sign=1"), QStringLiteral("b.wav")},
      {"leading dots go", QStringLiteral("https://cdn.example/..x"), QStringLiteral("x")},
      {"encoded separators", QStringLiteral("https://cdn.example/%2F..%2Fy"), QStringLiteral("y")},
      {"an encoded backslash", QStringLiteral("https://cdn.example/d%5C..%5Cz.wav"), QStringLiteral("z.wav")},
      {"only a slash: the fallback", QStringLiteral("https://cdn.example/"), QStringLiteral("download")},
      {"only dots: the fallback", QStringLiteral("https://cdn.example/..."), QStringLiteral("download")},
      {"control characters go", QStringLiteral("https://cdn.example/so%0Ang%07.wav"), QStringLiteral("song.wav")},
      {"an empty text", QString(), QStringLiteral("download")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(suggestedSaveName(row.url), row.expected);
  }
}

}  // namespace
