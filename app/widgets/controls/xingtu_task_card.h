#pragma once
// The card of the Xingtu task a work was made for: the task's picture beside its name, its
// period, its labels as a scrolling row of chips and the task button. An ended task
// (xiaoshuo_status "2") has its button dimmed and deaf and an ended stamp over the corner.
// Used by the video work page and the inspiration detail. The task lists show its list form:
// a rounded card with the commission share in blue where the button was, opened by a tap
// anywhere on it.

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/paint/colors.h"
#include "app/state/xingtu_records.h"

class NetImageView;

namespace xingtu_card {

// The task button: its label with an arrow on blue.
class TaskButton : public QAbstractButton {
 public:
  explicit TaskButton(QWidget* parent = nullptr);
  void setEnded(bool ended);
  bool isEnded() const { return ended_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool ended_ = false;
};

// The labels as chips; the mouse wheel scrolls them sideways when they do not fit.
class LabelRow : public QWidget {
 public:
  explicit LabelRow(QWidget* parent = nullptr);
  void setLabels(const QStringList& labels, std::optional<ColorPair> background);
  const QStringList& labels() const { return labels_; }
  double contentWidth() const;
  double offset() const { return offset_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QStringList labels_;
  std::optional<ColorPair> background_;
  double offset_ = 0;
};

}  // namespace xingtu_card

class XingtuTaskCard : public QWidget {
 public:
  // `onTap`: runs first when the button is tapped (the page pauses its video). `openLink`:
  // hands the task's link on (openXingtuTaskLink).
  XingtuTaskCard(const XingtuTask& task, std::function<void()> onTap,
                 std::optional<ColorPair> labelBackground,
                 std::function<void(const QString&)> openLink, QWidget* parent = nullptr);
  // The list form; `onOpen` runs on a tap anywhere on the card.
  XingtuTaskCard(const XingtuTask& task, std::function<void()> onOpen, QWidget* parent = nullptr);

  const XingtuTask& task() const { return task_; }
  bool isListForm() const { return listForm_; }
  xingtu_card::TaskButton* taskButton() const { return button_; }
  xingtu_card::LabelRow* labelRow() const { return labels_; }
  NetImageView* coverView() const { return cover_; }
  QString periodText() const;
  // Where the ended stamp is drawn (empty while the task runs).
  QRect stampRect() const;

  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void buildParts(std::optional<ColorPair> labelBackground);
  struct Layout {
    QRectF cover, name, period, labels, button, commission;
    double height = 0;
  };
  Layout layoutFor(double width) const;

  XingtuTask task_;
  std::function<void()> onTap_;
  std::function<void(const QString&)> openLink_;
  bool listForm_ = false;
  NetImageView* cover_ = nullptr;
  xingtu_card::LabelRow* labels_ = nullptr;
  xingtu_card::TaskButton* button_ = nullptr;
};

// The Xingtu task card as the pages build it.
XingtuTaskCard* buildActions(const XingtuTask& task, std::function<void()> onTap,
                             std::optional<ColorPair> labelBackground,
                             std::function<void(const QString&)> openLink);
