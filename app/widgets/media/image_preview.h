#pragma once
// The full-screen picture preview of the creation and tool pages: the gallery viewer in a
// full-height modal sheet, from picture 1, zoomable from 1 to 5 times the fitted size, with
// the position shown for two or more pictures and, when asked, a save button that saves the
// shown picture and closes the viewer once it is saved.

#include <QtCore/QList>
#include <QtCore/QStringList>

#include "app/media/image_provider.h"
#include "app/media/local_file.h"

class ImageGalleryViewer;

// Texts from the back end (web addresses, "assets/" paths). Returns at once.
void showImagePreview(const QStringList& urls, bool save = false);
// Any picture sources (the program's own files included).
void showImagePreview(const QList<ImageProvider>& pictures, bool save = false);
// A tap on a picked picture's thumbnail: the one local picture, without saving.
void previewPictureThumbnail(const LocalFile& picture);

// The viewer of the preview opened last (nullptr when none is open), for tests and pages.
ImageGalleryViewer* openImagePreview();
