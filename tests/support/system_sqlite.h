#pragma once

#include <QtCore/QLibrary>

namespace testsupport {

// The system's SQLite, loaded once and never unloaded: the chat history and the settings
// database open their files through it, as the program's loader plugin hands it over.
inline QLibrary* systemSqlite() {
  static QLibrary* lib = [] {
    auto* l = new QLibrary(QStringLiteral("libsqlite3.so.0"));
    l->setLoadHints(QLibrary::PreventUnloadHint);
    l->load();
    return l;
  }();
  return lib;
}

}  // namespace testsupport
