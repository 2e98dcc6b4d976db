#include "tests/backend/draw_studio.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace localbackend {
namespace {

const char* const kSubmitPaths[] = {"/draw/text2imageSubmit", "/draw/image2imageSubmit"};

bool isSubmit(const std::string& path) {
  return std::any_of(std::begin(kSubmitPaths), std::end(kSubmitPaths),
                     [&](const char* p) { return path == p; });
}

QJsonArray cannedList(const DrawStudio::Canned& canned) {
  return canned("/draw/works").value_or(QJsonObject()).toObject().value("list").toArray();
}

}  // namespace

std::optional<QJsonObject> DrawStudio::baseOf(const std::string& id, const Canned& canned) const {
  for (const Submitted& s : submitted_) {
    if (s.id != id) continue;
    QJsonObject w{{"works_id", QString::fromStdString(id)},
                  {"title", "AI绘画"},
                  {"prompt", s.body.value("prompt").toString()},
                  {"width", "768"},
                  {"height", "1024"},
                  {"create_time", "2026-12-17 09:30"},
                  {"status", "0"},
                  {"status_desc", ""},
                  {"waiting_time", "8"}};
    return w;
  }
  for (const QJsonValue& item : cannedList(canned))
    if (item.toObject().value("works_id").toString().toStdString() == id) return item.toObject();
  return std::nullopt;
}

QJsonObject DrawStudio::current(const QJsonObject& base, const std::string& baseUrl,
                                int polls) const {
  QJsonObject w = base;
  const QString status = w.value("status").toString();
  if (status != "0" && status != "1") return w;
  if (polls >= 3) {
    const QString id = w.value("works_id").toString();
    const QString url = QString::fromStdString(baseUrl) + "drawn/" + id + ".png";
    w.insert("status", "2");
    w.insert("waiting_time", "");
    w.insert("works_url", url + "?sign=wm");
    w.insert("works_original_url", url);
    w.insert("download_works_url", url + "?sign=dl");
    w.insert("width", "768");
    w.insert("height", "1024");
  } else if (polls == 2) {
    w.insert("status", "1");
    w.insert("waiting_time",
             QString::number(std::max(1, w.value("waiting_time").toString().toInt() / 2)));
  }
  return w;
}

std::optional<Reply> DrawStudio::answer(const Request& r, const Canned& canned,
                                        const std::string& baseUrl) {
  const QJsonObject body = r.bodyObject();
  if (isSubmit(r.path)) {
    const std::string id =
        canned(r.path).value_or(QJsonObject()).toObject().value("works_id").toString().toStdString();
    std::lock_guard lock(mutex_);
    if (!id.empty()) {
      submitted_.erase(std::remove_if(submitted_.begin(), submitted_.end(),
                                      [&](const Submitted& s) { return s.id == id; }),
                       submitted_.end());
      submitted_.push_back({id, body});
      polls_.erase(id);
      deleted_.erase(id);
    }
    return std::nullopt;
  }

  if (r.path == "/draw/delWorks") {
    const QString ids = body.value("works_ids").toString();
    if (ids.isEmpty()) return Reply::failure(10003, "参数错误: works_ids");
    std::lock_guard lock(mutex_);
    for (const QString& id : ids.split(',', Qt::SkipEmptyParts)) deleted_.insert(id.toStdString());
    return Reply::ok(QJsonObject());
  }

  if (r.path == "/draw/worksInfo") {
    const std::string id = body.value("works_id").toString().toStdString();
    std::lock_guard lock(mutex_);
    if (deleted_.count(id)) return Reply::failure(12002, "作品不存在");
    std::optional<QJsonObject> base = baseOf(id, canned);
    if (!base) {
      // A work this server never listed: the canned info as it stands.
      const auto info = canned(r.path);
      if (!info) return std::nullopt;
      return Reply::ok(*info);
    }
    const int polls = ++polls_[id];
    QJsonObject data = canned(r.path).value_or(QJsonObject()).toObject();
    data.insert("info", current(*base, baseUrl, polls));
    data.insert("allow_again_submit", 1);
    QJsonObject params = data.value("params").toObject();
    for (const Submitted& s : submitted_)
      if (s.id == id) params = s.body;
    if (params.isEmpty()) params.insert("prompt", base->value("prompt").toString());
    data.insert("params", params);
    return Reply::ok(data);
  }

  if (r.path == "/draw/works") {
    const int page = body.value("page").toString().toInt();
    QJsonObject data = canned(r.path).value_or(QJsonObject()).toObject();
    QJsonArray list;
    if (page <= 1) {
      std::lock_guard lock(mutex_);
      auto add = [&](const QJsonObject& w) {
        const std::string id = w.value("works_id").toString().toStdString();
        if (deleted_.count(id)) return;
        const auto p = polls_.find(id);
        list.append(current(w, baseUrl, p == polls_.end() ? 0 : p->second));
      };
      for (auto it = submitted_.rbegin(); it != submitted_.rend(); ++it)
        if (auto base = baseOf(it->id, canned)) add(*base);
      for (const QJsonValue& item : cannedList(canned)) add(item.toObject());
    }
    // One page of works: every later page is empty.
    data.insert("list", list);
    return Reply::ok(data);
  }
  return std::nullopt;
}

std::string DrawStudio::drawPng(const std::string& name, int width, int height) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Md5);
  auto byte = [&](int i) { return static_cast<unsigned char>(digest.at(i % digest.size())); };
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A sky, a sun and two ranges of hills, coloured by the name.
  const QColor top = QColor::fromHsv(byte(0) * 360 / 256, 120, 235);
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
    const int peaks = 3 + byte(2 + range) % 3;
    for (int i = 0; i <= peaks; ++i) {
      const double x = width * i / double(peaks);
      const double h = height * (0.08 + byte(4 + i + range * 5) / 1400.0);
      hills.quadTo(x - width / (2.0 * peaks), base - h, x, base);
    }
    hills.lineTo(width, height);
    hills.closeSubpath();
    p.setBrush(QColor::fromHsv((byte(3) * 360 / 256 + 120) % 360, 110 + 40 * range, 150 - 50 * range));
    p.drawPath(hills);
  }
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace localbackend
