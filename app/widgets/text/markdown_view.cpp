/*
 * Shows Markdown as one widget that can be selected, copied and clicked, and keeps long or growing
 * texts cheap by laying out little at a time. The document parses in slices, and apply() turns
 * each change into one Laid record per block, with a measured or guessed height from which place()
 * works out the tops. layoutThrough() then replaces guesses with real layouts down to a given y,
 * called from painting, resizing, hit tests and idle timers. Code blocks near the visible part get
 * child widgets, and the view paints the others itself. A selection is a pair of block and text
 * positions, so it needs no layout. Nothing is laid out until the view has a width.
 */
#include "app/widgets/text/markdown_view.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/markdown/code_highlighter.h"
#include "app/core/markdown/markdown_document.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/text/code_block_frame.h"

namespace {

constexpr double kBlockGap = 6;         // screen units above and below every block
constexpr double kParagraphSize = kChatTextUnits;
// Screen units, so that headings grow with the body text in a larger window.
constexpr double kHeadingSizes[] = {48, 40, 36, 34, 34, 34};
// The smallest heading against the body text: still plainly larger once rounded to pixels.
constexpr double kHeadingOverBody = 1.15;
constexpr double kListIndent = 50;      // screen units
constexpr int kListItemGap = 4;
constexpr int kQuoteStep = 9;           // the bar and its gap
constexpr double kCodePadding = 16;     // screen units
constexpr double kCodeSize = 24;        // screen units
constexpr int kCodeRadius = 8;
constexpr int kCellPadX = 8;
constexpr int kCellPadY = 4;
constexpr double kTextLineHeight = 1.6;
constexpr double kHeadingLineHeight = 1.25;
// A text is parsed this much at a time; a turn of the event loop does this much work.
constexpr qsizetype kParseSliceChars = 32 * 1024;
constexpr int kIdleSliceMs = 8;
// Before the view knows what of it shows: about one screen.
constexpr int kFirstScreen = 1600;
// Column widths come from the first rows at once, and from every row as it shows.
constexpr int kMeasuredRows = 200;
constexpr size_t kKeptRowLayouts = 400;
constexpr int kDragSlop = 4;
constexpr qsizetype kLongWord = 400;
// A text is laid out in pieces of at most this many characters, each ending where a line
// starts: a growing paragraph lays out again only its last piece, a long one only what shows.
constexpr qsizetype kPieceWindow = 1000;
// Code is laid out this many lines at a time, as they show.
constexpr int kCodeChunkLines = 200;
// A block longer than this is laid out only where it shows; its other heights are guessed.
constexpr qsizetype kLaidWhenShown = 64 * 1024;
constexpr QColor kCodeFill = argb(0xFF282C34);
constexpr ColorPair kInlineCodeFill{argb(0xFFF5F5F7), argb(0xFF1E1E1E)};
constexpr ColorPair kQuoteBar{argb(0xFFD0D7DE), argb(0xFF57606A)};
constexpr QColor kQuoteText = argb(0xFF57606A);
constexpr ColorPair kTableLine{argb(0xFFD0D7DE), argb(0xFF3A3F46)};
constexpr QColor kLinkColor = kPrimaryColor;
// U+2028 breaks a line inside a QTextLayout. It is one character like the newline it stands in
// for, so positions in the text stay equal, and textOf() turns it back for copying.
constexpr QChar kLineBreak(0x2028);

bool isAllowedLink(const QString& url) {
  if (url.isEmpty()) return false;
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !parsed.host().isEmpty();
  return scheme == QLatin1String("mailto") && !parsed.path().isEmpty();
}

QFont mdFont(const QStringList& families, int px, bool bold = false) {
  QFont f;
  f.setFamilies(families);
  f.setPixelSize(std::max(1, px));
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return f;
}

// How far a wheel event scrolls sideways: the horizontal wheel or a touchpad's sideways swipe
// (in pixels when it gives them), or the vertical wheel with Shift held.
int sidewaysWheel(const QWheelEvent* e) {
  const QPoint px = e->pixelDelta(), angle = e->angleDelta();
  const int dx = !px.isNull() ? px.x() : angle.x();
  // Real sideways movement wins over Shift. Without either, dx is 0 here, which tells callers to
  // pass the event on so that the page around can scroll.
  if (dx != 0 || !(e->modifiers() & Qt::ShiftModifier)) return dx;
  return !px.isNull() ? px.y() : angle.y();
}

// A place in the text: a block and a position in its plain text.
struct Pos {
  int block = -1;
  qsizetype at = 0;
  // Compares the block first and then the position, so {1, 90} comes before {2, 0}. selection()
  // relies on this order to sort anchor and cursor.
  auto operator<=>(const Pos&) const = default;
};

}  // namespace

