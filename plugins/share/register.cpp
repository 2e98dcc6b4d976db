/*
 * Exports the entry point that creates the share plugin and passes it to attachToView.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "share/share_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void SharePluginRegisterWithRegistrar(TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new SharePlugin(), registrarFrom(ref));
}
