#pragma once
// The connectivity plugin's answers: "check" gives the connection kinds now, the event
// channel "connectivity/status" sends them on every change.

#include <QtCore/QString>

class QVariant;

inline const QString kConnectivityChannel = QStringLiteral("connectivity");
inline const QString kConnectivityChanges = QStringLiteral("connectivity/status");
inline const QString kConnectivityNone = QStringLiteral("none");

// The first connection kind that is not "none" in a list of kinds (or one kind as a text),
// else "none".
QString firstActiveConnectivity(const QVariant& kinds);
