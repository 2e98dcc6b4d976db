#include "app/core/markdown/markdown_document.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <algorithm>
#include <mutex>

#include "app/core/markdown/code_language.h"

namespace {

const char* const kMdExtensions[] = {"table", "strikethrough", "autolink", "tasklist"};
// Deeper quotes and lists become plain text: the stack stays small.
constexpr int kMdMaxDepth = 16;
constexpr QChar kHardBreak(0x2028);

bool mdIsType(cmark_node* node, const char* name) {
  const char* t = cmark_node_get_type_string(node);
  return t && qstrcmp(t, name) == 0;
}

// Shown as links; the view opens only the ones it allows.
bool mdShownLink(const char* url) {
  if (!url || !*url) return false;
  const QString scheme = QUrl(QString::fromUtf8(url)).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
         scheme == QLatin1String("mailto");
}

QString mdLiteral(cmark_node* node) { return QString::fromUtf8(cmark_node_get_literal(node)); }

// Frees the tree and the parser together.
struct MdParsed {
  cmark_parser* parser = nullptr;
  cmark_node* doc = nullptr;
  explicit MdParsed(const QString& text) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_SOURCEPOS);
    for (const char* name : kMdExtensions) {
      if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, ext);
    }
    const QByteArray utf8 = text.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    doc = cmark_parser_finish(parser);
  }
  ~MdParsed() {
    if (doc) cmark_node_free(doc);
    if (parser) cmark_parser_free(parser);
  }
  MdParsed(const MdParsed&) = delete;
  MdParsed& operator=(const MdParsed&) = delete;
};

// Where each line of `text` starts.
std::vector<qsizetype> mdLineStarts(QStringView text) {
  std::vector<qsizetype> starts{0};
  for (qsizetype i = text.indexOf(QLatin1Char('\n')); i >= 0; i = text.indexOf(QLatin1Char('\n'), i + 1)) starts.push_back(i + 1);
  return starts;
}

qsizetype mdLineStart(const std::vector<qsizetype>& starts, int line) {
  return starts[size_t(std::clamp(line - 1, 0, int(starts.size()) - 1))];
}

void mdAppend(MdText& t, const QString& s, quint8 style, int link) {
  if (s.isEmpty()) return;
  const int start = int(t.text.size());
  t.text += s;
  if (style == 0) return;
  if (!t.spans.isEmpty()) {
    MdSpan& last = t.spans.last();
    if (last.style == style && last.link == link && last.start + last.length == start) {
      last.length += int(s.size());
      return;
    }
  }
  t.spans.append({start, int(s.size()), style, link});
}

// The inline content of `parent`; an iterator, so deep nesting costs no stack.
void mdInlines(MdText& t, cmark_node* parent) {
  int bold = 0, italic = 0, strike = 0;
  std::vector<int> links;
  cmark_iter* it = cmark_iter_new(parent);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it);
    if (node == parent) continue;
    const bool enter = ev == CMARK_EVENT_ENTER;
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
    if (ev == CMARK_EVENT_ENTER && literal && cmark_node_first_child(node) == nullptr) {
      out += QString::fromUtf8(literal);
    } else if (ev == CMARK_EVENT_EXIT && node != parent &&
               (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK && !out.endsWith(kHardBreak)) {
      out += kHardBreak;
    }
  }
  cmark_iter_free(it);
  if (out.endsWith(kHardBreak)) out.chop(1);
  return out;
}

