/*
 * Draws landscape pictures from a name and lists sample paintings that point to such pictures.
 * drawPicture() takes colours and shapes from the MD5 digest of the name, so a name gives the same
 * scene at each size. drawPng() encodes that scene, averageColor() measures a small copy of it,
 * and paintingsPage() builds picture addresses from the ids of finished works.
 */
#include "tests/backend/draw_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>

namespace localbackend {

namespace {

QImage drawPicture(const std::string& name, int width, int height) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Md5);
  // The digest has 16 bytes and the index wraps around. The cast keeps bytes above 127 from
  // turning negative where char is signed, which would give invalid hues.
  auto byte = [&](int i) { return static_cast<unsigned char>(digest.at(i % digest.size())); };
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A sky, a sun and two ranges of hills, coloured by the name.
  const QColor top = QColor::fromHsv(byte(0) * 360 / 256, 120, 235);
  // The hue must stay within 0 to 359 for fromHsv(): byte 240 gives 337 at the top and (337 + 40)
  // % 360 = 17 at the bottom.
  const QColor bottom = QColor::fromHsv((byte(0) * 360 / 256 + 40) % 360, 90, 255);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, top);
  sky.setColorAt(1, bottom);
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 236, 170));
  const double sun = width * 0.16;
  p.drawEllipse(QPointF(width * (0.25 + byte(1) / 512.0), height * 0.3), sun, sun);
  for (int range = 0; range < 2; ++range) {
    QPainterPath hills;
    const double base = height * (0.62 + 0.14 * range);
    hills.moveTo(0, height);
    hills.lineTo(0, base);
    // Three to five hills; each range reads heights from its own start in the digest, byte 4 or
    // byte 9.
    const int peaks = 3 + byte(2 + range) % 3;
    for (int i = 0; i <= peaks; ++i) {
      const double x = width * i / double(peaks);
      const double h = height * (0.08 + byte(4 + i + range * 5) / 1400.0);
      // Each curve starts where the last one ended, with its control point halfway between, and so
      // rises to half of h. At i = 0 it bulges out to the left of the picture and returns, so
      // nothing of it shows.
      hills.quadTo(x - width / (2.0 * peaks), base - h, x, base);
    }
    hills.lineTo(width, height);
    hills.closeSubpath();
    p.setBrush(QColor::fromHsv((byte(3) * 360 / 256 + 120) % 360, 110 + 40 * range, 150 - 50 * range));
    p.drawPath(hills);
  }
  // Painting has to end before the image is handed out, as the painter still works on it.
  p.end();
  return image;
}

}  // namespace

std::string DrawStudio::drawPng(const std::string& name, int width, int height) {
  // A side of 0 or less becomes 16, so no request leads to an empty image.
  const QImage image = drawPicture(name, std::clamp(width, kMinSide, kMaxSide),
                                   std::clamp(height, kMinSide, kMaxSide));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::string DrawStudio::averageColor(const std::string& name) {
  // 24 x 32 has the shape of the default 768 x 1024 and the scene scales with its sides, so the
  // average comes close to the full picture's for far less work.
  const QImage image = drawPicture(name, 24, 32);
  long long r = 0, g = 0, b = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      r += qRed(c), g += qGreen(c), b += qBlue(c);
    }
  const long long n = static_cast<long long>(image.width()) * image.height();
  return QColor(int(r / n), int(g / n), int(b / n)).name().toUpper().toStdString();
}

QJsonArray DrawStudio::paintingsPage(int page, const QString& baseUrl) {
  struct Entry {
    const char* id;
    const char* title;
    const char* status;
  };
  static const Entry kUnfinished[] = {{"p201", "排队中的画", "0"}, {"p202", "正在画的画", "1"}, {"p203", "没画成的画", "3"}};
  static const Entry kMixed[] = {{"p301", "湖边小屋", "2"}, {"p302", "还在画的城", "1"}, {"p303", "星空下的鹿", "2"},
                                 {"p304", "晨雾森林", "2"}};
  QJsonArray list;
  auto add = [&](const Entry& e) {
    // Compared as QLatin1String, because == on two char pointers would compare addresses. Only
    // status "2" gets a works_url; the others send an empty text.
    const bool done = QLatin1String(e.status) == QLatin1String("2");
    list.append(QJsonObject{{"works_id", e.id},
                            {"title", e.title},
                            {"works_url", done ? baseUrl + "drawn/" + e.id + ".png" : QString()},
                            {"width", "768"},
                            {"height", "1024"},
                            {"create_time", "2026-12-15 09:30"},
                            {"status", e.status},
                            {"works_status", e.status},
                            {"status_desc", ""},
                            {"waiting_time", ""}});
  };
  // Page 1 and pages after 3 match neither test and give an empty list.
  if (page == 2)
    for (const Entry& e : kUnfinished) add(e);
  if (page == 3)
    for (const Entry& e : kMixed) add(e);
  return list;
}

}  // namespace localbackend
