#pragma once
// Presses that belong to what was just replaced. A nervous double click, or Enter or Space
// pressed twice, is one action: when the first press changed what lies under the pointer or
// the focus (a route pushed or closed, a dialog shown or closed, a button that took another
// role), the second press is not meant for the new thing and is dropped, with its release.
// A press is the double of the one before when the events' own clock puts it within the
// platform's double-click interval (events without a timestamp are never doubles).

class QWidget;

// From now on, the double of a press made before this call is not delivered inside `scope`.
void markPressesStale(QWidget* scope);

// The same everywhere: a native dialog that took the window's place has answered.
void markAllPressesStale();

// `w` and everything in it take no mouse button or key input any more (a route or a dialog
// on its way out: it still shows while it fades, but a press on it does nothing).
void holdInput(QWidget* w);

// Whether `w` lies inside a widget given to holdInput.
bool inputHeld(const QWidget* w);
