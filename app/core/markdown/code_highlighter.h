#pragma once
// Our small code highlighter for the chat's code blocks, in the Solarized Dark colours:
// strings, comments, numbers and the keywords of common languages; languages it does not
// know get the generic rules (C-like comments and keywords). The result is rich text that
// keeps every character of the code, escaped, in spans of colour.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

namespace solarized {
inline constexpr QColor kPlain{131, 148, 150};    // #839496
inline constexpr QColor kComment{88, 110, 117};   // #586E75
inline constexpr QColor kKeyword{133, 153, 0};    // #859900
inline constexpr QColor kString{42, 161, 152};    // #2AA198
inline constexpr QColor kNumber{42, 161, 152};    // #2AA198
inline constexpr QColor kBuiltin{203, 75, 22};    // #CB4B16
}  // namespace solarized

// A coloured run of the code.
struct CodeSpan {
  qsizetype start = 0;
  qsizetype length = 0;
  QColor color;
};

// The coloured runs of `code`, in order; the rest is plain.
QList<CodeSpan> codeSpans(const QString& code, const QString& language);
// The code as rich text (no surrounding block), line breaks as <br>.
QString highlightCode(const QString& code, const QString& language);
