// Two offscreen screens: the primary one at 96 DPI (its work area 1920 x 1040 at the origin),
// named to sort first since Qt takes the first name as the primary screen,
// and a 144 DPI one to its right.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "app/paint/interface_font.h"

int main(int argc, char** argv) {
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly)) return 2;
  f.write(R"({"windowFrameMargins": false, "screens": [
    {"name": "1-main", "x": 0, "y": 0, "width": 1920, "height": 1040, "dpr": 1},
    {"name": "2-hidpi", "x": 1920, "y": 0, "width": 2880, "height": 1620, "dpr": 1.5}]})");
  f.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  QApplication app(argc, argv);
  useInterfaceFont();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
