#pragma once
// The one code language of a chat answer: the name right after the last run of three
// backticks that is followed by a known name. Names match exactly in case and need not end
// there ("```javascriptreact" gives "javascript"); the text itself never changes.
//
//   const CodeLanguage found = detectCodeLanguage(answer);  // found.language may be ""

#include <QtCore/QString>
#include <QtCore/QStringList>

struct CodeLanguage {
  QString language;  // "" when no fence names a known language
  QString data;      // the text to render, as given
  qsizetype at = -1;  // where the fence naming it starts
};

CodeLanguage detectCodeLanguage(const QString& text);

// The known names, longest first.
const QStringList& codeLanguageNames();
