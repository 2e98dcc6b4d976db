#pragma once
// The interface's face for the whole application. Inline: test entries that link no app
// library call it too.

#include <QtGui/QFont>
#include <QtGui/QGuiApplication>

// Chinese text takes the CJK sans whatever other CJK faces the machine has: the caption
// faces would otherwise win the system's fallback and change every label. Call once the
// QApplication exists.
inline void useInterfaceFont() {
  QFont f = QGuiApplication::font();
  const QString cjk = QStringLiteral("Noto Sans CJK SC");
  if (f.families().contains(cjk)) return;
  f.setFamilies({f.family(), cjk});
  QGuiApplication::setFont(f);
}
