/*
 * Paints a built-in picture centred in a button, over a filled circle when a disc is set. The
 * setters store their values and ask for a repaint or a new layout pass; colours and sizes are
 * worked out in paintEvent.
 */
#include "app/widgets/controls/themed_picture_button.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "app/paint/builtin_pictures.h"

ThemedPictureButton::ThemedPictureButton(QString purpose, ColorPair tint, QWidget* parent)
    : QAbstractButton(parent), purpose_(std::move(purpose)), tint_(tint) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void ThemedPictureButton::setPurpose(const QString& purpose, ColorPair tint) {
  // An unchanged purpose and tint cost no repaint.
  if (purpose == purpose_ && tint.light == tint_.light && tint.dark == tint_.dark) return;
  purpose_ = purpose;
  tint_ = tint;
  update();
}

void ThemedPictureButton::setPictureSide(int px) {
  // A negative side counts as 0, the shorter side.
  pictureSide_ = std::max(0, px);
  update();
}

void ThemedPictureButton::setDisc(std::optional<ColorPair> disc) {
  disc_ = disc;
  update();
}

void ThemedPictureButton::setPreferredSize(QSize size) {
  preferred_ = size;
  updateGeometry();
}

void ThemedPictureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int shorter = std::min(width(), height());
  int side = pictureSide_ > 0 ? pictureSide_ : shorter;
  if (disc_) {
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(*disc_));
    p.drawEllipse(QRectF((width() - shorter) / 2.0, (height() - shorter) / 2.0, shorter, shorter));
    // The disc overrides the picture's own side: a 48 x 40 button gets a 40 px circle and a 20 px
    // picture.
    side = std::max(1, shorter / 2);
  }
  if (side <= 0 || purpose_.isEmpty()) return;
  p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0),
               builtinPicture(purpose_, QSize(side, side), pickThemeColor(tint_)));
}
