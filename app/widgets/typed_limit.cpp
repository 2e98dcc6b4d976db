/*
 * Finds the changed middle of an edit from the common start and end of both texts, and shortens it
 * to what the limit leaves free.
 */
#include "app/widgets/typed_limit.h"

#include <algorithm>

TypedLimit limitTyped(const QString& before, const QString& after, qsizetype maxLength) {
  const qsizetype common = std::min(before.size(), after.size());
  qsizetype prefix = 0;
  while (prefix < common && before[prefix] == after[prefix]) ++prefix;
  // Bounded by what the prefix left over, so no unit counts twice: "aa" becoming "aaa" gives
  // prefix 2 and suffix 0.
  qsizetype suffix = 0;
  while (suffix < common - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  // The edit's ends on whole characters: a pair shared in part counts as changed.
  if (prefix > 0 && after[prefix - 1].isHighSurrogate()) --prefix;
  if (suffix > 0 && after[after.size() - suffix].isLowSurrogate()) --suffix;
  const qsizetype removed = before.size() - prefix - suffix;
  QString inserted = after.mid(prefix, after.size() - prefix - suffix);
  const qsizetype room = std::max<qsizetype>(0, maxLength - (before.size() - removed));
  if (inserted.size() > room) {
    qsizetype keep = room;
    // A cut between the halves of a pair drops the first half too: with room 3 and a high
    // surrogate at index 2, two units stay.
    if (keep > 0 && inserted[keep - 1].isHighSurrogate()) --keep;
    inserted.truncate(keep);
  } else if (after.size() <= maxLength) {
    return {after, prefix + inserted.size()};
  }
  return {after.left(prefix) + inserted + after.right(suffix), prefix + inserted.size()};
}

QString withoutLineBreaks(QString text) {
  text.remove(QLatin1Char('\n'));
  text.remove(QLatin1Char('\r'));
  text.remove(QChar::ParagraphSeparator);
  text.remove(QChar::LineSeparator);
  return text;
}
