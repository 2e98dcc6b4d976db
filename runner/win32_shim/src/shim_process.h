#pragma once
// The process's own arguments as main() received them (UTF-8 bytes).

#include <string>
#include <vector>

namespace win32shim {

const std::vector<std::string>& processArguments();

// UTF-8 bytes to wide text, one code point per unit. A byte that is not part of valid UTF-8
// becomes a lone surrogate value, so converting back reports it as invalid.
std::wstring wideFromUtf8Bytes(const std::string& bytes);

// The command line that splits back into exactly `args` by the Windows rules.
std::wstring joinCommandLine(const std::vector<std::wstring>& args);

}  // namespace win32shim
