#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "app/core/prefs.h"
#include "app/shell/theme.h"
#include "tests/support/user_folders.h"
#include "app/paint/interface_font.h"

int main(int argc, char** argv) {
  useFreshUserFolders();
  qputenv("TAVRIN_CONFIG_FILE", TAVRIN_SOURCE_DIR "/data/config.json");
  QApplication app(argc, argv);
  useInterfaceFont();
  QTemporaryDir dir;
  Prefs::instance().load(dir.filePath(QStringLiteral("prefs.ini")));
  // The desktop is never asked: a test that needs the system's choice sets it.
  setPlatformDarkReader([] { return false; });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
