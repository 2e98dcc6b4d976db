// Arguments as the application receives them: the wide command line split by the Windows
// rules and each argument converted to UTF-8, with wchar_t holding 32 bits here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner_test_support.h"
#include "utils.h"

namespace {

struct Utf8Case {
  const char* name;
  std::wstring input;
  std::string expected;
};

TEST(Utf8FromUtf16, ConvertsValidTextAndRejectsInvalidUnits) {
  const Utf8Case cases[] = {
      {"empty", L"", ""},
      {"ascii", L"--flag=1", "--flag=1"},
      {"chinese", L"\u521b\u4f5c", "\xe5\x88\x9b\xe4\xbd\x9c"},
      {"beyond the basic plane", std::wstring(1, wchar_t(0x1F600)), "\xf0\x9f\x98\x80"},
      {"largest code point", std::wstring(1, wchar_t(0x10FFFF)), "\xf4\x8f\xbf\xbf"},
      {"lone high surrogate", std::wstring(1, wchar_t(0xD800)), ""},
      {"lone low surrogate inside text", std::wstring(L"ab") + wchar_t(0xDFFF) + L"cd", ""},
      {"a surrogate pair is not UTF-32", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, ""},
      {"above U+10FFFF", std::wstring(L"x") + wchar_t(0x110000), ""},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(utf8FromUtf16(c.input.c_str()), c.expected) << c.name;
  // A null pointer is accepted and gives the same result as empty text.
  EXPECT_EQ(utf8FromUtf16(nullptr), "");
}

struct ArgsCase {
  const char* name;
  std::wstring commandLine;
  std::vector<std::string> expected;
};

class CommandLineTest : public RunnerTest {
 protected:
  // Removes the command line a test has set, so that it does not carry over into the next one.
  void TearDown() override {
    TavrinShimSetCommandLine(nullptr);
    RunnerTest::TearDown();
  }
};

TEST_F(CommandLineTest, ArgumentsAfterTheProgramNameKeepTheirPlaces) {
  // After the C++ escapes are resolved, two backslashes before a closing quote stand for one
  // backslash and the quote still closes, while one backslash before a quote makes it a literal
  // character. An argument that cannot be converted stays as an empty string, so the ones after it
  // keep their index.
  const ArgsCase cases[] = {
      {"no arguments", L"\"C:\\Program Files\\Tavrin\\Tavrin.exe\"", {}},
      {"program name never passed", L"Tavrin.exe --a b", {"--a", "b"}},
      {"quoted with spaces", L"Tavrin.exe \"two words\" x", {"two words", "x"}},
      {"empty argument keeps its place", L"Tavrin.exe a \"\" b", {"a", "", "b"}},
      {"escaped quote", L"Tavrin.exe \"say \\\"hi\\\"\"", {"say \"hi\""}},
      {"backslashes before a quote", L"Tavrin.exe \"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
      {"non-ASCII", L"Tavrin.exe \u521b\u4f5c", {"\xe5\x88\x9b\xe4\xbd\x9c"}},
      {"unpaired surrogate becomes empty in place",
       std::wstring(L"Tavrin.exe first ") + wchar_t(0xD801) + L" last", {"first", "", "last"}},
      {"value above U+10FFFF becomes empty in place",
       std::wstring(L"Tavrin.exe ") + wchar_t(0x110000) + L" after", {"", "after"}},
  };
  for (const ArgsCase& c : cases) {
    TavrinShimSetCommandLine(c.commandLine.c_str());
    EXPECT_EQ(commandLineArguments(), c.expected) << c.name;
  }
}

// The process's own byte arguments reach the application unchanged, except bytes that are
// not UTF-8, which arrive as an empty argument in their place.
TEST_F(CommandLineTest, ProcessArgumentsRoundTripThroughTheWideCommandLine) {
  // Drops any command line set directly, so that the process arguments below are the source.
  TavrinShimSetCommandLine(nullptr);
  // The literal with the invalid byte is split because a hex escape would otherwise take the
  // following "b" as another digit.
  std::vector<std::string> given = {"/opt/Tavrin app/Tavrin", "plain", "with space",
                                    "quote\"inside",         "trailing\\", "",
                                    "\xe5\x88\x9b",           "bad\xff"
                                                              "byte",
                                    "last"};
  // These pointers refer to the strings in given, which must stay alive and unchanged while the
  // arguments are in use.
  std::vector<char*> argv;
  for (std::string& s : given) argv.push_back(s.data());
  TavrinShimSetProcessArguments(int(argv.size()), argv.data());
  // Nine arguments go in and eight come out, as the program path is left out. The one with the
  // invalid byte becomes empty as a whole and still holds its place before "last".
  const std::vector<std::string> expected = {"plain", "with space", "quote\"inside",
                                             "trailing\\", "", "\xe5\x88\x9b", "", "last"};
  EXPECT_EQ(commandLineArguments(), expected);
}

}  // namespace
