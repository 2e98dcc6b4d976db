#pragma once
// The add page's tutorial sheet "万能增加使用教程": one page per question ("Q1", "Q2", ...
// beside the question, the illustration under it) turning every 3 s while there is more than
// one, page dots, and "知道了" (or the close mark) to close it.

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include "app/core/task.h"

class Carousel;
class WideButton;
class RoundCloseButton;

class AddTutorialSheet : public QWidget {
 public:
  static constexpr int kTurnMs = 3000;
  static constexpr int kMoveMs = 300;

  // `pictures`: one per question, the builtin picture purposes without their "_light" or
  // "_dark" end, which the theme in force picks when they paint.
  AddTutorialSheet(QStringList pictures, QStringList questions, QWidget* parent = nullptr);
  Carousel* pager() const { return pager_; }
  WideButton* doneButton() const { return done_; }
  RoundCloseButton* closeButton() const { return close_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QStringList pictures_;
  QStringList questions_;
  QWidget* title_ = nullptr;
  Carousel* pager_ = nullptr;
  WideButton* done_ = nullptr;
  RoundCloseButton* close_ = nullptr;
};

// The add page's two questions with the illustrations of the current theme.
Task<> openAddTutorialSheet();
