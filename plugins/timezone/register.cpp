/*
 * Exports the entry point that creates the time zone plugin and passes it to attachToView.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "timezone/timezone_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void TimezonePluginRegisterWithRegistrar(
    TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new TimezonePlugin(), registrarFrom(ref));
}
