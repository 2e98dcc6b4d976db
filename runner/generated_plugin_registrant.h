#pragma once
// The native plugin libraries the runner registers with the engine: linked, or loaded by the
// engine on first use (generated_plugin_registrant.cpp says which).

#include "tavrin/engine.h"

#ifdef __cplusplus
extern "C" {
#endif
// Each plugin library exports one registration function named after the plugin.
void AppLinksPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void AudioplayersPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void ConnectivityPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void FileSelectorPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void SecureStoragePluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void TimezonePluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void TextToSpeechPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void PermissionHandlerPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void RecordPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void ScreenInfoPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void SharePluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void SqliteLoaderPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void UrlLauncherPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void VideoPlayerPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
void WindowManagerPluginRegisterWithRegistrar(TavrinPluginRegistrarRef registrar);
#ifdef __cplusplus
}
#endif

// Registers the fifteen plugins with the engine, in the order they must start; those that
// nothing before the first frame calls as deferred plugins, loaded when their channel is first
// used.
void registerPlugins(TavrinEngineRef engine);
