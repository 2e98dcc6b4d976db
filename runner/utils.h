#pragma once
// Process helpers of the runner's entry point.

#include <string>
#include <vector>

// Opens a console for the process and points stdout and stderr at it.
void attachConsole();

// The program's arguments after its own name, each as UTF-8; one that cannot be converted is
// an empty string in its place.
std::vector<std::string> commandLineArguments();

// UTF-8 of a wide string; empty for no input and for text that is not valid UTF-16 (on
// systems with a 32-bit wchar_t: a surrogate value or one above U+10FFFF).
std::string utf8FromUtf16(const wchar_t* utf16String);
