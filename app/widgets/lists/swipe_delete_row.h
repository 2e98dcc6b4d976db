#pragma once
// A list row that a drag from right to left (by mouse) opens to show a red delete action at its
// end, `actionFraction` of the row wide; the content narrows beside it. One row is open at a time; closeOpenRow() (a
// scroll of the list) closes it. A press that does not drag is a tap on the row, or on the
// button of the row's content under it.

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <functional>

class QAbstractButton;

class SwipeDeleteRow : public QWidget {
 public:
  SwipeDeleteRow(QWidget* content, double actionFraction, std::function<void()> onTap,
                 std::function<void()> onDelete, QWidget* parent = nullptr);
  ~SwipeDeleteRow() override;

  static constexpr QColor kDefaultActionColor{0xF5, 0x48, 0x4C};
  // The delete action's fill (the default red unless a list has its own).
  void setActionColor(QColor colour);
  QColor actionColor() const;

  bool isOpen() const { return offset_ > 0; }
  void close();
  QAbstractButton* deleteButton() const { return action_; }
  QWidget* content() const { return content_; }
  static void closeOpenRow();
  QSize sizeHint() const override;
  // As tall as the content at the row's width (wrapped texts).
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int actionWidth() const;
  void setOffset(int offset);

  QWidget* content_;
  QAbstractButton* action_;
  double fraction_;
  std::function<void()> onTap_;
  int offset_ = 0;
  int pressX_ = 0;
  int pressOffset_ = 0;
  bool pressed_ = false;
  bool dragged_ = false;
  static QPointer<SwipeDeleteRow> open_;
};
