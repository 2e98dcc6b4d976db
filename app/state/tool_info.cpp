/*
 * Reads, writes and names the keys of a writing tool from one field list, so the three cover the
 * same fields.
 */
#include "app/state/tool_info.h"

#include "app/core/json.h"

#define TAVRIN_TOOL_INFO_FIELDS(X) \
  X(index) X(tool_id) X(iconfont) X(font_family) X(title) X(description) X(use_account_count) \
  X(icon) X(background_color)

ToolInfo ToolInfo::fromJson(const QJsonObject& o) {
  ToolInfo r;
  TAVRIN_TOOL_INFO_FIELDS(TAVRIN_JSON_READ_TEXT)
  // A missing index reads as the back end's first position, not as "".
  r.index = json::text(o, QStringLiteral("index"), QStringLiteral("0"));
  return r;
}

QJsonObject ToolInfo::toJson() const {
  QJsonObject o;
  TAVRIN_TOOL_INFO_FIELDS(TAVRIN_JSON_WRITE_TEXT)
  return o;
}

const QStringList& ToolInfo::keys() {
#define TAVRIN_TOOL_INFO_KEY(f) QStringLiteral(#f),
  // Built on the first call and then shared, so the returned reference stays valid between calls.
  static const QStringList k{TAVRIN_TOOL_INFO_FIELDS(TAVRIN_TOOL_INFO_KEY)};
#undef TAVRIN_TOOL_INFO_KEY
  return k;
}
