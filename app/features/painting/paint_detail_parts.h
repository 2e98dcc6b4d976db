#pragma once
// The pieces of the painting detail page: the picture area, the prompt box and the action
// buttons of the bottom bar.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include "app/paint/colors.h"
#include "app/state/works_records.h"
#include "app/widgets/controls/detail_action_button.h"

class NetImageView;

namespace paint_detail {

inline constexpr ColorPair kPlaceholderFill{argb(0xFFF6F6F6), argb(0xFF2C2C2C)};
inline constexpr ColorPair kPromptFill{argb(0xFFF6F6F6), argb(0xFF1E1F22)};
inline constexpr QColor kGreyText = argb(0xFF999999);
inline constexpr ColorPair kIconButtonFill{argb(0xFFF2F3F5), argb(0xFF2C2C2C)};
inline constexpr ColorPair kPromptText{argb(0xFF555555), argb(0xFFBBBBBB)};

// The box of the picture: the picture when done, the creating mark and the remaining time
// while made, the reason when failed.
class PictureArea : public QWidget {
 public:
  enum class Shows { placeholder, picture, creating, failure };

  explicit PictureArea(QWidget* parent = nullptr);
  void setWork(const PaintWorksInfo& work, const QSizeF& box);
  void setLeftTime(const QString& text);

  Shows shows() const { return shows_; }
  const QString& leftTime() const { return leftTime_; }
  QString failureText() const;
  NetImageView* picture() const { return picture_; }
  QWidget* creatingMark() const { return creating_; }

  // Height of a box `width` wide for the work's size (1100 screen units without one).
  static double boxHeight(const PaintWorksInfo& work, double width);

  QSize sizeHint() const override { return box_.toSize(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  double textGap() const;

  PaintWorksInfo work_;
  QSizeF box_;
  Shows shows_ = Shows::placeholder;
  QString leftTime_;
  NetImageView* picture_ = nullptr;
  QWidget* creating_ = nullptr;
};

// The rounded box with the work's title and prompt.
class PromptBox : public QWidget {
 public:
  explicit PromptBox(QWidget* parent = nullptr);
  void setTexts(const QString& title, const QString& prompt);
  const QString& title() const { return title_; }
  const QString& prompt() const { return prompt_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont titleFont() const;
  QFont promptFont() const;
  double padding() const;
  QString title_;
  QString prompt_;
};

using ActionButton = DetailActionButton;

}  // namespace paint_detail
