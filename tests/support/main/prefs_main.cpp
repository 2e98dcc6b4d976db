// The entry of a test executable that reads the shipped settings and keeps its preferences
// in a folder of its own.
#include <gtest/gtest.h>

#include "tests/support/main/prefs_application.h"

int main(int argc, char** argv) {
  PrefsApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
