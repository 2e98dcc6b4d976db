#pragma once
// A picture button of the chat: a built-in picture drawn to the button's size, tinted with a
// theme pair picked when it paints, so it follows a theme switch with the next repaint. An
// invalid tint leaves the picture's own colours (the coloured send and stop tiles).
//
//   auto* b = new ChatPictureButton(QStringLiteral("chat_more_image"), QSize(48, 48), colorBodyText, parent);

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>

#include "app/paint/colors.h"

class ChatPictureButton : public QAbstractButton {
 public:
  ChatPictureButton(QString purpose, QSize size, ColorPair tint, QWidget* parent = nullptr);
  void setPurpose(const QString& purpose, ColorPair tint);
  void setPurpose(const QString& purpose) { setPurpose(purpose, tint_); }
  const QString& purpose() const { return purpose_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString purpose_;
  ColorPair tint_;
};
