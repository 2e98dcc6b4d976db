/*
 * Loads a folder tree of JSON files into a map from request path to answer, so that lookups need
 * no disk access. Each value is expanded once while loading, with the base address and body key of
 * that moment; a change to either needs another load(). No lock guards the map, so load() must
 * finish before other threads call data().
 */
#include "tests/backend/canned_data.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <filesystem>

#include "tests/backend/peer_crypto.h"

namespace localbackend {
namespace {

QString compactJson(const QJsonValue& v) {
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  // QJsonDocument holds only an object or array at its top, so a scalar is wrapped and the
  // brackets are cut off again: 5 becomes [5], then 5.
  QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QJsonValue expand(const QJsonValue& v, const QString& base, const std::string& bodyKey) {
  if (v.isString()) return QString(v.toString()).replace(QLatin1String("{{base}}"), base);
  if (v.isArray()) {
    QJsonArray out;
    for (const QJsonValue& item : v.toArray()) out.append(expand(item, base, bodyKey));
    return out;
  }
  if (!v.isObject()) return v;
  const QJsonObject o = v.toObject();
  // The marker counts only as an object's sole key; beside other keys it is copied like any
  // member. The inner value is expanded first, so the cipher text already contains the real base
  // address.
  if (o.size() == 1 && o.contains(QLatin1String("$enciphered"))) {
    const QString plain = compactJson(expand(o.value(QLatin1String("$enciphered")), base, bodyKey));
    return QString::fromStdString(aesEncryptHex(plain.toStdString(), bodyKey).value_or(""));
  }
  QJsonObject out;
  for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), expand(it.value(), base, bodyKey));
  return out;
}

}  // namespace

bool CannedData::load(const std::string& dir, const std::string& baseUrl,
                      const std::string& bodyKey, std::string* error) {
  namespace fs = std::filesystem;
  // The old entries go before anything is checked, so a failed load leaves the map empty or partly
  // filled.
  byPath_.clear();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    if (error) *error = "no data folder " + dir;
    return false;
  }
  const QString base = QString::fromStdString(baseUrl);
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    const fs::path relative = fs::relative(it->path(), dir, ec);
    // Only the top-level "static" folder is skipped; one deeper down is still searched.
    if (it->is_directory() && relative == "static") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->path().extension() != ".json") continue;
    QFile file(QString::fromStdString(it->path().string()));
    QJsonParseError parseError{};
    QJsonDocument doc;
    if (file.open(QIODevice::ReadOnly)) doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A file that cannot be opened leaves `doc` null as well, and so ends in the same error.
    if (doc.isNull()) {
      if (error) *error = "canned data " + relative.string() + " is not JSON";
      return false;
    }
    const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    // The route is the relative path without its extension: account/profile.json answers
    // "/account/profile".
    fs::path route = relative;
    route.replace_extension();
    byPath_["/" + route.generic_string()] = expand(value, base, bodyKey);
  }
  // A failed increment turns the iterator into the end iterator, so the loop can stop without
  // reaching its own check.
  if (ec) {
    if (error) *error = "cannot read " + dir;
    return false;
  }
  return true;
}

std::optional<QJsonValue> CannedData::data(const std::string& path) const {
  auto it = byPath_.find(path);
  if (it == byPath_.end()) return std::nullopt;
  return it->second;
}

}  // namespace localbackend
