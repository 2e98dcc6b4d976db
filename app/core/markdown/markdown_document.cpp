/*
 * Turns a growing Markdown text into a flat list of blocks and parses only its end again when more
 * arrives. setText finds how much of the old result still holds and parseMore takes the next
 * slice, which it parses afresh, adds as table rows or joins to a long block carried over from
 * earlier slices. cmark-gfm builds a tree for each slice and MdBuilder flattens it into blocks.
 * tops_ keeps the source start and first block of each top-level node, so tops_ and blocks_ have
 * to be cut together. Each step returns an MdChange naming the blocks that are new or have grown.
 * A text with definitions is parsed whole instead.
 */
#include "app/core/markdown/markdown_document.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <algorithm>
#include <mutex>

#include "app/core/log.h"
#include "app/core/markdown/code_language.h"

namespace {

const char* const kMdExtensions[] = {"table", "strikethrough", "autolink", "tasklist"};
// Deeper quotes and lists become plain text: the stack stays small.
constexpr int kMdMaxDepth = 16;
// Stands for a line break inside a block's text; MdBlock::plainText turns it back into "\n", one
// character for one, so offsets stay the same.
constexpr QChar kHardBreak(0x2028);
constexpr QChar kEllipsis(0x2026);
// A long paragraph is frozen in pieces of about this many characters, each ending at least
// kCutMargin before what is parsed so far (markup near the end can still change).
constexpr qsizetype kPieceChars = 1024;
constexpr qsizetype kCutMargin = 256;
// An item, or a piece with markup open, carried this long ends where it stands.
constexpr qsizetype kMaxCarried = 256 * 1024;

// A table's columns past kMaxTableColumns become one "…" column: the header, its rule and
// every row keep the same count. Line breaks stay where they are.
QString mdBoundColumns(const QString& source) {
  // With this few bars in the whole text no single line can be over the limit, so most calls could
  // end here without a copy.
  if (source.count(QLatin1Char('|')) <= kMaxTableColumns + 1) return source;
  QString out;
  out.reserve(source.size());
  int cutLines = 0, widest = 0;
  qsizetype lineStart = 0;
  for (;;) {
    const qsizetype nl = source.indexOf(QLatin1Char('\n'), lineStart);
    const QStringView line = QStringView(source).mid(lineStart, (nl < 0 ? source.size() : nl) - lineStart);
    qsizetype first = 0;
    while (first < line.size() && line[first] == QLatin1Char(' ')) ++first;
    const bool leading = first < line.size() && line[first] == QLatin1Char('|');
    // The "…" column takes the last place. With a limit of 3, "|a|b|c|d|e|" keeps three bars and
    // becomes "|a|b|…|", while "a|b|c|d|e|f" has no leading bar, keeps two and becomes "a|b|…|";
    // both have three columns.
    const int keptBars = leading ? kMaxTableColumns : kMaxTableColumns - 1;
    int bars = 0;
    qsizetype keep = -1;
    bool rule = true;
    for (qsizetype k = 0; k < line.size(); ++k) {
      const QChar c = line[k];
      if (c != QLatin1Char('|') && c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char(' ') && c != QLatin1Char('\t')) rule = false;
      if (c == QLatin1Char('\\')) {
        // An escaped bar belongs to a cell's text and does not count.
        ++k;
      } else if (c == QLatin1Char('|') && ++bars == keptBars) {
        keep = k + 1;
      }
    }
    if (bars > kMaxTableColumns + 1 && keep > 0) {
      out += line.left(keep);
      // The line under the header has to get dashes here, or it would no longer be a rule and
      // cmark would not see a table.
      out += rule ? QStringLiteral("---|") : QStringLiteral("…|");
      ++cutLines;
      widest = std::max(widest, bars);
    } else {
      out += line;
    }
    if (nl < 0) break;
    // The result has as many lines as the source, so line numbers that cmark reports can be looked
    // up in the uncut text.
    out += QLatin1Char('\n');
    lineStart = nl + 1;
  }
  if (cutLines > 0) log("MarkdownDocument columns cut to ", kMaxTableColumns, ": lines ", cutLines, " bars up to ", widest);
  return out;
}

// `text` cut to `max` characters and marked with "…" (its styles and links cut with it).
void mdCut(MdText& t, qsizetype max) {
  // max has to be at least 1, because the last character is read after the cut.
  if (t.text.size() <= max) return;
  t.text.truncate(max);
  // A cut between the halves of a surrogate pair would leave half a character, so the first half
  // goes too.
  if (t.text.back().isHighSurrogate()) t.text.chop(1);
  const int size = int(t.text.size());
  // Backwards, so that removeAt does not shift runs still to be visited. The list of links is left
  // as it is, which keeps the link indexes in the remaining runs valid.
  for (qsizetype i = t.spans.size() - 1; i >= 0; --i) {
    MdSpan& s = t.spans[i];
    if (s.start >= size) t.spans.removeAt(i);
    else s.length = std::min(s.length, size - s.start);
  }
  t.text += kEllipsis;
}

// A code's lines past kMaxCodeLineChars cut and marked with "…".
QString mdBoundCodeLines(QString code) {
  // Code no longer than one line may be cannot hold a longer line.
  if (code.size() <= kMaxCodeLineChars) return code;
  QString out;
  int cut = 0;
  qsizetype start = 0;
  for (;;) {
    const qsizetype nl = code.indexOf(QLatin1Char('\n'), start);
    const qsizetype end = nl < 0 ? code.size() : nl;
    if (end - start > kMaxCodeLineChars) {
      // Nothing is copied until the first long line; that one brings over all the text before it,
      // and later lines follow one by one.
      if (cut++ == 0) out = code.left(start);
      qsizetype keep = kMaxCodeLineChars;
      if (code[start + keep - 1].isHighSurrogate()) --keep;
      out += QStringView(code).mid(start, keep);
      out += kEllipsis;
    } else if (cut > 0) {
      out += QStringView(code).mid(start, end - start);
    }
    if (nl < 0) break;
    if (cut > 0) out += QLatin1Char('\n');
    start = nl + 1;
  }
  if (cut == 0) return code;
  log("MarkdownDocument code lines cut to ", kMaxCodeLineChars, ": ", cut);
  return out;
}

// A paragraph can end a piece before `at`: a letter after one space or a line break (not a
// hard break's), or between two CJK characters. What joins the pieces again: a space or nothing.
bool mdCutsBefore(QStringView t, qsizetype at) {
  // The next piece is parsed on its own, so it has to begin with a letter: a digit, "-" or "#" at
  // its start could open a list or a heading. In "a b" the place before "b" is fine; after two
  // blanks, or after a line ending in a blank or a backslash, it is not.
  if (at < 2 || at >= t.size() || !t[at].isLetter()) return false;
  const QChar a = t[at - 1], b = t[at - 2];
  if (a == QLatin1Char(' ')) return b != QLatin1Char(' ') && b != QLatin1Char('\n');
  if (a == QLatin1Char('\n')) return b != QLatin1Char(' ') && b != QLatin1Char('\\') && b != QLatin1Char('\n');
  return a.unicode() >= 0x2E80 && t[at].unicode() >= 0x2E80;
}
QString mdJointAt(QStringView t, qsizetype at) {
  // A soft line break also shows as one space in mdInlines, so the joined pieces read like a
  // paragraph parsed in one go. at has to be 1 or more.
  return t[at - 1] == QLatin1Char(' ') || t[at - 1] == QLatin1Char('\n') ? QStringLiteral(" ") : QString();
}

// The last place in [from, to) where a paragraph piece that starts at `start` can end with
// no inline markup open (code spans, emphasis, brackets, angle brackets), or any place to cut
// when `anywhere`; -1 when there is none.
qsizetype mdPieceCut(QStringView t, qsizetype start, qsizetype from, qsizetype to, bool anywhere) {
  // Marks are counted from start, not from `from`, since something opened early may still be open.
  // An even count means closed.
  int ticks = 0, stars = 0, lows = 0, tildes = 0, square = 0, round = 0, angle = 0;
  qsizetype best = -1;
  to = std::min(to, t.size());
  qsizetype lineEnd = -1;
  bool bars = false;  // a line with a bar can turn into a table's header: never cut in one
  for (qsizetype i = start; i < to; ++i) {
    // Looks up the line's end and its bars once per line, not once per character.
    if (i > lineEnd) {
      lineEnd = t.indexOf(QLatin1Char('\n'), i);
      if (lineEnd < 0) lineEnd = t.size();
      bars = t.mid(i, lineEnd - i).contains(QLatin1Char('|'));
    }
    // Tested before t[i] is counted, because the cut lies in front of it; the last fitting place
    // wins. In "say *hi there* you" the place before "there" is refused with one star open, and
    // the one before "you" is taken.
    if (i >= from && !bars && mdCutsBefore(t, i) &&
        (anywhere || (ticks % 2 == 0 && stars % 2 == 0 && lows % 2 == 0 && tildes % 2 == 0 && square == 0 && round == 0 && angle == 0)))
      best = i;
    switch (t[i].unicode()) {
      // An escaped mark opens nothing, so it is jumped over.
      case '\\': ++i; break;
      case '`': ++ticks; break;
      case '*': ++stars; break;
      case '_': ++lows; break;
      case '~': ++tildes; break;
      case '[': ++square; break;
      // Held at 0, so a stray closing bracket does not cancel a later opening one.
      case ']': square = std::max(0, square - 1); break;
      case '(': ++round; break;
      case ')': round = std::max(0, round - 1); break;
      case '<': ++angle; break;
      case '>': angle = std::max(0, angle - 1); break;
      default: break;
    }
  }
  return best;
}

// Nodes from extensions, such as tables, get their type number when the extension is registered,
// so they are told apart by name.
bool mdIsType(cmark_node* node, const char* name) {
  const char* t = cmark_node_get_type_string(node);
  return t && qstrcmp(t, name) == 0;
}

// Shown as links; the view opens only the ones it allows.
bool mdShownLink(const char* url) {
  if (!url || !*url) return false;
  // A relative address has an empty scheme and so fails the test; mdInlines then shows the link's
  // words without a link.
  const QString scheme = QUrl(QString::fromUtf8(url)).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
         scheme == QLatin1String("mailto");
}

// A null literal gives an empty string, which mdAppend drops.
QString mdLiteral(cmark_node* node) { return QString::fromUtf8(cmark_node_get_literal(node)); }

// Frees the tree and the parser together; adds the characters it parsed to `fed`.
struct MdParsed {
  cmark_parser* parser = nullptr;
  cmark_node* doc = nullptr;
  MdParsed(const QString& text, qsizetype& fed) {
    fed += text.size();
    // Registration is global to the process and has to come before the extensions are looked up by
    // name below.
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_SOURCEPOS);
    for (const char* name : kMdExtensions) {
      if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, ext);
    }
    // The columns are bounded only in the copy for the parser; fed has already counted the full
    // text.
    const QByteArray utf8 = mdBoundColumns(text).toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    doc = cmark_parser_finish(parser);
  }
  ~MdParsed() {
    if (doc) cmark_node_free(doc);
    if (parser) cmark_parser_free(parser);
  }
  // A copy would free the same tree and parser twice.
  MdParsed(const MdParsed&) = delete;
  MdParsed& operator=(const MdParsed&) = delete;
  // The nodes belong to doc, so a pointer from here is good only while this object lives.
  cmark_node* first() const { return doc ? cmark_node_first_child(doc) : nullptr; }
};

