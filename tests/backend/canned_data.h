#pragma once
// The canned answers: every "<dir>/<module>/<action>.json" under the data folder is the
// `data` of the path "/<module>/<action>" (the "static" folder is served as files instead).
// Two templates keep the files readable: "{{base}}" inside a text becomes the server's base
// address, and {"$enciphered": value} becomes the hex cipher text of value's JSON under the
// body key, as the back end sends nested secrets.

#include <QtCore/QJsonValue>

#include <map>
#include <optional>
#include <string>

namespace localbackend {

class CannedData {
 public:
  bool load(const std::string& dir, const std::string& baseUrl, const std::string& bodyKey,
            std::string* error);
  std::optional<QJsonValue> data(const std::string& path) const;

 private:
  std::map<std::string, QJsonValue> byPath_;
};

}  // namespace localbackend
