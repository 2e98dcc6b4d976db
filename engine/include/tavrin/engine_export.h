/*
 * Exports the engine's symbols from its own build and imports them elsewhere on Windows.
 */
#pragma once
#if defined(_WIN32)
#  if defined(TAVRIN_ENGINE_BUILD)
#    define TAVRIN_ENGINE_EXPORT __declspec(dllexport)
#  else
#    define TAVRIN_ENGINE_EXPORT __declspec(dllimport)
#  endif
#else
#  define TAVRIN_ENGINE_EXPORT __attribute__((visibility("default")))
#endif
