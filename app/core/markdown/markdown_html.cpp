#include "app/core/markdown/markdown_html.h"

#include <cmark-gfm.h>
#include <cstdlib>

std::optional<QByteArray> markdownToHtml(const QByteArray& markdown) {
  // Unsafe only in name: raw HTML is kept so that the tags can be stripped as tags instead
  // of leaving cmark's "raw HTML omitted" comments in the text.
  char* html = cmark_markdown_to_html(markdown.constData(), size_t(markdown.size()), CMARK_OPT_UNSAFE);
  if (!html) return std::nullopt;
  QByteArray out(html);
  std::free(html);
  return out;
}
