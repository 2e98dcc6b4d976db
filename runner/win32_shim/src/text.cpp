// The command line and the text conversion, with wchar_t holding one code point per unit.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <shellapi.h>

#include "shim_process.h"
#include "win32_shim.h"

namespace win32shim {
namespace {

// Unset until main() hands the arguments over or processArguments() reads them, which differs from
// holding an empty list.
std::optional<std::vector<std::string>>& storedArguments() {
  static std::optional<std::vector<std::string>> args;
  return args;
}

std::optional<std::wstring>& commandLineOverride() {
  static std::optional<std::wstring> line;
  return line;
}

// The kernel ends each argument with a NUL, so two in a row mean an empty argument, which is kept.
// An unreadable file gives an empty list.
std::vector<std::string> readProcCmdline() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char ch : all) {
    if (ch == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(ch);
    }
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

bool isWhitespace(wchar_t ch) { return ch == L' ' || ch == L'\t'; }

bool validCodePoint(uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

const std::vector<std::string>& processArguments() {
  auto& args = storedArguments();
  if (!args) args = readProcCmdline();
  return *args;
}

// Takes the length from the lead byte, then accepts the sequence if its continuation bytes, range
// and shortest form all hold: E2 82 AC becomes the single unit U+20AC.
std::wstring wideFromUtf8Bytes(const std::string& bytes) {
  std::wstring out;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    int len = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
      len = 1;
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
    }
    // len stays 0 for a stray continuation byte or an impossible lead; the length test keeps a
    // sequence cut off by the end from being read past it.
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[len] || !validCodePoint(cp))) ok = false;
    if (!ok) {
      // Just this byte is consumed, so decoding resumes at the next one. A failing byte is at
      // least 0x80, so FF becomes 0xDCFF and these units lie in 0xDC80 to 0xDCFF.
      out.push_back(wchar_t(0xDC00 | b));
      ++i;
      continue;
    }
    out.push_back(wchar_t(cp));
    i += size_t(len);
  }
  return out;
}

// Counterpart of CommandLineToArgvW: a change to quoting or backslashes in one must be matched in
// the other.
std::wstring joinCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (size_t a = 0; a < args.size(); ++a) {
    const std::wstring& arg = args[a];
    if (a) line.push_back(L' ');
    if (a == 0) {
      // The program name is taken up to the next quote, without escapes.
      line += L'"' + arg + L'"';
      continue;
    }
    // An empty argument needs quotes, or it would vanish between two blanks.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += arg;
      continue;
    }
    line.push_back(L'"');
    // Backslashes are held back until the next character shows whether they stand before a quote,
    // where they must be doubled, or stay as they are.
    size_t backslashes = 0;
    for (wchar_t ch : arg) {
      if (ch == L'\\') {
        ++backslashes;
        continue;
      }
      if (ch == L'"') {
        // Double the run and add one more to escape the quote: a\"b is written a\\\"b.
        line.append(backslashes * 2 + 1, L'\\');
      } else {
        line.append(backslashes, L'\\');
      }
      backslashes = 0;
      line.push_back(ch);
    }
    // The closing quote follows, so a trailing run is doubled too; otherwise its last backslash
    // would escape that quote.
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
  }
  return line;
}

}  // namespace win32shim

using namespace win32shim;

extern "C" {

void TavrinShimSetProcessArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  storedArguments() = std::move(args);
}

void TavrinShimSetCommandLine(LPCWSTR command_line) {
  if (command_line)
    commandLineOverride() = std::wstring(command_line);
  else
    commandLineOverride().reset();
}

