/*
 * Provides the library's C entry point, which creates an audio plugin and ties its life to the
 * registrar's view.
 */
#include "audioplayers/audio_players_plugin.h"
#include "common/attach.h"
#include "common/plugin_export.h"

extern "C" TAVRIN_PLUGIN_EXPORT void AudioplayersPluginRegisterWithRegistrar(TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new AudioPlayersPlugin(), registrarFrom(ref));
}
