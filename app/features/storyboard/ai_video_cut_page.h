#pragma once
// The segment editor "/aiVideoCut": the cut's title and every segment with the flagged words
// in red, each edited in place (one text at a time), the replace-all dialog and next, which
// has the back end cut the texts again and submits once nothing is flagged.
// Opened by the creation page with {titleModel, postData, segments, module_info, local_artInfo}.
//
// Segment cards are built as they scroll into view; each keeps its editor record and its
// field for the page's life, so scrolling keeps typed text and the edit state.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/page.h"
#include "app/core/text_split.h"

class AiVideoCutLogic;
class QLabel;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;
struct SegmentEditor;

// One text's area: the marked text, or its field while its editor is editing.
class CutTextBox : public QWidget {
 public:
  CutTextBox(SegmentEditor& editor, qint64 maxLength, QWidget* parent = nullptr);
  ~CutTextBox() override;

  // The model's text, marked by `split`; the field (when made) takes it too.
  void setModel(const QString& text, const std::function<QList<TextSplitPart>(const QString&)>& split);
  const QString& text() const { return text_; }
  const QList<TextSplitPart>& parts() const { return parts_; }
  bool editing() const;
  // The field, made at the first edit and kept; nullptr before.
  QTextEdit* field() const { return field_; }
  // Shows the field on this editor and gives it the focus.
  void startEditing();
  // Takes the focus from the field.
  void dropFocus();
  // Typed text after the rules: no line breaks, at most max_length units.
  std::function<void(const QString&)> onEdited;
  std::function<void()> onTapped;
  std::function<void()> onDone;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void modeChanged();
  void fieldChanged();
  void syncField();
  void setFieldText(const QString& text, int cursor);
  int linesFor(int width, const QString& text) const;
  double lineAdvance() const;
  QFont textFont() const;

  SegmentEditor& editor_;
  qint64 maxLength_;
  QString text_;
  QList<TextSplitPart> parts_;
  std::function<QList<TextSplitPart>(const QString&)> split_;
  QTextEdit* field_ = nullptr;
  bool settingField_ = false;
};

class AiVideoCutPage : public Page {
 public:
  explicit AiVideoCutPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoCutPage() override;

  const std::shared_ptr<AiVideoCutLogic>& logic() const { return logic_; }

  // Ends editing everywhere; the keyboard focus stays where it is when `keepFocus` is set.
  void unfocusInputs(bool keepFocus = false);
  void onNextTap();
  void onReplaceTap();
  void onReplaceConfirmed(const QString& src, const QString& dst);

  // For tests and screenshots.
  QScrollArea* body() const { return body_; }
  QWidget* titleSection() const { return titleSection_; }
  CutTextBox* titleBox() const { return titleBox_; }
  QLabel* titleCounter() const { return titleCounter_; }
  int segmentCardCount() const { return int(cards_.size()); }
  // The text box and counter of a built card; nullptr while it is not built.
  CutTextBox* segmentBox(int index) const;
  QLabel* segmentCounter(int index) const;
  QWidget* segmentCard(int index) const;
  int builtCardCount() const;
  QWidget* replaceButton() const { return replace_; }
  QWidget* nextButton() const { return next_; }
  double keyboardInsetSeen() const { return keyboardInset_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Card;
  void buildUi();
  void render();
  void syncCards();
  void buildVisibleCards();
  void buildCard(int index);
  void placeBar();
  void updateEnd();
  void startEditing(CutTextBox* box);
  QString counterText(int length, qint64 max) const;

  std::shared_ptr<AiVideoCutLogic> logic_;
  QWidget* appBar_ = nullptr;
  QScrollArea* body_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* titleSection_ = nullptr;
  CutTextBox* titleBox_ = nullptr;
  QLabel* titleCounter_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  QWidget* end_ = nullptr;
  QWidget* bar_ = nullptr;
  QWidget* replace_ = nullptr;
  QWidget* next_ = nullptr;
  QList<std::shared_ptr<Card>> cards_;
  double keyboardInset_ = -1.0;
};

void installAiVideoCutPage();
