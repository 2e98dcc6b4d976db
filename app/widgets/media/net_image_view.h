#pragma once
// The network picture view: a web picture through the media file cache, kept under the
// address without its query, so signed variants of one picture share one download. It is
// the view the screens name CachedImageView and NetImageView.
//
//   auto* cover = new NetImageView(work.cover_url, {.fit = BoxFit::cover, .radius = su(16)});

#include "app/widgets/media/image_chooser.h"

class NetImageView : public PictureView {
 public:
  // `url` is a text from the back end: only http(s) addresses (and "assets/" paths) load.
  explicit NetImageView(const QString& url = {}, PictureViewOptions options = {},
                        QWidget* parent = nullptr);

  void setUrl(const QString& url);
  const QString& url() const { return source().text(); }
  // The cache key of the picture ("" for a text that is not a web address).
  QString cacheKey() const { return source().cacheKey(); }
};

using CachedImageView = NetImageView;
