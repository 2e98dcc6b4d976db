#pragma once
// What a toast says, for tests that check the feedback a step gives.

#include <QtCore/QString>
#include <QtWidgets/QLabel>

#include "app/core/overlay_host.h"

// The text of the toast `host` shows, "" when none does.
inline QString shownToastText(const OverlayHost* host) {
  if (!host) return {};
  for (const Overlay& o : host->openOverlays())
    if (o.group() == QLatin1String("toast")) {
      if (auto* label = qobject_cast<QLabel*>(o.content())) return label->text();
      for (QLabel* l : o.content()->findChildren<QLabel*>()) return l->text();
    }
  return {};
}
