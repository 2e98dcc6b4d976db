/*
 * Turns markdown into plain text in two steps. Table rows first lose their pipes in the source
 * text, then the result is rendered to HTML and the tags are cut out of it. Each step squeezes
 * runs of blank lines at its end, and gives back its input unchanged when it fails.
 */
#include "app/widgets/markdown/markup_cleaner.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <exception>

#include "app/core/log.h"

namespace {

QString collapseBlankLines(QString text) {
  // \s* takes newlines too, so one match spans a whole run of blank lines, while a single newline
  // stays.
  static const QRegularExpression blankRun(QStringLiteral("\n\\s*\n"));
  return text.replace(blankRun, QStringLiteral("\n\n"));
}

}  // namespace

MarkupCleaner::MarkupCleaner(QString text, MarkdownRenderer render)
    : text_(std::move(text)), render_(std::move(render)) {}

QString MarkupCleaner::flattenTables() const {
  try {
    // Line by line: a whole-text multi-line match would let \s* run into the next line.
    static const QRegularExpression row(QStringLiteral("^\\s*\\|(.*)\\|\\s*$"));
    QStringList lines = text_.split(QLatin1Char('\n'));
    for (QString& line : lines) {
      const QRegularExpressionMatch m = row.match(line);
      if (!m.hasMatch()) continue;
      // "| a | b |" captures " a | b ", which splits and trims to "a" and "b" and ends as "a b".
      QStringList cells = m.captured(1).split(QLatin1Char('|'));
      for (QString& cell : cells) cell = cell.trimmed();
      line = cells.join(QLatin1Char(' '));
    }
    static const QRegularExpression bar(QStringLiteral("([^\\|])\\|([^\\|])"));
    QString text = lines.join(QLatin1Char('\n')).replace(bar, QStringLiteral("\\1 \\2"));
    return collapseBlankLines(std::move(text));
  } catch (const std::exception& e) {
    log("MarkupCleaner flattenTables error ", e.what());
    return text_;
  }
}

QString MarkupCleaner::stripHtml() const {
  try {
    // An empty render_ is handled like a render that gave nothing.
    const std::optional<QByteArray> html = render_ ? render_(text_.toUtf8()) : std::nullopt;
    if (!html) {
      log("MarkupCleaner stripHtml error ", "markdown not rendered");
      return text_;
    }
    static const QRegularExpression tag(QStringLiteral("<\\s*\\/?\\s*[a-zA-Z][a-zA-Z0-9]*\\s*(?:[^>]*)?>"));
    QString text = QString::fromUtf8(*html).remove(tag).trimmed();
    return collapseBlankLines(std::move(text));
  } catch (const std::exception& e) {
    log("MarkupCleaner stripHtml error ", e.what());
    return text_;
  }
}

QString MarkupCleaner::plainText(const QString& markdown) {
  // Flattening looks for pipes in the source lines, so it has to run before the rendering.
  return MarkupCleaner(MarkupCleaner(markdown).flattenTables()).stripHtml();
}
