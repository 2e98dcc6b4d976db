/*
 * Joins the address without adding separators, so apiBase must end with a slash.
 */
#include "app/features/account/policy_links.h"

#include "app/backend/backend_settings.h"
#include "app/shell/track_event.h"

QString privacyPolicyUrl() {
  return backendSettings().apiBase + QStringLiteral("web/privacyPolicy?") + buildWebPageQuery();
}
