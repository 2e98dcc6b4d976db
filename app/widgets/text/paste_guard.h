#pragma once
// Qt 6.4's rich and plain text edits read the first format of what they paste without asking
// whether there is one: Ctrl+V (or a middle click on X11) with an empty clipboard crashes the
// process. The guard, on the application, swallows such a paste before an edit sees it.

class QObject;
class QEvent;

// Once per process; later calls do nothing.
void installEmptyPasteGuard();
// Whether `event` to `receiver` is a paste into a text edit of a clipboard with nothing in it.
bool isEmptyPaste(QObject* receiver, QEvent* event);
