/*
 * Creates the connectivity plugin over the Qt network source and hands it to attachToView with the
 * registrar from `ref`.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "connectivity/connectivity_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void ConnectivityPluginRegisterWithRegistrar(
    TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  tavrin::PluginRegistrar* registrar = registrarFrom(ref);
  attachToView(new ConnectivityPlugin(makeQtConnectivitySource()), registrar);
}
