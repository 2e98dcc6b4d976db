/*
 * Sends a file path or a text to the share channel together with the anchor rectangle. Both public
 * functions build their arguments in a plain helper and go through one coroutine, which logs a
 * failure or shows the success toast.
 */
#include "app/media/share.h"

#include <QtCore/QVariantMap>

#include "app/backend/backend_hooks.h"
#include "app/core/channel.h"
#include "app/core/log.h"
#include "app/core/translations.h"

namespace {

// The default origin, an empty QRect, gives four zeros.
QVariantMap rectMap(const QRect& r) {
  return {{QStringLiteral("x"), r.x()},
          {QStringLiteral("y"), r.y()},
          {QStringLiteral("width"), r.width()},
          {QStringLiteral("height"), r.height()}};
}

// Built outside the coroutines: GCC 12 miscompiles an initializer list inside one.
QVariantMap shareArgs(const QString& key, const QString& value, const QRect& origin) {
  return {{key, value}, {QStringLiteral("origin"), rectMap(origin)}};
}

// The arguments are taken by value so that they live in the coroutine while it waits for the
// channel.
Task<bool> share(QString method, QVariantMap args) {
  const ChannelResult r = co_await channel(QStringLiteral("share")).invoke(method, args);
  if (!r.ok) {
    log("share error ", r.error.code, " ", r.error.message);
    co_return false;
  }
  hooks::showToast(tr_("global_action_success_copy"));
  co_return true;
}

}  // namespace

Task<bool> shareFile(LocalFile file, QRect origin) {
  // Without a path the channel is not called, and nothing is logged or shown.
  if (file.path().isEmpty()) co_return false;
  const bool ok = co_await share(QStringLiteral("shareFile"),
                                 shareArgs(QStringLiteral("path"), file.path(), origin));
  co_return ok;
}

Task<bool> shareText(QString text, QRect origin) {
  const bool ok = co_await share(QStringLiteral("shareText"),
                                 shareArgs(QStringLiteral("text"), text, origin));
  co_return ok;
}
