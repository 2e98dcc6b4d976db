#pragma once
// What a native plugin gets when the runner registers it: the engine's view (for the window),
// the texture registry (for video frames) and its own name. Method and event channels are
// reached through tavrin::ChannelRegistry::instance().
//
// Each plugin library exports one C function:
//   extern "C" void <Name>PluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);

#include "tavrin/engine_export.h"

#ifdef __cplusplus
extern "C" {
#endif
typedef struct TavrinPluginRegistrar* TavrinPluginRegistrarRef;
#ifdef __cplusplus
}

class QWidget;
class QString;

namespace tavrin {

class TextureRegistry;

class TAVRIN_ENGINE_EXPORT PluginRegistrar {
 public:
  static PluginRegistrar* fromRef(TavrinPluginRegistrarRef ref);
  virtual ~PluginRegistrar() = default;
  virtual QWidget* view() const = 0;        // the engine's view; view()->window() is the top level
  virtual TextureRegistry& textures() const = 0;
  virtual QString name() const = 0;
};

}  // namespace tavrin
#endif
