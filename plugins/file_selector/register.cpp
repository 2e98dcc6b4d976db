/*
 * Builds the file selector over Qt dialogs owned by the registrar's view and attaches it; without
 * a registrar the dialogs have no owner.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "file_selector/file_selector_plugin.h"
#include "tavrin/plugin_registrar.h"

extern "C" TAVRIN_PLUGIN_EXPORT void FileSelectorPluginRegisterWithRegistrar(TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  tavrin::PluginRegistrar* registrar = registrarFrom(ref);
  attachToView(new FileSelectorPlugin(qtFileDialogs(registrar ? registrar->view() : nullptr)), registrar);
}
