#pragma once
// A text input's length limit in UTF-16 units for what the user types: of an edit from
// `before` to `after`, only as much of the inserted part is kept as the limit leaves room
// for, never half of a surrogate pair. Text that was over the limit already (put there by a
// paste button or a generated text) stays whole.

#include <QtCore/QString>

struct TypedLimit {
  QString text;
  qsizetype cursor = 0;  // just after the kept insertion
};

TypedLimit limitTyped(const QString& before, const QString& after, qsizetype maxLength);

// The text without line breaks (\n, \r, paragraph and line separators): what a one-paragraph
// input keeps of a typed line break.
QString withoutLineBreaks(QString text);

// Code points of `text`: a surrogate pair (an emoji) is one.
int codePointCount(const QString& text);
// The first `count` code points of `text` (all of it when it is shorter).
QString codePointPrefix(const QString& text, qsizetype count);
// limitTyped counting code points instead of UTF-16 units.
TypedLimit limitTypedCodePoints(const QString& before, const QString& after, qsizetype maxCodePoints);

class QTextEdit;
// Puts `text` into `edit` with the cursor at its end.
void setTextEditText(QTextEdit* edit, const QString& text);
// Of the edit from `before` to what `edit` holds now, keeps what limitTypedCodePoints allows;
// a cut text is written back with the cursor after the kept insertion. Returns the kept text.
QString keepTypedCodePoints(QTextEdit* edit, const QString& before, qsizetype maxCodePoints);
