/*
 * Plugin entry point: resolves the C registrar reference and attaches a new plugin to that
 * registrar's view.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "window_manager/window_manager_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void WindowManagerPluginRegisterWithRegistrar(
    TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  tavrin::PluginRegistrar* registrar = registrarFrom(ref);
  if (!registrar) return;
  attachToView(new WindowManagerPlugin(*registrar), registrar);
}
