// Route arguments and renew data: the map a page is pushed with, built from values of every
// kind a caller, a stored record or the back end hands over, read with the strict casts the
// pages use; "renew_data" (JSON text or a map) read as the submission it restores.
//
// Input: entries of a key byte, a kind byte and a value piece, until the input ends; the
// first byte picks the submission record the renew data is read as.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include "app/core/json.h"
#include "app/core/route_args.h"
#include "app/state/image2video_state.h"
#include "app/state/lipsync_records.h"
#include "app/state/music_records.h"
#include "app/state/paint_config.h"
#include "app/state/play_records.h"
#include "app/state/sora_effect_records.h"
#include "app/state/sora_post_data.h"
#include "app/state/storyboard_modify_records.h"
#include "app/state/storyboard_records.h"
#include "app/state/talking_head_records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using RenewReader = void (*)(const QJsonObject&);

template <typename T>
void readRenew(const QJsonObject& o) {
  (void)T::fromJson(o);
}

const RenewReader kRenewReaders[] = {
    &readRenew<LipSyncSubmit>,         &readRenew<CustomLipSyncSubmit>,    &readRenew<CustomDanceSubmit>,
    &readRenew<DanceTemplateSubmit>,   &readRenew<OralImageSubmit>,        &readRenew<OralVideoSubmit>,
    &readRenew<SoraCommonPostData>,    &readRenew<SoraFramesPostData>,     &readRenew<SoraImagePostData>,
    &readRenew<SoraTextPostData>,      &readRenew<SoraEffectPostData>,     &readRenew<PaintImage2ImagePostData>,
    &readRenew<PaintText2ImagePostData>, &readRenew<AiVideoImagePostData>, &readRenew<AiVideoModifyPostData>,
    &readRenew<PlayPostData>,          &readRenew<AVTCPostData>,           &readRenew<MusicCreateParams>,
};

const char* const kRouteKeys[] = {"renew_data", "module_info", "id", "type", "tab", "index", "title", "url"};

QVariant valueOf(uint8_t kind, const QByteArray& piece) {
  const QString text = QString::fromUtf8(piece);
  const auto json = json::parse(piece);
  switch (kind % 11) {
    case 0: return text;
    case 1: return piece.toInt();
    case 2: return piece.toLongLong();
    case 3: return piece.toDouble();
    case 4: return !piece.isEmpty() && piece[0] & 1;
    case 5: return json && json->isObject() ? QVariant(json->toObject()) : QVariant(QJsonObject());
    case 6: return json && json->isObject() ? QVariant(json->toObject().toVariantMap()) : QVariant(QVariantMap());
    case 7: return QVariant();
    case 8: return text.split(QLatin1Char(','));
    case 9: return json && json->isArray() ? QVariant(json->toArray()) : QVariant(QJsonArray());
    default: return piece.toULongLong();
  }
}

template <typename T>
std::optional<T> readArg(const RouteArgs& args, const QString& key) {
  try {
    return routeArg<T>(args, key);
  } catch (const RouteArgCastError&) {
    return std::nullopt;
  }
}

}  // namespace

TAVRIN_FUZZ_STARTS_QT(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Input in(bytes, size);
  const RenewReader renew = kRenewReaders[in.byte() % std::size(kRenewReaders)];
  RouteArgs args;
  while (!in.atEnd()) {
    const QString key = QString::fromLatin1(kRouteKeys[in.byte() % std::size(kRouteKeys)]);
    const uint8_t kind = in.byte();
    args.insert(key, valueOf(kind, in.piece(200)));
  }
  for (const char* k : kRouteKeys) {
    const QString key = QString::fromLatin1(k);
    (void)readArg<QString>(args, key);
    (void)readArg<int>(args, key);
    (void)readArg<qint64>(args, key);
    (void)readArg<quint64>(args, key);
    (void)readArg<uint8_t>(args, key);
    (void)readArg<double>(args, key);
    (void)readArg<bool>(args, key);
    (void)readArg<QVariantMap>(args, key);
    (void)readArg<QStringList>(args, key);
  }
  // Renew data comes as JSON text (a stored work) or as a map (a page handing it on).
  std::optional<QJsonObject> map = readArg<QJsonObject>(args, QStringLiteral("renew_data"));
  if (const auto text = readArg<QString>(args, QStringLiteral("renew_data"))) {
    const auto parsed = json::parse(text->toUtf8());
    if (parsed && parsed->isObject()) map = parsed->toObject();
  }
  if (map) {
    try {
      renew(*map);
    } catch (const JsonTypeError&) {
    }
  }
  return 0;
}
