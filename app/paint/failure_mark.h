#pragma once
// The mark of a work that failed (cards, details, the warning dialog): an orange triangle
// with a white "!" on a faint orange disc. It is drawn the same in both themes: the orange
// carries 3:1 against light and dark cards and the "!" 3:1 against the orange, and a
// one-colour tint (as for icons) would flatten the "!" into the triangle.

#include <QtGui/QPixmap>

// The mark `side` logical pixels square (at least one).
QPixmap failureMark(int side);
