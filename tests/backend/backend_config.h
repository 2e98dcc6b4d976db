#pragma once
// The settings the studio ships beside the program ("data/config.json"); the local back end
// reads the same file so both sides agree on the body key, the signing salt and the upload
// token's prefix. Plain values live only in memory: never print a BackendConfig.

#include <optional>
#include <string>

namespace localbackend {

struct BackendConfig {
  std::string apiBase;
  std::string bodyKey;
  std::string signSalt;
  std::string uploadTokenPrefix;
};

// Reads `path`, lets TAVRIN_API_BASE, TAVRIN_CONFIG_KEY, TAVRIN_BODY_KEY_ENC,
// TAVRIN_SIGN_SALT_ENC and TAVRIN_UPLOAD_TOKEN_PREFIX override its settings, and deciphers
// the body key and salt with the configuration key. On failure `error` names the setting.
std::optional<BackendConfig> loadBackendConfig(const std::string& path, std::string* error);

// The repository's data/config.json and tests/backend/data, for in-process use.
std::string sourceConfigPath();
std::string sourceDataDir();

}  // namespace localbackend
