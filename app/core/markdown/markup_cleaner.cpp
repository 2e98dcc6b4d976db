/*
 * Works in two stages that each read the stored text and return a new string, so the cleaner
 * itself stays unchanged. The first rewrites table lines in the markdown, the second renders to
 * HTML, removes tags and then decodes references. Both finish by collapsing blank lines, and log a
 * std::exception and return the stored text.
 */
#include "app/core/markdown/markup_cleaner.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <exception>

#include "app/core/log.h"

namespace {

QString collapseBlankLines(QString text) {
  // \s* also matches line feeds, so one match takes a whole run of blank lines; spaces before the
  // next visible word stay.
  static const QRegularExpression blankRun(QStringLiteral("\n\\s*\n"));
  return text.replace(blankRun, QStringLiteral("\n\n"));
}

// The rendering's character references as the characters they stand for, in one pass, so
// that "&amp;lt;" reads "&lt;".
QString decodeEntities(const QString& text) {
  // References outside this list stay in the text as written.
  static const QRegularExpression entity(QStringLiteral("&(#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|amp|lt|gt|quot|apos|nbsp);"));
  if (!text.contains(QLatin1Char('&'))) return text;
  QString out;
  out.reserve(text.size());
  qsizetype done = 0;
  for (auto it = entity.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(done, m.capturedStart() - done);
    const QString name = m.captured(1);
    char32_t code = 0;
    if (name.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
      code = char32_t(name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10));
      // Zero, surrogates and values past Unicode's end become U+FFFD: "&#9999999;" fits the
      // pattern but exceeds 0x10FFFF.
      if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    } else {
      static const QHash<QString, char32_t> named{{QStringLiteral("amp"), U'&'},  {QStringLiteral("lt"), U'<'},
                                                  {QStringLiteral("gt"), U'>'},   {QStringLiteral("quot"), U'"'},
                                                  {QStringLiteral("apos"), U'\''}, {QStringLiteral("nbsp"), U'\u00A0'}};
      code = named.value(name);
    }
    out += QString::fromUcs4(&code, 1);
    done = m.capturedEnd();
  }
  out += QStringView(text).mid(done);
  return out;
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
      // For "| a | b |" the capture is " a | b ", which splits and trims to "a b". A separator row
      // "|---|---|" becomes "--- ---", which markdown reads as a rule, so it leaves no text after
      // rendering.
      QStringList cells = m.captured(1).split(QLatin1Char('|'));
      for (QString& cell : cells) cell = cell.trimmed();
      line = cells.join(QLatin1Char(' '));
    }
    // Both neighbours must be something other than a bar, so "a||b" in running text keeps its
    // bars.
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
    const std::optional<QByteArray> html = render_ ? render_(text_.toUtf8()) : std::nullopt;
    if (!html) {
      log("MarkupCleaner stripHtml error ", "markdown not rendered");
      return text_;
    }
    static const QRegularExpression tag(QStringLiteral("<\\s*\\/?\\s*[a-zA-Z][a-zA-Z0-9]*\\s*(?:[^>]*)?>"));
    // Tags must go before decoding: "&lt;b&gt;" is text the reader should see as "<b>", and
    // decoding first would make it a tag to remove.
    QString text = decodeEntities(QString::fromUtf8(*html).remove(tag)).trimmed();
    return collapseBlankLines(std::move(text));
  } catch (const std::exception& e) {
    log("MarkupCleaner stripHtml error ", e.what());
    return text_;
  }
}

QString MarkupCleaner::plainText(const QString& markdown) {
  // Tables go first because the default renderer runs without extensions and would leave their
  // bars in the text.
  return MarkupCleaner(MarkupCleaner(markdown).flattenTables()).stripHtml();
}
