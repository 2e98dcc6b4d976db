#pragma once
// The chat's markdown view: GitHub-flavoured markdown (fenced code, tables, checkbox items,
// footnotes, inline HTML, strikethrough, automatic links) from cmark-gfm's node tree, drawn
// by one widget: every text block is one text layout, made when it first shows; a table
// draws only the rows in view and scrolls sideways; code sits in a CodeBlockWrapper (its copy
// button) highlighted in the answer's one language. HTML in the text is shown as text and
// never interpreted; links keep only http, https and mailto addresses; nothing the text
// names is ever loaded. A streamed text parses and lays out again only the blocks its new
// piece changed. Selection runs over every block (mouse, shift+arrows, Ctrl+A, Ctrl+C) and
// copies the text as read.
//
//   MarkdownView* body = chatMarkdownConfig(answer, textColor);
//   body->setLinkHandler([](const QString& url) { ... });
//   body->setMarkdownSoon(liveText);   // streaming: at most one render per frame

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/paint/colors.h"

class CodeBlockWrapper;

// A selection's fill and text: the light pair on the light theme's page, the dark one in the
// dark theme and on code's dark fill (each at least 4.5:1).
inline constexpr ColorPair kMdSelectionFill{argb(0xFFB3D4FC), argb(0xFF264F78)};
inline constexpr ColorPair kMdSelectionText{argb(0xFF222222), argb(0xFFEEEEEE)};

// The size of the chat's paragraph text, screen units.
constexpr double kChatTextUnits = 30;

// The families of the chat's texts: the app's CJK face with colour emoji behind it, and the
// monospace face of code.
QStringList chatTextFamilies();
QStringList chatCodeFamilies();

// One table as shown (tests and probes).
struct MarkdownTableProbe {
  QRect area;         // in the view
  int scrollMax = 0;  // how far it scrolls sideways
  int rows = 0;       // the header included
  int columns = 0;
  int rowsLaidOut = 0;  // rows whose cells have a text layout now
};

class MarkdownView : public QWidget {
 public:
  explicit MarkdownView(const QColor& textColor, QWidget* parent = nullptr);
  ~MarkdownView() override;

  // Renders `text` now (a long one: its start now, the rest a slice per event-loop turn).
  void setMarkdown(const QString& text);
  // Renders the latest text given after the next frame; earlier texts of the frame are skipped.
  void setMarkdownSoon(const QString& text);
  const QString& markdown() const { return text_; }
  // The detected code language ("" when none).
  const QString& language() const { return language_; }
  // Called with the address of a tapped link (only http, https and mailto reach it).
  void setLinkHandler(std::function<void(const QString&)> handler);
  // Installed on the view and every widget it makes, so the owner sees presses on the text.
  void setInputFilter(QObject* filter);

  // The text as read, and the selected part of it.
  QString plainText() const;
  QString selectedText() const;
  void selectAll();
  bool hasSelection() const;
  // Puts the selection on the clipboard.
  void copySelection() const;

  // What the last render made (tests and probes). Each finishes the parse and the layout.
  int renderCount() const { return renders_; }
  QStringList links() const;
  QList<MarkdownTableProbe> tables() const;
  QList<CodeBlockWrapper*> codeBlocks() const;
  // How many blocks have a text layout now, and how many blocks there are.
  int blocksLaidOut() const;
  int blockCount() const;
  // Nothing waits to be parsed or laid out.
  bool settled() const;
  // Parses and lays out everything still waiting.
  void finishLayout() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  friend class MarkdownCodePane;
  struct Impl;
  std::unique_ptr<Impl> d;
  QString text_;
  QString language_;
  int renders_ = 0;
};

// The one markdown set-up of chat texts: `text` rendered in `color`.
MarkdownView* chatMarkdownConfig(const QString& text, const QColor& color, QWidget* parent = nullptr);
