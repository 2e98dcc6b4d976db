/*
 * Turns Markdown text into a column of Qt widgets and updates that column cheaply while the text
 * grows. A render parses the text with cmark-gfm, gives each top-level node a key made from its
 * source, keeps the leading widgets whose keys still match and builds the rest again. Inline
 * content becomes rich text for self-measuring labels, while quotes, lists, code and tables get
 * container widgets around such labels. One running count of text blocks limits the work: past the
 * limit the remaining nodes become plain text. Link clicks pass a scheme check before they reach
 * the handler.
 */
#include "app/widgets/markdown/markdown_view.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <mutex>
#include <utility>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/widgets/code_block_frame.h"
#include "app/widgets/colors.h"
#include "app/widgets/markdown/code_highlighter.h"
#include "app/widgets/markdown/code_language.h"

namespace {

// Deeper quotes and lists become plain text: the widget tree and the stack stay small.
constexpr int kMaxBlockDepth = 16;
// After this many text blocks the rest of the answer is one plain text block, cut to a
// length that a label lays out quickly.
constexpr int kMaxTextBlocks = 300;
constexpr qsizetype kMaxRestChars = 20000;
// That plain text is shown in labels of about this many characters, so that a streamed answer
// lays out only its last one again.
constexpr qsizetype kRestChunkChars = 400;
constexpr double kBlockGap = 6;         // screen units above and below every block
constexpr double kParagraphSize = kChatTextUnits;
constexpr int kHeadingSizes[] = {24, 20, 16, 12, 12, 12};  // logical pixels
constexpr double kListIndent = 50;      // screen units
constexpr int kListItemGap = 4;
constexpr double kCodePadding = 16;     // screen units
constexpr double kCodeSize = 24;        // screen units
constexpr int kCodeRadius = 8;
constexpr QColor kCodeFill = argb(0xFF282C34);
constexpr ColorPair kInlineCodeFill{argb(0xFFF5F5F7), argb(0xFF1E1E1E)};
constexpr ColorPair kQuoteBar{argb(0xFFD0D7DE), argb(0xFF57606A)};
constexpr QColor kQuoteText = argb(0xFF57606A);
constexpr ColorPair kTableLine{argb(0xFFD0D7DE), argb(0xFF3A3F46)};
constexpr QColor kLinkColor = kPrimaryColor;

const char* const kExtensions[] = {"table", "strikethrough", "autolink", "tasklist"};

// Shown as links; only the ones isAllowedLink passes are ever opened.
bool isShownLink(const char* url) {
  // A relative address has an empty scheme and fails here, so inlineHtml writes its text without
  // an anchor.
  if (!url || !*url) return false;
  const QString scheme = QUrl(QString::fromUtf8(url)).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
         scheme == QLatin1String("mailto");
}

// Stricter than isShownLink, and asked at the click: ftp is shown as a link but not passed on, a
// web address needs a host, and mailto needs something after the colon.
bool isAllowedLink(const char* url) {
  if (!url || !*url) return false;
  const QUrl parsed(QString::fromUtf8(url), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !parsed.host().isEmpty();
  return scheme == QLatin1String("mailto") && !parsed.path().isEmpty();
}

// Null gives an empty string. Double quotes are escaped as well as angle brackets and ampersands,
// so the result also fits inside the quoted href that inlineHtml writes.
QString escaped(const char* s) { return QString::fromUtf8(s ? s : "").toHtmlEscaped(); }

bool isType(cmark_node* node, const char* name) {
  const char* t = cmark_node_get_type_string(node);
  return t && qstrcmp(t, name) == 0;
}

// Frees the tree and the parser together.
struct ParsedDoc {
  cmark_parser* parser = nullptr;
  cmark_node* doc = nullptr;
  // cmark_parser_finish hands the tree over to its caller, so freeing the parser alone would leak
  // it. Either pointer may still be null if a step did not get that far.
  ~ParsedDoc() {
    if (doc) cmark_node_free(doc);
    if (parser) cmark_parser_free(parser);
  }
};

// The inline content of `parent` as rich text; an iterator, so deep nesting costs no stack.
QString inlineHtml(cmark_node* parent, const QString& codeFill) {
  QString out;
  cmark_iter* it = cmark_iter_new(parent);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it);
    if (node == parent) continue;
    // Containers such as emphasis and links arrive twice, on entering and on leaving, which gives
    // their opening and closing tags. Text, code and breaks arrive once and are written whole.
    const bool enter = ev == CMARK_EVENT_ENTER;
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT: out += escaped(cmark_node_get_literal(node)); break;
      case CMARK_NODE_HTML_INLINE: out += escaped(cmark_node_get_literal(node)); break;
      case CMARK_NODE_SOFTBREAK: out += QLatin1Char(' '); break;
      case CMARK_NODE_LINEBREAK: out += QLatin1String("<br>"); break;
      case CMARK_NODE_CODE:
        // Rich text collapses runs of spaces, so the spaces in code become no-break spaces. The
        // replacement comes after the escaping and touches only the literal, not the spaces in the
        // span's own markup.
        out += QLatin1String("<span style=\"background-color:") + codeFill +
               QLatin1String(";font-family:'") + chatCodeFamilies().value(0) + QLatin1String("'\">") +
               escaped(cmark_node_get_literal(node)).replace(QLatin1Char(' '), QChar(0x00A0)) +
               QLatin1String("</span>");
        break;
      case CMARK_NODE_EMPH: out += enter ? QLatin1String("<i>") : QLatin1String("</i>"); break;
      case CMARK_NODE_STRONG: out += enter ? QLatin1String("<b>") : QLatin1String("</b>"); break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE:
        // A picture in the text shows its description only: answer pictures load elsewhere.
        if (isShownLink(cmark_node_get_url(node))) {
          out += enter ? QLatin1String("<a href=\"") + escaped(cmark_node_get_url(node)) +
                             QLatin1String("\" style=\"color:") + kLinkColor.name() + QLatin1String("\">")
                       : QStringLiteral("</a>");
        }
        break;
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        out += QLatin1String("<sup>[") + escaped(cmark_node_get_literal(node)) + QLatin1String("]</sup>");
        break;
      default:
        // Strikethrough comes from an extension whose node type is not a compile-time constant, so
        // it is matched by name. Other unknown nodes add no markup, but the iterator still visits
        // their children.
        if (isType(node, "strikethrough")) out += enter ? QLatin1String("<s>") : QLatin1String("</s>");
        break;
    }
  }
  cmark_iter_free(it);
  return out;
}