// Where each line of `text` starts.
std::vector<qsizetype> mdLineStarts(QStringView text) {
  // The list starts with 0 and so is not empty even for an empty text. A final line break adds an
  // entry equal to the size: "a\nb\n" gives 0, 2, 4.
  std::vector<qsizetype> starts{0};
  for (qsizetype i = text.indexOf(QLatin1Char('\n')); i >= 0; i = text.indexOf(QLatin1Char('\n'), i + 1)) starts.push_back(i + 1);
  return starts;
}

// Takes cmark's line numbers, which start at 1; a number outside the text is held to the first or
// last line.
qsizetype mdLineStart(const std::vector<qsizetype>& starts, int line) {
  return starts[size_t(std::clamp(line - 1, 0, int(starts.size()) - 1))];
}

void mdAppend(MdText& t, const QString& s, quint8 style, int link) {
  if (s.isEmpty()) return;
  const int start = int(t.text.size());
  t.text += s;
  // Plain text gets no run, so a gap between runs means no style.
  if (style == 0) return;
  if (!t.spans.isEmpty()) {
    MdSpan& last = t.spans.last();
    // Text that goes on in the same style and link lengthens the last run. This also happens
    // across pieces of a carried paragraph, which is why mdTruncate has to shorten a run.
    if (last.style == style && last.link == link && last.start + last.length == start) {
      last.length += int(s.size());
      return;
    }
  }
  t.spans.append({start, int(s.size()), style, link});
}

