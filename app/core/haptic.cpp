/*
 * Sends a feedback request to the native side and drops the task, so callers learn nothing of the
 * outcome.
 */
#include "app/core/haptic.h"

#include "app/core/channel.h"
#include "app/core/log.h"
#include "app/core/task.h"

namespace {

Task<> askForHaptic(QVariantMap args) {
  const ChannelResult r = co_await channel(QStringLiteral("vibration")).invoke(QStringLiteral("haptic"), args);
  if (!r.ok && !r.error.isNotImplemented()) log("haptic error ", r.error.code, " ", r.error.message);
}

}  // namespace

QString hapticKindName(HapticKind kind) {
  switch (kind) {
    case HapticKind::light:
      return QStringLiteral("light");
    case HapticKind::medium:
      return QStringLiteral("medium");
    case HapticKind::heavy:
      return QStringLiteral("heavy");
    case HapticKind::selection:
      return QStringLiteral("selection");
  }
  // Reached only by a value outside the enumerators, which is treated as light.
  return QStringLiteral("light");
}

// The coroutine takes the map by value, so it survives this function's return while the reply is
// pending.
void haptic(HapticKind kind) { askForHaptic(channelArgs("kind", hapticKindName(kind))); }
