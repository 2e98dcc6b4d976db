/*
 * Exports the entry point that creates the video player plugin on the registrar's texture
 * registry, or on the shared one when there is no registrar.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "tavrin/texture_registry.h"
#include "video_player/video_player_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void VideoPlayerPluginRegisterWithRegistrar(TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  tavrin::PluginRegistrar* registrar = registrarFrom(ref);
  tavrin::TextureRegistry& textures =
      registrar ? registrar->textures() : tavrin::TextureRegistry::instance();
  attachToView(new VideoPlayerPlugin(textures), registrar);
}
