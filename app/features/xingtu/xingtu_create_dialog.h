#pragma once
// The create dialog of a Xingtu task: one tile per creation kind; a tap selects the tile,
// closes the dialog, and 300 ms later hands the kind to the caller.

#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

#include "app/state/works_records.h"

class QWidget;

namespace XingtuCreateDialog {
using OnConfirm = std::function<void(const ModuleInfo&)>;

// The panel's scale: 1 up to a 400 px window, then window width x 2 / 750, at most 1.5.
double dialogScale(double windowWidth);
// Opens the dialog over a 60 % black barrier; returns its content (the tiles are its
// children, for tests and probes).
QWidget* show(const QString& title, const QList<ModuleInfo>& options, OnConfirm onConfirm);
// The type of the tile last tapped in the open dialog ("" until one is).
QString selectedType();
}  // namespace XingtuCreateDialog
