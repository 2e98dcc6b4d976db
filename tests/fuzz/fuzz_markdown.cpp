// The chat's markdown: an answer's text through cmark-gfm's tree into the view's widgets,
// the code highlighter in every language it knows, and MarkupCleaner's plain text.
//
// Input: a byte picking the highlighter's language, then the answer's UTF-8 text.

#include <QtWidgets/QApplication>

#include "app/core/markdown/code_highlighter.h"
#include "app/core/markdown/code_language.h"
#include "app/core/markdown/markup_cleaner.h"
#include "app/widgets/text/markdown_view.h"
#include "tests/fuzz/fuzz_support.h"

TAVRIN_FUZZ_STARTS_QT(true)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Input in(bytes, size);
  const QStringList& languages = codeLanguageNames();
  const uint8_t pick = in.byte();
  const QString text = QString::fromUtf8(in.rest());
  const QString language = pick < languages.size() ? languages[pick] : QString();

  (void)detectCodeLanguage(text);
  (void)highlightCode(text, language);
  (void)MarkupCleaner::plainText(text);
  MarkdownView view{QColor(Qt::black)};
  view.resize(400, 300);
  view.setMarkdown(text);
  return 0;
}
