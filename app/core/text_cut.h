#pragma once
// Cutting texts to a length. A text from the back end can run to megabytes, and a label, a
// dialog or a log line would lay out or print every character of it; they cut it first.
//
//   title->setText(shownText(popup.title));

#include <QtCore/QString>
#include <QtCore/QStringView>

// The most characters of a back-end text that a one-line label or a dialog shows: about what
// a dialog holds in the start window (20 lines of 25) with its button still on screen, and
// laid out in a moment.
inline constexpr qsizetype kMaxShownChars = 500;

// Where a cut of `text` after `length` UTF-16 units (clamped to the text) ends on a whole
// character: one unit fewer rather than half a surrogate pair.
qsizetype wholeCharacterEnd(const QString& text, qsizetype length);

// `text` when it has at most `limit` characters; else its first `limit` (one fewer rather than
// half a surrogate pair) followed by `mark`.
QString cutText(QString text, qsizetype limit, QStringView mark);

// A back-end text as labels and dialogs show it: cut at kMaxShownChars, ending in "…".
QString shownText(const QString& text);
