/*
 * Attaches a permission plugin that probes the system's media devices to the registrar from `ref`.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "permission_handler/permission_handler_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void PermissionHandlerPluginRegisterWithRegistrar(
    TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new PermissionHandlerPlugin(), registrarFrom(ref));
}