QStringList chatTextFamilies() {
  // The Part's "Helvetica Neue" with "Apple Color Emoji": the app's CJK face, then colour emoji.
  return {QApplication::font().family(), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")};
}

QStringList chatCodeFamilies() {
  return {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace"),
          QStringLiteral("Noto Sans CJK SC")};
}

// The code of one block on its dark fill, scrolled sideways by its bar; presses go on to the
// view, which selects.
class MarkdownCodePane : public QWidget {
 public:
  MarkdownCodePane(MarkdownView::Impl* d, int block, QWidget* parent);
  void syncBar();
  QScrollBar* bar() const { return bar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent*) override { syncBar(); }
  void wheelEvent(QWheelEvent* event) override;

 private:
  MarkdownView::Impl* d_;
  // An index into laid. It stays right for the life of the pane because blocks are added and
  // removed at the end only, and dropFrom() deletes the widgets of the blocks it removes.
  int block_;
  QScrollBar* bar_;
};

struct MarkdownView::Impl {
  // What the view keeps for one block of the document.
  struct Laid {
    std::shared_ptr<MdBlock> block;
    int height = 0;
    // While this is false, height may be a guess. Whoever clears it for a block before `pending`
    // must also move `pending` back, or layoutThrough() will not come to the block again.
    bool exact = false;        // the height is measured, not guessed
    // Text: laid out a piece at a time from its start; code: a piece per kCodeChunkLines
    // lines, its layout made when it shows.
    struct Piece {
      qsizetype start = 0, end = 0;  // in the block's text
      double top = 0, height = 0;    // text: in the block
      std::unique_ptr<QTextLayout> layout;
    };
    std::vector<Piece> pieces;
    std::vector<qsizetype> lineStarts;  // code: where each line starts
    qsizetype scannedTo = 0;            // code: lines found up to here
    int columns0 = 0, lineColumns = 0;  // code: the widest line so far and the last one, in columns
    int natural = 0;           // code: its widest line
    int widest = 0;            // the widest unwrapped line of this block and those before
    int scrollX = 0;           // code and tables
    // These three are mutable because estimateText() is const and yet carries its count on from
    // one call to the next.
    mutable double advance = 0;   // text: its characters' guessed widths, summed
    mutable int breaks = 0;       // text: its hard line breaks
    mutable qsizetype advanced = 0;  // text: counted up to here
    // The widget is a child of the view. The guarded pointer turns null when it is deleted, so
    // testing it tells whether the block has widgets now.
    QPointer<CodeBlockWrapper> wrapper;
    MarkdownCodePane* pane = nullptr;
    QPointer<QScrollBar> bar;  // a wide table's
    // Tables: column widths from the rows measured so far, and the cells of rows in view.
    std::vector<int> columns;
    // Rows before this one have been measured in order. Rows measured while painting do not raise
    // it.
    size_t measured = 0;
    std::unordered_map<int, std::vector<std::unique_ptr<QTextLayout>>> rows;
  };

  MarkdownView* view = nullptr;
  QColor color;
  MarkdownDocument doc;
  std::vector<Laid> laid;
  // Runs parallel to laid, and ascends. blockAt() searches it by halves, so any change of a height
  // has to be followed by place() from that block on.
  std::vector<int> tops;  // each block's top
  int width = 0;
  bool sized = false;  // the view has been given its width
  int total = 0;
  quint64 generation = 0;  // counts the document's changes
  struct Hint {
    int width = -1;
    quint64 generation = 0;
    int height = 0;
  };
  // The last answer of estimateTotal(), good for one width and one generation. Layout passes ask
  // for the same hint many times over.
  mutable Hint hint;
  // Each block before this index is exact, or is a long text that is laid out where it shows only.
  // layoutThrough() starts here, which spares it a walk over finished blocks.
  int pending = 0;  // blocks before it are laid out
  QString pendingText;
  bool scheduled = false;
  bool idleQueued = false;
  // Set while paint() walks the blocks. hit() gives no position then, since it could lay out
  // blocks and move tops under that walk.
  bool painting = false;
  std::function<void(const QString&)> onLink;
  QPointer<QObject> inputFilter;
  QFont paragraph, code;
  QFont headings[6];
  int codeStep = 0;
  double codeAdvance = 0;  // a column of code
  int rowHeight = 0;
  Pos anchor, cursor;
  bool allSelected = false;  // Ctrl+A: the selection runs to the end as the rest is parsed
  QPoint pressPoint;
  QString pressLink;
  bool selecting = false;

  void setFonts() {
    paragraph = mdFont(chatTextFamilies(), int(std::lround(sp(kParagraphSize))));
    // Every heading level stays above the body text, whatever the rounding at this scale.
    const int least = int(std::ceil(paragraph.pixelSize() * kHeadingOverBody));
    // With a body of 16 px the least is ceil(16 * 1.15) = 19, so a small level that would round to
    // 17 or 18 is lifted to 19.
    for (int i = 0; i < 6; ++i)
      headings[i] = mdFont(chatTextFamilies(), std::max(int(std::lround(sp(kHeadingSizes[i]))), least), true);
    code = mdFont(chatCodeFamilies(), suRounded(kCodeSize));
    // Rounded up to a whole pixel, so that a line's y is its number times codeStep and a click
    // finds its line by one division.
    codeStep = int(std::ceil(QFontMetricsF(code).height() * kTextLineHeight));
    codeAdvance = QFontMetricsF(code).horizontalAdvance(QLatin1Char('x'));
    // Padding above and below, one line of body text, and one pixel for the rule on the row's top.
    // Every row has this height, which lets painting and hit tests find a row by division.
    rowHeight = 2 * kCellPadY + int(std::ceil(QFontMetricsF(paragraph).height() * kTextLineHeight)) + 1;
  }

  int barExtent() const { return view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view); }
  int pad() const { return suRounded(kBlockGap); }
  int codePad() const { return suRounded(kCodePadding); }
  int gapAbove(int i) const {
    if (i == 0) return 0;
    // Gaps do not merge: a normal gap is the lower margin of one block plus the upper margin of
    // the next. The first block has none, since place() puts pad() above it.
    return laid[size_t(i)].block->listGap ? kListItemGap : 2 * suRounded(kBlockGap);
  }
  // Two quote levels and no list depth give 2 * 9 = 18 pixels.
  int left(const MdBlock& b) const { return b.quotes * kQuoteStep + b.depth * suRounded(kListIndent); }
  int room(const MdBlock& b) const { return std::max(1, width - left(b)); }
  const QFont& fontOf(const MdBlock& b) const { return b.heading ? headings[b.heading - 1] : paragraph; }
  double lineFactor(const MdBlock& b) const { return b.heading ? kHeadingLineHeight : kTextLineHeight; }
  QColor inkOf(const MdBlock& b) const { return b.quotes > 0 ? kQuoteText : color; }
  // The upper end of a Pos in this block. A rule counts as 0, so the cursor can stand on it but
  // can select nothing in it.
  qsizetype sizeOf(const MdBlock& b) const {
    if (b.kind == MdKind::table) return b.table ? b.table->plainSize() : 0;
    return b.kind == MdKind::rule ? 0 : b.content.text.size();
  }
  // The fallback picks the colours only. The header bar is given the document's own language, even
  // when that is empty.
  QString shownLanguage() const { return doc.language().isEmpty() ? QStringLiteral("javascript") : doc.language(); }

  void own(QWidget* w) const {
    if (inputFilter) w->installEventFilter(inputFilter);
  }

  // ---- formats

  QList<QTextLayout::FormatRange> formats(const MdText& t, int from = 0, int length = -1) const {
    QList<QTextLayout::FormatRange> out;
    const int end = length < 0 ? int(t.text.size()) : from + length;
    const QColor fill = pickThemeColor(kInlineCodeFill);
    for (const MdSpan& s : t.spans) {
      // Cuts a span to the asked range and counts it from there: a span over [90, 110) in a piece
      // starting at 100 becomes start 0, length 10. Spans that end before the piece or start after
      // it drop out.
      const int a = std::max(s.start, from), b = std::min(s.start + s.length, end);
      if (a >= b) continue;
      QTextCharFormat f;
      if (s.style & mdstyle::kBold) f.setFontWeight(QFont::Bold);
      if (s.style & mdstyle::kItalic) f.setFontItalic(true);
      if (s.style & mdstyle::kStrike) f.setFontStrikeOut(true);
      if (s.style & mdstyle::kSuper) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
      if (s.style & mdstyle::kCode) {
        f.setFontFamilies(chatCodeFamilies());
        f.setBackground(fill);
      }
      if (s.style & mdstyle::kLink) {
        f.setForeground(kLinkColor);
        f.setFontUnderline(true);
      }
      out.append({a - from, b - a, f});
    }
    return out;
  }

  // ---- measuring

  // The width a block would like: its longest line unwrapped, up to a usual window.
  int preferredWidth(const MdBlock& b) const {
    constexpr int kWidest = 1200;
    // Code, tables and texts over 2000 characters just ask for the full 1200, which saves
    // measuring them. This runs again each time a block grows.
    if (b.kind != MdKind::text || b.content.text.size() > 2000) return kWidest;
    const QFontMetricsF fm(fontOf(b));
    int widest = 0;
    for (const QStringView line : QStringView(b.content.text).split(kLineBreak)) {
      widest = std::max(widest, left(b) + int(std::ceil(fm.horizontalAdvance(line.toString()))) + 1);
    }
    return std::min(widest, kWidest);
  }

  // A text's height at `avail` pixels, guessed from its characters' usual widths (counted once
  // and then only for what was added).
  int estimateText(const Laid& l, int avail) const {
    const MdBlock& b = *l.block;
    const QFontMetricsF fm(fontOf(b));
    // Counts only what was added since the last call, so a streamed answer does not cost its whole
    // length on each update.
    if (l.advanced < b.content.text.size()) {
      const double narrow = fm.averageCharWidth(), wide = fm.height() * 0.9;
      for (const QChar c : QStringView(b.content.text).mid(l.advanced)) {
        // From U+1100 on, a character counts as about square, 0.9 of the font height. Everything
        // before that gets the average width.
        if (c == kLineBreak) ++l.breaks;
        else l.advance += c.unicode() >= 0x1100 ? wide : narrow;
      }
      l.advanced = b.content.text.size();
    }
    // With 900 pixels of characters, 400 available and one hard break, the guess is 1 + 1 + 900 /
    // 400 = 4 lines.
    const int lines = l.breaks + 1 + int(l.advance / std::max(1, avail));
    return int(std::ceil(lines * fm.height() * lineFactor(b)));
  }

  // ---- text pieces

  static qsizetype laidTo(const Laid& l) { return l.pieces.empty() ? 0 : l.pieces.back().end; }
  static double piecesHeight(const Laid& l) { return l.pieces.empty() ? 0 : l.pieces.back().top + l.pieces.back().height; }

  std::unique_ptr<QTextLayout> textLayout(const MdBlock& b, qsizetype start, qsizetype length, double* height) const {
    const QString piece = b.content.text.mid(start, length);
    auto layout = std::make_unique<QTextLayout>(piece, fontOf(b));
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    // Breaking a very long word at word boundaries costs the rest of the word on every line.
    option.setWrapMode(longestWord(piece) > kLongWord ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats(formats(b.content, int(start), int(length)));
    layout->setCacheEnabled(true);
    const double factor = lineFactor(b);
    const int avail = room(b);
    double y = 0;
    layout->beginLayout();
    // createLine() returns an invalid line once the text is used up. The width must be set before
    // the height is read, because the width decides what goes on the line.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(avail);
      line.setPosition(QPointF(0, y));
      // The factor adds its extra space below each line, so the first line starts at the very top
      // of the piece, and pieces can be stacked by their heights without a seam.
      y += line.height() * factor;
    }
    layout->endLayout();
    *height = y;
    return layout;
  }

  // The guessed height of what is not laid out yet: at the laid part's height per character.
  int restHeight(const Laid& l) const {
    const qsizetype done = laidTo(l), size = l.block->content.text.size();
    if (done >= size) return 0;
    if (done == 0) return estimateText(l, room(*l.block));
    // If 1000 of 3000 characters took 200 pixels, the other 2000 are guessed at 400. The guess
    // gets better with every piece, so the block's height can change as it is scrolled.
    return int(std::ceil(piecesHeight(l) * double(size - done) / double(done)));
  }

  // Lays out pieces of a text until they reach `y` (in the block) or its end.
  void layoutTextTo(Laid& l, double y) {
    const MdBlock& b = *l.block;
    const qsizetype size = b.content.text.size();
    // An empty text never enters the loop and comes out exact with height 0. Otherwise pieces are
    // added until their bottom passes y, and pieces already there are left alone.
    while (laidTo(l) < size && (l.pieces.empty() || piecesHeight(l) <= y)) {
      const qsizetype start = laidTo(l);
      qsizetype length = size - start;
      double height = 0;
      std::unique_ptr<QTextLayout> layout;
      if (length > kPieceWindow) {
        length = kPieceWindow;
        // A window ending between the two halves of a surrogate pair would tear one character in
        // two, so it takes one unit more.
        if (b.content.text[start + length - 1].isHighSurrogate()) ++length;
        layout = textLayout(b, start, length, &height);
        // Its last line may go on past the window: the piece ends where that line starts.
        if (layout->lineCount() > 1) {
          // If the last line of a 1000 character window starts at 940, the piece is laid out again
          // as 940 characters and the next piece begins there. Without this a line would break
          // early at each seam. A window that fits on one line is kept whole.
          length = layout->lineAt(layout->lineCount() - 1).textStart();
          layout = textLayout(b, start, length, &height);
        }
      } else {
        layout = textLayout(b, start, length, &height);
      }
      Laid::Piece piece;
      piece.start = start;
      piece.end = start + length;
      piece.top = piecesHeight(l);
      piece.height = height;
      piece.layout = std::move(layout);
      l.pieces.push_back(std::move(piece));
    }
    // Set after the loop, because restHeight() works from the pieces made so far and gives 0 once
    // they reach the end.
    l.exact = laidTo(l) >= size;
    l.height = int(std::ceil(piecesHeight(l))) + restHeight(l);
  }

  // A laid piece's layout, made again when it was let go.
  QTextLayout& pieceLayout(Laid& l, size_t k) {
    Laid::Piece& piece = l.pieces[k];
    // Idle layout keeps a piece's range and height but lets its layout go. Laying out the same
    // range at the same width gives the same lines, so the new height is not needed.
    if (!piece.layout) {
      double height = 0;
      piece.layout = textLayout(*l.block, piece.start, piece.end - piece.start, &height);
    }
    return *piece.layout;
  }

  // The piece of a text holding position `at` (laid out through it first).
  size_t pieceAt(Laid& l, qsizetype at) {
    while (!l.exact && laidTo(l) <= at) layoutTextTo(l, piecesHeight(l) + 1);
    // Finds the first piece that starts after the position and steps back one. With pieces at 0
    // and 940, position 939 is in the first and 940 in the second.
    const auto it = std::upper_bound(l.pieces.begin(), l.pieces.end(), at, [](qsizetype a, const Laid::Piece& p) { return a < p.start; });
    return it == l.pieces.begin() ? 0 : size_t(it - l.pieces.begin()) - 1;
  }

  // The piece of a text at `y` in the block.
  size_t pieceAtY(Laid& l, double y) {
    if (!l.exact && piecesHeight(l) <= y) layoutTextTo(l, y);
    const auto it = std::upper_bound(l.pieces.begin(), l.pieces.end(), y, [](double a, const Laid::Piece& p) { return a < p.top; });
    return it == l.pieces.begin() ? 0 : size_t(it - l.pieces.begin()) - 1;
  }

  // ---- code chunks

  // Finds the code's lines and its widest one in columns, from where the last search stopped.
  void indexCode(Laid& l) const {
    const QString& t = l.block->content.text;
    // There is at least one line start from here on, so an empty code block counts as one line and
    // lineStarts.back() can be read.
    if (l.lineStarts.empty()) l.lineStarts = {0}, l.scannedTo = 0, l.columns0 = 0, l.lineColumns = 0;
    for (qsizetype i = l.scannedTo; i < t.size(); ++i) {
      const QChar c = t[i];
      if (c == QLatin1Char('\n')) {
        l.lineStarts.push_back(i + 1);
        l.columns0 = std::max(l.columns0, l.lineColumns);
        l.lineColumns = 0;
      } else {
        // A tab counts as four columns and a character from U+1100 on as two. The running count
        // stays in the record, so a line that arrives in two parts is measured whole.
        l.lineColumns += c == QLatin1Char('\t') ? 4 : c.unicode() >= 0x1100 ? 2 : 1;
      }
    }
    l.scannedTo = t.size();
    const int columns = std::max(l.columns0, l.lineColumns);
    // Takes the larger value because codeChunk() may already have found a wider line by its real
    // layout.
    l.natural = std::max(l.natural, int(std::ceil(columns * codeAdvance)));
  }

  // Rounds up: 401 lines make three chunks, the last one with a single line.
  int chunkCount(const Laid& l) const { return int((l.lineStarts.size() + kCodeChunkLines - 1) / kCodeChunkLines); }

  // The layout of code lines [k * kCodeChunkLines, ...), made when first asked for.
  QTextLayout& codeChunk(Laid& l, int k) {
    indexCode(l);
    // Only makes empty places for the chunks. A chunk's range and layout are filled in the first
    // time it is asked for, so a long block costs little until it is scrolled through.
    if (l.pieces.size() < size_t(chunkCount(l))) l.pieces.resize(size_t(chunkCount(l)));
    Laid::Piece& piece = l.pieces[size_t(k)];
    if (piece.layout) return *piece.layout;
    const QString& t = l.block->content.text;
    const size_t first = size_t(k) * kCodeChunkLines, next = first + kCodeChunkLines;
    piece.start = l.lineStarts[first];
    // The next chunk's first line start less one is the newline that ends this chunk, and it is
    // left out. Otherwise the layout would end in an empty line.
    piece.end = next < l.lineStarts.size() ? l.lineStarts[next] - 1 : t.size();
    const QString part = t.mid(piece.start, piece.end - piece.start);
    QString shown = part;
    // One character replaces one character, so colour spans and cursor positions found in `part`
    // also fit `shown`.
    shown.replace(QLatin1Char('\n'), kLineBreak);
    auto layout = std::make_unique<QTextLayout>(shown, code);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::NoWrap);
    // Four spaces, to agree with the four columns that indexCode() counts for a tab.
    option.setTabStopDistance(QFontMetricsF(code).horizontalAdvance(QLatin1Char(' ')) * 4);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> ranges;
    for (const CodeSpan& s : codeSpans(part, shownLanguage())) {
      QTextCharFormat f;
      f.setForeground(s.color);
      ranges.append({int(s.start), int(s.length), f});
    }
    layout->setFormats(ranges);
    layout->setCacheEnabled(true);
    int i = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine(), ++i) {
      // Sets y from the line number and not from the line's own height, so a line with a fallback
      // font does not push the following ones down.
      line.setPosition(QPointF(0, i * codeStep));
    }
    layout->endLayout();
    // A line is laid out when the next one is made: its width is known only now.
    double widest = 0;
    for (int n = 0; n < layout->lineCount(); ++n) widest = std::max(widest, layout->lineAt(n).naturalTextWidth());
    if (int(std::ceil(widest)) > l.natural) {
      l.natural = int(std::ceil(widest));
      // This may run inside a paint, where the bar must not be changed. The call is posted with
      // the pane as its context, and the guarded pointer covers a pane that is gone by then.
      if (l.pane) QTimer::singleShot(0, l.pane, [pane = QPointer<MarkdownCodePane>(l.pane)] {
          if (pane) pane->syncBar();
        });
    }
    piece.layout = std::move(layout);
    return *piece.layout;
  }

  // The code line holding position `at`.
  int codeLineAt(Laid& l, qsizetype at) {
    indexCode(l);
    const auto it = std::upper_bound(l.lineStarts.begin(), l.lineStarts.end(), at);
    return std::max(0, int(it - l.lineStarts.begin()) - 1);
  }

  // The whole height at another width than the view's, for size hints: text blocks guessed.
  int estimateTotal(int w) const {
    if (laid.empty()) return 0;
    // The generation is part of the key, because a changed document has another height at the same
    // width.
    if (w == hint.width && hint.generation == generation) return hint.height;
    int y = pad();
    for (size_t i = 0; i < laid.size(); ++i) {
      const Laid& l = laid[i];
      y += gapAbove(int(i));
      // Code, tables and rules have a height that does not depend on the width, so the stored one
      // holds at any width.
      y += l.block->kind == MdKind::text ? estimateText(l, std::max(1, w - left(*l.block))) : l.height;
    }
    hint = {w, generation, y + pad()};
    return hint.height;
  }

  int codeHeight(Laid& l) const {
    indexCode(l);
    // The scroll bar's strip is counted whether or not the bar shows. The height then stays the
    // same when the width or the widest line changes.
    return CodeBlockWrapper::kHeaderHeight + 2 * codePad() + int(l.lineStarts.size()) * codeStep + barExtent();
  }
  int tableHeight(const MdBlock& b) const { return int(b.table->rows.size()) * rowHeight + 1 + barExtent(); }
  // One pixel for the left line, then each column with the line after it: columns of 50 and 70
  // give 1 + 51 + 71 = 123.
  int tableWidth(const Laid& l) const {
    int w = 1;
    for (const int c : l.columns) w += c + 1;
    return w;
  }

  // The height now: measured for code, tables and rules, guessed for text not laid out.
  void measure(Laid& l) {
    const MdBlock& b = *l.block;
    switch (b.kind) {
      case MdKind::text:
        // Leaves an exact text height alone, so callers that want a fresh guess clear l.exact
        // first. Without a width the height is 0 until setWidth() runs.
        if (!l.exact) l.height = width > 0 ? estimateText(l, room(b)) : 0;
        break;
      case MdKind::code: l.height = codeHeight(l); break;
      case MdKind::table: l.height = tableHeight(b); break;
      case MdKind::rule: l.height = 1; break;
    }
  }

  static qsizetype longestWord(const QString& text) {
    qsizetype longest = 0, run = 0;
    for (const QChar c : text) {
      // A space ends a run, and so does a character from U+2E80 on, since lines may break between
      // those. Unbroken Chinese text therefore does not count as one long word.
      run = c.isSpace() || c.unicode() >= 0x2E80 ? 0 : run + 1;
      longest = std::max(longest, run);
    }
    return longest;
  }

  void makeCodeWidgets(int i) {
    Laid& l = laid[size_t(i)];
    if (l.wrapper) return;
    indexCode(l);
    // The pane gets no parent here. The wrapper takes it into its layout, which makes it the
    // wrapper's child, so deleting the wrapper deletes both.
    l.pane = new MarkdownCodePane(this, i, nullptr);
    // The wrapper takes the code as it is at this moment for its copy button. That is why grew()
    // drops the widgets when the block gets longer.
    l.wrapper = new CodeBlockWrapper(l.pane, l.block->content.text, doc.language(), view);
    l.wrapper->setTextColor(solarized::kPlain);
    l.pane->setFixedHeight(l.height - CodeBlockWrapper::kHeaderHeight);
    own(l.wrapper);
    own(l.pane);
    placeWidget(i);
    // A child created after its parent is on screen stays hidden until it is shown, and it is
    // placed first so that it does not flash in a corner.
    l.wrapper->show();
  }

  void measureRow(Laid& l, int row) {
    const MdTable& t = *l.block->table;
    if (l.columns.size() < size_t(t.columns)) l.columns.resize(size_t(t.columns), 2 * kCellPadX);
    QFont f = paragraph;
    if (row == 0) f.setWeight(QFont::Bold);
    const QFontMetricsF fm(f);
    const QStringList cells = t.rows[size_t(row)].text.split(QLatin1Char('\t'));
    for (int c = 0; c < cells.size() && c < t.columns; ++c) {
      // A column only widens: a cell 42.3 wide asks for 43 + 16 = 59 and changes nothing if the
      // column already has more. Cells past the table's column count are ignored.
      l.columns[size_t(c)] = std::max(l.columns[size_t(c)], int(std::ceil(fm.horizontalAdvance(cells[c]))) + 2 * kCellPadX);
    }
  }

  void measureTable(Laid& l) {
    const MdTable& t = *l.block->table;
    // Only the first 200 rows are measured at once, and paintTable() measures later ones as they
    // show. The height needs none of this, so the table is exact either way.
    const size_t upTo = std::min(t.rows.size(), size_t(kMeasuredRows));
    for (; l.measured < upTo; ++l.measured) measureRow(l, int(l.measured));
    l.exact = true;
  }

  void syncTableBar(int i) {
    Laid& l = laid[size_t(i)];
    const int avail = room(*l.block);
    const int over = tableWidth(l) - avail;
    // When the table fits, the offset goes back to 0. Otherwise a table scrolled in a narrow
    // window would stay shifted after the window grew.
    if (over <= 0) {
      if (l.bar) l.bar->hide();
      l.scrollX = 0;
      return;
    }
    if (!l.bar) {
      l.bar = new QScrollBar(Qt::Horizontal, view);
      own(l.bar);
      QObject::connect(l.bar, &QScrollBar::valueChanged, view, [this, i](int v) {
        // The slot holds an index and not a record, because the vector may move its records as it
        // grows. The index is checked in case the document got shorter.
        if (size_t(i) >= laid.size()) return;
        laid[size_t(i)].scrollX = v;
        view->update(blockRect(i));
      });
    }
    l.bar->setRange(0, over);
    l.bar->setPageStep(avail);
    l.bar->setGeometry(left(*l.block), tops[size_t(i)] + l.height - barExtent(), avail, barExtent());
    l.bar->show();
    // After the table or the window changed, an old offset could point past the new end, so it is
    // cut to the new range.
    l.scrollX = std::min(l.scrollX, over);
  }

  void placeWidget(int i) {
    Laid& l = laid[size_t(i)];
    if (l.wrapper) l.wrapper->setGeometry(left(*l.block), tops[size_t(i)], room(*l.block), l.height);
    if (l.block->kind == MdKind::table && l.exact) syncTableBar(i);
  }

  // Makes block `i` ready to show: its text laid out, its code's widgets made, its table measured.
  void prepare(int i, bool keepLayout = true, double throughY = std::numeric_limits<double>::max()) {
    Laid& l = laid[size_t(i)];
    switch (l.block->kind) {
      case MdKind::text:
        if (!l.exact) layoutTextTo(l, throughY);
        // Used by idle layout: heights become exact for the whole text, but glyph layouts are not
        // kept for pieces that may never be looked at.
        if (!keepLayout) {
          for (Laid::Piece& piece : l.pieces) piece.layout.reset();
        }
        break;
      // Nothing to lay out, since measure() already has the height from the line count. Chunks and
      // widgets come when the block shows.
      case MdKind::code: l.exact = true; break;
      case MdKind::table:
        if (!l.exact) {
          measureTable(l);
          syncTableBar(i);
        }
        break;
      case MdKind::rule: l.exact = true; break;
    }
  }

  // ---- placing

  void place(int from) {
    from = std::max(0, from);
    tops.resize(laid.size());
    for (size_t i = size_t(from); i < laid.size(); ++i) {
      // Each top builds on the one before, so all tops before `from` must already be right.
      const int above = i == 0 ? pad() : tops[i - 1] + laid[i - 1].height;
      tops[i] = above + gapAbove(int(i));
    }
    total = laid.empty() ? 0 : tops.back() + laid.back().height + pad();
    // A second loop, because widgets are moved by the final tops. For measured tables this also
    // brings the bar's range up to date.
    for (size_t i = size_t(from); i < laid.size(); ++i) {
      if (laid[i].wrapper || laid[i].bar || (laid[i].block->kind == MdKind::table && laid[i].exact)) placeWidget(int(i));
    }
  }

  QRect blockRect(int i) const {
    // Includes the gap above, since a quote bar that joins two blocks is painted through it.
    return QRect(0, tops[size_t(i)] - gapAbove(i), std::max(width, view->width()), laid[size_t(i)].height + gapAbove(i));
  }

  // The first block whose bottom is at or below `y`.
  int blockAt(int y) const {
    int lo = 0, hi = int(laid.size());
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      // A y in the gap between two blocks belongs to the lower one: with blocks at 6 to 26 and 38
      // to 58, y = 30 gives the second. Below everything it gives the last block. For an empty
      // list the result is -1, so callers check for that first.
      if (tops[size_t(mid)] + laid[size_t(mid)].height < y) lo = mid + 1;
      else hi = mid;
    }
    return std::min(lo, int(laid.size()) - 1);
  }

  // A long text is laid out where it shows only (layoutThrough with a bottom in view).
  bool shownOnly(const Laid& l) const { return l.block->kind == MdKind::text && l.block->content.text.size() > kLaidWhenShown; }
  bool needsWork(const Laid& l) const { return !l.exact && !shownOnly(l); }

  static void dropCodeWidgets(Laid& l) {
    if (l.wrapper) delete l.wrapper.data();
    // The pane was the wrapper's child and is gone with it, so its plain pointer must be cleared
    // in the same step.
    l.pane = nullptr;
  }

  // Code widgets only near what shows: a long answer would otherwise carry thousands.
  std::vector<int> withWidgets;
  bool syncQueued = false;
  void syncCodeWidgets() {
    syncQueued = false;
    if (width <= 0 || laid.empty()) return;
    const QRect shown = view->visibleRegion().boundingRect();
    // Half a screen more on each side: with 1000 to 1900 visible, widgets live from 200 to 2700. A
    // hidden view has no visible region and uses the first 1600 pixels.
    const int top = shown.isEmpty() ? 0 : shown.top() - kFirstScreen / 2;
    const int bottom = shown.isEmpty() ? kFirstScreen : shown.bottom() + kFirstScreen / 2;
    std::vector<int> kept;
    for (const int i : withWidgets) {
      // Blocks may have been dropped since the last pass, so the list can hold indexes past the
      // end or records without a widget.
      if (size_t(i) >= laid.size() || !laid[size_t(i)].wrapper) continue;
      Laid& l = laid[size_t(i)];
      if (tops[size_t(i)] + l.height < top || tops[size_t(i)] > bottom) {
        dropCodeWidgets(l);
      } else {
        kept.push_back(i);
      }
    }
    for (int i = blockAt(std::max(0, top)); i < int(laid.size()) && tops[size_t(i)] <= bottom; ++i) {
      Laid& l = laid[size_t(i)];
      if (l.block->kind != MdKind::code || l.wrapper) continue;
      makeCodeWidgets(i);
      kept.push_back(i);
    }
    withWidgets = std::move(kept);
  }
  void queueSync() {
    if (syncQueued) return;
    // Many moves or paints in one turn of the event loop share one pass. Posting it also keeps
    // widgets from being made or deleted in the middle of a paint.
    syncQueued = true;
    QTimer::singleShot(0, view, [this] { syncCodeWidgets(); });
  }

  // Lays out every block that starts above `y`, in order; within `ms` when >= 0. True when
  // something changed size.
  bool layoutThrough(int y, int ms = -1, bool keep = true) {
    if (width <= 0 || laid.empty()) return false;
    QElapsedTimer timer;
    timer.start();
    const int before = total;
    bool moved = false;
    int i = pending;
    for (; i < int(laid.size()); ++i) {
      // Once one block changed size, the stored tops below it are old. Each is worked out again
      // before it is compared with y, or the loop would stop too early or too late.
      if (moved) tops[size_t(i)] = tops[size_t(i) - 1] + laid[size_t(i) - 1].height + gapAbove(i);
      if (tops[size_t(i)] > y) break;
      Laid& l = laid[size_t(i)];
      if (!needsWork(l)) {
        // A long text with a real y is laid out further when its pieces do not reach that far. The
        // largest int means "everything", and there a long text stays guessed, so that finishing a
        // document does not lay it out whole.
        if (!l.exact && y < std::numeric_limits<int>::max() && piecesHeight(l) <= y - tops[size_t(i)]) {
          const int old = l.height;
          layoutTextTo(l, y - tops[size_t(i)]);
          if (l.height != old) moved = true;
        }
        // Long texts count as done here although their height is a guess. `pending` could not get
        // past them otherwise, and the idle timer would run on without end.
        if (i == pending) ++pending;
        continue;
      }
      const int old = l.height;
      prepare(i, keep);
      if (l.height != old) moved = true;
      if (i == pending && !needsWork(l)) ++pending;
      // The time is checked after a block and not before, so every call with work gets at least
      // one block done, even when that block alone takes longer than the budget.
      if (ms >= 0 && timer.elapsed() >= ms) {
        ++i;
        break;
      }
    }
    // The tops through i - 1 were put right on the way, so placing starts there. It carries the
    // change on to every block below and to the total.
    if (moved) place(std::max(0, i - 1));
    else if (i > 0) placeWidgetsUpTo(i);
    return moved || total != before;
  }

  void placeWidgetsUpTo(int end) {
    for (int k = std::max(0, end - 8); k < end && k < int(laid.size()); ++k) {
      if (laid[size_t(k)].wrapper || laid[size_t(k)].bar) placeWidget(k);
    }
  }

  bool allExact() const { return pending >= int(laid.size()); }

  int visibleBottom() const {
    const QRect shown = view->visibleRegion().boundingRect();
    // Looks 400 pixels past the visible bottom, so that a small scroll finds its blocks ready.
    return shown.isEmpty() ? kFirstScreen : shown.bottom() + kFirstScreen / 4;
  }

  void setWidth(int w) {
    if (w == width || w <= 0) return;
    width = w;
    for (Laid& l : laid) {
      // Must come before measure(), which keeps the height of an exact text. Only text pieces are
      // thrown away: they wrap at the width, while code lines do not wrap.
      l.exact = false;
      if (l.block->kind == MdKind::text) l.pieces.clear();
      l.rows.clear();
      measure(l);
      // A table measured before keeps its columns, as they do not depend on the width. One not
      // measured yet stays open for prepare().
      if (l.block->kind == MdKind::code || l.block->kind == MdKind::table) l.exact = l.block->kind == MdKind::table ? l.measured > 0 : true;
    }
    pending = 0;
    place(0);
    queueIdle();
  }

  // ---- the document's changes

  void dropFrom(size_t from) {
    for (size_t i = from; i < laid.size(); ++i) {
      // A record only points at its widgets, and the view owns them. Shrinking the vector alone
      // would leave them on screen.
      if (laid[i].wrapper) delete laid[i].wrapper.data();
      if (laid[i].bar) delete laid[i].bar.data();
    }
    laid.resize(std::min(from, laid.size()));
    pending = std::min(pending, int(laid.size()));
  }

  void apply(const MdChange& change) {
    if (!change.any()) return;
    ++generation;
    int from = int(laid.size());
    // A change can name a block that grew, a first block to rebuild, or both. The grown block goes
    // first, while its index still means the same record.
    if (change.grownBlock >= 0 && size_t(change.grownBlock) < laid.size()) {
      Laid& l = laid[size_t(change.grownBlock)];
      if (l.block->kind == MdKind::table) {
        const int firstRow = int(change.grownFrom);
        // Cell layouts from the first changed row on are forgotten. Rows before it kept their
        // text, so their layouts stay.
        for (auto it = l.rows.begin(); it != l.rows.end();) it = it->first >= firstRow ? l.rows.erase(it) : std::next(it);
        l.measured = std::min(l.measured, size_t(firstRow));
        measureTable(l);
      } else {
        grew(change.grownBlock, change.grownFrom);
      }
      measure(l);
      from = change.grownBlock;
      pending = std::min(pending, from);
    }
    if (change.firstBlock >= 0) {
      // With blocks A, B and C and firstBlock 2, A and B keep their layouts, and C and what
      // follows are built anew from the document.
      dropFrom(size_t(change.firstBlock));
      const auto& blocks = doc.blocks();
      for (size_t i = laid.size(); i < blocks.size(); ++i) {
        Laid l;
        l.block = blocks[i];
        measure(l);
        // A running maximum, so the last record holds the widest of the whole document and
        // sizeHint() needs no loop.
        l.widest = std::max(laid.empty() ? 0 : laid.back().widest, preferredWidth(*l.block));
        laid.push_back(std::move(l));
      }
      from = std::min(from, change.firstBlock);
    }
    // Runs once laid matches the document, because it reads the sizes of the blocks that are there
    // now.
    clampSelection();
    place(from);
    if (size_t(from) < laid.size()) view->update(QRect(0, tops[size_t(from)] - gapAbove(from), view->width(), view->height()));
    else view->update();
  }

  // Block `i`'s text or code changed from `at` on (the same block, grown).
  void grew(int i, qsizetype at) {
    Laid& l = laid[size_t(i)];
    if (l.block->kind == MdKind::text) {
      // Pieces that end well before the change keep their lines.
      const qsizetype keep = at - 64;
      while (!l.pieces.empty() && l.pieces.back().end > keep) l.pieces.pop_back();
      l.exact = false;
    } else if (l.block->kind == MdKind::code) {
      while (l.lineStarts.size() > 1 && l.lineStarts.back() > at) l.lineStarts.pop_back();
      // Goes back to the start of the last kept line, whose end may have changed. Its column count
      // is cleared below, since the whole line is counted again.
      l.scannedTo = std::min(l.scannedTo, l.lineStarts.back());
      l.lineColumns = 0;
      // Drops the chunk that holds the last kept line and those after it: with 450 lines, 449 /
      // 200 = 2, so chunks 0 and 1 stay.
      const size_t chunks = (l.lineStarts.size() - 1) / kCodeChunkLines;
      if (l.pieces.size() > chunks) l.pieces.resize(chunks);
      // Its copy button copies the code as it is now.
      dropCodeWidgets(l);
    }
    l.widest = std::max(i == 0 ? 0 : laid[size_t(i) - 1].widest, preferredWidth(*l.block));
  }

  void languageChanged() {
    for (size_t i = 0; i < laid.size(); ++i) {
      Laid& l = laid[i];
      if (l.block->kind != MdKind::code) continue;
      // The header shows the language and the chunks carry its colours, so both are made again.
      // Heights do not depend on the language, and nothing has to be placed.
      dropCodeWidgets(l);
      l.pieces.clear();
      pending = std::min(pending, int(i));
    }
    view->update();
  }

  void render(const QString& text) {
    apply(doc.setText(text, kParseSliceChars));
    if (doc.languageChanged()) languageChanged();
    // What can be seen is laid out before returning, so new text does not first show at guessed
    // heights. The rest is left to idle().
    if (layoutThrough(visibleBottom())) view->updateGeometry();
    view->updateGeometry();
    syncCodeWidgets();
    if (!doc.complete() || !allExact()) queueIdle();
  }

  void queueIdle() {
    if (idleQueued) return;
    idleQueued = true;
    QTimer::singleShot(0, view, [this] { idle(); });
  }

  // A slice of what waits: the parse of a long text, then the layout of what is not in view.
  void idle() {
    // Cleared first, so that the queueIdle() at the end can post the next slice.
    idleQueued = false;
    QElapsedTimer timer;
    timer.start();
    const int before = total;
    while (!doc.complete() && timer.elapsed() < kIdleSliceMs) apply(doc.parseMore(kParseSliceChars));
    if (doc.languageChanged()) languageChanged();
    const int shown = visibleBottom();
    // The visible part has no time limit. Only what is left of the 8 ms goes to blocks outside it,
    // and their layouts are not kept.
    layoutThrough(shown);
    const int left = kIdleSliceMs - int(timer.elapsed());
    if (left > 0) layoutThrough(std::numeric_limits<int>::max(), left, false);
    if (total != before) view->updateGeometry();
    syncCodeWidgets();
    if (!doc.complete() || !allExact()) queueIdle();
  }

  // The whole text parsed, nothing laid out.
  void finishParse() {
    while (!doc.complete()) apply(doc.parseMore(kParseSliceChars));
    if (doc.languageChanged()) languageChanged();
  }

  void finish() {
    finishParse();
    if (width <= 0) return;
    // Has no time limit, for callers that need final numbers in the same call. Long texts still
    // keep a guessed height.
    layoutThrough(std::numeric_limits<int>::max());
    syncCodeWidgets();
  }

  // ---- selection

  void clampSelection() {
    const int n = int(laid.size());
    // With everything selected, the cursor follows the end as further slices are parsed. Otherwise
    // a copy would stop where the parse stood at Ctrl+A.
    if (allSelected && n > 0) cursor = {n - 1, sizeOf(*laid.back().block)};
    for (Pos* p : {&anchor, &cursor}) {
      // A position in a block that is gone moves to the end of the last block, or to "none" when
      // no block is left.
      if (p->block >= n) *p = n > 0 ? Pos{n - 1, sizeOf(*laid.back().block)} : Pos{};
      else if (p->block >= 0) p->at = std::min(p->at, sizeOf(*laid[size_t(p->block)].block));
    }
  }

  bool hasSelection() const { return anchor.block >= 0 && cursor.block >= 0 && anchor != cursor; }
  std::pair<Pos, Pos> selection() const { return std::minmax(anchor, cursor); }
  // The selected part of block `i`, [from, to) in its plain text; empty when none.
  std::pair<qsizetype, qsizetype> selectedIn(int i) const {
    if (!hasSelection()) return {0, 0};
    const auto [s, e] = selection();
    if (i < s.block || i > e.block) return {0, 0};
    // For a selection from {1, 5} to {3, 2}, block 1 gives its text from 5 on, block 2 all of it
    // and block 3 its first two characters.
    return {i == s.block ? s.at : 0, i == e.block ? e.at : sizeOf(*laid[size_t(i)].block)};
  }

  QString textOf(int i, qsizetype from, qsizetype to) const {
    const MdBlock& b = *laid[size_t(i)].block;
    QString out;
    // The list marker is no part of the block's text and has no position. It is added only when
    // the part starts at the beginning of the item.
    if (from == 0 && !b.marker.isEmpty()) out = b.marker + QLatin1Char(' ');
    if (b.kind == MdKind::table) {
      const MdTable& t = *b.table;
      if (t.rows.empty() || from >= to) return out;
      const int r0 = t.rowAt(from), r1 = t.rowAt(std::max(from, to - 1));
      for (int r = r0; r <= r1; ++r) {
        const qsizetype start = t.offsets[size_t(r)];
        const QString& row = t.rows[size_t(r)].text;
        // Each row counts with its newline, hence size + 1. For rows "a, tab, b" and "c, tab, d"
        // at offsets 0 and 4, the range [2, 5) gives "b", a newline and "c".
        const qsizetype a = std::max<qsizetype>(0, from - start), z = std::min(row.size() + 1, to - start);
        out += (row + QLatin1Char('\n')).mid(a, z - a);
      }
      if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
      return out;
    }
    out += b.content.text.mid(from, to - from);
    out.replace(kLineBreak, QLatin1Char('\n'));
    return out;
  }

  QString selectedText() const {
    if (!hasSelection()) return {};
    const auto [s, e] = selection();
    QStringList parts;
    for (int i = s.block; i <= e.block; ++i) {
      const auto [a, z] = selectedIn(i);
      if (laid[size_t(i)].block->kind == MdKind::rule) continue;
      parts << textOf(i, a, z);
    }
    return parts.join(QLatin1Char('\n'));
  }

  // ---- hit tests

  QPointF origin(int i) const {
    const MdBlock& b = *laid[size_t(i)].block;
    if (b.kind == MdKind::code) {
      // The first character of the code, already moved by the sideways scroll. A table's origin is
      // not moved, so hit() adds the scroll there itself.
      return QPointF(left(b) + codePad() - laid[size_t(i)].scrollX, tops[size_t(i)] + CodeBlockWrapper::kHeaderHeight + codePad());
    }
    return QPointF(left(b), tops[size_t(i)]);
  }

  // The cells of one table row, laid out on one line each.
  std::vector<std::unique_ptr<QTextLayout>>& rowLayouts(Laid& l, int row) {
    auto it = l.rows.find(row);
    if (it != l.rows.end()) return it->second;
    // Past 400 rows the whole cache goes, and the rows in view are made again. The returned
    // reference lasts until such a clear, so do not hold it across a call for another row.
    if (l.rows.size() > kKeptRowLayouts) l.rows.clear();
    const MdText& text = l.block->table->rows[size_t(row)];
    std::vector<std::unique_ptr<QTextLayout>> cells;
    int start = 0;
    for (int c = 0; c < l.block->table->columns; ++c) {
      int end = int(text.text.indexOf(QLatin1Char('\t'), start));
      // A row with too few tabs gets empty layouts for its missing cells. Every row then has one
      // layout per column, and callers can index by column without a check.
      if (end < 0) end = int(text.text.size());
      QFont f = paragraph;
      if (row == 0) f.setWeight(QFont::Bold);
      auto layout = std::make_unique<QTextLayout>(text.text.mid(start, end - start), f);
      QTextOption option;
      option.setWrapMode(QTextOption::NoWrap);
      layout->setTextOption(option);
      layout->setFormats(formats(text, start, end - start));
      layout->beginLayout();
      QTextLine line = layout->createLine();
      if (line.isValid()) line.setPosition(QPointF(0, 0));
      layout->endLayout();
      cells.push_back(std::move(layout));
      start = end + 1;
    }
    return l.rows.emplace(row, std::move(cells)).first->second;
  }

  int cellStart(const MdText& row, int column) const {
    int at = 0;
    for (int c = 0; c < column; ++c) {
      const qsizetype tab = row.text.indexOf(QLatin1Char('\t'), at);
      // A missing cell starts at the end of its row, so a click in it still gives a valid
      // position.
      if (tab < 0) return int(row.text.size());
      at = int(tab) + 1;
    }
    return at;
  }

  int columnX(const Laid& l, int column) const {
    int x = 1;
    for (int c = 0; c < column && c < int(l.columns.size()); ++c) x += l.columns[size_t(c)] + 1;
    return x;
  }

  static qsizetype cursorIn(const QTextLayout& layout, QPointF p) {
    const int n = layout.lineCount();
    if (n == 0) return 0;
    int lo = 0, hi = n - 1;
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      // Looks for the last line that starts at or above the point. The extra space under a line
      // thus belongs to that line, and a point above the text gives the first line.
      if (layout.lineAt(mid).y() <= p.y()) lo = mid;
      else hi = mid - 1;
    }
    return layout.lineAt(lo).xToCursor(p.x());
  }

  Pos hit(QPoint p, QString* link = nullptr) {
    if (laid.empty() || width <= 0) return {};
    if (painting) return {};
    // Guessed heights above the point would name the wrong block, so everything down to it is laid
    // out first.
    layoutThrough(p.y());
    const int i = blockAt(p.y());
    Laid& l = laid[size_t(i)];
    const MdBlock& b = *l.block;
    // In the gap above a block, the position is that block's start and there is no link.
    if (p.y() < tops[size_t(i)]) return {i, 0};
    const QPointF at = QPointF(p) - origin(i);
    switch (b.kind) {
      case MdKind::rule: return {i, 0};
      case MdKind::code: {
        indexCode(l);
        // Clicks in the padding or below the code give the first or last line, and so still start
        // a selection.
        const int line = std::clamp(int(at.y()) / std::max(1, codeStep), 0, int(l.lineStarts.size()) - 1);
        const int k = line / kCodeChunkLines;
        const QTextLayout& chunk = codeChunk(l, k);
        const QTextLine shown = chunk.lineAt(std::min(line - k * kCodeChunkLines, chunk.lineCount() - 1));
        return {i, l.pieces[size_t(k)].start + shown.xToCursor(at.x())};
      }
      case MdKind::text: {
        const size_t k = pieceAtY(l, at.y());
        if (k >= l.pieces.size()) return {i, 0};
        const QTextLayout& layout = pieceLayout(l, k);
        const QPointF inPiece = at - QPointF(0, l.pieces[k].top);
        const qsizetype c = l.pieces[k].start + cursorIn(layout, inPiece);
        if (link) *link = linkAt(b.content, layout, inPiece, int(l.pieces[k].start));
        return {i, c};
      }
      case MdKind::table: {
        const MdTable& t = *b.table;
        if (t.rows.empty()) return {i, 0};
        // The pixel taken off is the rule on top of the row. Clamping sends clicks on the scroll
        // bar's strip to the last row.
        const int row = std::clamp(int(at.y() - 1) / rowHeight, 0, int(t.rows.size()) - 1);
        const double x = at.x() + l.scrollX;
        int column = 0;
        while (column + 1 < t.columns && x >= columnX(l, column + 1)) ++column;
        auto& cells = rowLayouts(l, row);
        const QTextLayout& cell = *cells[size_t(column)];
        // y is 0, so the whole height of the row counts as the cell's one line, for the cursor and
        // for links.
        const QPointF inCell(x - columnX(l, column) - kCellPadX - cellShift(l, column, cell), 0);
        const qsizetype c = cell.lineCount() ? cell.lineAt(0).xToCursor(inCell.x()) : 0;
        const int start = cellStart(t.rows[size_t(row)], column);
        if (link) *link = linkAt(t.rows[size_t(row)], cell, inCell, start);
        // Row offset, cell start and place in the cell add up: 40 + 12 + 3 = 55 in the table's
        // plain text.
        return {i, t.offsets[size_t(row)] + start + c};
      }
    }
    return {i, 0};
  }

  static QString linkAt(const MdText& text, const QTextLayout& layout, QPointF at, int shift) {
    for (int n = 0; n < layout.lineCount(); ++n) {
      const QTextLine line = layout.lineAt(n);
      // Right of the last word is no link, although the line itself is as wide as the block.
      if (at.y() < line.y() || at.y() >= line.y() + line.height() || at.x() < 0 || at.x() > line.naturalTextWidth()) continue;
      // Takes the character under the pointer. The nearest gap would fall outside the link on the
      // right half of its last character.
      const qsizetype c = line.xToCursor(at.x(), QTextLine::CursorOnCharacter) + shift;
      for (const MdSpan& s : text.spans) {
        if (s.link >= 0 && c >= s.start && c < s.start + s.length) return text.links.value(s.link);
      }
    }
    return {};
  }

  // ---- painting

  // The selection in [from, to): the dark pair on code's dark fill, else the theme's.
  QList<QTextLayout::FormatRange> selectionFormats(qsizetype from, qsizetype to, bool onDark = false) const {
    // Callers subtract the start of the piece, so `from` can be negative: a selection [50, 120) in
    // a piece at 100 comes as [-50, 20) and is cut to [0, 20). One that ends before the piece
    // gives nothing.
    from = std::max<qsizetype>(0, from);
    if (from >= to) return {};
    QTextCharFormat f;
    f.setBackground(pickThemeColor(kMdSelectionFill, onDark));
    f.setForeground(pickThemeColor(kMdSelectionText, onDark));
    return {{int(from), int(to - from), f}};
  }

  // How far a cell's text sits from its column's left padding: its column's alignment.
  int cellShift(const Laid& l, int column, const QTextLayout& cell) const {
    const char align = column < l.block->table->align.size() ? l.block->table->align[column] : 0;
    if ((align != 'r' && align != 'c') || cell.lineCount() == 0) return 0;
    // In a column of 100 with text of 40, 100 - 16 - 40 = 44 is free: a right-aligned cell moves
    // by 44 and a centred one by 22.
    const int room = l.columns[size_t(column)] - 2 * kCellPadX - int(std::ceil(cell.lineAt(0).naturalTextWidth()));
    return std::max(0, align == 'r' ? room : room / 2);
  }

  void paintCode(QPainter& p, int i, QPointF at, const QRectF& frame, int scrollX, const QRectF& shown) {
    Laid& l = laid[size_t(i)];
    indexCode(l);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = frame;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - kCodeRadius);
    path.quadTo(r.bottomRight(), QPointF(r.right() - kCodeRadius, r.bottom()));
    path.lineTo(r.left() + kCodeRadius, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - kCodeRadius));
    path.closeSubpath();
    p.fillPath(path, kCodeFill);
    // Keeps code that is scrolled sideways out of the padding. The fill comes before this, as it
    // has to cover the padding too.
    p.setClipRect(r.adjusted(codePad(), 0, -codePad(), 0), Qt::IntersectClip);
    p.setPen(solarized::kPlain);
    const auto [a, z] = selectedIn(i);
    // Only the lines in view.
    const int lines = int(l.lineStarts.size());
    const int first = std::clamp(int((shown.top() - at.y()) / std::max(1, codeStep)), 0, lines - 1);
    const int last = std::clamp(int((shown.bottom() - at.y()) / std::max(1, codeStep)) + 1, 0, lines - 1);
    // Chunks outside the shown lines are not asked for, so they are neither laid out nor coloured.
    for (int k = first / kCodeChunkLines; k <= last / kCodeChunkLines; ++k) {
      QTextLayout& chunk = codeChunk(l, k);
      const qsizetype start = l.pieces[size_t(k)].start;
      chunk.draw(&p, at + QPointF(-scrollX, k * kCodeChunkLines * codeStep), selectionFormats(a - start, z - start, true));
    }
    p.restore();
  }

  void paintTable(QPainter& p, int i, const QRect& clip) {
    Laid& l = laid[size_t(i)];
    const MdTable& t = *l.block->table;
    if (t.rows.empty()) return;
    const int x0 = left(*l.block), y0 = tops[size_t(i)];
    const int avail = room(*l.block);
    const int first = std::clamp((clip.top() - y0) / rowHeight - 1, 0, int(t.rows.size()) - 1);
    const int last = std::clamp((clip.bottom() - y0) / rowHeight + 1, 0, int(t.rows.size()) - 1);
    // Rows measured as they show: a wider cell widens its column.
    bool wider = false;
    for (int r = first; r <= last; ++r) {
      // A later row may be measured again on each paint. Columns only widen, so the second time
      // changes nothing and no further update is posted.
      if (size_t(r) < l.measured) continue;
      const std::vector<int> before = l.columns;
      measureRow(l, r);
      wider = wider || l.columns != before;
    }
    // The bar is a child widget and is changed after the paint. The second update draws the rows
    // that used the narrower columns.
    if (wider) QTimer::singleShot(0, view, [this, i] {
        if (size_t(i) < laid.size()) syncTableBar(i);
        view->update(blockRect(i));
      });
    // The rules end at the table's right edge when it is narrower than the block, or where it was
    // scrolled to its end.
    const int shownWidth = std::min(tableWidth(l) - l.scrollX, avail);
    p.save();
    p.setClipRect(QRect(x0, y0, avail, int(t.rows.size()) * rowHeight + 1), Qt::IntersectClip);
    const QColor line = pickThemeColor(kTableLine);
    const auto [a, z] = selectedIn(i);
    for (int r = first; r <= last; ++r) {
      const int y = y0 + r * rowHeight;
      auto& cells = rowLayouts(l, r);
      const qsizetype rowStart = t.offsets[size_t(r)];
      // The cells of a row share a baseline, whatever font each falls back to.
      double ascent = 0;
      for (const auto& cell : cells) {
        if (cell->lineCount() > 0) ascent = std::max(ascent, cell->lineAt(0).ascent());
      }
      for (int c = 0; c < t.columns; ++c) {
        const int cx = x0 + columnX(l, c) - l.scrollX;
        if (cx > x0 + avail || cx + l.columns[size_t(c)] < x0) continue;
        const qsizetype cellAt = rowStart + cellStart(t.rows[size_t(r)], c);
        const QTextLayout& cell = *cells[size_t(c)];
        // A cell with a smaller ascent moves down by the difference, to the baseline of the row's
        // tallest text.
        const double shift = cell.lineCount() > 0 ? ascent - cell.lineAt(0).ascent() : 0;
        p.setPen(inkOf(*l.block));
        cells[size_t(c)]->draw(&p, QPointF(cx + kCellPadX + cellShift(l, c, cell), y + 1 + kCellPadY + shift),
                               selectionFormats(std::max<qsizetype>(0, a - cellAt), std::max<qsizetype>(0, z - cellAt)));
      }
      p.fillRect(QRect(x0, y, shownWidth, 1), line);
    }
    p.fillRect(QRect(x0, y0 + (last + 1) * rowHeight, shownWidth, 1), line);
    const int height = int(t.rows.size()) * rowHeight + 1;
    for (int c = 0; c <= t.columns; ++c) p.fillRect(QRect(x0 + columnX(l, c) - 1 - l.scrollX, y0, 1, height), line);
    p.restore();
  }

  void paint(QPainter& p, const QRect& clip) {
    if (laid.empty() || width <= 0) return;
    painting = true;
    // A changed height is reported after the paint, because a new layout pass may resize the view.
    if (layoutThrough(clip.bottom())) QTimer::singleShot(0, view, [this] { view->updateGeometry(); });
    const QColor bar = pickThemeColor(kQuoteBar);
    for (int i = blockAt(clip.top()); i < int(laid.size()) && tops[size_t(i)] - gapAbove(i) <= clip.bottom(); ++i) {
      Laid& l = laid[size_t(i)];
      const MdBlock& b = *l.block;
      const int top = tops[size_t(i)];
      for (int q = 0; q < b.quotes; ++q) {
        // If the block above is quoted at least as deeply, the bar runs on through the gap, and a
        // quote of several blocks gets one unbroken bar.
        const bool joined = i > 0 && laid[size_t(i) - 1].block->quotes > q;
        const int from = joined ? top - gapAbove(i) : top;
        p.fillRect(QRect(q * kQuoteStep, from, 1, top + l.height - from), bar);
      }
      if (!b.marker.isEmpty()) {
        // On the baseline of the block's first line, ending 10 units before the text.
        if (b.kind == MdKind::text && l.pieces.empty()) layoutTextTo(l, 0);
        const QFontMetricsF fm(paragraph);
        double baseline = top + fm.ascent();
        if (b.kind == MdKind::text && !l.pieces.empty() && pieceLayout(l, 0).lineCount() > 0)
          baseline = top + pieceLayout(l, 0).lineAt(0).ascent();
        p.setFont(paragraph);
        p.setPen(inkOf(b));
        const double right = left(b) - suRounded(10);
        p.drawText(QPointF(right - fm.horizontalAdvance(b.marker), baseline), b.marker);
      }
      switch (b.kind) {
        case MdKind::text: {
          p.setPen(inkOf(b));
          const auto [a, z] = selectedIn(i);
          const QPointF at = origin(i);
          const double bottom = clip.bottom() - at.y();
          if (!l.exact && piecesHeight(l) <= bottom) layoutTextTo(l, bottom);
          if (l.pieces.empty()) break;
          // Starts at the piece under the top of the clip and stops at its bottom. Pieces in
          // between whose layouts were let go are made again by pieceLayout().
          for (size_t k = pieceAtY(l, clip.top() - at.y()); k < l.pieces.size() && l.pieces[k].top <= bottom; ++k) {
            const qsizetype start = l.pieces[k].start;
            const QPointF pieceAt = at + QPointF(0, l.pieces[k].top);
            pieceLayout(l, k).draw(&p, pieceAt, selectionFormats(a - start, z - start), QRectF(clip));
          }
          break;
        }
        case MdKind::code:
          // Its widgets draw it once made; until then the view does.
          if (!l.wrapper) {
            QTimer::singleShot(0, view, [this] { queueSync(); });
            paintCodeHeader(p, QRectF(left(b), top, room(b), CodeBlockWrapper::kHeaderHeight), doc.language(), solarized::kPlain, true);
            const QRectF frame(left(b), top + CodeBlockWrapper::kHeaderHeight, room(b), l.height - CodeBlockWrapper::kHeaderHeight);
            // origin() has already taken the scroll off, so 0 goes in here. The pane passes an
            // unscrolled origin and the offset by itself.
            paintCode(p, i, origin(i), frame, 0, QRectF(clip));
          }
          break;
        case MdKind::table: paintTable(p, i, clip); break;
        case MdKind::rule: p.fillRect(QRect(left(b), top, room(b), 1), pickThemeColor(kTableLine)); break;
      }
    }
    painting = false;
  }

  // The view and its code panes, after the selection changed.
  void repaint() {
    view->update();
    for (const int i : withWidgets) {
      if (size_t(i) < laid.size() && laid[size_t(i)].pane) laid[size_t(i)].pane->update();
    }
  }

  // ---- keys

  void moveCursor(int key) {
    if (cursor.block < 0) return;
    const qsizetype size = sizeOf(*laid[size_t(cursor.block)].block);
    switch (key) {
      case Qt::Key_Left:
        if (cursor.at > 0) --cursor.at;
        else if (cursor.block > 0) cursor = {cursor.block - 1, sizeOf(*laid[size_t(cursor.block) - 1].block)};
        break;
      case Qt::Key_Right:
        if (cursor.at < size) ++cursor.at;
        else if (cursor.block + 1 < int(laid.size())) cursor = {cursor.block + 1, 0};
        break;
      case Qt::Key_Up:
      case Qt::Key_Down: {
        const bool up = key == Qt::Key_Up;
        Laid& l = laid[size_t(cursor.block)];
        if (l.block->kind == MdKind::text && width > 0) {
          // The line above or below, in this piece or the next one.
          const size_t k = pieceAt(l, cursor.at);
          if (k < l.pieces.size()) {
            const qsizetype start = l.pieces[k].start;
            const QTextLine line = pieceLayout(l, k).lineForTextPosition(int(cursor.at - start));
            if (line.isValid()) {
              const double x = line.cursorToX(int(cursor.at - start));
              const int next = line.lineNumber() + (up ? -1 : 1);
              if (next >= 0 && next < pieceLayout(l, k).lineCount()) {
                cursor.at = start + pieceLayout(l, k).lineAt(next).xToCursor(x);
                break;
              }
              // For k = 0 going up this wraps round to a huge number. The test for k > 0 below
              // keeps it from being used.
              const size_t other = up ? k - 1 : k + 1;
              // The next piece may not exist yet. One more is laid out, or Down would jump to the
              // next block from the middle of a long text.
              if (!up && other >= l.pieces.size() && !l.exact) layoutTextTo(l, piecesHeight(l) + 1);
              if ((up && k > 0) || (!up && other < l.pieces.size())) {
                const QTextLayout& o = pieceLayout(l, other);
                cursor.at = l.pieces[other].start + o.lineAt(up ? o.lineCount() - 1 : 0).xToCursor(x);
                break;
              }
            }
          }
        } else if (l.block->kind == MdKind::code) {
          const int line = codeLineAt(l, cursor.at);
          const int next = line + (up ? -1 : 1);
          if (next >= 0 && next < int(l.lineStarts.size())) {
            const int k = line / kCodeChunkLines, nk = next / kCodeChunkLines;
            const QTextLayout& here = codeChunk(l, k);
            const double x = here.lineAt(line - k * kCodeChunkLines).cursorToX(int(cursor.at - l.pieces[size_t(k)].start));
            const QTextLayout& there = codeChunk(l, nk);
            cursor.at = l.pieces[size_t(nk)].start + there.lineAt(next - nk * kCodeChunkLines).xToCursor(x);
            break;
          }
        }
        // Reached at a block's first or last line, and for tables and rules at once. Up goes to
        // the start of the block above, Down to the start of the next one, or to the end of the
        // last block.
        if (up) cursor = cursor.block > 0 ? Pos{cursor.block - 1, 0} : Pos{0, 0};
        else if (cursor.block + 1 < int(laid.size())) cursor = {cursor.block + 1, 0};
        else cursor.at = size;
        break;
      }
      default: break;
    }
  }
};

