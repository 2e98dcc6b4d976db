/*
 * Opens a gallery viewer in a black modal sheet. Text addresses and single local files are first
 * turned into picture sources, and both paths end in the overload that pushes the route. The
 * viewer exists only once the route's builder runs, so the save callback reaches it through a
 * shared holder filled there.
 */
#include "app/widgets/media/image_preview.h"

#include <QtCore/QPointer>

#include "app/core/log.h"
#include "app/core/router.h"
#include "app/media/save_flows.h"
#include "app/widgets/media/gallery.h"

namespace {

// A QPointer turns null when the viewer is destroyed, so openImagePreview never returns a dangling
// pointer.
QPointer<ImageGalleryViewer>& lastViewer() {
  static QPointer<ImageGalleryViewer> viewer;
  return viewer;
}

// The full-height sheet around the viewer.
class PreviewSheet : public QWidget {
 public:
  explicit PreviewSheet(ImageGalleryOptions options) {
    viewer_ = new ImageGalleryViewer(std::move(options), this);
  }
  ImageGalleryViewer* viewer() const { return viewer_; }
  QSize sizeHint() const override { return parentWidget() ? parentWidget()->size() : QSize(1200, 800); }

 protected:
  void resizeEvent(QResizeEvent*) override { viewer_->setGeometry(rect()); }

 private:
  ImageGalleryViewer* viewer_;
};

// Local files and addresses take different save flows. The user may close the viewer during the
// save, so the pointer is tested again before closing its route.
Task<> saveShown(QPointer<ImageGalleryViewer> viewer, ImageProvider picture) {
  bool saved = false;
  if (const auto file = picture.localFile())
    saved = co_await saveMediaFile(*file);
  else
    saved = co_await saveMedia(picture.text());
  // A failed save keeps the viewer open; the save flow has told the user why.
  if (saved && viewer) closeModalRouteOf(viewer);
}

}  // namespace

void showImagePreview(const QStringList& urls, bool save) {
  QList<ImageProvider> pictures;
  for (const QString& url : urls) pictures.append(imageProviderFor(url));
  showImagePreview(pictures, save);
}

void showImagePreview(const QList<ImageProvider>& pictures, bool save) {
  Router* r = installedRouter();
  if (!r) {
    log("showImagePreview no router");
    return;
  }
  ImageGalleryOptions options;
  options.urls = pictures;
  options.initialIndex = 0;
  options.minScale = 1;
  options.maxScale = 5;
  options.showIndex = pictures.size() >= 2;
  // Shared by the save callback and the builder, because the callback is made before there is a
  // viewer to point to.
  auto holder = std::make_shared<QPointer<ImageGalleryViewer>>();
  if (save)
    options.onSave = [holder](const ImageProvider& picture) { saveShown(*holder, picture); };
  ModalOptions modal;
  modal.maskArgb = 0xFF000000;
  r->pushModal([options, holder] {
    auto* sheet = new PreviewSheet(options);
    *holder = sheet->viewer();
    lastViewer() = sheet->viewer();
    return sheet;
  }, modal);
}

void previewPictureThumbnail(const LocalFile& picture) {
  showImagePreview(QList<ImageProvider>{imageProviderForFile(picture)}, false);
}

ImageGalleryViewer* openImagePreview() { return lastViewer().data(); }
