#include "app/core/text_split.h"

#include <QtCore/QRegularExpression>
#include <algorithm>

#include "app/core/log.h"

namespace {

// Only for the log line: the marked text the way the check has always printed it.
const QString kTextSplitDelimiter = QStringLiteral("#@delimiter@#");

}  // namespace

QRegularExpression flaggedWordsPattern(const QStringList& words) {
  QStringList sorted;
  for (const QString& w : words)
    if (!w.isEmpty()) sorted.append(w);
  if (sorted.isEmpty()) return QRegularExpression(QStringLiteral("("), QRegularExpression::NoPatternOption);
  // Longer words first, so the alternation takes the longest word that starts at a place.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (QString& w : sorted) w = QRegularExpression::escape(w);
  return QRegularExpression(QLatin1Char('(') + sorted.join(QLatin1Char('|')) + QLatin1Char(')'));
}

namespace {

// The editor splits every text by the same words: the last pattern is kept, compiled.
const QRegularExpression& cachedFlaggedWordsPattern(const QStringList& words) {
  static QStringList lastWords;
  static QRegularExpression last = flaggedWordsPattern({});
  static bool made = false;
  if (!made || words != lastWords) {
    lastWords = words;
    last = flaggedWordsPattern(words);
    last.optimize();
    made = true;
  }
  return last;
}

}  // namespace

QList<TextSplitPart> textSplite(const QString& text, const QStringList& words, const QString& logLabel) {
  const QRegularExpression& pattern = cachedFlaggedWordsPattern(words);
  log(logLabel, pattern.isValid() ? pattern.pattern() : QString());
  QList<TextSplitPart> parts;
  if (!pattern.isValid()) {
    log("textSplite text ", text);
    parts.append({text, false});
    return parts;
  }
  // The pieces are built from the matches, not by splitting a marked text: a text that holds
  // the delimiter itself would otherwise come apart in the wrong places.
  QString marked;
  qsizetype at = 0;
  QRegularExpressionMatchIterator it = pattern.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedLength() == 0) continue;
    const QString before = text.mid(at, m.capturedStart() - at);
    parts.append({before, false});
    parts.append({m.captured(), true});
    marked += before + kTextSplitDelimiter + m.captured() + kTextSplitDelimiter;
    at = m.capturedEnd();
  }
  const QString rest = text.mid(at);
  parts.append({rest, false});
  marked += rest;
  log("textSplite text ", marked);
  return parts;
}

int flaggedCount(const QList<TextSplitPart>& parts) {
  return static_cast<int>(std::count_if(parts.begin(), parts.end(), [](const TextSplitPart& p) { return p.flagged; }));
}

QString leftWhole(const QString& text, qsizetype max) {
  if (max < 0) max = 0;
  if (text.size() <= max) return text;
  qsizetype n = max;
  if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
  return text.left(n);
}
