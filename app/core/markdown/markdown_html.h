#pragma once
// The one markdown binding (cmark-gfm): markdown text to HTML.

#include <QtCore/QByteArray>
#include <functional>
#include <optional>

// The HTML of UTF-8 markdown, without extensions; the HTML ends with a line feed. Raw HTML
// in the text passes through (callers that show the result must not trust it). Nothing when
// the converter fails.
std::optional<QByteArray> markdownToHtml(const QByteArray& markdown);

using MarkdownRenderer = std::function<std::optional<QByteArray>(const QByteArray& markdown)>;
