#pragma once
// The switch and the printing behind log lines, in Qt Core alone, so that the native plugins,
// which do not link the app, print theirs under the same rule: debug builds print them,
// release builds only when TAVRIN_LOG=1.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <cstdio>

inline bool logSwitchOn() {
  static const bool on = [] {
    const QByteArray v = qgetenv("TAVRIN_LOG");
#ifdef NDEBUG
    return v == "1";
#else
    return v != "0";
#endif
  }();
  return on;
}

inline void printLogLine(const QString& line) {
  const QByteArray utf8 = line.toUtf8();
  std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
