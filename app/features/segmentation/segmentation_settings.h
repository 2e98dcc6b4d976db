#pragma once
// The model archive's password, supplied with the program like the back-end settings:
// "model_archive_password" in the settings file (backendSettingsFile()), overridden by
// TAVRIN_MODEL_ARCHIVE_PASSWORD. Read at each unpacking; empty when neither gives one.
// A secret: never log it.

#include <QtCore/QString>

QString modelArchivePassword();
