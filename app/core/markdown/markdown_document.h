#pragma once
// An answer's markdown as the blocks the view shows, from cmark-gfm's node tree: text blocks
// (paragraphs, headings, HTML shown as text) with their inline styles, code blocks, tables
// and rules, each with its list depth, marker and quote depth. A text that grows from the one
// before is parsed again only from its last top-level block (a growing table from its last
// row); a long text is parsed a slice at a time, so that no step holds the UI thread long.
// A long last block is never parsed again from its start: a paragraph goes on from its last
// piece (cut between words where no inline markup is open), a code fence from its last line,
// a list or quote from its last item, and any other block past kMaxReparsed ends where it
// stands. What cannot be shown usefully is cut with "…": a table's columns past
// kMaxTableColumns, a cell past kMaxCellChars, a code line past kMaxCodeLineChars.
//
//   MarkdownDocument doc;
//   doc.setText(answer);
//   while (!doc.complete()) doc.parseMore(kSliceChars);
//   for (const auto& block : doc.blocks()) ...

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <utility>
#include <vector>

struct cmark_node;

namespace mdstyle {
inline constexpr quint8 kBold = 1;
inline constexpr quint8 kItalic = 2;
inline constexpr quint8 kStrike = 4;
inline constexpr quint8 kCode = 8;
inline constexpr quint8 kLink = 16;
inline constexpr quint8 kSuper = 32;
}  // namespace mdstyle

// A run of `text` in one style; `link` indexes MdText::links for a link run.
struct MdSpan {
  int start = 0;
  int length = 0;
  quint8 style = 0;
  int link = -1;
};

// Shown text: entities decoded, markup gone, hard breaks as U+2028.
struct MdText {
  QString text;
  QList<MdSpan> spans;
  QStringList links;
};

// Rows of cells; row 0 is the header. A row's cells are separated by tabs in its text.
struct MdTable {
  int columns = 0;
  QList<char> align;                  // 'l', 'c', 'r' or 0, per column
  std::vector<MdText> rows;
  std::vector<qsizetype> offsets;     // where each row starts in the table's plain text
  std::vector<qsizetype> sourceLines; // where each row's line starts in the document's text
  qsizetype plainSize() const { return rows.empty() ? 0 : offsets.back() + rows.back().text.size(); }
  // The row holding plain-text position `at`.
  int rowAt(qsizetype at) const;
};

enum class MdKind { text, code, table, rule };

struct MdBlock {
  MdKind kind = MdKind::text;
  MdText content;      // the text, or the code without its last line break
  int heading = 0;     // 1..6 for a heading
  int depth = 0;       // list levels it is nested in
  int quotes = 0;      // quote levels it is nested in
  QString marker;      // the list marker beside its first line
  bool listGap = false;  // follows an item of the same list: the small gap above
  std::shared_ptr<MdTable> table;
  quint64 id = 0;      // new for every block made; a table keeps it while rows are added
  // The plain text as read: hard breaks as line breaks, a table's cells tab-separated.
  QString plainText() const;
};

inline constexpr int kMaxTableColumns = 64;
inline constexpr qsizetype kMaxCellChars = 1000;
inline constexpr qsizetype kMaxCodeLineChars = 10000;
// A last block parsed so far up to this long is parsed again as a whole when text follows.
inline constexpr qsizetype kMaxReparsed = 16 * 1024;

// What one parse step changed: blocks from `firstBlock` on are new, and block `grownBlock`
// (when >= 0) changed from `grownFrom` on: a table's rows from that row, a text's or a
// code's characters from that position (the block is the same object, grown in place).
struct MdChange {
  int firstBlock = -1;
  int grownBlock = -1;
  qsizetype grownFrom = 0;
  bool any() const { return firstBlock >= 0 || grownBlock >= 0; }
  void merge(const MdChange& later);
};

class MarkdownDocument {
 public:
  // The whole text is kept; parsed now up to about `budget` characters past what stays
  // (all of it when < 0).
  MdChange setText(const QString& text, qsizetype budget = -1);
  // Parses about `budget` characters more.
  MdChange parseMore(qsizetype budget);
  bool complete() const { return parsed_ >= text_.size() && !pendingFull_; }

  const QString& text() const { return text_; }
  const std::vector<std::shared_ptr<MdBlock>>& blocks() const { return blocks_; }
  // The answer's one code language ("" when none).
  const QString& language() const { return language_; }
  bool languageChanged() { return std::exchange(languageChanged_, false); }
  // The characters handed to the parser so far (tests: the work stays linear in the text).
  qsizetype fedChars() const { return fed_; }

 private:
  // How a long last block goes on, instead of being parsed again from its start.
  enum class Carry : quint8 { none, paragraph, fence, children, ended };
  struct Top {
    qsizetype start = 0;  // where its first line starts in text_
    int firstBlock = 0;
    bool table = false;
    int type = 0;         // cmark's node type
    Carry carry = Carry::none;
    qsizetype resume = 0;  // where the next parse of it starts
    // A paragraph or code: the size of its content made before `resume`, and what joins it to
    // the rest (a paragraph's space, a code's line break).
    qsizetype frozen = 0;
    qsizetype frozenSpans = 0, frozenLinks = 0;
    QString joint;
    QString fence;         // a code fence's opening marks, indent included
    int lastChildBlock = -1;      // a list or quote: the first block of its last item
    qsizetype lastChildStart = -1;  // and where that item's first line starts
  };
  MdChange parseFrom(const Top& from, qsizetype end);
  MdChange appendRows(qsizetype end);
  MdChange carryOn(qsizetype end);
  // Adds the tops of `n` and the nodes after it, parsed from `source` at `at` in text_.
  void addTops(cmark_node* n, const QString& source, qsizetype at);
  // Chooses how the last top goes on once it is long (after each parse step).
  void chooseCarry(qsizetype end);
  qsizetype sliceEnd(qsizetype budget) const;
  void findLanguage(qsizetype from);
  void parseWhole();
  // The line above `at` in the text parsed so far is blank (or `at` starts the text).
  bool blankLineBefore(qsizetype at) const;

  QString text_;
  qsizetype parsed_ = 0;        // text_ up to here is parsed
  bool pendingFull_ = false;
  bool definitions_ = false;    // link references or notes: every step parses the whole text
  std::vector<Top> tops_;
  std::vector<std::shared_ptr<MdBlock>> blocks_;
  QString language_;
  std::vector<std::pair<qsizetype, QString>> fences_;  // the last naming fence of each scan
  bool languageChanged_ = false;
  quint64 nextId_ = 1;
  qsizetype fed_ = 0;
};
