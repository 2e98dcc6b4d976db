/*
 * Reads the back end's settings from a JSON file and the environment, checks them and keeps the
 * result for the run. backendSettings() does the reading on its first call and then returns the
 * stored copy until reloadBackendSettings() clears it. Problems never stop the reading: they end
 * up as one line in `error`, which callers have to check.
 */
#include "app/backend/backend_settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <optional>

namespace {

QString setting(const QJsonObject& file, const char* key, const char* env) {
  const QString fromEnv = qEnvironmentVariable(env);
  // A variable that is set but empty counts as unset, so it cannot blank out the file's value.
  if (!fromEnv.isEmpty()) return fromEnv;
  return file.value(QLatin1String(key)).toString();
}

bool isHex(const QString& text, int digits) {
  static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
  // The pattern also matches empty text, so the length test is what rejects it.
  return text.size() == digits && hex.match(text).hasMatch();
}

std::optional<BackendSettings>& current() {
  static std::optional<BackendSettings> settings;
  return settings;
}

}  // namespace

QString defaultApiBase() { return QStringLiteral("http://127.0.0.1:8787/"); }

QString backendSettingsFile() {
  const QString fromEnv = qEnvironmentVariable("TAVRIN_CONFIG_FILE");
  if (!fromEnv.isEmpty()) return fromEnv;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/data/config.json");
}

BackendSettings readBackendSettings(const QString& path) {
  BackendSettings s;
  // Stays empty when the file is unusable, so each setting can still come from the environment
  // alone.
  QJsonObject file;
  QString fileProblem;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    fileProblem = QStringLiteral("cannot read ") + path;
  } else {
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (doc.isObject())
      file = doc.object();
    else
      fileProblem = path + QStringLiteral(" is not a JSON object");
  }

  s.apiBase = setting(file, "api_base", "TAVRIN_API_BASE");
  // A missing address is not an error, unlike a missing key or salt.
  if (s.apiBase.isEmpty()) s.apiBase = defaultApiBase();
  if (!s.apiBase.endsWith(QLatin1Char('/'))) s.apiBase += QLatin1Char('/');
  s.configKey = setting(file, "config_key", "TAVRIN_CONFIG_KEY");
  s.bodyKeyEnc = setting(file, "body_key_enc", "TAVRIN_BODY_KEY_ENC");
  s.signSaltEnc = setting(file, "sign_salt_enc", "TAVRIN_SIGN_SALT_ENC");
  s.uploadTokenPrefix = setting(file, "upload_token_prefix", "TAVRIN_UPLOAD_TOKEN_PREFIX");

  // The first problem found is the one reported; the file's own problem comes first only
  // when the environment does not make up for it.
  auto missing = [&](const char* name) {
    // Reads for example "config_key is missing (cannot read data/config.json)".
    return QLatin1String(name) + QStringLiteral(" is missing") +
           (fileProblem.isEmpty() ? QString() : QStringLiteral(" (") + fileProblem + QLatin1Char(')'));
  };
  // The key is measured in UTF-8 bytes, so an accented letter counts as two. The hex lengths stand
  // for 32 and 48 bytes. An empty uploadTokenPrefix raises no error.
  if (s.configKey.isEmpty())
    s.error = missing("config_key");
  else if (s.configKey.toUtf8().size() != 16)
    s.error = QStringLiteral("config_key must be 16 characters");
  else if (s.bodyKeyEnc.isEmpty())
    s.error = missing("body_key_enc");
  else if (!isHex(s.bodyKeyEnc, 64))
    s.error = QStringLiteral("body_key_enc must be 64 hex digits");
  else if (s.signSaltEnc.isEmpty())
    s.error = missing("sign_salt_enc");
  else if (!isHex(s.signSaltEnc, 96))
    s.error = QStringLiteral("sign_salt_enc must be 96 hex digits");
  return s;
}

const BackendSettings& backendSettings() {
  if (!current()) current() = readBackendSettings(backendSettingsFile());
  return *current();
}

// References obtained from backendSettings() before this call must not be used afterwards.
void reloadBackendSettings() { current().reset(); }
