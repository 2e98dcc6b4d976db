#pragma once
// The style-5 creation panel below the stage: the template panel (class tabs, the more
// button and the row, led by the extra-picture card when the tool has one), the prompt panel
// (prompt box, count near the limit, expand button, model button, make-now button) and the
// credits row. While the groups load it shows only a spinner; without a shown class, nothing.

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include "app/core/task.h"
#include "app/state/credits_config.h"

class AiToolStyle5Logic;
class AiToolStyle5Page;
class PictureView;
class QLabel;
class QTextEdit;
class TemplatePanel;

// The credits row as rich text: the free uses when granted, else the cost and the balance
// when the cost is above 0, else "" (the row stays empty).
QString style5CreditsText(const CreditsConfig& config, const QString& balance);

// The model chip: the chosen model's name and an arrow.
class Style5ModelButton : public QAbstractButton {
 public:
  explicit Style5ModelButton(QWidget* parent = nullptr);
  void setName(const QString& name);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The make-now picture: fully opaque while the tool may submit, at 60 % otherwise.
class Style5MakeNowButton : public QAbstractButton {
 public:
  explicit Style5MakeNowButton(QWidget* parent = nullptr);
  void setActive(bool active);
  bool isActive() const { return active_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_ = false;
};

// The extra picture's card at the head of the template row.
class Style5AnyImageCard : public QWidget {
 public:
  Style5AnyImageCard(AiToolStyle5Page& page, AiToolStyle5Logic& logic, QWidget* parent = nullptr);
  bool hasPicture() const;
  bool isMarked() const;
  QAbstractButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void follow();

  AiToolStyle5Page& page_;
  AiToolStyle5Logic& logic_;
  PictureView* picture_ = nullptr;
  QAbstractButton* close_ = nullptr;
  QString shownPath_;
};

class Style5PromptPanel : public QWidget {
 public:
  Style5PromptPanel(AiToolStyle5Page& page, AiToolStyle5Logic& logic, QWidget* parent = nullptr);

  void render();
  QTextEdit* box() const { return box_; }
  QLabel* countLabel() const { return count_; }
  bool countShown() const;
  QAbstractButton* expandButton() const { return expand_; }
  Style5ModelButton* modelButton() const { return model_; }
  Style5MakeNowButton* makeNowButton() const { return makeNow_; }
  QWidget* actionBar() const { return bar_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onEdited();
  void takePrompt();
  void place();
  void submitFromPanel();

  AiToolStyle5Page& page_;
  AiToolStyle5Logic& logic_;
  QTextEdit* box_ = nullptr;
  QWidget* fade_ = nullptr;
  QLabel* count_ = nullptr;
  QAbstractButton* expand_ = nullptr;
  QWidget* bar_ = nullptr;
  Style5ModelButton* model_ = nullptr;
  Style5MakeNowButton* makeNow_ = nullptr;
  QString shown_;
  bool syncing_ = false;
};

class Style5CreationPanel : public QWidget {
 public:
  enum class Content { loading, empty, panel };

  Style5CreationPanel(AiToolStyle5Page& page, AiToolStyle5Logic& logic, QWidget* parent = nullptr);

  void render();
  Content content() const { return content_; }
  TemplatePanel* templates() const { return templates_; }
  Style5PromptPanel* prompt() const { return prompt_; }
  QLabel* creditsRow() const { return credits_; }
  QWidget* spinner() const { return spinner_; }
  Style5AnyImageCard* anyImageCard() const;

  bool promptHasFocus() const;
  void unfocusPrompt();
  Task<> openTemplateSheet();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void buildTemplates();
  void renderCredits();

  AiToolStyle5Page& page_;
  AiToolStyle5Logic& logic_;
  Content content_ = Content::loading;
  QWidget* spinner_ = nullptr;
  TemplatePanel* templates_ = nullptr;
  Style5PromptPanel* prompt_ = nullptr;
  QLabel* credits_ = nullptr;
  const void* builtGroups_ = nullptr;
  qsizetype builtGroupCount_ = -1;
  bool builtAnyCard_ = false;
};