// The inline content of `parent`; an iterator, so deep nesting costs no stack.
void mdInlines(MdText& t, cmark_node* parent) {
  // Counters, not flags, because emphasis can be nested in emphasis and the inner end must not
  // switch off the outer one.
  int bold = 0, italic = 0, strike = 0;
  std::vector<int> links;
  cmark_iter* it = cmark_iter_new(parent);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it);
    // The iterator reports the parent itself as well; a parent that is a heading or cell has no
    // text of its own to add.
    if (node == parent) continue;
    const bool enter = ev == CMARK_EVENT_ENTER;
    // The innermost link or picture decides. A picture with an address that is not shown, inside a
    // link that is, pushes -1 and so its description is not linked.
    const int link = links.empty() ? -1 : links.back();
    const quint8 style = quint8((bold ? mdstyle::kBold : 0) | (italic ? mdstyle::kItalic : 0) |
                                (strike ? mdstyle::kStrike : 0) | (link >= 0 ? mdstyle::kLink : 0));
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_HTML_INLINE: mdAppend(t, mdLiteral(node), style, link); break;
      case CMARK_NODE_SOFTBREAK: mdAppend(t, QStringLiteral(" "), style, link); break;
      case CMARK_NODE_LINEBREAK: mdAppend(t, QString(kHardBreak), style, link); break;
      case CMARK_NODE_CODE: mdAppend(t, mdLiteral(node), style | mdstyle::kCode, link); break;
      case CMARK_NODE_EMPH: italic += enter ? 1 : -1; break;
      case CMARK_NODE_STRONG: bold += enter ? 1 : -1; break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE:
        // A picture in the text shows its description only: answer pictures load elsewhere.
        if (!enter) {
          if (!links.empty()) links.pop_back();
        } else if (mdShownLink(cmark_node_get_url(node))) {
          t.links << QString::fromUtf8(cmark_node_get_url(node));
          links.push_back(int(t.links.size()) - 1);
        } else {
          // Pushed even without a link, so that the pop on leaving has its partner.
          links.push_back(-1);
        }
        break;
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        mdAppend(t, QLatin1Char('[') + mdLiteral(node) + QLatin1Char(']'), style | mdstyle::kSuper, link);
        break;
      default:
        if (mdIsType(node, "strikethrough")) strike += enter ? 1 : -1;
        break;
    }
  }
  cmark_iter_free(it);
}

// Every text of `parent` with a break after each block; for blocks nested too deep.
QString mdFlatText(cmark_node* parent) {
  QString out;
  cmark_iter* it = cmark_iter_new(parent);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it);
    const char* literal = cmark_node_get_literal(node);
    // Takes leaves only; the text of inner nodes arrives through their children.
    if (ev == CMARK_EVENT_ENTER && literal && cmark_node_first_child(node) == nullptr) {
      out += QString::fromUtf8(literal);
    } else if (ev == CMARK_EVENT_EXIT && node != parent &&
               (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK && !out.endsWith(kHardBreak)) {
      out += kHardBreak;
    }
  }
  cmark_iter_free(it);
  // The break after the last block would show as an empty line.
  if (out.endsWith(kHardBreak)) out.chop(1);
  return out;
}

// Writes a row as one text with its cells parted by tabs, so each row of a table holds exactly
// columns - 1 tabs.
void mdAddRow(MdTable& table, cmark_node* row) {
  MdText text;
  int cell = 0;
  for (cmark_node* c = cmark_node_first_child(row); c && cell < table.columns; c = cmark_node_next(c), ++cell) {
    if (cell > 0) text.text += QLatin1Char('\t');
    MdText one;
    mdInlines(one, c);
    // A tab inside a cell would read as a cell border. One character replaces one, so the cell's
    // runs still fit.
    one.text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    mdCut(one, kMaxCellChars);
    // Each cell was read on its own from offset 0, so its runs and link indexes move behind what
    // the row holds already: after "ab" and a tab, a run at 0 goes to 3.
    const int shift = int(text.text.size());
    const int linkShift = int(text.links.size());
    text.text += one.text;
    for (MdSpan s : one.spans) {
      s.start += shift;
      if (s.link >= 0) s.link += linkShift;
      text.spans << s;
    }
    text.links << one.links;
  }
  // Short rows get their missing cells as empty ones.
  for (; cell < table.columns; ++cell) {
    if (cell > 0) text.text += QLatin1Char('\t');
  }
  // Where the row starts in plainText(), which puts one line break between rows: rows of 5, 7 and
  // 4 characters start at 0, 6 and 14. It has to be worked out before the new row is added.
  table.offsets.push_back(table.rows.empty() ? 0 : table.offsets.back() + table.rows.back().text.size() + 1);
  table.rows.push_back(std::move(text));
}

// Appends the blocks of top-level nodes.
class MdBuilder {
 public:
  // Both are references to the caller's data and have to outlive the builder; ids go on counting
  // from one builder to the next.
  MdBuilder(std::vector<std::shared_ptr<MdBlock>>& out, quint64& nextId) : out_(out), nextId_(nextId) {}

  // One top-level node; `continued`: a list that goes on from an earlier part of it.
  void node(cmark_node* n, bool continued = false) {
    marker_.clear();
    listGap_ = false;
    continued_ = continued;
    lastChildBlock = -1;
    lastChildLine = 0;
    block(n, 0, 0, 0);
  }

  // The top node's last item (a list's) or block (a quote's): its first block and line.
  int lastChildBlock = -1;
  // Counted from 1 within the parsed source; addTops and carryOn turn it into an offset in the
  // whole text.
  int lastChildLine = 0;

