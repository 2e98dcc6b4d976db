#pragma once
// The interface's face for the whole application. Inline: test entries that link no app
// library call it too.

#include <QtGui/QFont>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>

// Chinese text takes the CJK sans whatever other CJK faces the machine has: the caption
// faces would otherwise win the system's fallback and change every label. Call once the
// QApplication exists.
inline void useInterfaceFont() {
  QFont f = QGuiApplication::font();
  const QString cjk = QStringLiteral("Noto Sans CJK SC");
  if (f.families().contains(cjk)) return;
  // The face the default resolves to, not its alias ("Sans Serif"): an alias is skipped in a
  // list, and the CJK face would then draw the Latin text too, with its taller lines.
  f.setFamilies({QFontInfo(f).family(), cjk});
  QGuiApplication::setFont(f);
}
