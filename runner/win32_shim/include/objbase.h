#ifndef TAVRIN_WIN32_SHIM_OBJBASE_H_
#define TAVRIN_WIN32_SHIM_OBJBASE_H_
#include <windows.h>

#define COINIT_APARTMENTTHREADED 0x2

#ifdef __cplusplus
extern "C" {
#endif
// No COM here: both succeed and do nothing.
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD co_init);
void WINAPI CoUninitialize(void);
#ifdef __cplusplus
}
#endif

#endif  // TAVRIN_WIN32_SHIM_OBJBASE_H_
