// The entry of a test executable: a QApplication, then every test.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include "app/paint/interface_font.h"
#include "tests/support/user_folders.h"

int main(int argc, char** argv) {
  useFreshUserFolders();
  QApplication app(argc, argv);
  useInterfaceFont();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
