#pragma once
// What a media text names, for texts from the back end and renew data. Only http(s)
// addresses are remote; "assets/" paths name the app's own assets; a local path is used
// only for a file inside the app's temporary folder (a file the program made earlier), so a
// back-end text can never name any other local file.

#include <QtCore/QString>
#include <optional>

enum class MediaTextKind {
  Remote,    // http:// or https:// with a host
  Asset,     // "assets/..." inside the assets folder
  TempFile,  // a path inside the app's temporary folder
  Refused,   // anything else: other schemes, other local paths, "..", links
};

MediaTextKind mediaTextKind(const QString& text);
// The file an "assets/" text names inside the app's assets folder; nothing for a text that
// leaves it.
std::optional<QString> assetFilePath(const QString& text);
// Tests point the assets folder elsewhere; an empty text restores the engine's.
void setAssetsDirForTests(const QString& dir);