 private:
  // Called before the child adds its blocks, so the current size is the index its first block will
  // get. Each child overwrites the last, and the final one stays.
  void noteChild(cmark_node* c, int nesting) {
    if (nesting != 0) return;
    lastChildBlock = int(out_.size());
    lastChildLine = cmark_node_get_start_line(c);
  }

  MdBlock& add(MdKind kind, int depth, int quotes) {
    auto b = std::make_shared<MdBlock>();
    b->kind = kind;
    b->depth = depth;
    b->quotes = quotes;
    // The first block of an item takes the marker and the gap and leaves both empty, so the item's
    // other blocks show neither.
    b->marker = std::exchange(marker_, QString());
    b->listGap = std::exchange(listGap_, false);
    b->id = nextId_++;
    out_.push_back(b);
    // The reference stays good when the list grows, because the list holds pointers to the blocks.
    return *b;
  }

  void children(cmark_node* parent, int depth, int quotes, int nesting) {
    for (cmark_node* c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) block(c, depth, quotes, nesting);
  }

  void block(cmark_node* n, int depth, int quotes, int nesting) {
    // Nesting starts at 0, so level 17 is the first to be flattened, with everything below it,
    // into one block.
    if (nesting > kMdMaxDepth) {
      add(MdKind::text, depth, quotes).content.text = mdFlatText(n);
      return;
    }
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_PARAGRAPH: mdInlines(add(MdKind::text, depth, quotes).content, n); return;
      case CMARK_NODE_HEADING: {
        MdBlock& b = add(MdKind::text, depth, quotes);
        b.heading = std::clamp(cmark_node_get_heading_level(n), 1, 6);
        mdInlines(b.content, n);
        return;
      }
      case CMARK_NODE_HTML_BLOCK:
        // HTML blocks show as their source text.
        add(MdKind::text, depth, quotes).content.text = mdLiteral(n).trimmed().replace(QLatin1Char('\n'), kHardBreak);
        return;
      case CMARK_NODE_THEMATIC_BREAK: add(MdKind::rule, depth, quotes); return;
      case CMARK_NODE_BLOCK_QUOTE: {
        const size_t before = out_.size();
        for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
          noteChild(c, nesting);
          block(c, depth, quotes + 1, nesting + 1);
        }
        // An empty quote still gets a block, so that it shows.
        if (out_.size() == before) add(MdKind::text, depth, quotes + 1);
        return;
      }
      case CMARK_NODE_CODE_BLOCK: {
        QString code = mdLiteral(n);
        // cmark ends the code with a line break; only that one goes, and blank lines at the end
        // stay: "a\n\n" becomes "a\n".
        if (code.endsWith(QLatin1Char('\n'))) code.chop(1);
        add(MdKind::code, depth, quotes).content.text = mdBoundCodeLines(std::move(code));
        return;
      }
      case CMARK_NODE_LIST: list(n, depth, quotes, nesting); return;
      case CMARK_NODE_FOOTNOTE_DEFINITION: {
        MdBlock& b = add(MdKind::text, depth, quotes);
        mdAppend(b.content, QLatin1Char('[') + mdLiteral(n) + QLatin1Char(']'), mdstyle::kSuper, -1);
        children(n, depth, quotes, nesting + 1);
        return;
      }
      default:
        if (mdIsType(n, "table")) table(n, depth, quotes);
        return;
    }
  }

  void list(cmark_node* n, int depth, int quotes, int nesting) {
    const bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
    // The first number comes from the source and the rest count up: a list that starts at 3 shows
    // "3." and "4.", whatever the later items say.
    int number = cmark_node_get_list_start(n);
    // Looked up once, at the first list. MdParsed has registered the extensions by then, as the
    // nodes come from its tree.
    static cmark_syntax_extension* tasklist = cmark_find_syntax_extension("tasklist");
    bool first = true;
    for (cmark_node* item = cmark_node_first_child(n); item; item = cmark_node_next(item), ++number) {
      QString marker = ordered ? QString::number(number) + QLatin1Char('.') : QStringLiteral("•");
      if (tasklist && cmark_node_get_syntax_extension(item) == tasklist) {
        marker = cmark_gfm_extensions_get_tasklist_item_checked(item) ? QStringLiteral("☑") : QStringLiteral("☐");
      }
      noteChild(item, nesting);
      marker_ = marker;
      // The first item has no gap above it, unless the list goes on from items that are already in
      // blocks_.
      listGap_ = !first || (nesting == 0 && continued_);
      first = false;
      const size_t before = out_.size();
      children(item, depth + 1, quotes, nesting + 1);
      // An item with no content still needs a block to carry its marker; otherwise the next item
      // would overwrite it.
      if (out_.size() == before) add(MdKind::text, depth + 1, quotes);
    }
  }

  void table(cmark_node* n, int depth, int quotes) {
    MdBlock& b = add(MdKind::table, depth, quotes);
    b.table = std::make_shared<MdTable>();
    MdTable& t = *b.table;
    // At least one column, which the tab count in mdAddRow relies on.
    t.columns = std::max(1, int(cmark_gfm_extensions_get_table_columns(n)));
    const uint8_t* align = cmark_gfm_extensions_get_table_alignments(n);
    for (int c = 0; c < t.columns; ++c) t.align << char(align ? align[c] : 0);
    for (cmark_node* row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
      mdAddRow(t, row);
      t.sourceLines.push_back(cmark_node_get_start_line(row));  // lines here; the document makes them offsets
    }
  }

  std::vector<std::shared_ptr<MdBlock>>& out_;
  quint64& nextId_;
  QString marker_;
  bool listGap_ = false;
  bool continued_ = false;
};

// A fenced code block's opening marks with their indent ("" for any other node), and whether
// its last line closes it.
std::pair<QString, bool> mdFence(cmark_node* n, QStringView source, const std::vector<qsizetype>& lines) {
  int length = 0, offset = 0;
  char mark = 0;
  if (cmark_node_get_type(n) != CMARK_NODE_CODE_BLOCK || !cmark_node_get_fenced(n, &length, &offset, &mark) || length <= 0)
    return {};
  // Only indent and marks, without the language name: carryOn puts this line before later code to
  // open the block again.
  const QString fence = QString(offset, QLatin1Char(' ')) + QString(length, QLatin1Char(mark));
  const int first = cmark_node_get_start_line(n), last = cmark_node_get_end_line(n);
  // A block of a single line has only its opening fence.
  if (last <= first) return {fence, false};
  const qsizetype at = mdLineStart(lines, last);
  qsizetype end = source.indexOf(QLatin1Char('\n'), at);
  if (end < 0) end = source.size();
  const QStringView line = source.mid(at, end - at).trimmed();
  qsizetype marks = 0;
  while (marks < line.size() && line[marks] == QLatin1Char(mark)) ++marks;
  // The closing line needs at least as many marks as the opening one and nothing else: after
  // "````" a last line "```" is still code.
  return {fence, marks >= length && marks == line.size()};
}

