#include "common/attach.h"
#include "common/plugin_export.h"
#include "common/stub_plugin.h"

// The channel exists from the start; its methods come with the features that use them.
extern "C" TAVRIN_PLUGIN_EXPORT void TextToSpeechPluginRegisterWithRegistrar(TavrinPluginRegistrarRef ref) {
  using namespace tavrin::plugins;
  attachToView(new StubPlugin({QStringLiteral("text_to_speech")}), registrarFrom(ref));
}
