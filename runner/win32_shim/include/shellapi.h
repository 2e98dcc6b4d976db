#ifndef TAVRIN_WIN32_SHIM_SHELLAPI_H_
#define TAVRIN_WIN32_SHIM_SHELLAPI_H_
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif
// Splits a command line by the Windows rules; one block, freed with LocalFree.
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR command_line, int* argc);
#ifdef __cplusplus
}
#endif

#endif  // TAVRIN_WIN32_SHIM_SHELLAPI_H_
