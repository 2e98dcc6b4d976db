/*
 * Copies the own-media limits and examples from a configuration object into the fields the caller
 * points to. Each key goes through one guarded reader, so a malformed key is logged and the
 * following ones are still read. The targets are written directly through the pointers, which must
 * all be set, and there is no rollback when a key fails halfway.
 */
#include "app/features/lipsync_dance/own_media_config.h"

#include <QtCore/QJsonArray>
#include <exception>
#include <functional>

#include "app/core/json.h"
#include "app/core/log.h"

namespace {

// Accepts ratios and extensions sent either as numbers or as strings; any other type becomes an
// empty text.
QString ownMediaText(const QJsonValue& v) { return v.isDouble() ? json::numberText(v.toDouble()) : v.toString(); }

}  // namespace

void readOwnMediaKey(const QJsonObject& config, const char* key, bool wantsList, const QString& errorPrefix,
                     const std::function<void(const QJsonValue&)>& read) {
  const QJsonValue v = config.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return;
  // The shape is checked first because Qt's toArray() and toObject() return empty values on a
  // mismatch, which would hide the error.
  if (wantsList ? !v.isArray() : !v.isObject()) {
    log(errorPrefix, key, " is not ", wantsList ? "a list" : "an object");
    return;
  }
  try {
    read(v);
  } catch (const std::exception& e) {
    log(errorPrefix, key, " ", QString::fromUtf8(e.what()));
  }
}

void readOwnMediaConfig(const QJsonObject& config, const OwnMediaConfigFields& to, const QString& logPrefix,
                        const QString& errorPrefix) {
  readOwnMediaKey(config, "example", false, errorPrefix, [&](const QJsonValue& v) {
    const QJsonObject example = v.toObject();
    const QJsonValue videos = example.value(QLatin1String("video"));
    const QJsonValue images = example.value(QLatin1String("image"));
    // An example is addresses only: local paths in the answer are dropped, so the back end
    // never names a file that is shown, uploaded or deleted.
    for (const QJsonValue& item : videos.toArray()) {
      // Skips just this entry; a throw here would lose the remaining examples too.
      if (!item.isObject()) {
        log(errorPrefix, "example video is not an object");
        continue;
      }
      PickedVideo v = PickedVideo::fromJson(item.toObject());
      v.path.clear();
      v.path_cover.clear();
      to.videoExamples->append(v);
    }
    for (const QJsonValue& item : images.toArray()) {
      if (!item.isObject()) {
        log(errorPrefix, "example image is not an object");
        continue;
      }
      PickedImage p = PickedImage::fromJson(item.toObject());
      p.path.clear();
      to.imageExamples->append(p);
    }
  });
  readOwnMediaKey(config, "pixel", false, errorPrefix, [&](const QJsonValue& v) {
    // One key feeds two targets: the whole range and, from its minimum, the smallest side allowed
    // for a picture.
    const MinMaxLimit pixel = MinMaxLimit::fromJson(v.toObject());
    *to.minSide = pixel.min;
    *to.pixel = pixel;
  });
  // Cleared outside the reader, which does not run for a missing or malformed key; old ratios
  // would otherwise survive.
  to.cropRatios->clear();
  readOwnMediaKey(config, "image_crop", true, errorPrefix, [&](const QJsonValue& v) {
    for (const QJsonValue& ratio : v.toArray()) to.cropRatios->append(ownMediaText(ratio));
  });
  log(logPrefix, to.cropRatios->join(QLatin1Char(',')));
  to.videoExtensions->clear();
  readOwnMediaKey(config, "video_extension", true, errorPrefix, [&](const QJsonValue& v) {
    // Stored with a dot and in lower case, so "MP4" becomes ".mp4".
    for (const QJsonValue& ext : v.toArray()) to.videoExtensions->append(u'.' + ownMediaText(ext).toLower());
  });
  // Unlike the lists above, the ranges are not reset: a missing key leaves the value the caller
  // had.
  readOwnMediaKey(config, "video_duration", false, errorPrefix,
                  [&](const QJsonValue& v) { *to.duration = MinMaxLimit::fromJson(v.toObject()); });
  // "video_size" is in the answer but nothing is limited by it.
  readOwnMediaKey(config, "fps", false, errorPrefix,
                  [&](const QJsonValue& v) { *to.fps = MinMaxLimit::fromJson(v.toObject()); });
  readOwnMediaKey(config, "bit", false, errorPrefix,
                  [&](const QJsonValue& v) { *to.bit = MinMaxLimit::fromJson(v.toObject()); });
}