// Every text of `parent` with a line break after each block; for blocks nested too deep.
QString flatText(cmark_node* parent) {
  QString out;
  cmark_iter* it = cmark_iter_new(parent);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it);
    const char* literal = cmark_node_get_literal(node);
    if (ev == CMARK_EVENT_ENTER && literal && cmark_node_first_child(node) == nullptr) {
      // The text is escaped here because textLabel inserts its argument as HTML.
      out += escaped(literal);
    } else if (ev == CMARK_EVENT_EXIT && node != parent &&
               (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK &&
               !out.endsWith(QLatin1String("<br>"))) {
      // Blocks that end together share one break: a paragraph closing its item and its list adds a
      // single <br>, not three.
      out += QLatin1String("<br>");
    }
  }
  cmark_iter_free(it);
  return out;
}

// A label that measures itself on a document of its own, laid out once per asked width. Qt's
// label lays its text out twice for every size it reports (once more to put its width back)
// and about nine times for its first size hints; a whole answer asks hundreds of labels.
// The sizes are the ones Qt's label reports: the same document set-up and arithmetic. The
// label's own document is laid out only when it is painted or pressed.
class MarkdownTextLabel : public QLabel {
 public:
  using QLabel::QLabel;

  // The three size queries are const and share the mutable caches below. Each first compares the
  // label's current shape with the remembered one and drops the caches when it differs.
  QSize sizeHint() const override {
    hints();
    return sizeHint_;
  }
  QSize minimumSizeHint() const override {
    hints();
    return minimumSizeHint_;
  }
  int heightForWidth(int width) const override {
    if (changed()) forget();
    for (const auto& [w, h] : heights_) {
      if (w == width) return h;
    }
    const int h = measured(width).height();
    // The four slots are used in turn, so a fifth width overwrites the oldest entry. A layout that
    // swings between a few widths still finds its answers here.
    heights_[next_] = {width, h};
    next_ = (next_ + 1) % int(std::size(heights_));
    return h;
  }

 protected:
  bool event(QEvent* e) override {
    // Not on PolishRequest: every new widget gets one posted, and it changes nothing once the
    // label is polished (polishing itself comes as Polish).
    switch (e->type()) {
      // These events can change the font, style or margins without a setter that the shape
      // comparison would notice in time, so the measuring document is thrown away and built again
      // on the next query.
      case QEvent::FontChange:
      case QEvent::StyleChange:
      case QEvent::ContentsRectChange:
      case QEvent::Polish: forget(); break;
      default: break;
    }
    return QLabel::event(e);
  }

 private:
  // The label's sizeForWidth: `width` < 0 asks for the preferred size.
  QSize measured(int width) const {
    // A minimum width also replaces the -1 of a preferred-size query, so such a label is measured
    // at that minimum and adjustSize is not used.
    if (minimumWidth() > 0) width = std::max(width, minimumWidth());
    const QMargins m = contentsMargins();
    const int extra = 2 * margin();
    QTextDocument& doc = document();
    if (!wordWrap()) {
      doc.setTextWidth(-1);
    } else if (width >= 0) {
      // Margins come off before the layout and are added back below. With a width of 200, a margin
      // of 4 and contents margins of 10 on each side, the text gets 200 - 8 - 20 = 172.
      doc.setTextWidth(std::max(width - extra - m.left() - m.right(), 0));
    } else {
      // With no width asked, the document picks a width of its own that balances lines against
      // height.
      doc.adjustSize();
    }
    const QSizeF size = doc.size();
    return QSize(qCeil(size.width()) + extra + m.left() + m.right(), qCeil(size.height()) + extra + m.top() + m.bottom())
        .expandedTo(minimumSize());
  }

