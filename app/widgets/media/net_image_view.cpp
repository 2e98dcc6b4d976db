/*
 * Turns an address text into a picture source; an empty text gives an empty ImageProvider without
 * calling imageProviderFor.
 */
#include "app/widgets/media/net_image_view.h"

NetImageView::NetImageView(const QString& url, PictureViewOptions options, QWidget* parent)
    : PictureView(url.isEmpty() ? ImageProvider() : imageProviderFor(url), std::move(options), parent) {}

void NetImageView::setUrl(const QString& url) {
  setSource(url.isEmpty() ? ImageProvider() : imageProviderFor(url));
}
