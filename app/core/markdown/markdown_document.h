#pragma once
// An answer's markdown as the blocks the view shows, from cmark-gfm's node tree: text blocks
// (paragraphs, headings, HTML shown as text) with their inline styles, code blocks, tables
// and rules, each with its list depth, marker and quote depth. A text that grows from the one
// before is parsed again only from its last top-level block (a growing table from its last
// row); a long text is parsed a slice at a time, so that no step holds the UI thread long.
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

// What one parse step changed: blocks from `firstBlock` on are new, and the table at
// `tableBlock` (when >= 0) has new rows from `firstRow` on.
struct MdChange {
  int firstBlock = -1;
  int tableBlock = -1;
  int firstRow = 0;
  bool any() const { return firstBlock >= 0 || tableBlock >= 0; }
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

 private:
  struct Top {
    qsizetype start = 0;  // where its first line starts in text_
    int firstBlock = 0;
    bool table = false;
  };
  MdChange parseFrom(const Top& from, qsizetype end);
  MdChange appendRows(qsizetype end);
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
};
