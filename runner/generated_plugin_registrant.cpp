#include "generated_plugin_registrant.h"

void registerPlugins(TavrinEngineRef engine) {
  AppLinksPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "app_links"));
  AudioplayersPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "audioplayers"));
  ConnectivityPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "connectivity"));
  FileSelectorPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "file_selector"));
  SecureStoragePluginRegisterWithRegistrar(
      TavrinEngineGetPluginRegistrar(engine, "secure_storage"));
  TimezonePluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "timezone"));
  TextToSpeechPluginRegisterWithRegistrar(
      TavrinEngineGetPluginRegistrar(engine, "text_to_speech"));
  PermissionHandlerPluginRegisterWithRegistrar(
      TavrinEngineGetPluginRegistrar(engine, "permission_handler"));
  RecordPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "record"));
  ScreenInfoPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "screen_info"));
  SharePluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "share"));
  SqliteLoaderPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "sqlite_loader"));
  UrlLauncherPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "url_launcher"));
  VideoPlayerPluginRegisterWithRegistrar(TavrinEngineGetPluginRegistrar(engine, "video_player"));
  WindowManagerPluginRegisterWithRegistrar(
      TavrinEngineGetPluginRegistrar(engine, "window_manager"));
}
