#pragma once
// Lists a back-end answer fills hold whatever it sends, up to hundreds of thousands of
// entries, and a widget that builds a view per entry (each with a picture to download and
// decode) would build them all. Such a widget keeps a first part, its own named constant of
// what a user could browse there:
//
//   const int shown = shownEntries(state.hotCases.size(), kMaxHotCaseCards, "PaintHotCaseStrip");

#include <QtCore/QtGlobal>

// How many of `count` entries a widget keeping its first `limit` shows. A cut is logged, once
// for each widget and count.
int shownEntries(qsizetype count, int limit, const char* widget);
