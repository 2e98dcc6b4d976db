#pragma once
// Haptic feedback through the "vibration" channel. The desktop has no native side for it, so
// "not implemented" is the usual answer and is ignored; any other failure is logged.

#include <QtCore/QString>

enum class HapticKind { light, medium, heavy, selection };

// The method's argument: "light", "medium", "heavy" or "selection".
QString hapticKindName(HapticKind kind);

// Asks for the feedback without waiting for it.
void haptic(HapticKind kind = HapticKind::light);