void mdAddRow(MdTable& table, cmark_node* row) {
  MdText text;
  int cell = 0;
  for (cmark_node* c = cmark_node_first_child(row); c && cell < table.columns; c = cmark_node_next(c), ++cell) {
    if (cell > 0) text.text += QLatin1Char('\t');
    MdText one;
    mdInlines(one, c);
    one.text.replace(QLatin1Char('\t'), QLatin1Char(' '));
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
  for (; cell < table.columns; ++cell) {
    if (cell > 0) text.text += QLatin1Char('\t');
  }
  table.offsets.push_back(table.rows.empty() ? 0 : table.offsets.back() + table.rows.back().text.size() + 1);
  table.rows.push_back(std::move(text));
}

// Appends the blocks of top-level nodes.
class MdBuilder {
 public:
  MdBuilder(std::vector<std::shared_ptr<MdBlock>>& out, quint64& nextId) : out_(out), nextId_(nextId) {}

  void node(cmark_node* n, int depth, int quotes, int nesting, const QString& marker, bool listGap) {
    marker_ = marker;
    listGap_ = listGap;
    block(n, depth, quotes, nesting);
  }

 private:
  MdBlock& add(MdKind kind, int depth, int quotes) {
    auto b = std::make_shared<MdBlock>();
    b->kind = kind;
    b->depth = depth;
    b->quotes = quotes;
    b->marker = std::exchange(marker_, QString());
    b->listGap = std::exchange(listGap_, false);
    b->id = nextId_++;
    out_.push_back(b);
    return *b;
  }

  void children(cmark_node* parent, int depth, int quotes, int nesting) {
    for (cmark_node* c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) block(c, depth, quotes, nesting);
  }

  void block(cmark_node* n, int depth, int quotes, int nesting) {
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
        add(MdKind::text, depth, quotes).content.text = mdLiteral(n).trimmed().replace(QLatin1Char('\n'), kHardBreak);
        return;
      case CMARK_NODE_THEMATIC_BREAK: add(MdKind::rule, depth, quotes); return;
      case CMARK_NODE_BLOCK_QUOTE: {
        const size_t before = out_.size();
        children(n, depth, quotes + 1, nesting + 1);
        if (out_.size() == before) add(MdKind::text, depth, quotes + 1);
        return;
      }
      case CMARK_NODE_CODE_BLOCK: {
        QString code = mdLiteral(n);
        if (code.endsWith(QLatin1Char('\n'))) code.chop(1);
        add(MdKind::code, depth, quotes).content.text = code;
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
    int number = cmark_node_get_list_start(n);
    static cmark_syntax_extension* tasklist = cmark_find_syntax_extension("tasklist");
    bool first = true;
    for (cmark_node* item = cmark_node_first_child(n); item; item = cmark_node_next(item), ++number) {
      QString marker = ordered ? QString::number(number) + QLatin1Char('.') : QStringLiteral("•");
      if (tasklist && cmark_node_get_syntax_extension(item) == tasklist) {
        marker = cmark_gfm_extensions_get_tasklist_item_checked(item) ? QStringLiteral("☑") : QStringLiteral("☐");
      }
      marker_ = marker;
      listGap_ = !first;
      first = false;
      const size_t before = out_.size();
      children(item, depth + 1, quotes, nesting + 1);
      if (out_.size() == before) add(MdKind::text, depth + 1, quotes);
    }
  }

  void table(cmark_node* n, int depth, int quotes) {
    MdBlock& b = add(MdKind::table, depth, quotes);
    b.table = std::make_shared<MdTable>();
    MdTable& t = *b.table;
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
};

// A link reference or a note defined somewhere: it changes blocks before it, so such a text
// is parsed whole.
bool mdHasDefinitions(QStringView text) {
  static const QRegularExpression definition(QStringLiteral("(?:^|\\n) {0,3}\\[[^\\]\\n]+\\]:"));
  return definition.match(text).hasMatch();
}

}  // namespace

int MdTable::rowAt(qsizetype at) const {
  const auto it = std::upper_bound(offsets.begin(), offsets.end(), at);
  return std::max(0, int(it - offsets.begin()) - 1);
}

QString MdBlock::plainText() const {
  QString out;
  if (kind == MdKind::table && table) {
    for (const MdText& row : table->rows) out += row.text + QLatin1Char('\n');
    out.chop(1);
  } else {
    out = content.text;
  }
  out.replace(kHardBreak, QLatin1Char('\n'));
  return out;
}

void MdChange::merge(const MdChange& later) {
  if (later.firstBlock >= 0) firstBlock = firstBlock < 0 ? later.firstBlock : std::min(firstBlock, later.firstBlock);
  if (later.tableBlock >= 0) {
    if (tableBlock == later.tableBlock) {
      firstRow = std::min(firstRow, later.firstRow);
    } else if (tableBlock < 0) {
      tableBlock = later.tableBlock;
      firstRow = later.firstRow;
    } else {
      // Two tables: the earlier one counts as new.
      firstBlock = firstBlock < 0 ? std::min(tableBlock, later.tableBlock) : std::min({firstBlock, tableBlock, later.tableBlock});
      tableBlock = -1;
    }
  }
  if (tableBlock >= 0 && firstBlock >= 0 && firstBlock <= tableBlock) tableBlock = -1;
}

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
  if (text.size() == text_.size() && text == text_) return {};
  qsizetype stable = 0;
  size_t last = tops_.size();
  if (!tops_.empty() && !definitions_) {
    // A block right under the one before it, with no blank line between, can still join it
    // (a row cut after its first bar ends a table until the rest of the row arrives).
    last = tops_.size() - 1;
    while (last > 0 && !blankLineBefore(tops_[last].start)) --last;
    const Top& top = tops_[last];
    stable = top.start;
    if (top.table) {
      const MdTable& table = *blocks_[size_t(top.firstBlock)]->table;
      if (table.rows.size() >= 2) stable = table.sourceLines.back();
    }
    stable = std::min(stable, parsed_);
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
    if (dropped > 0 || change.any()) change.merge({0});
    return change;
  }
  MdChange dropped;
  if (last + 1 < tops_.size()) {
    dropped.firstBlock = tops_[last + 1].firstBlock;
    blocks_.resize(size_t(dropped.firstBlock));
    tops_.resize(last + 1);
  }
  parsed_ = stable;
  if (!definitions_ && mdHasDefinitions(QStringView(text_).mid(stable))) {
    definitions_ = true;
    pendingFull_ = true;
  }
  MdChange change = parseMore(budget);
  if (dropped.any()) change.merge(dropped);
  return change;
}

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

void MarkdownDocument::parseWhole() {
  tops_.clear();
  blocks_.clear();
  parsed_ = 0;
  parseFrom(Top{}, text_.size());
  parsed_ = text_.size();
  pendingFull_ = false;
}

MdChange MarkdownDocument::parseMore(qsizetype budget) {
  if (definitions_) {
    if (!pendingFull_ && parsed_ >= text_.size()) return {};
    parseWhole();
    return {0};
  }
  if (parsed_ >= text_.size() && !tops_.empty()) return {};
  qsizetype end = text_.size();
  if (budget >= 0 && parsed_ + budget < end) {
    end = parsed_ + std::max<qsizetype>(budget, 1);
    const qsizetype nl = text_.lastIndexOf(QLatin1Char('\n'), end - 1);
    if (nl >= parsed_) end = nl + 1;
    else if (text_[end - 1].isHighSurrogate()) ++end;
  }
  MdChange change;
  if (tops_.empty()) {
    change = parseFrom(Top{}, end);
  } else if (const Top last = tops_.back();
             last.table && blocks_[size_t(last.firstBlock)]->table && blocks_[size_t(last.firstBlock)]->table->rows.size() >= 2) {
    change = appendRows(end);
  } else {
    tops_.pop_back();
    blocks_.resize(size_t(last.firstBlock));
    change = parseFrom(last, end);
  }
  parsed_ = end;
  return change;
}

MdChange MarkdownDocument::parseFrom(const Top& from, qsizetype end) {
  const QString source = text_.mid(from.start, end - from.start);
  const MdParsed parsed(source);
  const std::vector<qsizetype> lines = mdLineStarts(source);
  MdBuilder builder(blocks_, nextId_);
  for (cmark_node* n = parsed.doc ? cmark_node_first_child(parsed.doc) : nullptr; n; n = cmark_node_next(n)) {
    Top top{from.start + mdLineStart(lines, cmark_node_get_start_line(n)), int(blocks_.size()), mdIsType(n, "table")};
    builder.node(n, 0, 0, 0, QString(), false);
    if (top.table) {
      for (qsizetype& line : blocks_[size_t(top.firstBlock)]->table->sourceLines) line = from.start + mdLineStart(lines, int(line));
    }
    tops_.push_back(top);
  }
  return {from.firstBlock};
}

MdChange MarkdownDocument::appendRows(qsizetype end) {
  const Top top = tops_.back();
  MdBlock& block = *blocks_[size_t(top.firstBlock)];
  MdTable& table = *block.table;
  const int lastRow = int(table.rows.size()) - 1;
  const qsizetype rowLine = table.sourceLines.back();
  // The header and rule lines, then the rows from the last one on: rows parse on their own.
  const QString head = text_.mid(top.start, table.sourceLines[1] - top.start);
  const QString source = head + text_.mid(rowLine, end - rowLine);
  const MdParsed parsed(source);
  cmark_node* first = parsed.doc ? cmark_node_first_child(parsed.doc) : nullptr;
  if (!first || !mdIsType(first, "table") || int(cmark_gfm_extensions_get_table_columns(first)) != table.columns ||
      cmark_node_get_start_line(first) != 1) {
    tops_.pop_back();
    blocks_.resize(size_t(top.firstBlock));
    return parseFrom(top, end);
  }
  const std::vector<qsizetype> lines = mdLineStarts(source);
  auto toText = [&](int line) { return rowLine + mdLineStart(lines, line) - head.size(); };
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
  MdChange change{-1, top.firstBlock, lastRow};
  MdBuilder builder(blocks_, nextId_);
  for (cmark_node* n = cmark_node_next(first); n; n = cmark_node_next(n)) {
    if (change.firstBlock < 0) change.firstBlock = int(blocks_.size());
    Top next{toText(cmark_node_get_start_line(n)), int(blocks_.size()), mdIsType(n, "table")};
    builder.node(n, 0, 0, 0, QString(), false);
    if (next.table) {
      for (qsizetype& line : blocks_[size_t(next.firstBlock)]->table->sourceLines) line = toText(int(line));
    }
    tops_.push_back(next);
  }
  return change;
}