  QTextDocument& document() const {
    // Built on first use and kept until forget(), so several widths are measured on one parsed
    // document and only the line layout is repeated.
    if (!document_) {
      document_ = std::make_unique<QTextDocument>();
      document_->setUndoRedoEnabled(false);
      document_->setDefaultFont(font());
      if (textFormat() == Qt::PlainText) document_->setPlainText(text());
      else document_->setHtml(text());
      QTextOption option = document_->defaultTextOption();
      option.setAlignment(alignment());
      option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
      document_->setDefaultTextOption(option);
      QTextFrameFormat frame = document_->rootFrame()->frameFormat();
      // A text document surrounds its content with a margin by default; left in, it would make
      // each reported size larger than the text.
      frame.setMargin(0);
      document_->rootFrame()->setFrameFormat(frame);
    }
    return *document_;
  }

  // QLabel's minimumSizeHint: the preferred size, the height of one line, the widest word.
  void hints() const {
    if (changed()) forget();
    // The size policy is compared separately because it is not part of Shape: changing it leaves
    // the text layout and the cached heights valid.
    if (hintsValid_ && hintsPolicy_ == sizePolicy()) return;
    // Polishing must come before measuring: it can change the font, and its Polish event runs
    // forget(), which would throw away hints computed earlier.
    ensurePolished();
    sizeHint_ = measured(-1);
    if (wordWrap()) {
      // Width 0 breaks the text wherever it may break, which leaves the widest word. The largest
      // widget width breaks it only at hard breaks, which gives the least height.
      minimumSizeHint_ = QSize(measured(0).width(), std::min(measured(QWIDGETSIZE_MAX).height(), sizeHint_.height()));
    } else {
      minimumSizeHint_ = sizeHint_;  // the width asked changes nothing without wrapping
    }
    hintsValid_ = true;
    hintsPolicy_ = sizePolicy();
  }

  // What the sizes depend on besides the font and style (their changes come as events).
  struct Shape {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    Qt::Alignment alignment;
    bool wrap = false;
    int margin = 0;
    QMargins contents;
    QSize minimum;
    bool operator==(const Shape&) const = default;
  };
  Shape shape() const { return {text(), textFormat(), alignment(), wordWrap(), margin(), contentsMargins(), minimumSize()}; }
  // Answers true only once for each change, because it stores the new shape as it compares. A
  // caller must therefore call forget() straight away, or the old sizes would pass as current.
  bool changed() const {
    if (shape_ == shape()) return false;
    shape_ = shape();
    return true;
  }

  void forget() const {
    // A width of -1 marks an empty slot. next_ may stay where it is, since all slots are empty
    // again.
    for (auto& entry : heights_) entry = {-1, -1};
    hintsValid_ = false;
    document_.reset();
  }

  mutable std::pair<int, int> heights_[4] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
  mutable int next_ = 0;
  mutable std::unique_ptr<QTextDocument> document_;
  mutable Shape shape_;
  mutable QSize sizeHint_;
  mutable QSize minimumSizeHint_;
  mutable QSizePolicy hintsPolicy_;
  mutable bool hintsValid_ = false;
};

// The dark ground of a code block, with square upper corners and rounded lower ones. The scroll
// area and label laid over it do not fill their own backgrounds, so this fill shows behind the
// code.
class CodeBlockView : public QWidget {
 public:
  explicit CodeBlockView(QWidget* parent = nullptr) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    const int pad = suRounded(kCodePadding);
    box->setContentsMargins(pad, pad, pad, pad);
  }
  void setContent(QWidget* content) { layout()->addWidget(content); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    // For a block 100 wide and 50 high with radius 8, the right edge stops at y = 42 and curves to
    // x = 92 on the bottom edge, with the corner itself as the control point.
    path.lineTo(r.right(), r.bottom() - kCodeRadius);
    path.quadTo(r.bottomRight(), QPointF(r.right() - kCodeRadius, r.bottom()));
    path.lineTo(r.left() + kCodeRadius, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - kCodeRadius));
    path.closeSubpath();
    p.fillPath(path, kCodeFill);
  }
};

// Draws a bar one pixel wide down the left edge. The layout that block() gives it starts further
// in, so the bar stays clear of the text. The colour is picked at each paint.
class QuoteBlock : public QWidget {
 public:
  explicit QuoteBlock(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, 0, 1, height()), pickThemeColor(kQuoteBar));
  }
};

// A table as wide as its cells need; the area scrolls sideways when it is wider than the answer.
class TableArea : public QScrollArea {
 public:
  explicit TableArea(QWidget* table, QWidget* parent = nullptr) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The table keeps its own size instead of being squeezed to the viewport; that is what makes
    // sideways scrolling possible.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(table);
    table->adjustSize();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed once, so the table must have its final size by now. Room for the scroll
    // bar is included whether it shows or not; otherwise a wide table's last row would lie under
    // it.
    setFixedHeight(table->height() + horizontalScrollBar()->sizeHint().height());
    viewport()->setAutoFillBackground(false);
  }
  // A table 900 wide asks for 400 and one 250 wide asks for 250. The minimum width of 0 keeps a
  // wide table from widening the whole answer.
  QSize sizeHint() const override { return {std::min(widget()->width(), 400), height()}; }
  QSize minimumSizeHint() const override { return {0, height()}; }
};

}  // namespace

