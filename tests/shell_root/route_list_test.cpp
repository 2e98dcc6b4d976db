// The README's route list names every route of the route table, in its order, each with how a
// user reaches it: a route added to the table, or dropped, must be told there too.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "app/shell/app_routes.h"

namespace {

// The "| "/route" | how |" rows of the README's "## Routes" section.
QStringList readmeRoutes(QStringList* blank) {
  QFile file(QStringLiteral(TAVRIN_SOURCE_DIR "/README.md"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  const qsizetype start = text.indexOf(QStringLiteral("\n## Routes\n"));
  if (start < 0) return {};
  const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
  const QString section = text.mid(start, end < 0 ? -1 : end - start);
  static const QRegularExpression row(QStringLiteral(R"re(^\| "(/[A-Za-z0-9_]+)" \|(.*)\|$)re"),
                                      QRegularExpression::MultilineOption);
  QStringList routes;
  for (auto it = row.globalMatch(section); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    routes << m.captured(1);
    if (m.captured(2).trimmed().isEmpty()) *blank << m.captured(1);
  }
  return routes;
}

TEST(RouteListTest, TheReadmeNamesEveryRouteOfTheTableAndHowItIsReached) {
  QStringList blank;
  const QStringList listed = readmeRoutes(&blank);
  ASSERT_FALSE(listed.isEmpty()) << "README.md has no \"## Routes\" table";
  EXPECT_EQ(listed.join(' ').toStdString(), appRouteNames().join(' ').toStdString());
  EXPECT_TRUE(blank.isEmpty()) << "no way to reach: " << blank.join(' ').toStdString();
}

}  // namespace