MarkdownCodePane::MarkdownCodePane(MarkdownView::Impl* d, int block, QWidget* parent)
    : QWidget(parent), d_(d), block_(block), bar_(new QScrollBar(Qt::Horizontal, this)) {
  setCursor(Qt::IBeamCursor);
  bar_->setProperty(kScrollBarOnDark, true);
  bar_->hide();
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
    d_->laid[size_t(block_)].scrollX = v;
    update();
  });
}

void MarkdownCodePane::syncBar() {
  auto& l = d_->laid[size_t(block_)];
  const int inner = width() - 2 * d_->codePad();
  // With a widest line of 900, a pane of 600 and a padding of 10, the bar runs over 900 - 580 =
  // 320.
  const int over = l.natural - inner;
  const int extent = d_->barExtent();
  bar_->setGeometry(0, height() - extent, width(), extent);
  if (over <= 0) {
    bar_->hide();
    l.scrollX = 0;
    return;
  }
  bar_->setRange(0, over);
  bar_->setPageStep(std::max(1, inner));
  bar_->show();
}

void MarkdownCodePane::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  auto& l = d_->laid[size_t(block_)];
  d_->paintCode(p, block_, QPointF(d_->codePad(), d_->codePad()), QRectF(rect()), l.scrollX, QRectF(event->rect()));
}

