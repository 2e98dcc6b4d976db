/*
 * Filters the application's events and stops a paste into a text edit when the clipboard offers no
 * format. The installed filter puts each event to isEmptyPaste; a match is logged, accepted and
 * not delivered, and other events pass on.
 */
#include "app/widgets/text/paste_guard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include "app/core/log.h"

namespace {

bool isTextEdit(const QObject* o) {
  return qobject_cast<const QTextEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o);
}

// A missing clipboard, missing data and an empty format list count as nothing; an empty string
// offered as text still has a format.
bool nothingIn(QClipboard::Mode mode) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return true;
  const QMimeData* data = clipboard->mimeData(mode);
  return !data || data->formats().isEmpty();
}

class EmptyPasteGuard final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!isEmptyPaste(watched, event)) return false;
    log("paste of an empty clipboard skipped");
    event->accept();
    return true;
  }
};

}  // namespace

bool isEmptyPaste(QObject* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      // Key events go to the edit itself.
      return static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && isTextEdit(receiver) &&
             nothingIn(QClipboard::Clipboard);
    case QEvent::MouseButtonRelease: {
      // The X11 selection's paste: a middle click on the edit's viewport.
      if (static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton) return false;
      const QClipboard* clipboard = QGuiApplication::clipboard();
      // The viewport receives the mouse event, so its parent is tested as the edit.
      return receiver && isTextEdit(receiver->parent()) && clipboard && clipboard->supportsSelection() &&
             nothingIn(QClipboard::Selection);
    }
    default:
      return false;
  }
}

void installEmptyPasteGuard() {
  static EmptyPasteGuard* guard = nullptr;
  // Before the application exists this leaves guard null, so a later call can still install it.
  if (guard || !qApp) return;
  guard = new EmptyPasteGuard(qApp);
  qApp->installEventFilter(guard);
}
