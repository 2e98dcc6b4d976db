#pragma once
// The empty picture area of a tool page before a picture is picked: a dashed frame over a
// tiled pattern, four corner marks just outside it and a rounded pill ("添加图片" unless the
// page names another text) whose tap runs the page's pick handler.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

class QPushButton;

class AddPictureBox : public QWidget {
 public:
  // `width` and `height` in logical pixels (the space the page has for the picture).
  AddPictureBox(double width, double height, std::function<void()> onTap,
                QString pillText = QStringLiteral("添加图片"), QWidget* parent = nullptr);

  void setBoxSize(double width, double height);
  // The corner marks' side in screen units (40 unless a page asks otherwise).
  void setCornerMarkSize(double units);
  QPushButton* pill() const { return pill_; }
  // The dashed frame inside the widget, which leaves room for the corner marks.
  QRectF boxRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placePill();

  double width_;
  double height_;
  double cornerMark_;
  std::function<void()> onTap_;
  QPushButton* pill_ = nullptr;
};