void MarkdownCodePane::wheelEvent(QWheelEvent* event) {
  const int dx = sidewaysWheel(event);
  if (bar_->isVisible() && dx != 0) {
    // A positive wheel delta means a move to the left, so it is taken off the value. Without
    // sideways movement the event goes on to the parent, and the page scrolls.
    bar_->setValue(bar_->value() - dx);
    event->accept();
    return;
  }
  event->ignore();
}

MarkdownView::MarkdownView(const QColor& textColor, QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {
  d->view = this;
  d->color = textColor;
  // Has to come before any text is set, as measuring a block uses the fonts and the code line
  // step.
  d->setFonts();
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, textColor);
  pal.setColor(QPalette::Text, textColor);
  setPalette(pal);
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(true);
  setCursor(Qt::IBeamCursor);
  setContextMenuPolicy(Qt::NoContextMenu);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

MarkdownView::~MarkdownView() {
  // Code panes hold a plain pointer to the Impl. Left to QWidget's destructor, they would outlive
  // it, so they are deleted while it still exists.
  d->dropFrom(0);
}

void MarkdownView::setMarkdown(const QString& text) {
  text_ = text;
  d->render(text);
  language_ = d->doc.language();
  ++renders_;
}

void MarkdownView::setMarkdownSoon(const QString& text) {
  d->pendingText = text;
  // Several calls before the next frame lead to one render with the last text: the earlier ones
  // only replace pendingText.
  if (d->scheduled) return;
  d->scheduled = true;
  afterNextFrame(this, [this] {
    // Cleared before rendering, so that a call made from within setMarkdown() books a new frame.
    d->scheduled = false;
    const QString latest = std::exchange(d->pendingText, QString());
    setMarkdown(latest);
  });
}

void MarkdownView::setLinkHandler(std::function<void(const QString&)> handler) { d->onLink = std::move(handler); }

void MarkdownView::setInputFilter(QObject* filter) {
  if (d->inputFilter) removeEventFilter(d->inputFilter);
  d->inputFilter = filter;
  if (filter) installEventFilter(filter);
}

QString MarkdownView::plainText() const {
  d->finishParse();
  QStringList parts;
  for (int i = 0; i < int(d->laid.size()); ++i) {
    if (d->laid[size_t(i)].block->kind == MdKind::rule) continue;
    parts << d->textOf(i, 0, d->sizeOf(*d->laid[size_t(i)].block));
  }
  return parts.join(QLatin1Char('\n'));
}

QString MarkdownView::selectedText() const { return d->selectedText(); }
bool MarkdownView::hasSelection() const { return d->hasSelection(); }

void MarkdownView::selectAll() {
  // Nothing is laid out for it: the selection is positions in the text, drawn where it shows.
  if (d->laid.empty()) return;
  d->allSelected = true;
  d->anchor = {0, 0};
  // Puts the cursor at the end of the last block, because allSelected is set.
  d->clampSelection();
  d->repaint();
}

void MarkdownView::copySelection() const {
  // The rest of the text is parsed first, and each slice moves the cursor on, so the copy holds
  // the whole document.
  if (d->allSelected) d->finishParse();
  if (d->hasSelection()) QGuiApplication::clipboard()->setText(d->selectedText());
}

QStringList MarkdownView::links() const {
  finishLayout();
  QStringList out;
  for (const auto& l : d->laid) {
    if (l.block->kind == MdKind::text) out << l.block->content.links;
    if (l.block->kind == MdKind::table)
      for (const MdText& row : l.block->table->rows) out << row.links;
  }
  return out;
}

QList<MarkdownTableProbe> MarkdownView::tables() const {
  finishLayout();
  QList<MarkdownTableProbe> out;
  for (size_t i = 0; i < d->laid.size(); ++i) {
    const auto& l = d->laid[i];
    if (l.block->kind != MdKind::table) continue;
    const MdTable& t = *l.block->table;
    MarkdownTableProbe probe;
    probe.area = QRect(d->left(*l.block), d->tops[i], std::min(d->tableWidth(l), d->room(*l.block)), l.height);
    probe.scrollMax = std::max(0, d->tableWidth(l) - d->room(*l.block));
    probe.rows = int(t.rows.size());
    probe.columns = t.columns;
    probe.rowsLaidOut = int(l.rows.size());
    out << probe;
  }
  return out;
}

QList<CodeBlockWrapper*> MarkdownView::codeBlocks() const {
  finishLayout();
  QList<CodeBlockWrapper*> out;
  for (const auto& l : d->laid) {
    if (l.wrapper) out << l.wrapper.data();
  }
  return out;
}

int MarkdownView::blocksLaidOut() const {
  return int(std::count_if(d->laid.begin(), d->laid.end(), [](const Impl::Laid& l) {
    return !l.pieces.empty() || l.wrapper || !l.rows.empty();
  }));
}

bool MarkdownView::settled() const { return d->doc.complete() && (d->width <= 0 || d->allExact()); }

int MarkdownView::blockCount() const { return int(d->laid.size()); }

void MarkdownView::finishLayout() const {
  // A view that was never laid out takes its own width, or 400 when it has none, since the probes
  // need real positions.
  if (d->width <= 0) d->setWidth(width() > 0 ? width() : 400);
  d->finish();
}

int MarkdownView::heightForWidth(int width) const {
  // Once the view has its width, other widths are asked about for size hints only: those are
  // guessed, and the blocks stay laid out at the width they show at.
  if (d->sized && d->width > 0 && width != d->width) return d->estimateTotal(width);
  // Before the first resize the layout's question is the best sign of the coming width, so it is
  // taken on and laid out right away.
  d->setWidth(width);
  d->layoutThrough(d->visibleBottom());
  return d->total;
}

QSize MarkdownView::sizeHint() const {
  // As wide as its longest line, up to a usual window; as high as that width needs.
  const int natural = d->laid.empty() ? 0 : d->laid.back().widest;
  const int w = d->width > 0 ? d->width : std::max(1, natural);
  return {natural, heightForWidth(w)};
}

QSize MarkdownView::minimumSizeHint() const { return {0, 0}; }

bool MarkdownView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
      // Accepting the override makes Qt send the keys here as a normal key press, and not to a
      // shortcut of the window.
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void MarkdownView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  d->paint(p, event->rect());
}

