#pragma once
// The back end's address and the signing material, supplied with the program: the file
// "data/config.json" beside the program (TAVRIN_CONFIG_FILE names another one), each value
// overridden by TAVRIN_API_BASE, TAVRIN_CONFIG_KEY, TAVRIN_BODY_KEY_ENC or
// TAVRIN_SIGN_SALT_ENC. The values are secrets of the envelope: never log them.

#include <QtCore/QString>

struct BackendSettings {
  QString apiBase;            // ends with "/"
  QString configKey;          // 16 characters
  QString bodyKeyEnc;         // 64 hex digits
  QString signSaltEnc;        // 96 hex digits
  QString uploadTokenPrefix;
  // One line naming what is missing or unusable; empty when the settings are complete.
  QString error;

  bool isComplete() const { return error.isEmpty(); }
};

// The settings file in force: TAVRIN_CONFIG_FILE, else data/config.json beside the program.
QString backendSettingsFile();
// Reads the file and the environment. A problem is described in `error`, never thrown.
BackendSettings readBackendSettings(const QString& file);
// The settings of this run, read once (reloadBackendSettings reads them again, for tests).
const BackendSettings& backendSettings();
void reloadBackendSettings();

// The base address used when the settings give none: the local back end of scripts/run.
QString defaultApiBase();
