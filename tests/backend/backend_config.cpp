/*
 * Builds the back end's configuration from a JSON file and environment variables, and gives up at
 * the first setting that fails its check. The configuration key comes first because it deciphers
 * both the body key and the salt. The lengths of the deciphered body key and of the token prefix
 * are checked last, so a returned config has passed every check; apiBase has none and may be
 * empty.
 */
#include "tests/backend/backend_config.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdlib>

#include "tests/backend/peer_crypto.h"

namespace localbackend {
namespace {

// An environment variable that is set but empty counts as unset. A missing or non-string JSON
// value becomes "", which the later checks report.
std::string setting(const QJsonObject& file, const char* key, const char* env) {
  if (const char* value = std::getenv(env); value && *value) return value;
  return file.value(QLatin1String(key)).toString().toStdString();
}

// The constant false lets a caller report and return in one statement; `error` may be null.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool decipherSetting(const std::string& enc, const std::string& configKey, const char* name,
                     std::string* out, std::string* error) {
  if (enc.empty()) return fail(error, std::string(name) + " is missing");
  auto plain = aesDecryptHex(enc, configKey);
  // An empty plain text counts as a failure too, so neither the body key nor the salt can end up
  // empty.
  if (!plain || plain->empty())
    return fail(error, std::string(name) + " does not decipher with config_key");
  *out = std::move(*plain);
  return true;
}

}  // namespace

std::optional<BackendConfig> loadBackendConfig(const std::string& path, std::string* error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    fail(error, "cannot read " + path);
    return std::nullopt;
  }
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
  // A parse error gives a null document, so this one test covers broken JSON as well as a
  // top-level array.
  if (!doc.isObject()) {
    fail(error, path + " is not a JSON object");
    return std::nullopt;
  }
  const QJsonObject o = doc.object();

  BackendConfig config;
  config.apiBase = setting(o, "api_base", "TAVRIN_API_BASE");
  config.uploadTokenPrefix = setting(o, "upload_token_prefix", "TAVRIN_UPLOAD_TOKEN_PREFIX");
  const std::string configKey = setting(o, "config_key", "TAVRIN_CONFIG_KEY");
  if (configKey.size() != 16) {
    fail(error, "config_key must be 16 characters");
    return std::nullopt;
  }
  if (!decipherSetting(setting(o, "body_key_enc", "TAVRIN_BODY_KEY_ENC"), configKey,
                       "body_key_enc", &config.bodyKey, error) ||
      !decipherSetting(setting(o, "sign_salt_enc", "TAVRIN_SIGN_SALT_ENC"), configKey,
                       "sign_salt_enc", &config.signSalt, error))
    return std::nullopt;
  // This measures the deciphered bytes, not the hex text, which is longer.
  const size_t keyLength = config.bodyKey.size();
  if (keyLength != 16 && keyLength != 24 && keyLength != 32) {
    fail(error, "body_key_enc does not hold an AES key of 16, 24 or 32 bytes");
    return std::nullopt;
  }
  if (config.uploadTokenPrefix.size() != 6) {
    fail(error, "upload_token_prefix must be six letters");
    return std::nullopt;
  }
  return config;
}

std::string sourceConfigPath() { return TAVRIN_SOURCE_DIR "/data/config.json"; }
std::string sourceDataDir() { return TAVRIN_SOURCE_DIR "/tests/backend/data"; }

}  // namespace localbackend
