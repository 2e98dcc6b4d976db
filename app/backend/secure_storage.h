#pragma once
// The secure-storage plugin's channel, for the few secrets the client keeps (the token).

#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"

namespace securestorage {
// The stored text; nullopt when absent or when the store failed (logged).
Task<std::optional<QString>> read(QString key);
Task<bool> write(QString key, QString value);
Task<bool> remove(QString key);
}  // namespace securestorage
