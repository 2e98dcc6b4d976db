#pragma once
// How a plain text field's text stands: the lines it takes when laid out at a width (every
// line break starts a paragraph, long paragraphs wrap as the field wraps them), so that a
// field can grow with its text; and a field's text with only the breaks an edit entered
// taken out, so that a text put in with its paragraphs keeps them while the user types.

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>
#include <algorithm>

struct TextLinesFit {
  // Lines counted, at most `maxLines` + 1: one more says the text goes on past the most shown.
  int lines = 0;
  // The height of the first `maxLines` of them.
  qreal height = 0;
};

inline bool isTextBreak(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
         c == QChar::LineSeparator;
}

// What an edit from `before` to `after` left alone: the common start and the common end, on
// whole characters (a surrogate pair shared in part counts as changed). What lies between them
// in `after` is what the edit put in.
struct EditSpan {
  qsizetype prefix = 0;
  qsizetype suffix = 0;
};
inline EditSpan editSpan(const QString& before, const QString& after) {
  EditSpan span;
  const qsizetype common = std::min(before.size(), after.size());
  while (span.prefix < common && before.at(span.prefix) == after.at(span.prefix)) ++span.prefix;
  while (span.suffix < common - span.prefix &&
         before.at(before.size() - 1 - span.suffix) == after.at(after.size() - 1 - span.suffix))
    ++span.suffix;
  if (span.prefix > 0 && after.at(span.prefix - 1).isHighSurrogate()) --span.prefix;
  if (span.suffix > 0 && after.at(after.size() - span.suffix).isLowSurrogate()) --span.suffix;
  return span;
}

// Counting stops one line past `maxLines`, so its cost is bounded by what a field shows, not
// by the text's length beyond it.
inline TextLinesFit fitTextLines(const QString& text, const QFont& font, qreal width, int maxLines) {
  TextLinesFit fit;
  const qreal spacing = QFontMetricsF(font).lineSpacing();
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  auto addLine = [&](qreal h) {
    ++fit.lines;
    // A line of Chinese is set in a fallback font taller than the field's own.
    if (fit.lines <= maxLines) fit.height += std::max(h, spacing);
  };
  qsizetype start = 0;
  while (fit.lines <= maxLines) {
    qsizetype end = start;
    while (end < text.size() && !isTextBreak(text.at(end))) ++end;
    QTextLayout layout(text.mid(start, end - start), font);
    layout.setTextOption(wrap);
    layout.beginLayout();
    int inParagraph = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && fit.lines <= maxLines; line = layout.createLine()) {
      line.setLineWidth(std::max<qreal>(1, width));
      ++inParagraph;
      addLine(line.height());
    }
    layout.endLayout();
    // An empty paragraph still takes its line.
    if (inParagraph == 0) addLine(spacing);
    if (end >= text.size()) break;
    // "\r\n" is one break.
    start = end + (text.at(end) == QLatin1Char('\r') && end + 1 < text.size() && text.at(end + 1) == QLatin1Char('\n') ? 2 : 1);
  }
  return fit;
}

// `after` with the line breaks that were not in `before` removed: the part an edit replaced
// (what lies between the common start and the common end) loses its breaks, the rest keeps
// them.
inline QString withoutEnteredBreaks(const QString& before, const QString& after) {
  const EditSpan span = editSpan(before, after);
  QString entered = after.mid(span.prefix, after.size() - span.prefix - span.suffix);
  entered.removeIf(isTextBreak);
  return after.left(span.prefix) + entered + after.right(span.suffix);
}
