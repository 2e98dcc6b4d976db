// The entry of a test executable that reads the shipped settings and keeps its preferences
// in a folder of its own.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "app/core/prefs.h"
#include "app/widgets/interface_font.h"
#include "tests/support/user_folders.h"

int main(int argc, char** argv) {
  useFreshUserFolders();
  qputenv("TAVRIN_CONFIG_FILE", TAVRIN_SOURCE_DIR "/data/config.json");
  QApplication app(argc, argv);
  useInterfaceFont();
  QTemporaryDir dir;
  Prefs::instance().load(dir.filePath(QStringLiteral("prefs.ini")));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
