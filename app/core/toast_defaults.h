#pragma once
// Where a toast shows unless its caller says otherwise: for 2 s just below the centre of the
// window ((0, 0) is the centre, (0, 1) the bottom centre).

#include <QtCore/QPointF>

inline constexpr int kToastDefaultMs = 2000;
inline constexpr QPointF kToastDefaultAlignment{0, 0.1};
