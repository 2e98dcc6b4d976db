#pragma once
// What the application library may ask of the engine that runs it.

#include <QtCore/QString>

#include "tavrin/engine_export.h"

namespace tavrin {

// Absolute folder of the engine's assets ("data/assets" beside the program); before any
// engine started, that folder beside the running program.
TAVRIN_ENGINE_EXPORT QString assetsDirectory();

// Absolute folder of the data beside the program ("data"), where "config.json" lives.
TAVRIN_ENGINE_EXPORT QString dataDirectory();

}  // namespace tavrin