// `t` back to its first `size` characters, `spans` runs and `links` links (a run that went
// on past them ends there).
void mdTruncate(MdText& t, qsizetype size, qsizetype spans, qsizetype links) {
  t.text.truncate(size);
  t.spans.resize(std::min(spans, t.spans.size()));
  // A run may have been lengthened past the frozen part. With size 10, a run from 6 of length 9
  // goes back to length 4.
  if (!t.spans.isEmpty()) t.spans.last().length = std::min(t.spans.last().length, int(size) - t.spans.last().start);
  t.links.resize(std::min(links, t.links.size()));
}

// A link reference or a note defined somewhere: it changes blocks before it, so such a text
// is parsed whole.
bool mdHasDefinitions(QStringView text) {
  // Looks for a bracketed label with a colon at the start of a line, which covers "[^1]:" notes
  // too. It does not know about code blocks; a match inside one only means that the text is parsed
  // whole.
  static const QRegularExpression definition(QStringLiteral("(?:^|\\n) {0,3}\\[[^\\]\\n]+\\]:"));
  return definition.match(text).hasMatch();
}

}  // namespace

// Finds the last row that starts at or before `at`. With offsets 0, 6 and 14, position 5 is in row
// 0 and 6 in row 1; an empty table gives 0.
int MdTable::rowAt(qsizetype at) const {
  const auto it = std::upper_bound(offsets.begin(), offsets.end(), at);
  return std::max(0, int(it - offsets.begin()) - 1);
}

QString MdBlock::plainText() const {
  QString out;
  if (kind == MdKind::table && table) {
    for (const MdText& row : table->rows) out += row.text + QLatin1Char('\n');
    // Each row added a line break; the last one goes, so that MdTable::offsets fit this text.
    out.chop(1);
  } else {
    out = content.text;
  }
  out.replace(kHardBreak, QLatin1Char('\n'));
  return out;
}

// Joins two steps into one report: from firstBlock on all is new, and grownBlock has kept its
// start up to grownFrom; -1 means none. Grown blocks 4 and 7 merge into firstBlock 4 and no grown
// block.
void MdChange::merge(const MdChange& later) {
  if (later.firstBlock >= 0) firstBlock = firstBlock < 0 ? later.firstBlock : std::min(firstBlock, later.firstBlock);
  if (later.grownBlock >= 0) {
    if (grownBlock == later.grownBlock) {
      grownFrom = std::min(grownFrom, later.grownFrom);
    } else if (grownBlock < 0) {
      grownBlock = later.grownBlock;
      grownFrom = later.grownFrom;
    } else {
      // Two grown blocks: the earlier one counts as new.
      firstBlock = firstBlock < 0 ? std::min(grownBlock, later.grownBlock) : std::min({firstBlock, grownBlock, later.grownBlock});
      grownBlock = -1;
    }
  }
  // A grown block at or after firstBlock is already reported as new.
  if (grownBlock >= 0 && firstBlock >= 0 && firstBlock <= grownBlock) grownBlock = -1;
}

// Keeps the named fences in the order of the text, so that when the end of the text changes, an
// earlier one can count again. `from` has to be an offset in the current text_.
void MarkdownDocument::findLanguage(qsizetype from) {
  const QString before = language_;
  // The fences before `from` stay; the ones after it are found again.
  while (!fences_.empty() && fences_.back().first >= from) fences_.pop_back();
  // Only the new end is searched (a match never looks behind itself); the last fence of it
  // is the one that counts.
  const CodeLanguage found = detectCodeLanguage(text_.mid(from));
  if (found.at >= 0) fences_.push_back({from + found.at, found.language});
  language_ = fences_.empty() ? QString() : fences_.back().second;
  if (language_ != before) languageChanged_ = true;
}

MdChange MarkdownDocument::setText(const QString& text, qsizetype budget) {
  // The same text gives no change and parses nothing further either; parseMore goes on with what
  // is left.
  if (text.size() == text_.size() && text == text_) return {};
  // How many characters at the start keep their parsed result; -1 means that everything starts
  // over.
  qsizetype stable = 0;
  size_t last = tops_.size();
  if (!tops_.empty() && !definitions_) {
    // A block right under the one before it, with no blank line between, can still join it
    // (a row cut after its first bar ends a table until the rest of the row arrives).
    last = tops_.size() - 1;
    while (last > 0 && !blankLineBefore(tops_[last].start)) --last;
    const Top& top = tops_[last];
    // For a carried block all before resume is frozen, so only the text from there on may differ.
    stable = top.carry == Carry::none ? top.start : top.resume;
    if (top.table) {
      const MdTable& table = *blocks_[size_t(top.firstBlock)]->table;
      // Earlier rows are settled; the last one may have been cut in the middle and is read again.
      if (table.rows.size() >= 2) stable = table.sourceLines.back();
    }
    stable = std::min(stable, parsed_);
    // Only the kept part has to match. A change after it, even a shorter text, is handled by
    // parsing from there.
    if (text.size() < stable || QStringView(text).left(stable) != QStringView(text_).left(stable)) stable = -1;
  }
  const qsizetype oldSize = text_.size();
  text_ = text;
  // A fence name can end in the new text; 40 characters cover the longest.
  findLanguage(stable < 0 ? 0 : std::max<qsizetype>(0, std::min(oldSize, stable) - 40));
  if (stable < 0 || tops_.empty()) {
    tops_.clear();
    const int dropped = int(blocks_.size());
    blocks_.clear();
    parsed_ = 0;
    definitions_ = mdHasDefinitions(text_);
    MdChange change = parseMore(budget);
    // Says that all is new even if the new text gives no blocks, so that the old blocks are known
    // to be gone.
    if (dropped > 0 || change.any()) change.merge({0});
    return change;
  }
  MdChange dropped;
  // The tops after `last` could still join it, so they go along with their blocks, and parseMore
  // continues from `last`.
  if (last + 1 < tops_.size()) {
    dropped.firstBlock = tops_[last + 1].firstBlock;
    blocks_.resize(size_t(dropped.firstBlock));
    tops_.resize(last + 1);
  }
  parsed_ = stable;
  // A definition in the new part can change blocks that were already done. From here on each
  // changed text is parsed whole, until the document starts over and definitions_ is found afresh.
  if (!definitions_ && mdHasDefinitions(QStringView(text_).mid(stable))) {
    definitions_ = true;
    pendingFull_ = true;
  }
  MdChange change = parseMore(budget);
  if (dropped.any()) change.merge(dropped);
  return change;
}

