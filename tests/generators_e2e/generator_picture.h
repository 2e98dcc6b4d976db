#pragma once
// The picture a generator's form takes in the end-to-end cases: portrait, flat with coloured
// bars, so the crop sheet and the upload have something to show and send.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

inline QString writeGeneratorPicture(const QString& path) {
  QImage image(900, 1200, QImage::Format_RGB32);
  image.fill(QColor(230, 236, 245));
  QPainter p(&image);
  for (int i = 0; i < 4; ++i) p.fillRect(100 + i * 180, 300, 140, 600, QColor::fromHsv(40 + i * 60, 170, 220));
  p.end();
  image.save(path, "PNG");
  return path;
}
