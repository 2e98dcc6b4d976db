/*
 * Splits code into coloured runs with one scan from left to right and turns them into rich text.
 * codeSpans takes a rule set by language name and tries, at each position, a comment, a string, a
 * number and a word in that order; text that fits none of them gets no run. highlightCode then
 * writes the runs and the plain text between them, so it depends on runs that are in order and do
 * not overlap. The rule sets are static locals, built at the first call and shared by later ones.
 */
#include "app/core/markdown/code_highlighter.h"

#include <QtCore/QSet>
#include <algorithm>
#include <QtCore/QStringList>

namespace {

// Keywords are compared whole and with their case, which is why the sql set carries upper-case
// spellings as well.
struct LanguageRules {
  QSet<QString> keywords;
  bool hashComments = false;   // "# ..."
  bool slashComments = true;   // "// ..." and "/* ... */"
  bool dashComments = false;   // "-- ..."
  bool backtickStrings = false;
};

// Splits at blanks only, so each piece of a literal spread over several lines has to end with a
// blank: without it the last word of one piece and the first of the next would become one keyword.
// Repeated words collapse in the set.
QSet<QString> wordSet(const char* words) {
  const QStringList list = QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return QSet<QString>(list.begin(), list.end());
}

// The name is compared as given: "python" gets the python rules, while "Python", "cpp" and an
// empty name are in none of the sets and end at cLike. The reference points to a static, so the
// caller may keep it.
const LanguageRules& rulesFor(const QString& language) {
  static const LanguageRules js{
      wordSet("break case catch class const continue debugger default delete do else export extends "
              "finally for function if import in instanceof let new return super switch this throw try "
              "typeof var void while with yield async await of true false null undefined interface type "
              "enum implements private public protected readonly static from as"),
      false, true, false, true};
  static const LanguageRules python{
      wordSet("and as assert async await break class continue def del elif else except finally for from "
              "global if import in is lambda nonlocal not or pass raise return try while with yield True "
              "False None self print"),
      true, false, false, false};
  static const LanguageRules shell{
      wordSet("if then else elif fi case esac for while until do done in function return export local "
              "echo exit set unset source alias cd"),
      true, false, false, false};
  static const LanguageRules cLike{
      wordSet("auto bool break case catch char class const constexpr continue default delete do double "
              "else enum explicit extern false float for friend goto if inline int long namespace new "
              "nullptr operator private protected public return short signed sizeof static struct "
              "switch template this throw true try typedef typename union unsigned using virtual void "
              "volatile while import package final abstract extends implements interface boolean byte "
              "func go defer chan map range var fn let mut impl trait pub use mod match loop self "
              "string val fun when object override"),
      false, true, false, false};
  static const LanguageRules sql{
      wordSet("select from where insert into values update set delete create table drop alter index "
              "join left right inner outer on and or not null as order by group having limit offset "
              "union distinct primary key foreign references SELECT FROM WHERE INSERT INTO VALUES "
              "UPDATE SET DELETE CREATE TABLE DROP ALTER INDEX JOIN LEFT RIGHT INNER OUTER ON AND OR "
              "NOT NULL AS ORDER BY GROUP HAVING LIMIT OFFSET UNION DISTINCT PRIMARY KEY"),
      false, false, true, false};
  static const LanguageRules lua{wordSet("and break do else elseif end false for function if in local nil not "
                                         "or repeat return then true until while"),
                                 false, false, true, false};
  static const LanguageRules ruby{wordSet("def end if elsif else unless while until for in do class module "
                                          "return yield begin rescue ensure nil true false self require"),
                                  true, false, false, false};
  static const LanguageRules yaml{wordSet("true false null yes no"), true, false, false, false};
  static const QSet<QString> jsNames = wordSet("javascript typescript json coffeescript livescript vue");
  static const QSet<QString> pyNames = wordSet("python julia r perl");
  static const QSet<QString> shNames = wordSet("bash shell powershell dockerfile makefile cmake nginx ini properties");
  static const QSet<QString> sqlNames = wordSet("sql pgsql n1ql");
  static const QSet<QString> luaNames = wordSet("lua haskell elm");
  static const QSet<QString> rubyNames = wordSet("ruby crystal elixir");
  static const QSet<QString> yamlNames = wordSet("yaml");
  if (jsNames.contains(language)) return js;
  if (pyNames.contains(language)) return python;
  if (shNames.contains(language)) return shell;
  if (sqlNames.contains(language)) return sql;
  if (luaNames.contains(language)) return lua;
  if (rubyNames.contains(language)) return ruby;
  if (yamlNames.contains(language)) return yaml;
  return cLike;
}

// Works on single UTF-16 units; both halves of a surrogate pair take the default branch and stay
// together in the output.
void appendEscaped(QString& out, QStringView text) {
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '&': out += QLatin1String("&amp;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      case '\n': out += QLatin1String("<br>"); break;
      case ' ': out += QChar(0x00A0); break;  // rich text would fold runs of blanks
      // A tab becomes four blanks whatever column it stands in, so tabs after text do not line up
      // to a tab stop.
      case '\t': out += QString(4, QChar(0x00A0)); break;
      default: out += c;
    }
  }
}

