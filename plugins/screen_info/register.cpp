/*
 * Exports the C entry point that creates the monitor plugin; without a registrar it gets a null
 * view.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "screen_info/screen_info_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void ScreenInfoPluginRegisterWithRegistrar(
    TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  tavrin::PluginRegistrar* registrar = registrarFrom(ref);
  attachToView(new ScreenInfoPlugin(registrar ? registrar->view() : nullptr), registrar);
}