// `at` is the start of a line. For "a\n\nb" and 3 the answer is true, for "a\nb" and 2 it is
// false; offset 0 gives false, as no line break comes before it.
bool MarkdownDocument::blankLineBefore(qsizetype at) const {
  // Back over the line break that ends the line above, then over blanks to the next break.
  qsizetype i = at - 1;
  if (i < 0 || text_[i] != QLatin1Char('\n')) return false;
  for (--i; i >= 0; --i) {
    const QChar c = text_[i];
    if (c == QLatin1Char('\n')) return true;
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r')) return false;
  }
  return true;
}

// Ignores the budget, since a definition near the end can change a block at the start. All blocks
// get new ids.
void MarkdownDocument::parseWhole() {
  tops_.clear();
  blocks_.clear();
  parsed_ = 0;
  parseFrom(Top{}, text_.size());
  parsed_ = text_.size();
  pendingFull_ = false;
}

qsizetype MarkdownDocument::sliceEnd(qsizetype budget) const {
  const qsizetype size = text_.size();
  // A negative budget means no limit.
  if (budget < 0 || parsed_ + budget >= size) return size;
  // A budget of 0 still takes at least one character, so repeated calls reach the end.
  const qsizetype end = parsed_ + std::max<qsizetype>(budget, 1);
  // Ends after the last full line within the budget: from 100 with a budget of 50 and a line break
  // at 130, the slice ends at 131.
  const qsizetype nl = text_.lastIndexOf(QLatin1Char('\n'), end - 1);
  if (nl >= parsed_) return nl + 1;
  // One line longer than the slice. A code line or a table's row is taken whole (it is
  // parsed once and cut to its bounds); any other line is cut between two words.
  const qsizetype next = text_.indexOf(QLatin1Char('\n'), end);
  const qsizetype lineEnd = next < 0 ? size : next + 1;
  // (lastIndexOf from -1 would search from the end.)
  qsizetype lineStart = parsed_ > 0 ? text_.lastIndexOf(QLatin1Char('\n'), parsed_ - 1) + 1 : 0;
  while (lineStart < end && text_[lineStart] == QLatin1Char(' ')) ++lineStart;
  // Part of a row would parse as a row with missing cells. Indent is skipped above, and a line
  // after a table counts as a row even without a bar.
  const bool row = QStringView(text_).mid(lineStart, lineEnd - lineStart).contains(QLatin1Char('|')) ||
                   (!tops_.empty() && tops_.back().table);
  const bool code = !tops_.empty() && tops_.back().type == CMARK_NODE_CODE_BLOCK && tops_.back().carry != Carry::ended;
  if (row || code) return lineEnd;
  // Back to half the budget first, then on by up to one more budget, else the whole line. From 0
  // with a budget of 100 this tries 100 down to 51, then 100 to 199.
  for (qsizetype at = end; at > parsed_ + budget / 2; --at) {
    if (mdCutsBefore(text_, at)) return at;
  }
  for (qsizetype at = end; at < lineEnd && at < end + budget; ++at) {
    if (mdCutsBefore(text_, at)) return at;
  }
  return lineEnd;
}

// Parses one more slice. The last top decides how: a table with a body takes rows, an ended block
// is left alone, a carried one goes on, and any other is parsed again from its start.
MdChange MarkdownDocument::parseMore(qsizetype budget) {
  if (definitions_) {
    if (!pendingFull_ && parsed_ >= text_.size()) return {};
    parseWhole();
    return {0};
  }
  if (parsed_ >= text_.size() && !tops_.empty()) return {};
  const qsizetype end = sliceEnd(budget);
  MdChange change;
  if (tops_.empty()) {
    change = parseFrom(Top{}, end);
  } else if (const Top last = tops_.back();
             last.table && blocks_[size_t(last.firstBlock)]->table && blocks_[size_t(last.firstBlock)]->table->rows.size() >= 2) {
    // Counting the header, two rows mean that a body row exists, which appendRows needs to find
    // where the header lines end.
    change = appendRows(end);
  } else if (last.carry == Carry::ended) {
    Top fresh;
    // The ended block stays as it is, and the new text becomes tops of its own behind it.
    fresh.start = last.resume;
    fresh.firstBlock = int(blocks_.size());
    change = parseFrom(fresh, end);
  } else if (last.carry != Carry::none) {
    change = carryOn(end);
  } else {
    // More text can still change what the last block is, so it goes out and comes back from its
    // own start. `last` is a copy and outlives the pop.
    tops_.pop_back();
    blocks_.resize(size_t(last.firstBlock));
    change = parseFrom(last, end);
  }
  parsed_ = end;
  chooseCarry(end);
  return change;
}

