#pragma once
// Where ffmpeg and ffprobe are found, and how callers' arguments reach them.

#include <QtCore/QString>
#include <QtCore/QStringList>

// The program file for `name` ("ffmpeg", "ffprobe"): TAVRIN_FFMPEG_DIR when set (and nothing
// else, so a test can make the programs missing), else beside the running program, else on
// PATH. Empty when none is found.
QString mediaProgramPath(const QString& name);

// Callers write file paths wrapped in double quotes as on a command line; one leading and
// one trailing quote come off every argument. The arguments go to the program as a list,
// never through a shell, so a path with spaces stays one argument.
QString stripOuterQuotes(const QString& argument);
QStringList stripOuterQuotes(const QStringList& arguments);

// A file path as a program argument: one that begins with "-" would read as an option, so it
// gets a "./" in front.
QString pathArgument(const QString& path);
