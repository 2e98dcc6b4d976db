/*
 * Finds the known language name that the last named code fence of a text carries. The name list
 * and the pattern made from it are built once, at first use, and detectCodeLanguage runs that
 * pattern over the text and keeps the last hit. The order of the list matters, because the
 * alternation takes the first name that fits.
 */
#include "app/core/markdown/code_language.h"

#include <QtCore/QRegularExpression>
#include <algorithm>

#include "app/core/log.h"

namespace {

// The longest name, "livecodeserver", makes 17 characters with its backticks;
// MarkdownDocument::setText steps back 40 to find a name cut by the old end, so a new name has to
// stay well below that.
QStringList buildLanguageNames() {
  QStringList names = QStringLiteral(
      "1c abnf accesslog actionscript ada angelscript apache applescript arcade arduino armasm "
      "asciidoc aspectj autohotkey autoit avrasm awk axapta bash basic bnf brainfuck cal capnproto "
      "ceylon clean clojure-repl clojure cmake coffeescript coq cos cpp crmsh crystal cs csp css d "
      "dart delphi diff django dns dockerfile dos dsconfig dts dust ebnf elixir elm erb erlang-repl "
      "erlang excel fix flix fortran fsharp gams gauss gcode gherkin glsl gml go golo gradle groovy "
      "haml handlebars haskell haxe hsp htmlbars http hy inform7 ini irpf90 isbl java javascript "
      "jboss-cli json julia-repl julia kotlin lasso ldif leaf less lisp livecodeserver livescript "
      "llvm lsl lua makefile markdown mathematica matlab maxima mel mercury mipsasm mizar "
      "mojolicious monkey moonscript n1ql nginx nimrod nix nsis objectivec ocaml openscad oxygene "
      "parser3 perl pf pgsql php plaintext pony powershell processing profile prolog properties "
      "protobuf puppet purebasic python q qml r reasonml rib roboconf routeros rsl ruby "
      "ruleslanguage rust sas scala scheme scilab scss shell smali smalltalk sml sqf sql stan stata "
      "step21 stylus subunit swift taggerscript tap tcl tex thrift tp twig typescript vala vbnet "
      "vbscript-html vbscript verilog vhdl vim x86asm xl xml xquery yaml zephir "
      "vue graphql gn solidity").split(QLatin1Char(' '));
  // A longer name that begins with a shorter one ("javascript", "java") must be tried first.
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return names;
}

// Group 2 is the bare name; group 1 is the name with its backticks.
const QRegularExpression& fencePattern() {
  // The names hold only letters, digits and "-", so they go into the pattern as they are.
  static const QRegularExpression pattern(QStringLiteral("(```(") + codeLanguageNames().join(QLatin1Char('|')) +
                                          QStringLiteral("))"));
  return pattern;
}

}  // namespace

const QStringList& codeLanguageNames() {
  static const QStringList names = buildLanguageNames();
  return names;
}

CodeLanguage detectCodeLanguage(const QString& text) {
  CodeLanguage out{QString(), text};
  const QRegularExpression& pattern = fencePattern();
  if (!pattern.isValid()) {
    log(QStringLiteral("parseMd error "), pattern.errorString());
    return out;
  }
  // Later matches overwrite earlier ones: "```cpp\n```\n```python" gives python at 11, and the
  // bare closing fence matches nothing.
  for (auto it = pattern.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (!m.hasCaptured(2)) continue;
    out.language = m.captured(2);
    // The third backtick before the name, so "````cpp" gives 1, not 0.
    out.at = m.capturedStart(0);
  }
  return out;
}