QStringList chatTextFamilies() {
  // The Part's "Helvetica Neue" with "Apple Color Emoji": the app's CJK face, then colour emoji.
  return {QApplication::font().family(), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")};
}

QStringList chatCodeFamilies() {
  // Listed in order of preference. Code blocks take the whole list, while inline code names only
  // the first family in its style.
  return {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace"),
          QStringLiteral("Noto Sans CJK SC")};
}

struct MarkdownView::Impl {
  // One top-level block as built, kept while its source stays the same, so a streamed answer
  // rebuilds only its growing end.
  struct Built {
    // Made by sourceKey, or a fixed word plus the theme for the plain-text rest.
    QByteArray key;
    // Null when block() has no widget for the node, or once a later render has taken the widget
    // over.
    QWidget* widget = nullptr;
    QStringList html;
    QList<QScrollArea*> tables;
    QList<CodeBlockWrapper*> codes;
    // How many text blocks this one added to the running count. A reused block adds the same
    // number again, so the limit falls at the same place as in a full rebuild.
    int made = 0;
    QList<std::pair<QString, QLabel*>> chunks;  // the plain labels of the rest
  };
  MarkdownView* view;
  QColor color;
  QVBoxLayout* outer = nullptr;
  QPointer<QWidget> content;
  std::function<void(const QString&)> onLink;
  QPointer<QObject> inputFilter;
  QString pending;
  bool scheduled = false;
  QString language;  // as found, possibly ""
  // While a block is being built, this and the two lists below collect that block's parts alone.
  // At the end of render() they are filled again with the parts of the whole answer, in order.
  QStringList blockHtml;
  QList<QScrollArea*> tables;
  QList<CodeBlockWrapper*> codes;
  // Counts calls of textLabel in the current render, so list markers, footnote numbers and tables
  // count too. Code blocks and the plain labels of the rest do not.
  int made = 0;

  void own(QWidget* w) const {
    // The filter is attached while a widget is built. Widgets kept from an earlier render keep
    // whatever was attached then.
    if (inputFilter) w->installEventFilter(inputFilter);
  }

  QLabel* textLabel(const QString& html, const QFont& font, const QColor& textColor, int lineHeight,
                    QWidget* parent) {
    auto* label = new MarkdownTextLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, textColor);
    pal.setColor(QPalette::Text, textColor);
    label->setPalette(pal);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // Links must arrive through linkActivated, so that isAllowedLink is asked before anything is
    // opened.
    label->setOpenExternalLinks(false);
    label->setContextMenuPolicy(Qt::NoContextMenu);
    // The content is joined on after the arg() calls, so a percent sign followed by a digit in the
    // answer is not taken for a placeholder. A lineHeight of 160 gives line-height:160%.
    const QString block = QStringLiteral("<p style=\"margin:0;line-height:%1%;color:%2\">").arg(lineHeight).arg(textColor.name()) +
                          html + QLatin1String("</p>");
    label->setText(block);
    blockHtml << block;
    ++made;
    // The handler is looked up at the click, so one set after the label was built still works. An
    // address that isAllowedLink refuses does nothing.
    QObject::connect(label, &QLabel::linkActivated, view, [this](const QString& url) {
      if (onLink && isAllowedLink(url.toUtf8().constData())) onLink(url);
    });
    own(label);
    return label;
  }

  QFont textFont(double px, bool bold = false) const {
    QFont f;
    f.setFamilies(chatTextFamilies());
    // Qt accepts only pixel sizes above zero, so a very small scale still gives 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    if (bold) f.setWeight(QFont::Bold);
    return f;
  }

  QVBoxLayout* column(QWidget* w, int top = 0) const {
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, top, 0, top);
    // Each block has a gap above and a gap below, so two neighbours are two gaps apart. The
    // outermost column passes one gap as `top` to complete its first and last block.
    box->setSpacing(2 * suRounded(kBlockGap));
    return box;
  }

  void blocks(cmark_node* parent, QWidget* host, QVBoxLayout* into, const QColor& textColor, int depth) {
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
      // The limit is checked before each sibling, and the remaining siblings at this level go into
      // one label. On return, an enclosing level finds the limit reached too and folds its own
      // remaining nodes.
      if (made >= kMaxTextBlocks) {
        into->addWidget(restInOne(node, host, textColor));
        return;
      }
      // A node without a widget is skipped and leaves no empty place in the layout.
      if (QWidget* w = block(node, host, textColor, depth)) into->addWidget(w);
    }
  }

  QWidget* block(cmark_node* node, QWidget* host, const QColor& textColor, int depth) {
    const QString codeFill = pickThemeColor(kInlineCodeFill).name();
    // Top-level blocks have depth 0, and each quote, list item or footnote adds one. The content
    // of a seventeenth nested quote has depth 17 and is flattened here.
    if (depth > kMaxBlockDepth) return textLabel(flatText(node), textFont(sp(kParagraphSize)), textColor, 160, host);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        return textLabel(inlineHtml(node, codeFill), textFont(sp(kParagraphSize)), textColor, 160, host);
      case CMARK_NODE_HEADING: {
        // Level 3 takes index 2, which is 16 pixels. The clamp keeps the index inside the six
        // sizes. Unlike paragraphs, headings do not go through sp().
        const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
        return textLabel(inlineHtml(node, codeFill), textFont(kHeadingSizes[level - 1], true), textColor, 125, host);
      }
      case CMARK_NODE_HTML_BLOCK:
        // Raw HTML is shown as its source. Escaping comes before the line breaks are put in,
        // because the added <br> tags would otherwise be escaped as well.
        return textLabel(escaped(cmark_node_get_literal(node)).trimmed().replace(QLatin1Char('\n'), QLatin1String("<br>")),
                         textFont(sp(kParagraphSize)), textColor, 160, host);
      case CMARK_NODE_THEMATIC_BREAK: {
        auto* line = new QWidget(host);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, pickThemeColor(kTableLine));
        line->setPalette(pal);
        return line;
      }
      case CMARK_NODE_BLOCK_QUOTE: {
        auto* quote = new QuoteBlock(host);
        auto* box = column(quote);
        // One pixel for the bar that QuoteBlock paints and eight between it and the text; this
        // replaces the margins set by column().
        box->setContentsMargins(1 + 8, 0, 0, 0);
        // The quote's colour is handed down in place of textColor, so lists and nested quotes
        // inside it are grey too.
        blocks(node, quote, box, kQuoteText, depth + 1);
        own(quote);
        return quote;
      }
      case CMARK_NODE_LIST: return list(node, host, textColor, depth);
      case CMARK_NODE_CODE_BLOCK: return code(node, host);
      case CMARK_NODE_FOOTNOTE_DEFINITION: {
        auto* note = new QWidget(host);
        auto* box = column(note);
        // The number is a label of its own above the note's blocks, and counts as a text block.
        box->addWidget(textLabel(QLatin1String("<sup>[") + escaped(cmark_node_get_literal(node)) +
                                     QLatin1String("]</sup>"),
                                 textFont(sp(kParagraphSize)), textColor, 160, note));
        blocks(node, note, box, textColor, depth + 1);
        return note;
      }
      default:
        // Table nodes also belong to an extension, so they cannot be a case of the switch and are
        // recognised by name.
        if (isType(node, "table")) return table(node, host, textColor);
        return nullptr;
    }
  }

  // The plain text of one block: its texts, a line break after each block in it.
  static QString plainText(cmark_node* node) {
    QString text;
    cmark_iter* it = cmark_iter_new(node);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
      cmark_node* n = cmark_iter_get_node(it);
      const char* literal = cmark_node_get_literal(n);
      // The literal is not escaped, because restLabel shows it as plain text. Code blocks are
      // visited only on entering, so they get no extra line break; their literal brings its own.
      if (ev == CMARK_EVENT_ENTER && literal && !cmark_node_first_child(n)) text += QString::fromUtf8(literal);
      else if (ev == CMARK_EVENT_EXIT && (cmark_node_get_type(n) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK) text += QLatin1Char('\n');
    }
    cmark_iter_free(it);
    return text;
  }

  // Neither counted in `made` nor listed in blockHtml, unlike the labels of textLabel. It has no
  // link handling, since plain text holds no anchors.
  QLabel* restLabel(const QString& text, QWidget* host, const QColor& textColor) {
    auto* label = new MarkdownTextLabel(host);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(sp(kParagraphSize)));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, textColor);
    label->setPalette(pal);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    own(label);
    return label;
  }

  // `from` and the blocks after it as one plain text, cut to kMaxRestChars.
  QLabel* restInOne(cmark_node* from, QWidget* host, const QColor& textColor) {
    QString text;
    for (cmark_node* node = from; node; node = cmark_node_next(node)) {
      text += plainText(node);
      // Stops reading further blocks once the cut is reached, so a very long remainder is not
      // collected in full. The ellipsis comes on top of the permitted length.
      if (text.size() > kMaxRestChars) {
        text.truncate(kMaxRestChars);
        text += QChar(0x2026);
        break;
      }
    }
    return restLabel(text, host, textColor);
  }

  // `from` and the blocks after it as one plain text, cut to kMaxRestChars, in labels of
  // whole blocks; the labels of `old` whose text stays the same are kept.
  void rest(cmark_node* from, Built& into, Built* old, const QColor& textColor) {
    QStringList texts;
    QString current;
    qsizetype total = 0;
    for (cmark_node* node = from; node; node = cmark_node_next(node)) {
      const QString text = plainText(node);
      current += text;
      total += text.size();
      const bool cut = total > kMaxRestChars;
      if (cut) {
        // If this block brings the total to 20150, its last 150 characters go and the ellipsis
        // follows. The total was within the limit before this block, so the surplus lies inside
        // the block just added.
        current.chop(total - kMaxRestChars);
        current += QChar(0x2026);
      }
      // A chunk closes only after a whole block. Blocks of 150, 180 and 200 characters make 150,
      // 330 and then 530, so the first label holds all three.
      if (current.size() >= kRestChunkChars || cut) texts << std::exchange(current, QString());
      if (cut) break;
    }
    if (!current.isEmpty()) texts << current;
    // The break between two labels stands for the line break that ends the first one.
    for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
      if (texts[i].endsWith(QLatin1Char('\n'))) texts[i].chop(1);
    }
    // The old container is taken over only under the same theme, because its labels carry their
    // colour. Emptying the old pointer keeps render() from deleting the widget together with the
    // unused blocks.
    if (old && old->widget && old->key == into.key) {
      into.widget = std::exchange(old->widget, nullptr);
      into.chunks = std::move(old->chunks);
    } else {
      into.widget = new QWidget(content);
      auto* box = new QVBoxLayout(into.widget);
      box->setContentsMargins(0, 0, 0, 0);
      box->setSpacing(0);
      own(into.widget);
    }
    // Both branches above leave a container made by this function, so its layout is known to be a
    // QVBoxLayout.
    auto* box = static_cast<QVBoxLayout*>(into.widget->layout());
    qsizetype kept = 0;
    while (kept < into.chunks.size() && kept < texts.size() && into.chunks[kept].first == texts[kept]) ++kept;
    // Labels from the first difference on are replaced. While text is streamed in, that is usually
    // just the last one. Hiding removes them from view at once, and the deletion waits for the
    // event loop.
    for (qsizetype i = kept; i < into.chunks.size(); ++i) {
      QLabel* label = into.chunks[i].second;
      box->removeWidget(label);
      label->hide();
      label->deleteLater();
    }
    into.chunks.resize(kept);
    for (qsizetype i = kept; i < texts.size(); ++i) {
      QLabel* label = restLabel(texts[i], into.widget, textColor);
      box->addWidget(label);
      into.chunks.append({texts[i], label});
    }
  }

  QWidget* list(cmark_node* node, QWidget* host, const QColor& textColor, int depth) {
    auto* listWidget = new QWidget(host);
    auto* box = new QVBoxLayout(listWidget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(kListItemGap);
    const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    // A list that starts at 3 is marked 3., 4. and so on. The number advances for task items too,
    // although their box replaces it.
    int number = cmark_node_get_list_start(node);
    // Looked up once and remembered, so the extensions must be registered before the first list is
    // built; render() does that before it builds any block.
    static cmark_syntax_extension* tasklist = cmark_find_syntax_extension("tasklist");
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item), ++number) {
      auto* row = new QWidget(listWidget);
      auto* grid = new QGridLayout(row);
      grid->setContentsMargins(0, 0, 0, 0);
      grid->setHorizontalSpacing(0);
      grid->setVerticalSpacing(0);
      QString marker = ordered ? QString::number(number) + QLatin1Char('.') : QStringLiteral("•");
      // Asked for each item, because one list may mix task items with ordinary ones.
      if (tasklist && cmark_node_get_syntax_extension(item) == tasklist) {
        marker = cmark_gfm_extensions_get_tasklist_item_checked(item) ? QStringLiteral("☑") : QStringLiteral("☐");
      }
      QLabel* mark = textLabel(marker.toHtmlEscaped(), textFont(sp(kParagraphSize)), textColor, 160, row);
      // textLabel turns wrapping on; a marker must stay on one line in its narrow column. The
      // fixed width lines up the text of all items, and right alignment puts the markers next to
      // it.
      mark->setWordWrap(false);
      mark->setFixedWidth(suRounded(kListIndent));
      mark->setAlignment(Qt::AlignRight | Qt::AlignTop);
      mark->setContentsMargins(0, 0, suRounded(10), 0);
      grid->addWidget(mark, 0, 0, Qt::AlignTop);
      auto* body = new QWidget(row);
      auto* bodyBox = column(body);
      blocks(item, body, bodyBox, textColor, depth + 1);
      grid->addWidget(body, 0, 1);
      // The body takes all the width left over by the marker column.
      grid->setColumnStretch(1, 1);
      box->addWidget(row);
    }
    return listWidget;
  }

  QWidget* code(cmark_node* node, QWidget* host) {
    const QString text = QString::fromUtf8(cmark_node_get_literal(node));
    QString body = text;
    // A fenced block's literal ends with a line break, which would show as an empty last line.
    // Only one is removed, so blank lines that belong to the code remain.
    if (body.endsWith(QLatin1Char('\n'))) body.chop(1);
    // The language was detected once from the whole answer, so all its code blocks share it.
    // Without one, JavaScript colouring is the fallback, while the wrapper still receives the
    // empty name.
    const QString shownLanguage = language.isEmpty() ? QStringLiteral("javascript") : language;
    QFont font;
    font.setFamilies(chatCodeFamilies());
    font.setPixelSize(std::max(1, suRounded(kCodeSize)));
    font.setWeight(QFont::Normal);
    // Made from the outside in, each in its place: a widget moved into another is polished
    // again.
    auto* frame = new CodeBlockView;
    auto* wrapper = new CodeBlockWrapper(frame, body, language, host);
    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* label = new MarkdownTextLabel(scroll->viewport());
    label->setTextFormat(Qt::RichText);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContextMenuPolicy(Qt::NoContextMenu);
    label->setText(QStringLiteral("<p style=\"margin:0;line-height:160%;color:") + solarized::kPlain.name() +
                   QLatin1String("\">") + highlightCode(body, shownLanguage) + QLatin1String("</p>"));
    own(label);
    scroll->setWidget(label);
    // The label does not wrap, so this gives it the width of its longest line, and the area
    // scrolls sideways. The height is fixed from it next, with room for the scroll bar.
    label->adjustSize();
    scroll->setFixedHeight(label->height() + scroll->horizontalScrollBar()->sizeHint().height());
    frame->setContent(scroll);
    // The code shows on the frame's fill; only the scroll bar takes a style sheet (one widget
    // to polish instead of the area's whole tree).
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns the background fill on for the widget it is
    // given.
    label->setAutoFillBackground(false);
    scroll->horizontalScrollBar()->setStyleSheet(QStringLiteral("background: transparent;"));
    wrapper->setTextColor(solarized::kPlain);
    own(wrapper);
    codes << wrapper;
    return wrapper;
  }

  // One rich-text table: a label per cell costs too much for a streamed answer.
  QWidget* table(cmark_node* node, QWidget* host, const QColor& textColor) {
    const QString codeFill = pickThemeColor(kInlineCodeFill).name();
    // The cells' padding once for the table: the parser reads a style for every cell otherwise.
    QString html = QStringLiteral("<style>td, th { padding-left:8px; padding-right:8px; padding-top:4px; padding-bottom:4px; }</style>"
                                  "<table cellspacing=\"0\" border=\"1\" style=\"border-collapse:collapse;border-color:") +
                   pickThemeColor(kTableLine).name() + QLatin1String("\">");
    for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
      // Header cells become <th>, which rich text shows bold.
      const bool head = cmark_gfm_extensions_get_table_row_is_header(row);
      html += QLatin1String("<tr>");
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        html += QLatin1String(head ? "<th>" : "<td>") + inlineHtml(cell, codeFill) + QLatin1String(head ? "</th>" : "</td>");
      }
      html += QLatin1String("</tr>");
    }
    html += QLatin1String("</table>");
    QLabel* label = textLabel(html, textFont(sp(kParagraphSize)), textColor, 160, nullptr);
    // Wrapping must be off before TableArea is made: its constructor sizes the table and fixes the
    // height. The label has no parent until the area takes it over.
    label->setWordWrap(false);
    auto* area = new TableArea(label, host);
    // A scroll area receives its mouse and wheel events on the viewport, so the filter goes there.
    own(area->viewport());
    tables << area;
    return area;
  }

  // The top-level blocks of the last render, in document order; the next render compares itself
  // with them by position.
  QList<Built> built;
  QVBoxLayout* contentBox = nullptr;

  static QByteArray sourceKey(cmark_node* node, const QList<QByteArrayView>& lines, const QString& lang, bool dark) {
    // The theme is part of the key because colours are written into the labels' HTML when they are
    // built.
    QByteArray key = QByteArray(cmark_node_get_type_string(node)) + (dark ? ":d:" : ":l:");
    // More text can change the language detected for the whole answer, and with it the colouring
    // of a code block whose own lines are unchanged.
    if (cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK) key += lang.toUtf8() + ':';
    // cmark counts lines from 1, hence the i - 1 below. The clamping keeps a missing start line or
    // an end past the text inside the list.
    const int first = std::max(1, cmark_node_get_start_line(node));
    const int last = std::min(int(lines.size()), cmark_node_get_end_line(node));
    for (int i = first; i <= last; ++i) {
      key += lines[i - 1];
      key += '\n';
    }
    // What a later line can change without touching these ones: a link's reference defined
    // further down, a footnote reference whose note arrives later.
    cmark_iter* it = cmark_iter_new(node);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
      if (ev != CMARK_EVENT_ENTER) continue;
      cmark_node* n = cmark_iter_get_node(it);
      // One character for each node's type, in reading order. When the definition of [docs]
      // arrives further down, plain text turns into a link, so both this sequence and the added
      // address differ.
      key += char('A' + (cmark_node_get_type(n) & 0x3F));
      if (const char* url = cmark_node_get_url(n)) key += QByteArray(url) + '\0';
    }
    cmark_iter_free(it);
    return key;
  }

  void render(const QString& text) {
    // The detector returns the language and the text to parse; only that returned text goes to the
    // parser.
    const CodeLanguage found = detectCodeLanguage(text);
    language = found.language;
    if (!content) {
      content = new QWidget(view);
      contentBox = column(content, suRounded(kBlockGap));
      contentBox->setAlignment(Qt::AlignTop);
      own(content);
      // At the view's width from the start: it lays its blocks out once as it is shown.
      content->resize(view->contentsRect().width(), content->height());
      outer->addWidget(content);
    }
    static std::once_flag registered;
    // Registration is global to the process, so it runs once however many views there are, and
    // before the lookups by name.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    ParsedDoc parsed;
    parsed.parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_SOURCEPOS);
    for (const char* name : kExtensions) {
      if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
        cmark_parser_attach_syntax_extension(parsed.parser, ext);
      }
    }
    const QByteArray utf8 = found.data.toUtf8();
    cmark_parser_feed(parsed.parser, utf8.constData(), size_t(utf8.size()));
    parsed.doc = cmark_parser_finish(parsed.parser);
    QList<QByteArrayView> lines;
    // Splits the text into views without copying, so utf8 must outlive them. For "a" and a final
    // line break, the condition from <= size also yields the empty last line.
    for (qsizetype from = 0; from <= utf8.size();) {
      qsizetype nl = utf8.indexOf('\n', from);
      if (nl < 0) nl = utf8.size();
      lines << QByteArrayView(utf8).sliced(from, nl - from);
      from = nl + 1;
    }
    const bool dark = isDarkTheme();
    QList<Built> next;
    int index = 0;
    // Stays true only along the unchanged beginning. If A B C becomes A B X D, then A and B are
    // kept while X and D are built.
    bool reusing = true;
    made = 0;
    for (cmark_node* node = parsed.doc ? cmark_node_first_child(parsed.doc) : nullptr; node;
         node = cmark_node_next(node), ++index) {
      if (made >= kMaxTextBlocks) {
        Built restBlock;
        restBlock.key = dark ? "rest:d" : "rest:l";
        // The labels of the previous rest can be continued only if everything before them was
        // reused and a block exists at the same position.
        rest(node, restBlock, reusing && index < built.size() ? &built[index] : nullptr, color);
        next << std::move(restBlock);
        break;
      }
      const QByteArray key = sourceKey(node, lines, language, dark);
      if (reusing && index < built.size() && built[index].key == key && built[index].widget) {
        // Leaves an empty entry behind, so the clean-up below does not delete the widget just
        // taken over.
        next << std::exchange(built[index], Built{});
        made += next.last().made;
        continue;
      }
      reusing = false;
      // Emptied for each block, so that its Built records its own parts and a later render can
      // reuse them without looking inside the widget.
      blockHtml.clear();
      tables.clear();
      codes.clear();
      const int before = made;
      Built b;
      b.key = key;
      b.widget = block(node, content, color, 0);
      b.html = blockHtml;
      b.tables = tables;
      b.codes = codes;
      b.made = made - before;
      next << b;
    }
    // Whatever still has a widget here was not reused. These go before the new blocks are placed,
    // so the positions below count only blocks that stay.
    for (Built& old : built) {
      if (!old.widget) continue;
      contentBox->removeWidget(old.widget);
      old.widget->hide();
      old.widget->deleteLater();
    }
    blockHtml.clear();
    tables.clear();
    codes.clear();
    // A new block lays itself out as it is shown: at the width it is going to have, so that the
    // heights its labels measure are the ones the view asks for next.
    const int blockWidth = content->contentsRect().width();
    int position = 0;
    for (const Built& b : next) {
      if (!b.widget) continue;
      // A kept block already at its place is not touched, which spares the layout a removal and an
      // insertion. Nodes without a widget do not advance the position.
      if (contentBox->indexOf(b.widget) != position) {
        contentBox->removeWidget(b.widget);
        contentBox->insertWidget(position, b.widget);
      }
      ++position;
      if (!b.widget->isVisible()) b.widget->resize(blockWidth, b.widget->height());
      b.widget->show();
      blockHtml << b.html;
      tables << b.tables;
      codes << b.codes;
    }
    built = std::move(next);
  }
};