void MarkdownView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int before = d->total;
  d->sized = true;
  d->setWidth(width());
  d->layoutThrough(d->visibleBottom());
  // Widgets are synced a turn later, when the resize is over and the visible region is the new
  // one.
  d->queueSync();
  if (d->total != before) updateGeometry();
}

void MarkdownView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (width() > 0) d->setWidth(width());
  d->layoutThrough(d->visibleBottom());
  d->syncCodeWidgets();
}

void MarkdownView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A scroll area scrolls by moving this widget. The paint event may cover just a strip then, so
  // the move is what tells that other blocks are near now.
  d->queueSync();
}

void MarkdownView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const QPoint p = event->position().toPoint();
  d->pressPoint = p;
  d->pressLink.clear();
  const Pos at = d->hit(p, &d->pressLink);
  d->allSelected = false;
  // Shift keeps the old anchor and moves the other end only. A plain press sets both to one place,
  // which is an empty selection.
  if (event->modifiers() & Qt::ShiftModifier && d->anchor.block >= 0) d->cursor = at;
  else d->anchor = d->cursor = at;
  d->selecting = true;
  d->repaint();
}

void MarkdownView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (d->selecting && (event->buttons() & Qt::LeftButton)) {
    // Moving 2 across and 1 down makes 3, less than the slop of 4, and still counts as a click.
    // Once something is selected the slop no longer applies, so a drag can go back to its start.
    if ((p - d->pressPoint).manhattanLength() < kDragSlop && d->anchor == d->cursor) return;
    d->cursor = d->hit(p);
    d->repaint();
    return;
  }
  QString link;
  d->hit(p, &link);
  setCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void MarkdownView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  d->selecting = false;
  const QPoint p = event->position().toPoint();
  // A link opens only when nothing is selected, the pointer hardly moved, and press and release
  // are on the same link. The check of the address comes last, before the handler is called.
  if (!d->hasSelection() && !d->pressLink.isEmpty() && (p - d->pressPoint).manhattanLength() < kDragSlop) {
    QString link;
    d->hit(p, &link);
    if (link == d->pressLink && d->onLink && isAllowedLink(link)) d->onLink(link);
  }
}

