#pragma once
// The AI-writing link of the creation forms' text sections: a small four-pointed spark and the
// text with " >" after it, both in the blue gradient. A press and release inside runs onTap.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

class AiWritingLink : public QWidget {
 public:
  // Where the text starts and how much wider than the text the link is, in screen units.
  struct Spacing {
    double textStart = 36;
    double extraWidth = 40;
  };
  AiWritingLink(const QString& text, Spacing spacing, std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QFont textFont() const;
  QString text_;
  Spacing spacing_;
  std::function<void()> onTap_;
};
