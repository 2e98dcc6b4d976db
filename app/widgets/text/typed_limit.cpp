/*
 * Limits typed text by comparing the text before and after an edit and shortening only the part
 * that was inserted. One variant counts UTF-16 units and the other code points; both give the
 * resulting text, a cursor position and whether something was dropped. The QTextEdit helpers write
 * such a result back, and the remaining functions turn a count or a cut into a colour or a toast.
 */
#include "app/widgets/text/typed_limit.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>
#include <algorithm>

#include "app/core/overlay_host.h"
#include "app/core/text_cut.h"
#include "app/core/text_lines.h"
#include "app/core/translations.h"

TypedLimit limitTyped(const QString& before, const QString& after, qsizetype maxLength) {
  const auto [prefix, suffix] = editSpan(before, after);
  const qsizetype removed = before.size() - prefix - suffix;
  QString inserted = after.mid(prefix, after.size() - prefix - suffix);
  // Room is what the unchanged ends leave free. With a limit of 5, "abcd" becoming "abXYZd",
  // prefix 2 and suffix 1, one unit was removed, so the room is 5 - 3 = 2 and the result is
  // "abXYd" with the cursor at 4. Ends that exceed the limit by themselves give 0, not a negative
  // length.
  const qsizetype room = std::max<qsizetype>(0, maxLength - (before.size() - removed));
  bool cut = false;
  if (inserted.size() > room) {
    inserted.truncate(wholeCharacterEnd(inserted, room));
    cut = true;
  } else if (after.size() <= maxLength) {
    return {after, prefix + inserted.size()};
  }
  // Also reached without a cut when a deletion leaves the text still over the limit: the pieces
  // then add up to `after` again.
  return {after.left(prefix) + inserted + after.right(suffix), prefix + inserted.size(), cut};
}

QString withoutLineBreaks(QString text) {
  text.removeIf(isTextBreak);
  return text;
}

int codePointCount(const QString& text) {
  int n = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i, ++n) {
    // Steps over the second half of a pair; an unpaired surrogate counts as one.
    if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) ++i;
  }
  return n;
}

QString codePointPrefix(const QString& text, qsizetype count) {
  if (count <= 0) return QString();
  qsizetype i = 0;
  const qsizetype size = text.size();
  // n counts code points while i counts UTF-16 units: for a letter, an emoji and a letter with
  // count 2, i ends at 3.
  for (qsizetype n = 0; i < size && n < count; ++i, ++n) {
    if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) ++i;
  }
  return text.left(i);
}

TypedLimit limitTypedCodePoints(const QString& before, const QString& after, qsizetype maxCodePoints) {
  if (codePointCount(after) <= maxCodePoints) {
    // Where the edit ends, for the cursor.
    const TypedLimit whole = limitTyped(before, after, after.size());
    // With after.size() as the limit the room equals the insertion, so nothing was cut and the
    // cursor sits right behind it.
    return {after, whole.cursor};
  }
  const auto [prefix, suffix] = editSpan(before, after);
  const QString kept = after.left(prefix) + after.right(suffix);
  const qsizetype room = std::max<qsizetype>(0, maxCodePoints - codePointCount(kept));
  const QString offered = after.mid(prefix, after.size() - prefix - suffix);
  const QString inserted = codePointPrefix(offered, room);
  return {after.left(prefix) + inserted + after.right(suffix), prefix + inserted.size(), inserted.size() < offered.size()};
}

void setTextEditText(QTextEdit* edit, const QString& text) {
  edit->setPlainText(text);
  // setPlainText leaves the cursor at the start, hence the move.
  QTextCursor c = edit->textCursor();
  c.movePosition(QTextCursor::End);
  edit->setTextCursor(c);
}

QString keepTypedCodePoints(QTextEdit* edit, const QString& before, qsizetype maxCodePoints) {
  const QString raw = edit->toPlainText();
  const TypedLimit kept = limitTypedCodePoints(before, raw, maxCodePoints);
  // Written back only on a difference, because setPlainText resets the cursor and the undo
  // history. Signals are not blocked, so a textChanged handler runs again during this call.
  if (kept.text != raw) {
    edit->setPlainText(kept.text);
    QTextCursor c = edit->textCursor();
    c.setPosition(int(std::min<qsizetype>(kept.cursor, kept.text.size())));
    edit->setTextCursor(c);
  }
  return kept.text;
}

QString LengthCount::text() const { return QStringLiteral("%1/%2").arg(count).arg(max); }

QColor lengthInk(const LengthCount& count, const QColor& normal) {
  return count.over() ? pickThemeColor(kOverLimitInk) : normal;
}

QString overLimitText(int max) { return tr_("global_text_limit_over").replace(QStringLiteral("#MAX#"), QString::number(max)); }

bool refuseOverLimit(const LengthCount& count) {
  // A text exactly at the maximum is still accepted.
  if (!count.over()) return false;
  showToast(overLimitText(count.max));
  return true;
}

QString cutToLimitText(int max) { return tr_("global_text_limit_cut").replace(QStringLiteral("#MAX#"), QString::number(max)); }

bool tellWhenCut(const TypedLimit& kept, int max) {
  if (kept.cut) showToast(cutToLimitText(max));
  return kept.cut;
}

namespace {

// Sees the release of a tap on a disabled control, which the control itself ignores.
class DisabledTapFilter : public QObject {
 public:
  // The control is also the parent, so the filter lives as long as the control it points to.
  DisabledTapFilter(QWidget* control, std::function<QString()> reason)
      : QObject(control), control_(control), reason_(std::move(reason)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A release outside the control's rectangle, after dragging off it, does not count as a tap.
    if (watched == control_ && event->type() == QEvent::MouseButtonRelease && !control_->isEnabled() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        control_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
      showToast(reason_());
    // The event is passed on in every case, so the control behaves as usual while enabled.
    return false;
  }

 private:
  QWidget* control_;
  std::function<QString()> reason_;
};

}  // namespace

void explainDisabledTaps(QWidget* control, std::function<QString()> reason) {
  if (!control || !reason) return;
  control->installEventFilter(new DisabledTapFilter(control, std::move(reason)));
}
