#pragma once
// A built-in picture that is a button, tinted with a theme pair picked when it paints, so it
// follows a theme switch with its next repaint. The picture is drawn centred, as a square of
// the button's shorter side or of a side of its own; on a themed disc it takes half the side.
// An invalid tint leaves the picture's own colours (the coloured send and stop tiles).
//
//   auto* b = new ThemedPictureButton(QStringLiteral("chat_more_image"), colorBodyText, parent);
//   b->setFixedSize(suPx(48), suPx(48));

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <optional>

#include "app/paint/colors.h"

class ThemedPictureButton : public QAbstractButton {
 public:
  ThemedPictureButton(QString purpose, ColorPair tint, QWidget* parent = nullptr);

  void setPurpose(const QString& purpose, ColorPair tint);
  void setPurpose(const QString& purpose) { setPurpose(purpose, tint_); }
  const QString& purpose() const { return purpose_; }
  // The picture's side in pixels; 0 (the default): the button's shorter side.
  void setPictureSide(int px);
  void setDisc(std::optional<ColorPair> disc);
  // What the layout gives the button when its owner sets no size.
  void setPreferredSize(QSize size);
  QSize sizeHint() const override { return preferred_.isValid() ? preferred_ : QAbstractButton::sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString purpose_;
  ColorPair tint_;
  std::optional<ColorPair> disc_;
  int pictureSide_ = 0;
  QSize preferred_;
};
