#pragma once
// The tappable settings row of the storyboard creation pages: 104 units high, rounded, with a
// thin border; the label at the left, the value in grey and a forward arrow at the right.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

class QLabel;

class OptionRow : public QWidget {
 public:
  OptionRow(const QString& label, const QString& value, std::function<void()> onTap, QWidget* parent = nullptr);
  void setValue(const QString& value);
  QString value() const;
  void tap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void applyTextColours();

  QLabel* label_;
  QLabel* value_;
  std::function<void()> onTap_;
};

OptionRow* buildOptionRow(const QString& label, const QString& value, std::function<void()> onTap);
