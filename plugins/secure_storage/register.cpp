/*
 * Exports the C entry point that creates the secure storage plugin, with its default store
 * chooser.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "secure_storage/secure_storage_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void SecureStoragePluginRegisterWithRegistrar(
    TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new SecureStoragePlugin(), registrarFrom(ref));
}
