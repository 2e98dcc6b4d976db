#pragma once
// The application's own temporary folder and the rule for what may be deleted or read in it.
// On Linux it is "<cache location>/tmp", created for this user only (0700).

#include <QtCore/QString>

// Creates the folder when missing.
QString appTempDir();
// Tests point the folder elsewhere; an empty text restores the default.
void setAppTempDir(const QString& dir);

// True for an absolute path, without ".." and not itself a link, whose folder (links
// resolved) lies inside the temporary folder (links resolved). The file need not exist.
bool isInsideAppTempDir(const QString& path);
