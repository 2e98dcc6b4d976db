#ifndef TAVRIN_WIN32_SHIM_H_
#define TAVRIN_WIN32_SHIM_H_
// What the shim offers beyond the Windows API: the hand-over from main() and hooks for tests.

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif
// Keeps the process's arguments for GetCommandLineW (main() calls it first).
void TavrinShimSetProcessArguments(int argc, char** argv);
// Replaces the command line that GetCommandLineW answers; NULL goes back to the process's
// own (tests).
void TavrinShimSetCommandLine(LPCWSTR command_line);
// Makes the next CreateWindowExW fail (tests).
void TavrinShimFailNextWindowCreation(void);
// Forgets posted messages and a pending quit (tests).
void TavrinShimResetMessageQueue(void);
#ifdef __cplusplus
}
#endif

#endif  // TAVRIN_WIN32_SHIM_H_
