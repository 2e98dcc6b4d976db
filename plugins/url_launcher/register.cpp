/*
 * Exports the entry point that creates the URL launcher plugin and passes it to attachToView.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "url_launcher/url_launcher_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void UrlLauncherPluginRegisterWithRegistrar(
    TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new UrlLauncherPlugin(), registrarFrom(ref));
}
