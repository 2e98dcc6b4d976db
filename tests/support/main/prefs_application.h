#pragma once
// The start of a test program that reads the shipped settings (TAVRIN_SOURCE_DIR's) and keeps
// its preferences in a folder of its own, on user folders of its own, in the interface font.

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "app/core/prefs.h"
#include "app/paint/interface_font.h"
#include "tests/support/user_folders.h"

class PrefsApplication {
 public:
  PrefsApplication(int& argc, char** argv) : app_(argc, argv) {
    useInterfaceFont();
    Prefs::instance().load(dir_.filePath(QStringLiteral("prefs.ini")));
  }

 private:
  // Before the application: the folders and the settings it reads.
  struct Before {
    Before() {
      useFreshUserFolders();
      qputenv("TAVRIN_CONFIG_FILE", TAVRIN_SOURCE_DIR "/data/config.json");
    }
  } before_;
  QApplication app_;
  QTemporaryDir dir_;
};
