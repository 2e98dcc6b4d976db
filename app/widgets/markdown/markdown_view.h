#pragma once
// The chat's markdown view: GitHub-flavoured markdown (fenced code, tables, checkbox items,
// footnotes, inline HTML, strikethrough, automatic links) built from cmark-gfm's node tree
// into widgets: text blocks as rich text, tables in a sideways-scrolling area, code in a
// CodeBlockWrapper highlighted in the answer's one language. HTML in the text is shown as
// text and never interpreted; links keep only http, https and mailto addresses; nothing the
// text names is ever loaded.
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

class QScrollArea;
class CodeBlockWrapper;

// The size of the chat's paragraph text, screen units.
constexpr double kChatTextUnits = 30;

// The families of the chat's texts: the app's CJK face with colour emoji behind it, and the
// monospace face of code.
QStringList chatTextFamilies();
QStringList chatCodeFamilies();

class MarkdownView : public QWidget {
 public:
  explicit MarkdownView(const QColor& textColor, QWidget* parent = nullptr);
  ~MarkdownView() override;

  // Renders `text` now.
  void setMarkdown(const QString& text);
  // Renders the latest text given after the next frame; earlier texts of the frame are skipped.
  void setMarkdownSoon(const QString& text);
  const QString& markdown() const { return text_; }
  // The detected code language ("" when none).
  const QString& language() const { return language_; }
  // Called with the address of a tapped link (only http, https and mailto reach it).
  void setLinkHandler(std::function<void(const QString&)> handler);
  // Installed on every widget the view makes, so the owner sees presses on selectable text.
  void setInputFilter(QObject* filter);

  // What the last render made (tests and probes).
  int renderCount() const { return renders_; }
  QStringList textBlocksHtml() const;
  QList<QScrollArea*> tables() const;
  QList<CodeBlockWrapper*> codeBlocks() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
  QString text_;
  QString language_;
  int renders_ = 0;
};

// The one markdown set-up of chat texts: `text` rendered in `color`.
MarkdownView* chatMarkdownConfig(const QString& text, const QColor& color, QWidget* parent = nullptr);
