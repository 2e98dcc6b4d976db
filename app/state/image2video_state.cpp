/*
 * Reads the post data from JSON and writes it back in two forms. fromJson and toJson go through
 * Qt's JSON objects, which keep their keys sorted, while toText and imagesText assemble the text
 * piece by piece so that the keys stay in the order written here. Every key of a picture passes
 * through fromJson and toJson, but the text form takes works_id and works_url alone.
 */
#include "app/state/image2video_state.h"

#include <QtCore/QJsonArray>

#include "app/core/json.h"

AiVideoImagePostData AiVideoImagePostData::fromJson(const QJsonObject& o) {
  AiVideoImagePostData r;
  for (const QJsonValue& item : json::array(o, QStringLiteral("images"))) {
    // One entry that is not an object fails the whole read, so the caller gets no partly filled
    // record.
    if (!item.isObject()) throw JsonTypeError(QStringLiteral("image is no map"));
    QMap<QString, QString> image;
    const QJsonObject m = item.toObject();
    for (auto it = m.begin(); it != m.end(); ++it) image.insert(it.key(), json::text(m, it.key()));
    r.images.append(image);
  }
  r.bgm_id = json::text(o, QStringLiteral("bgm_id"));
  r.bgm_volumex = json::text(o, QStringLiteral("bgm_volumex"));
  r.switch_time = json::text(o, QStringLiteral("switch_time"));
  r.from = json::text(o, QStringLiteral("from"));
  return r;
}

namespace {

QJsonArray imagesArray(const QList<QMap<QString, QString>>& images) {
  QJsonArray list;
  for (const auto& image : images) {
    QJsonObject m;
    for (auto it = image.begin(); it != image.end(); ++it) m.insert(it.key(), it.value());
    list.append(m);
  }
  return list;
}

}  // namespace

QJsonObject AiVideoImagePostData::toJson() const {
  return {{QStringLiteral("images"), imagesArray(images)},
          {QStringLiteral("bgm_id"), bgm_id},
          {QStringLiteral("bgm_volumex"), bgm_volumex},
          {QStringLiteral("switch_time"), switch_time},
          {QStringLiteral("from"), from}};
}

QString AiVideoImagePostData::imagesText() const {
  // works_id before works_url, in picking order.
  QString out = QStringLiteral("[");
  for (qsizetype i = 0; i < images.size(); ++i) {
    json::OrderedMap w;
    w.text(QStringLiteral("works_id"), images[i].value(QStringLiteral("works_id")));
    w.text(QStringLiteral("works_url"), images[i].value(QStringLiteral("works_url")));
    out += (i ? QStringLiteral(",") : QString()) + w.toText();
  }
  return out + QLatin1Char(']');
}

QString AiVideoImagePostData::toText() const {
  json::OrderedMap w;
  w.text(QStringLiteral("bgm_id"), bgm_id)
      .text(QStringLiteral("bgm_volumex"), bgm_volumex)
      .text(QStringLiteral("switch_time"), switch_time)
      .text(QStringLiteral("from"), from);
  // mid(1) drops the second object's opening brace, so its keys continue the object begun here.
  // With no pictures the text starts {"images":[],"bgm_id": and the closing brace is the second
  // object's own.
  return QStringLiteral("{\"images\":") + imagesText() + QLatin1Char(',') + w.toText().mid(1);
}
