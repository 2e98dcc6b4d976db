/*
 * Runs the tests under a QApplication, with preferences and temporary files in a throw-away
 * directory that is deleted when main() returns, so no run touches the user's own settings.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "app/core/prefs.h"
#include "app/media/temp_folder.h"
#include "app/paint/interface_font.h"

int main(int argc, char** argv) {
  qputenv("TAVRIN_CONFIG_FILE", TAVRIN_SOURCE_DIR "/data/config.json");
  QApplication app(argc, argv);
  useInterfaceFont();
  QTemporaryDir dir;
  Prefs::instance().load(dir.filePath(QStringLiteral("prefs.ini")));
  setAppTempDir(dir.filePath(QStringLiteral("tmp")));  // the picture cache
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
