/*
 * Keeps only a picture name and tint; each paint looks the picture up afresh from them.
 */
#include "app/features/chat/chat_picture_button.h"

#include <QtGui/QPainter>

#include "app/paint/builtin_pictures.h"

ChatPictureButton::ChatPictureButton(QString purpose, QSize size, ColorPair tint, QWidget* parent)
    : QAbstractButton(parent), purpose_(std::move(purpose)), tint_(tint) {
  setFixedSize(size);
  setCursor(Qt::PointingHandCursor);
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
}

void ChatPictureButton::setPurpose(const QString& purpose, ColorPair tint) {
  // Setting the same values again costs no repaint.
  if (purpose == purpose_ && tint.light == tint_.light && tint.dark == tint_.dark) return;
  purpose_ = purpose;
  tint_ = tint;
  update();
}

void ChatPictureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(rect(), builtinPicture(purpose_, size(), pickThemeColor(tint_)));
}
