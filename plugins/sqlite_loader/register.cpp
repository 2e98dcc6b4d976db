/*
 * Exports the entry point that creates the SQLite loader plugin and passes it to attachToView.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "sqlite_loader/sqlite_loader_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void SqliteLoaderPluginRegisterWithRegistrar(
    TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new SqliteLoaderPlugin(), registrarFrom(ref));
}
