#pragma once
// The keys the keyboard holds down right now, kept by an application event filter from the
// presses and releases it sees (auto-repeats ignored). Installed on first use.
//
//   if (anyKeyPressed({Qt::Key_Return, Qt::Key_Enter})) submit();

#include <QtCore/QSet>

// True when at least one of `keys` is held down.
bool anyKeyPressed(const QSet<int>& keys);
// Starts keeping the held set (anyKeyPressed does it too); safe to call again.
void installHeldKeyTracker();
// Forgets every held key (the window lost the focus, so releases would go unseen).
void clearHeldKeys();
