#pragma once
// What a media text names, for texts from the back end and renew data. Only http(s)
// addresses are remote and "assets/" paths name the app's own assets; every other text is
// refused, local paths included, so a back-end text can never name a local file (not even one
// the program made for another work). The program's own files travel as LocalFile.

#include <QtCore/QString>
#include <optional>

#include "app/media/local_file.h"

enum class MediaTextKind {
  Remote,   // http:// or https:// with a host
  Asset,    // "assets/..." inside the assets folder
  Refused,  // anything else: other schemes, local paths, "..", links
};

MediaTextKind mediaTextKind(const QString& text);
// An http or https address (either case) with a host: the only texts a player, a picture
// answer or a download may take from the back end.
bool isWebAddress(const QString& text);
// The file an "assets/" text names inside the app's assets folder; nothing for a text that
// leaves it.
std::optional<QString> assetFilePath(const QString& text);
// A path read back from a record the program stored itself (the histories that keep a
// `path`): the file when it lies inside the app's temporary folder, else nothing (logged).
std::optional<LocalFile> storedRecordFile(const QString& path);
// Tests point the assets folder elsewhere; an empty text restores the engine's.
void setAssetsDirForTests(const QString& dir);