// The text lives in one static buffer that is refilled at each call, so a pointer from an earlier
// call may go stale. It must not go to LocalFree.
LPWSTR WINAPI GetCommandLineW(void) {
  static std::wstring line;
  if (commandLineOverride()) {
    line = *commandLineOverride();
  } else {
    std::vector<std::wstring> wide;
    for (const std::string& a : processArguments()) wide.push_back(wideFromUtf8Bytes(a));
    line = joinCommandLine(wide);
  }
  return line.data();
}

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR command_line, int* argc) {
  if (!argc || !command_line) return nullptr;
  std::vector<std::wstring> args;
  const wchar_t* p = command_line;
  if (!*p) {
    // An empty line stands for the program alone.
    const std::vector<std::string>& own = processArguments();
    args.push_back(own.empty() ? std::wstring() : wideFromUtf8Bytes(own.front()));
  } else {
    // The program name: up to the closing quote or the first blank, no escapes.
    std::wstring name;
    if (*p == L'"') {
      ++p;
      while (*p && *p != L'"') name.push_back(*p++);
      if (*p == L'"') ++p;
    } else {
      while (*p && !isWhitespace(*p)) name.push_back(*p++);
    }
    // Pushed even when empty, so the program keeps index 0 and the real arguments start at 1.
    args.push_back(name);
    for (;;) {
      while (isWhitespace(*p)) ++p;
      if (!*p) break;
      std::wstring arg;
      bool quoted = false;
      // Blanks end the argument outside quotes only; an unclosed quote runs to the end of the
      // line.
      while (*p && (quoted || !isWhitespace(*p))) {
        if (*p == L'\\') {
          size_t backslashes = 0;
          while (*p == L'\\') {
            ++backslashes;
            ++p;
          }
          if (*p == L'"') {
            // Before a quote, each pair yields one backslash, and an odd one left over makes the
            // quote literal. Three and a quote give one backslash and a quote; two give one
            // backslash and let the quote open or close.
            arg.append(backslashes / 2, L'\\');
            if (backslashes % 2) {
              arg.push_back(L'"');
              ++p;
            }
          } else {
            arg.append(backslashes, L'\\');
          }
          continue;
        }
        if (*p == L'"') {
          if (quoted && p[1] == L'"') {  // "" inside quotes is one literal quote
            arg.push_back(L'"');
            p += 2;
            continue;
          }
          quoted = !quoted;
          ++p;
          continue;
        }
        arg.push_back(*p++);
      }
      // Reached for "" as well, which gives an empty argument.
      args.push_back(arg);
    }
  }

  // One block: the pointer table, then the texts.
  size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  // Each text has room for its terminator: arguments of 1 and 2 characters take 3 pointers of 8
  // bytes and 5 units of 4, so 44 bytes on a 64-bit system.
  for (const std::wstring& a : args) bytes += (a.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<char*>(std::malloc(bytes));
  if (!block) return nullptr;
  auto** table = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<wchar_t*>(block + (args.size() + 1) * sizeof(LPWSTR));
  for (size_t i = 0; i < args.size(); ++i) {
    table[i] = text;
    std::wmemcpy(text, args[i].c_str(), args[i].size() + 1);
    text += args[i].size() + 1;
  }
  table[args.size()] = nullptr;
  *argc = int(args.size());
  return table;
}

// Pairs with the malloc in CommandLineToArgvW: one call releases the table and its texts together.
HLOCAL WINAPI LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

// Returns the number of bytes, or 0 for failure. With multi_size 0 it only measures, and a second
// call with that size writes.
int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length,
                               LPSTR multi, int multi_size, LPCSTR, BOOL* used_default_char) {
  if (code_page != CP_UTF8 || !wide || wide_length == 0 || multi_size < 0) return 0;
  if (used_default_char) return 0;  // not allowed with UTF-8
  // A negative length includes the terminator: "ab" then gives 3 bytes, while length 2 gives 2
  // bytes and no terminator.
  const size_t n = wide_length < 0 ? std::wcslen(wide) + 1 : size_t(wide_length);
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = uint32_t(wide[i]);
    if (!validCodePoint(cp)) {
      // Here the lone surrogates that wideFromUtf8Bytes makes from bad bytes are reported.
      if (flags & WC_ERR_INVALID_CHARS) return 0;
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  if (multi_size == 0) return int(out.size());
  if (!multi || out.size() > size_t(multi_size)) return 0;  // buffer too small
  std::memcpy(multi, out.data(), out.size());
  return int(out.size());
}

}  // extern "C"
