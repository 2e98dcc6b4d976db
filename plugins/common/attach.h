#pragma once
// Registration glue shared by the plugin libraries' C entry points.

#include "tavrin/plugin_registrar.h"

class QObject;

namespace tavrin::plugins {

// The registrar behind the C handle (null for a null handle).
PluginRegistrar* registrarFrom(TavrinPluginRegistrarRef ref);

// Ties a plugin object's life to the engine's view, so the plugin and its channel handlers
// go when the view goes; without a view it lives as long as the application object.
void attachToView(QObject* plugin, PluginRegistrar* registrar);

}  // namespace tavrin::plugins
