/*
 * Runs this folder's tests with a QApplication, fresh user folders and a temporary preferences
 * file, so the user's own settings stay out of it.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "app/core/prefs.h"
#include "tests/support/user_folders.h"
#include "app/paint/interface_font.h"

int main(int argc, char** argv) {
  useFreshUserFolders();
  QApplication app(argc, argv);
  useInterfaceFont();
  QTemporaryDir dir;
  Prefs::instance().load(dir.filePath(QStringLiteral("prefs.ini")));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
