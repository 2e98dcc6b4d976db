/*
 * Lets code written against the Windows API compile elsewhere by fixing type widths, message
 * numbers and C prototypes. A caller registers a class, creates a window with it, shows it, and
 * then loops over GetMessageW and DispatchMessageW, which bring posted messages to the class's
 * procedure; sent messages reach it directly. Handles are opaque pointers that mean something in
 * this process alone. The window and message calls share one state without locks, so they belong
 * on the UI thread.
 */
#ifndef TAVRIN_WIN32_SHIM_WINDOWS_H_
#define TAVRIN_WIN32_SHIM_WINDOWS_H_
// The runner's Windows API on other systems: our own declarations of just the calls, types
// and values the runner uses, implemented on Qt by the shim (runner/win32_shim/src). Names and
// values are the documented ones so the runner's source stays the same on both systems.
//
// Differences that matter: wchar_t is 32 bits here, each unit one code point; a surrogate value
// or one above U+10FFFF is invalid text. Windows are Qt top-level widgets; coordinates are
// physical pixels, converted through the screen's device pixel ratio.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#define WINAPI
#define APIENTRY
#define CALLBACK

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef int BOOL;
typedef unsigned int UINT;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Fixed at 32 bits, because long has 64 on 64-bit Linux and structures would differ in size from
// Windows.
typedef int32_t LONG;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef WORD ATOM;
typedef int errno_t;

typedef char CHAR;
typedef wchar_t WCHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* LPVOID;
typedef void* HLOCAL;

// Holds the address of a QWidget, or of the shim's record for another process's window. It is
// compared with known addresses before use, since a stale handle must not be dereferenced.
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
typedef struct HMONITOR__* HMONITOR;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef intptr_t(WINAPI* FARPROC)(void);

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;

// GetMessageW fills this; time and pt are zero here, since posts record neither.
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

// RegisterClassW keeps the style, procedure, instance, icon, cursor and class name. The extra byte
// counts, background and menu name are dropped, and GetClassInfoW reports them as zero.
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW;

// Field order matters: cy precedes cx and y precedes x, and CreateWindowExW fills the structure by
// position.
typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW;
typedef CREATESTRUCTW CREATESTRUCT;

// Hides a 16-bit number in a pointer value; test such a pointer with IS_INTRESOURCE before reading
// it as text.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEW(i)
// True for NULL too, since a null pointer also has nothing above its low 16 bits.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define LOWORD(l) ((WORD)(((ULONG_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((ULONG_PTR)(l)) >> 16) & 0xffff))
// Puts l in the low 16 bits and h in the next 16, cutting each to a WORD: 800 and 600 give
// 0x02580320, and LOWORD and HIWORD take them apart again.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)((WORD)(l) | ((DWORD)(WORD)(h)) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)((WORD)(l) | ((DWORD)(WORD)(h)) << 16))

#define IDC_ARROW MAKEINTRESOURCEW(32512)

#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_FONTCHANGE 0x001D
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
// Carries the new DPI in both halves of wParam and a pointer to a suggested RECT in lParam, valid
// just while the message is handled.
#define WM_DPICHANGED 0x02E0
#define WM_USER 0x0400

#define WA_INACTIVE 0
#define WA_ACTIVE 1

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define WS_OVERLAPPED 0x00000000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_THICKFRAME 0x00040000L
#define WS_SYSMENU 0x00080000L
#define WS_CAPTION 0x00C00000L
#define WS_VISIBLE 0x10000000L
#define WS_CHILD 0x40000000L
// Adds up to 0x00CF0000; WS_OVERLAPPED is zero, so testing for it tells nothing.
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_MAXIMIZE 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// This flag and SWP_NOMOVE change what SetWindowPos does here; stacking and activation are left
// alone with or without the other two.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010

// The one index that the window-long calls accept; others read as 0 and store nothing.
#define GWLP_USERDATA (-21)
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define SPI_GETWORKAREA 0x0030
#define CP_UTF8 65001
#define WC_ERR_INVALID_CHARS 0x00000080
#define ATTACH_PARENT_PROCESS ((DWORD)-1)
#define S_OK ((HRESULT)0)

#ifdef __cplusplus
extern "C" {
#endif

// The program's entry point, which the runner defines; the shim's main() calls it.
int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE prev, wchar_t* command_line, int show_command);

// Windows and their classes.
ATOM WINAPI RegisterClassW(const WNDCLASSW* wc);
BOOL WINAPI UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSW* wc);
// The parent, menu, instance and param reach the procedure through CREATESTRUCTW; the window
// itself starts out top-level, and SetParent nests it. Returns null when the class is unknown, or
// when the procedure refuses or destroys the window.
HWND WINAPI CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
HWND WINAPI FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);

// Placement, visibility and focus.
BOOL WINAPI ShowWindow(HWND window, int command);
BOOL WINAPI SetForegroundWindow(HWND window);
BOOL WINAPI SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy,
                         UINT flags);
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL WINAPI GetClientRect(HWND window, RECT* rect);
BOOL WINAPI GetWindowRect(HWND window, RECT* rect);
HWND WINAPI SetParent(HWND child, HWND new_parent);
HWND WINAPI GetParent(HWND window);
HWND WINAPI SetFocus(HWND window);
HWND WINAPI GetFocus(void);
BOOL WINAPI IsIconic(HWND window);
BOOL WINAPI IsZoomed(HWND window);
HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags);
BOOL WINAPI SystemParametersInfoW(UINT action, UINT uparam, LPVOID pvparam, UINT winini);

// The message queue of the (one) UI thread.
BOOL WINAPI GetMessageW(MSG* msg, HWND window, UINT filter_min, UINT filter_max);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageW(const MSG* msg);
BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void WINAPI PostQuitMessage(int exit_code);

// Resources and modules.
HMODULE WINAPI GetModuleHandleW(LPCWSTR module_name);
HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
HMODULE WINAPI LoadLibraryA(LPCSTR file_name);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR proc_name);
BOOL WINAPI FreeLibrary(HMODULE module);

// Process, console and text.
LPWSTR WINAPI GetCommandLineW(void);
HLOCAL WINAPI LocalFree(HLOCAL mem);
int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length,
                               LPSTR multi, int multi_size, LPCSTR default_char,
                               BOOL* used_default_char);
BOOL WINAPI AttachConsole(DWORD process_id);
BOOL WINAPI AllocConsole(void);
BOOL WINAPI IsDebuggerPresent(void);
// Returns 0 or errno, and stores the new stream, or null on failure, through result when that is
// given. The path CONOUT$ opens the controlling terminal.
errno_t freopen_s(FILE** result, const char* path, const char* mode, FILE* stream);

#ifdef __cplusplus
}
#endif

#endif  // TAVRIN_WIN32_SHIM_WINDOWS_H_
