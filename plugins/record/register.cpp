/*
 * Exports the C entry point that creates the audio recorder plugin for a registrar.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "record/record_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void RecordPluginRegisterWithRegistrar(TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new RecordPlugin(), registrarFrom(ref));
}