// Adds a top for n and each node after it. `source` is the parsed slice and `at` the place in
// text_ where its first character belongs, so every line number is looked up in the slice and
// moved by `at`.
void MarkdownDocument::addTops(cmark_node* n, const QString& source, qsizetype at) {
  const std::vector<qsizetype> lines = mdLineStarts(source);
  MdBuilder builder(blocks_, nextId_);
  for (; n; n = cmark_node_next(n)) {
    Top top;
    top.start = at + mdLineStart(lines, cmark_node_get_start_line(n));
    top.firstBlock = int(blocks_.size());
    top.table = mdIsType(n, "table");
    top.type = cmark_node_get_type(n);
    builder.node(n);
    if (top.table) {
      for (qsizetype& line : blocks_[size_t(top.firstBlock)]->table->sourceLines) line = at + mdLineStart(lines, int(line));
    }
    // If the last child starts at the first block, there is nothing before it to keep, and
    // chooseCarry will not carry the block by its children.
    if (builder.lastChildBlock > top.firstBlock) {
      top.lastChildBlock = builder.lastChildBlock;
      top.lastChildStart = at + mdLineStart(lines, builder.lastChildLine);
    }
    const auto [fence, closed] = mdFence(n, source, lines);
    top.fence = fence;
    if (closed) {
      // Nothing after a closed fence joins it.
      top.carry = Carry::ended;
      const cmark_node* next = cmark_node_next(n);
      top.resume = next ? at + mdLineStart(lines, cmark_node_get_start_line(const_cast<cmark_node*>(next)))
                        : at + (size_t(cmark_node_get_end_line(n)) < lines.size() ? lines[size_t(cmark_node_get_end_line(n))] : source.size());
    }
    tops_.push_back(top);
  }
}

// Blocks and tops from `from` on have to be gone already, because addTops only appends.
MdChange MarkdownDocument::parseFrom(const Top& from, qsizetype end) {
  const QString source = text_.mid(from.start, end - from.start);
  const MdParsed parsed(source, fed_);
  addTops(parsed.first(), source, from.start);
  return {from.firstBlock};
}

void MarkdownDocument::chooseCarry(qsizetype end) {
  if (tops_.empty()) return;
  Top& top = tops_.back();
  // Up to this size it is cheap enough to parse the block again with each slice. Tables are left
  // to appendRows.
  if (top.carry != Carry::none || top.table || end - top.start <= kMaxReparsed) return;
  const MdBlock& b = *blocks_[size_t(top.firstBlock)];
  // Nothing is frozen at first, so the next carryOn reads the paragraph from its start and begins
  // to freeze pieces.
  if (top.type == CMARK_NODE_PARAGRAPH && b.kind == MdKind::text) {
    top.carry = Carry::paragraph;
    top.resume = top.start;
    top.frozen = top.frozenSpans = top.frozenLinks = 0;
    top.joint.clear();
  } else if (top.type == CMARK_NODE_CODE_BLOCK && !top.fence.isEmpty()) {
    top.carry = Carry::fence;
    top.resume = end;
    // All code so far is final; only text after `end` will be parsed.
    top.frozen = b.content.text.size();
    // Lines after the fence's own: the next part starts a line of its own, or goes on with
    // the line a long one was cut in.
    const qsizetype firstLineEnd = text_.indexOf(QLatin1Char('\n'), top.start);
    // False while there is only the opening line, whose own line break must not become an empty
    // first line of code.
    const bool lines = firstLineEnd >= 0 && firstLineEnd + 1 < end;
    top.joint = lines && text_[end - 1] == QLatin1Char('\n') ? QStringLiteral("\n") : QString();
  } else if ((top.type == CMARK_NODE_LIST || top.type == CMARK_NODE_BLOCK_QUOTE) && top.lastChildBlock > top.firstBlock &&
             end - top.lastChildStart <= kMaxCarried) {
    // Items or blocks before the last child are final; the last one is parsed again with each
    // slice, as it may go on.
    top.carry = Carry::children;
    top.resume = top.lastChildStart;
  } else if (end - top.start > kMaxCarried) {
    // Nothing smaller can be frozen here, so the block stops and what follows starts a new one.
    top.carry = Carry::ended;
    top.resume = end;
    log("MarkdownDocument block ended at ", end - top.start, " characters");
  }
}

