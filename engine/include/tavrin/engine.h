#ifndef TAVRIN_ENGINE_H_
#define TAVRIN_ENGINE_H_
// The engine's C embedding interface: what the runner uses to start the engine, host its view
// and hand it top-level window messages. Plain C so the Windows runner can link it through an
// import library without any Qt.
//
// Native handles: on Windows a window is an HWND and a monitor an HMONITOR; on other systems a
// window is the QWidget* and a monitor the QScreen*, which is what the runner's Windows API shim
// hands out.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "tavrin/engine_export.h"
#include "tavrin/plugin_registrar.h"

#ifdef __cplusplus
extern "C" {
#endif

// The application library's entry point, looked up by this name when a project names none.
// The application exports:
//   extern "C" int TavrinAppMain(int argc, char** argv, void* view);
// `view` is the engine's view (a QWidget*) that the application builds its interface in;
// argv[argc] is NULL. It is called once, on the first turn of the message loop.
#define TAVRIN_APP_ENTRY_POINT "TavrinAppMain"
typedef int (*TavrinAppMainFunction)(int argc, char** argv, void* view);

typedef struct TavrinViewControllerState* TavrinViewControllerRef;
typedef struct TavrinEngineState* TavrinEngineRef;
typedef struct TavrinViewState* TavrinViewRef;

// What the engine is started with. Relative paths count from the program's folder; either
// slash separates folders.
typedef struct {
  const wchar_t* assets_path;       // "data\\assets"
  const wchar_t* icu_data_path;     // accepted and ignored: Qt brings its own ICU
  const wchar_t* app_library_path;  // "data\\app.so"
  const char* entry_point;          // NULL or "" for TAVRIN_APP_ENTRY_POINT
  int entry_point_argc;
  const char** entry_point_argv;    // UTF-8, copied
} TavrinEngineProperties;

// Creates the engine and its view of width x height physical pixels and starts it: the
// application library is loaded and its entry point runs on the next turn of the message loop.
// NULL when no engine can run (no application object in the process). A missing application
// library or entry point is reported on stderr and leaves the view showing the page colour.
TAVRIN_ENGINE_EXPORT TavrinViewControllerRef
TavrinViewControllerCreate(int width, int height, const TavrinEngineProperties* properties);

// Starts loading the application library at `app_library_path` (relative paths as in
// TavrinEngineProperties), listing the system's fonts and connecting to the desktop's session
// bus, each on a thread of its own, so all are done by the time an engine started with that
// library runs its entry point and its window first shows: the runner calls
// it once the application object exists and before it makes its window. A second call for the
// same library does nothing. An engine started with another library loads its own as usual; a
// library that cannot load is reported by the engine when it starts, as without this call.
TAVRIN_ENGINE_EXPORT void TavrinEnginePreloadAppLibrary(const wchar_t* app_library_path);

// Destroys the view and shuts the engine down. Never deletes the application object.
TAVRIN_ENGINE_EXPORT void TavrinViewControllerRelease(TavrinViewControllerRef controller);

TAVRIN_ENGINE_EXPORT TavrinEngineRef TavrinViewControllerGetEngine(TavrinViewControllerRef controller);
TAVRIN_ENGINE_EXPORT TavrinViewRef TavrinViewControllerGetView(TavrinViewControllerRef controller);

// Offers a message of the top-level window to the engine and its plugins first. True when one
// of them handled it; *result then holds the answer.
TAVRIN_ENGINE_EXPORT bool TavrinViewControllerHandleTopLevelWindowProc(
    TavrinViewControllerRef controller, void* window, uint32_t message, uintptr_t wparam,
    intptr_t lparam, intptr_t* result);

// The view's native window, to be made the child content of the runner's window.
TAVRIN_ENGINE_EXPORT void* TavrinViewGetNativeWindow(TavrinViewRef view);

TAVRIN_ENGINE_EXPORT void TavrinEngineReloadSystemFonts(TavrinEngineRef engine);

// The registrar for one plugin, created at first use and owned by the engine.
TAVRIN_ENGINE_EXPORT TavrinPluginRegistrarRef
TavrinEngineGetPluginRegistrar(TavrinEngineRef engine, const char* plugin_name);

// Registers a plugin that is loaded when the application first calls or listens on one of
// its channels, rather than with the program: `library` is the plugin library (a relative path
// counts from the program's folder), `register_function` its registration function and
// `channels` the NULL-terminated list of the channel names it serves. A library or function
// that cannot be found is reported on stderr once; its channels then answer "not implemented".
TAVRIN_ENGINE_EXPORT void TavrinEngineRegisterDeferredPlugin(TavrinEngineRef engine,
                                                             const char* plugin_name,
                                                             const char* library,
                                                             const char* register_function,
                                                             const char* const* channels);

// 96 times the monitor's device pixel ratio; the primary monitor's for an unknown handle.
TAVRIN_ENGINE_EXPORT unsigned int TavrinGetDpiForMonitor(void* monitor);

// Makes the engine's own output streams follow stdout and stderr after they were reopened
// (a console attached late).
TAVRIN_ENGINE_EXPORT void TavrinResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif

#endif  // TAVRIN_ENGINE_H_
