#pragma once
// A text input's length limit in UTF-16 units for what the user types: of an edit from
// `before` to `after`, only as much of the inserted part is kept as the limit leaves room
// for, never half of a surrogate pair. Text that was over the limit already (put there by a
// paste button or a generated text) stays whole.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>

#include "app/paint/colors.h"

struct TypedLimit {
  QString text;
  qsizetype cursor = 0;  // just after the kept insertion
  bool cut = false;      // part of the insertion was dropped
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

// One length rule for every page: the counter reads "count/max" and turns to one red of the
// theme past the max; an action that refuses such a text says why; input cut to the max says
// so. Each page counts as its own rule says (UTF-16 units or code points).
struct LengthCount {
  int count = 0;
  int max = 0;
  bool over() const { return count > max; }
  QString text() const;  // "608/500"
};
inline constexpr ColorPair kOverLimitInk{argb(0xFFF5222D), argb(0xFFFF7A6E)};
// The counter's ink: the over-limit red while over, else `normal`.
QColor lengthInk(const LengthCount& count, const QColor& normal);
// Why an action refuses a text past `max`.
QString overLimitText(int max);
// When `count` is over: toasts overLimitText and answers true (the caller then refuses).
bool refuseOverLimit(const LengthCount& count);
// What input cut to `max` says.
QString cutToLimitText(int max);
// Toasts cutToLimitText when `kept` was cut; answers kept.cut.
bool tellWhenCut(const TypedLimit& kept, int max);

class QWidget;
// A control that is off while a text is past its limit: a tap on it while disabled toasts
// `reason()` (nothing when that is empty), so the tap is not silently lost.
void explainDisabledTaps(QWidget* control, std::function<QString()> reason);
