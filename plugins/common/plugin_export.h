#pragma once
// Visibility of the one C registration function each plugin library exports.
#if defined(_WIN32)
#  define TAVRIN_PLUGIN_EXPORT __declspec(dllexport)
#else
#  define TAVRIN_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
