#pragma once
// The configuration keys both own-media pages (custom lip sync, custom dance) read from their
// `config` object: examples, the picture's smallest side, crop ratios, the extensions a
// prepared video keeps and the video's length, size, frame-rate and bit-rate ranges. A key of
// the wrong shape is skipped and logged; what was read before it stays. Examples keep their
// addresses only: a local path in the answer is dropped.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

#include "app/media/picked_image.h"
#include "app/media/picked_video.h"
#include "app/state/min_max_limit.h"

// Where each key goes; the reader adds to the example lists and replaces the rest.
struct OwnMediaConfigFields {
  QList<PickedVideo>* videoExamples = nullptr;
  QList<PickedImage>* imageExamples = nullptr;
  int* minSide = nullptr;
  MinMaxLimit* pixel = nullptr;
  QStringList* cropRatios = nullptr;
  QStringList* videoExtensions = nullptr;
  MinMaxLimit* duration = nullptr;
  MinMaxLimit* fps = nullptr;
  MinMaxLimit* bit = nullptr;
};

// `logPrefix` starts the crop-ratio line, `errorPrefix` every skipped key. The crop ratios and
// the extensions start empty, so a configuration without them leaves none.
void readOwnMediaConfig(const QJsonObject& config, const OwnMediaConfigFields& to, const QString& logPrefix,
                        const QString& errorPrefix);

// Reads one key: nothing when it is missing or null, logged and skipped when it is not a list
// (`wantsList`) or not an object, or when `read` raises.
void readOwnMediaKey(const QJsonObject& config, const char* key, bool wantsList, const QString& errorPrefix,
                     const std::function<void(const QJsonValue&)>& read);