MarkdownView::MarkdownView(const QColor& textColor, QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {
  // The view must be known before the first render, which uses it as the parent of the content and
  // as the context of the link connections.
  d->view = this;
  d->color = textColor;
  d->outer = new QVBoxLayout(this);
  d->outer->setContentsMargins(0, 0, 0, 0);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, textColor);
  pal.setColor(QPalette::Text, textColor);
  setPalette(pal);
}

MarkdownView::~MarkdownView() = default;

// Renders at once, in the caller's thread; language_ and the block lists are up to date when it
// returns.
void MarkdownView::setMarkdown(const QString& text) {
  text_ = text;
  d->render(text);
  language_ = d->language;
  ++renders_;
}

void MarkdownView::setMarkdownSoon(const QString& text) {
  d->pending = text;
  // Further calls before the frame only replace the pending text: three quick calls lead to one
  // render, of the third text.
  if (d->scheduled) return;
  d->scheduled = true;
  afterNextFrame(this, [this] {
    // Cleared before rendering, so a call made during the render schedules another one instead of
    // being swallowed.
    d->scheduled = false;
    const QString latest = std::exchange(d->pending, QString());
    setMarkdown(latest);
  });
}

void MarkdownView::setLinkHandler(std::function<void(const QString&)> handler) { d->onLink = std::move(handler); }
// Reaches only widgets built from now on, so set it before the first text if the whole answer
// should be covered. The pointer is guarded and becomes null when the filter is deleted.
void MarkdownView::setInputFilter(QObject* filter) { d->inputFilter = filter; }
// Holds the labels made by textLabel, list markers and tables included, in document order. Code
// blocks and the plain-text rest are missing from it.
QStringList MarkdownView::textBlocksHtml() const { return d->blockHtml; }
QList<QScrollArea*> MarkdownView::tables() const { return d->tables; }
QList<CodeBlockWrapper*> MarkdownView::codeBlocks() const { return d->codes; }

// The first render happens here, before the caller can set anything. A link handler set afterwards
// still works for these labels; an input filter does not reach them.
MarkdownView* chatMarkdownConfig(const QString& text, const QColor& color, QWidget* parent) {
  auto* view = new MarkdownView(color, parent);
  view->setMarkdown(text);
  return view;
}
