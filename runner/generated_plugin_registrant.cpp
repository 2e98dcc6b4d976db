#include "generated_plugin_registrant.h"

#include <string>

namespace {

// A plugin that nothing before the first frame calls is loaded by the engine when its channel
// is first used: the program starts without its library and the libraries that one pulls in
// (the network and keychain libraries of the connectivity and secure-storage plugins come with
// the application library, which loads while the window is made).
void registerDeferred(TavrinEngineRef engine, const char* name, const char* function,
                      const char* const* channels) {
#ifdef _WIN32
  const std::string library = std::string("tavrin_plugin_") + name + ".dll";
#else
  const std::string library = std::string("lib/libtavrin_plugin_") + name + ".so";
#endif
  TavrinEngineRegisterDeferredPlugin(engine, name, library.c_str(), function, channels);
}

}  // namespace

void registerPlugins(TavrinEngineRef engine) {
  AppLinksPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "app_links"));
  static const char* const audioplayers[] = {"audioplayers", "audioplayers/events", nullptr};
  registerDeferred(engine, "audioplayers", "AudioplayersPluginRegisterWithRegistrar", audioplayers);
  static const char* const connectivity[] = {"connectivity", "connectivity/status", nullptr};
  registerDeferred(engine, "connectivity", "ConnectivityPluginRegisterWithRegistrar", connectivity);
  static const char* const fileSelector[] = {"file_selector", nullptr};
  registerDeferred(engine, "file_selector", "FileSelectorPluginRegisterWithRegistrar", fileSelector);
  static const char* const secureStorage[] = {"secure_storage", nullptr};
  registerDeferred(engine, "secure_storage", "SecureStoragePluginRegisterWithRegistrar", secureStorage);
  TimezonePluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "timezone"));
  static const char* const textToSpeech[] = {"text_to_speech", nullptr};
  registerDeferred(engine, "text_to_speech", "TextToSpeechPluginRegisterWithRegistrar", textToSpeech);
  static const char* const permissionHandler[] = {"permission_handler", nullptr};
  registerDeferred(engine, "permission_handler", "PermissionHandlerPluginRegisterWithRegistrar",
                   permissionHandler);
  static const char* const record[] = {"record", "record/state", nullptr};
  registerDeferred(engine, "record", "RecordPluginRegisterWithRegistrar", record);
  ScreenInfoPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "screen_info"));
  static const char* const share[] = {"share", nullptr};
  registerDeferred(engine, "share", "SharePluginRegisterWithRegistrar", share);
  SqliteLoaderPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "sqlite_loader"));
  static const char* const urlLauncher[] = {"url_launcher", nullptr};
  registerDeferred(engine, "url_launcher", "UrlLauncherPluginRegisterWithRegistrar", urlLauncher);
  static const char* const videoPlayer[] = {"video_player", "video_player/events", nullptr};
  registerDeferred(engine, "video_player", "VideoPlayerPluginRegisterWithRegistrar", videoPlayer);
  WindowManagerPluginRegisterWithRegistrar(
      TavrinEngineGetPluginRegistrar(engine, "window_manager"));
}