MdChange MarkdownDocument::carryOn(qsizetype end) {
  const size_t index = tops_.size() - 1;
  const int firstBlock = tops_[index].firstBlock;
  switch (tops_[index].carry) {
    case Carry::paragraph: {
      Top& top = tops_[index];
      MdBlock& b = *blocks_[size_t(firstBlock)];
      blocks_.resize(size_t(firstBlock) + 1);
      // No new blocks so far, only this one grown from its frozen length on.
      const MdChange change{-1, firstBlock, top.frozen};
      mdTruncate(b.content, top.frozen, top.frozenSpans, top.frozenLinks);
      // A long live part: its start is frozen as a piece, parsed once more on its own.
      if (end - top.resume > kPieceChars) {
        // Leaves at least half a piece before the cut and the margin after it. With resume 0 and
        // end 1100 the cut is looked for from 512 up to, but not including, 844.
        qsizetype cut = mdPieceCut(text_, top.resume, top.resume + kPieceChars / 2, end - kCutMargin, false);
        // Markup that stays open this long would keep the live part growing, so the cut ignores
        // it.
        if (cut < 0 && end - top.resume > kMaxCarried) cut = mdPieceCut(text_, top.resume, top.resume + kPieceChars / 2, end - kCutMargin, true);
        if (cut > top.resume) {
          const MdParsed piece(text_.mid(top.resume, cut - top.resume), fed_);
          cmark_node* first = piece.first();
          // The piece is frozen only if it reads as one paragraph on its own; otherwise it stays
          // in the live part.
          if (first && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH && !cmark_node_next(first)) {
            mdAppend(b.content, top.joint, 0, -1);
            mdInlines(b.content, first);
            top.frozen = b.content.text.size();
            top.frozenSpans = b.content.spans.size();
            top.frozenLinks = b.content.links.size();
            top.joint = mdJointAt(text_, cut);
            // The frozen sizes, joint and resume move together; the next call cuts the block back
            // to exactly this state.
            top.resume = cut;
          }
        }
      }
      const qsizetype at = top.resume;
      const QString source = text_.mid(at, end - at);
      const MdParsed rest(source, fed_);
      cmark_node* n = rest.first();
      // The live rest is added after the frozen part but not counted as frozen, so the next call
      // drops it and reads it again.
      if (n && cmark_node_get_type(n) == CMARK_NODE_PARAGRAPH) {
        mdAppend(b.content, top.joint, 0, -1);
        mdInlines(b.content, n);
        n = cmark_node_next(n);
      } else if (top.frozen == 0) {
        // Nothing frozen yet and no paragraph any more (its line became a table's header):
        // parsed again as it now reads.
        Top again = top;
        again.carry = Carry::none;
        // `again` has to be a copy, because `top` refers to the entry removed here.
        tops_.pop_back();
        blocks_.resize(size_t(firstBlock));
        return parseFrom(again, end);
      }
      MdChange out = change;
      // What follows the paragraph becomes tops of its own. This is also where a rest lands that
      // is no paragraph any more while frozen text exists.
      if (n) {
        out.firstBlock = int(blocks_.size());
        addTops(n, source, at);
      }
      return out;
    }
    case Carry::fence: {
      Top& top = tops_[index];
      MdBlock& b = *blocks_[size_t(firstBlock)];
      blocks_.resize(size_t(firstBlock) + 1);
      const MdChange change{-1, firstBlock, top.frozen};
      b.content.text.truncate(top.frozen);
      const QString head = top.fence + QLatin1Char('\n');
      const qsizetype from = top.resume;
      // The opening line is put in front again, so that the parser reads the new part as code and
      // recognises the closing fence.
      const QString source = head + text_.mid(from, end - from);
      const MdParsed rest(source, fed_);
      cmark_node* n = rest.first();
      // Holds if the rest does not read as a code block at all.
      bool closed = true;
      if (n && cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK) {
        QString code = mdLiteral(n);
        if (!code.isEmpty()) {
          if (code.endsWith(QLatin1Char('\n'))) code.chop(1);
          b.content.text += top.joint + mdBoundCodeLines(std::move(code));
        }
        // A node after the code also proves that the fence was closed.
        closed = mdFence(n, source, mdLineStarts(source)).second || cmark_node_next(n);
        n = cmark_node_next(n);
      }
      top.carry = closed ? Carry::ended : Carry::fence;
      top.resume = end;
      // Unlike a paragraph, the whole part is frozen at once, so each part of the code is parsed a
      // single time.
      top.frozen = b.content.text.size();
      if (!b.content.text.isEmpty()) top.joint = text_[end - 1] == QLatin1Char('\n') ? QStringLiteral("\n") : QString();
      MdChange out = change;
      if (n) {
        out.firstBlock = int(blocks_.size());
        // Moves the start back by the added line: with resume 500 and a head of 4 characters,
        // position 4 of the source is 500 in the text. Adding tops can move the list in memory, so
        // the entry is reached by index afterwards, not through `top`.
        addTops(n, source, from - head.size());
        // What follows the closed fence starts where the next top does.
        tops_[index].resume = tops_[index + 1].start;
      }
      return out;
    }
    case Carry::children: {
      Top& top = tops_[index];
      const int from = top.lastChildBlock;
      // Takes out the last child, which is parsed again together with the new text.
      blocks_.resize(size_t(from));
      const qsizetype at = top.lastChildStart;
      const QString source = text_.mid(at, end - at);
      const MdParsed rest(source, fed_);
      cmark_node* n = rest.first();
      const MdChange change{from};
      // Still the same kind, so it goes on in the same top; `true` gives its first item the gap
      // that a first item normally lacks.
      if (n && int(cmark_node_get_type(n)) == top.type) {
        const std::vector<qsizetype> lines = mdLineStarts(source);
        MdBuilder builder(blocks_, nextId_);
        builder.node(n, true);
        if (builder.lastChildBlock >= 0) {
          top.lastChildBlock = builder.lastChildBlock;
          top.lastChildStart = at + mdLineStart(lines, builder.lastChildLine);
          top.resume = top.lastChildStart;
        }
        n = cmark_node_next(n);
        // The last child alone has grown too long to be read again with each slice.
        if (end - top.lastChildStart > kMaxCarried) {
          top.carry = Carry::ended;
          top.resume = end;
        }
      } else {
        // The text from the last child on reads as something else now, so this top ends before it
        // and the new nodes become tops.
        top.carry = Carry::ended;
        top.resume = at;
      }
      // Comes after the last use of `top`, since adding tops can move it.
      if (n) addTops(n, source, at);
      return change;
    }
    default: return {};
  }
}

// Needs a table with at least one body row. `top` is a copy, because tops_ changes below.
MdChange MarkdownDocument::appendRows(qsizetype end) {
  const Top top = tops_.back();
  MdBlock& block = *blocks_[size_t(top.firstBlock)];
  MdTable& table = *block.table;
  const int lastRow = int(table.rows.size()) - 1;
  const qsizetype rowLine = table.sourceLines.back();
  // The header and rule lines, then the rows from the last one on: rows parse on their own.
  const QString head = text_.mid(top.start, table.sourceLines[1] - top.start);
  // Only the header lines and the rows from the last one on are parsed, so the cost does not grow
  // with the rows already done.
  const QString source = head + text_.mid(rowLine, end - rowLine);
  const MdParsed parsed(source, fed_);
  cmark_node* first = parsed.first();
  // If the header no longer gives the same table at the first line, the whole table is parsed
  // again from its start.
  if (!first || !mdIsType(first, "table") || int(cmark_gfm_extensions_get_table_columns(first)) != table.columns ||
      cmark_node_get_start_line(first) != 1) {
    tops_.pop_back();
    blocks_.resize(size_t(top.firstBlock));
    return parseFrom(top, end);
  }
  const std::vector<qsizetype> lines = mdLineStarts(source);
  // Turns a line of the joined source into an offset in text_: with a head of 40 characters and
  // rowLine 900, a row at 40 is at 900.
  auto toText = [&](int line) { return rowLine + mdLineStart(lines, line) - head.size(); };
  // The last row goes from all three lists, which share one index per row, and comes back in the
  // loop below.
  table.rows.resize(size_t(lastRow));
  table.offsets.resize(size_t(lastRow));
  table.sourceLines.resize(size_t(lastRow));
  cmark_node* row = cmark_node_first_child(first);
  if (row) row = cmark_node_next(row);  // the header again
  for (; row; row = cmark_node_next(row)) {
    mdAddRow(table, row);
    table.sourceLines.push_back(toText(cmark_node_get_start_line(row)));
  }
  blocks_.resize(size_t(top.firstBlock) + 1);
  // For a table grownFrom is a row index, while for text and code it is a number of characters.
  MdChange change{-1, top.firstBlock, lastRow};
  if (cmark_node* n = cmark_node_next(first)) {
    change.firstBlock = int(blocks_.size());
    addTops(n, source, rowLine - head.size());
  }
  return change;
}
