/*
 * Exports the entry point that creates the text-to-speech plugin and passes it to attachToView.
 */
#include "common/attach.h"
#include "common/plugin_export.h"
#include "text_to_speech/text_to_speech_plugin.h"

extern "C" TAVRIN_PLUGIN_EXPORT void TextToSpeechPluginRegisterWithRegistrar(TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new TextToSpeechPlugin(), registrarFrom(ref));
}