void MarkdownView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The word under the pointer (a CJK character is a word of its own).
  const Pos at = d->hit(event->position().toPoint());
  if (at.block < 0) return;
  const MdBlock& b = *d->laid[size_t(at.block)].block;
  if (b.kind != MdKind::text && b.kind != MdKind::code) return;
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, b.content.text);
  words.setPosition(at.at);
  // In "one two", a double click at 5 gives 4 as the start and 7 as the end. A position on a
  // boundary is itself the start, as going back from there would take in the word before. The
  // finder moves with each search, so it is set again for the end.
  const qsizetype start = words.isAtBoundary() ? at.at : words.toPreviousBoundary();
  words.setPosition(at.at);
  const qsizetype end = words.toNextBoundary();
  if (start < 0 || end < 0 || start >= end) return;
  d->allSelected = false;
  d->anchor = {at.block, start};
  d->cursor = {at.block, end};
  // The button is still down, and the next move would otherwise drag the cursor and shrink the
  // chosen word.
  d->selecting = false;
  d->repaint();
}

void MarkdownView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    copySelection();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    selectAll();
    return;
  }
  const int key = event->key();
  if ((event->modifiers() & Qt::ShiftModifier) &&
      (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
    if (d->cursor.block < 0) {
      if (d->laid.empty()) return;
      // Without a cursor, Shift and an arrow start from the beginning of the document.
      d->anchor = d->cursor = {0, 0};
    }
    d->allSelected = false;
    d->moveCursor(key);
    d->repaint();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MarkdownView::wheelEvent(QWheelEvent* event) {
  const QPoint p = event->position().toPoint();
  const int dx = sidewaysWheel(event);
  if (dx != 0 && !d->laid.empty() && d->width > 0) {
    const int i = d->blockAt(p.y());
    auto& l = d->laid[size_t(i)];
    // Only a table's bar is handled here, since a code pane takes its own wheel events. Everything
    // else is ignored and so reaches the scroll area around.
    if (l.bar && l.bar->isVisible()) {
      l.bar->setValue(l.bar->value() - dx);
      event->accept();
      return;
    }
  }
  event->ignore();
}

void MarkdownView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // A menu or another window keeps the selection; a click elsewhere in the app ends it.
  if (event->reason() == Qt::MouseFocusReason || event->reason() == Qt::TabFocusReason) {
    d->allSelected = false;
    d->anchor = d->cursor = {};
    d->repaint();
  }
}

MarkdownView* chatMarkdownConfig(const QString& text, const QColor& color, QWidget* parent) {
  auto* view = new MarkdownView(color, parent);
  // The view has no width yet unless a layout gave it one, so this parses the first slice and
  // leaves the layout for the first size.
  view->setMarkdown(text);
  return view;
}
