#pragma once
// Turns an answer's markdown into plain text for speech, copying and the poster: table rows
// and cell bars become words, blank-line runs collapse, the markdown is rendered to HTML and
// every tag goes, and the rendering's character references become the characters they stand
// for ("&amp;" reads "&"). A stage that fails gives back its input.
//
//   QString spoken = MarkupCleaner::plainText(message.msg);

#include <QtCore/QString>

#include "app/core/markdown/markdown_html.h"

class MarkupCleaner {
 public:
  explicit MarkupCleaner(QString text, MarkdownRenderer render = markdownToHtml);

  // "|a|b|" lines become "a b", a bar between two other characters a blank, blank-line runs
  // one empty line.
  QString flattenTables() const;
  // The rendered HTML without its tags, references decoded, trimmed, blank-line runs collapsed.
  QString stripHtml() const;

  // flattenTables, then stripHtml.
  static QString plainText(const QString& markdown);

 private:
  QString text_;
  MarkdownRenderer render_;
};
