#pragma once
// Flagged words in a text: the text cut into pieces so that every occurrence of a flagged word
// is a piece of its own (odd pieces flagged, even ones not, empty ones kept), and a cut to a
// length that never splits a surrogate pair. The segment editor and the text input sheet
// mark their texts with it.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QRegularExpression;

struct TextSplitPart {
  QString text;
  bool flagged = false;
  bool operator==(const TextSplitPart&) const = default;
};

// The search for any of `words`, longest first (UTF-16 length), each word matched as written:
// the words come from the back end, so none may act as a pattern. Empty words are left out,
// since an empty alternative would match everywhere. Invalid when no word is left.
QRegularExpression flaggedWordsPattern(const QStringList& words);

// Pieces of `text` for `words`; one unflagged piece holding the whole text when no word is
// given or none occurs. Logs `logLabel` followed by the pattern, and "textSplite text " with
// the text marked.
QList<TextSplitPart> textSplite(const QString& text, const QStringList& words,
                                const QString& logLabel = QStringLiteral("textSplite RegExp "));

// How many pieces are flagged.
int flaggedCount(const QList<TextSplitPart>& parts);

// The first `max` UTF-16 units of `text`, one fewer when the last would be the first half of
// a surrogate pair.
QString leftWhole(const QString& text, qsizetype max);
