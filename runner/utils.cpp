#include "utils.h"

// windows.h comes first: the other system headers build on it.
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#include <stdio.h>

#include <iostream>

#include "tavrin/engine.h"

void attachConsole() {
  if (AllocConsole()) {
    FILE* unused;
    freopen_s(&unused, "CONOUT$", "w", stdout);
    // Without its own stream, stderr shares stdout's.
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    TavrinResyncOutputStreams();
  }
}

std::vector<std::string> commandLineArguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return {};

  std::vector<std::string> arguments;
  // The first element is the program's own name.
  for (int i = 1; i < argc; ++i) arguments.push_back(utf8FromUtf16(argv[i]));
  LocalFree(argv);
  return arguments;
}

std::string utf8FromUtf16(const wchar_t* utf16String) {
  if (utf16String == nullptr) return std::string();
  const int targetLength = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16String, -1,
                                               nullptr, 0, nullptr, nullptr);
  if (targetLength == 0) return std::string();
  std::string utf8String;
  utf8String.resize(static_cast<size_t>(targetLength));
  const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16String, -1,
                                            utf8String.data(), targetLength, nullptr, nullptr);
  if (converted == 0) return std::string();
  // Without the terminator that the size included.
  utf8String.resize(static_cast<size_t>(converted) - 1);
  return utf8String;
}
