/*
 * Fetches the built-in warning picture as a square, raising any side below one to 1.
 */
#include "app/paint/failure_mark.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <algorithm>

#include "app/paint/builtin_pictures.h"

QPixmap failureMark(int side) {
  side = std::max(1, side);
  return builtinPicture(QString::fromLatin1(picture::warningIllustration), QSize(side, side));
}