// QColor::name() gives the "#rrggbb" form, which needs no escaping inside the attribute; only the
// text goes through appendEscaped.
void appendSpan(QString& out, QStringView text, const QColor& color) {
  out += QLatin1String("<span style=\"color:") + color.name() + QLatin1String("\">");
  appendEscaped(out, text);
  out += QLatin1String("</span>");
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

}  // namespace

// Each run has at least one character and starts at or after the end of the one before it. Every
// path through the loop moves i forward, so the scan ends on any input.
QList<CodeSpan> codeSpans(const QString& code, const QString& language) {
  const LanguageRules& rules = rulesFor(language);
  QList<CodeSpan> out;
  const qsizetype n = code.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = code[i];
    // At the last character this is a null QChar, so the tests for two-character marks fail there
    // without reading past the end.
    const QChar next = i + 1 < n ? code[i + 1] : QChar();
    qsizetype end = -1;
    QColor color;
    if ((rules.slashComments && c == QLatin1Char('/') && next == QLatin1Char('/')) ||
        (rules.hashComments && c == QLatin1Char('#')) ||
        (rules.dashComments && c == QLatin1Char('-') && next == QLatin1Char('-'))) {
      // The line break stays outside the comment and is written as plain text.
      end = code.indexOf(QLatin1Char('\n'), i);
      if (end < 0) end = n;
      color = solarized::kComment;
    } else if (rules.slashComments && c == QLatin1Char('/') && next == QLatin1Char('*')) {
      end = code.indexOf(QLatin1String("*/"), i + 2);
      end = end < 0 ? n : end + 2;
      color = solarized::kComment;
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || (rules.backtickStrings && c == QLatin1Char('`'))) {
      qsizetype j = i + 1;
      // A quote ends at its own kind or, except for backticks, at a line break. A backslash jumps
      // over the next character: in "a\"b" the scan goes from index 2 to 4, passes the inner quote
      // and stops at index 5.
      while (j < n && code[j] != c && !(code[j] == QLatin1Char('\n') && c != QLatin1Char('`'))) {
        j += code[j] == QLatin1Char('\\') ? 2 : 1;
      }
      // A backslash as the last character takes j one past n, so the end is held to n.
      end = std::min(n, j + 1);
      color = solarized::kString;
    } else if (c.isDigit() && (i == 0 || !isWordChar(code[i - 1]))) {
      // Letters count as part of the number, which keeps 0x1F, 1.5e3 and 1_000 in one run. A sign
      // does not: 1.5e-3 gives the two runs "1.5e" and "3".
      qsizetype j = i + 1;
      while (j < n && (code[j].isLetterOrNumber() || code[j] == QLatin1Char('.') || code[j] == QLatin1Char('_'))) ++j;
      end = j;
      color = solarized::kNumber;
    } else if (isWordChar(c) && (i == 0 || !isWordChar(code[i - 1]))) {
      qsizetype j = i + 1;
      while (j < n && isWordChar(code[j])) ++j;
      if (rules.keywords.contains(code.mid(i, j - i))) {
        end = j;
        color = solarized::kKeyword;
      } else {
        // Skips a plain word in one step; no later character of it could start a run, because
        // numbers and keywords need a non-word character before them.
        i = j;
        continue;
      }
    }
    if (end < 0) {
      ++i;
      continue;
    }
    out.append({i, end - i, color});
    i = end;
  }
  return out;
}

QString highlightCode(const QString& code, const QString& language) {
  QString out;
  out.reserve(code.size() * 2);
  // Start of the text not written yet; it moves to the end of each run.
  qsizetype plain = 0;
  for (const CodeSpan& span : codeSpans(code, language)) {
    appendEscaped(out, QStringView(code).mid(plain, span.start - plain));
    appendSpan(out, QStringView(code).mid(span.start, span.length), span.color);
    plain = span.start + span.length;
  }
  // The tail after the last run, or the whole code when there are no runs.
  appendEscaped(out, QStringView(code).mid(plain));
  return out;
}
