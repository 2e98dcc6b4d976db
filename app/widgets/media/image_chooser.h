#pragma once
// The picture view of a picture source: it loads what the provider names (a network picture
// through the file cache, an asset, a local file), shows a placeholder meanwhile and an
// error view when loading fails, and draws the picture with its fit and corner radius. A view
// destroyed or given another source before its decode's turn came drops that decode.
//
//   auto* view = new PictureView(imageProviderFor(work.cover_url), {.fit = BoxFit::cover});

#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/core/callbacks.h"
#include "app/core/obs.h"
#include "app/media/image_provider.h"

enum class PictureState { empty, loading, loaded, failed };

struct PictureViewOptions {
  BoxFit fit = BoxFit::contain;
  Qt::Alignment alignment = Qt::AlignCenter;
  double radius = 0;  // logical pixels
  // Shown while loading and on failure (the view takes them); nothing when absent.
  std::function<QWidget*()> placeholder{};
  std::function<QWidget*()> errorView{};
  // Decodes no larger than this, keeping the picture's shape (a side of 0 leaves that side
  // unbounded): a very wide or very tall picture costs no more memory than its box.
  QSize decodeMax{0, 0};
};

// The broken-picture mark centred in its view, `maxSideUnits` screen units at most, never
// wider than the view, at least 16 px; tinted when `tint` is valid. The usual `errorView`.
QWidget* newBrokenPictureMark(double maxSideUnits = 64, const QColor& tint = {});
// An arc `sideUnits` across, turning once every 1.4 s, centred: the usual `placeholder`.
// Blue unless `color` is valid.
QWidget* newPictureLoadingMark(double sideUnits = 48, const QColor& color = {});

class PictureView : public QWidget {
 public:
  explicit PictureView(ImageProvider source = {}, PictureViewOptions options = {},
                       QWidget* parent = nullptr);
  ~PictureView() override;

  // Loads another source (nothing happens when it is the same one).
  void setSource(const ImageProvider& source);
  const ImageProvider& source() const { return source_; }
  void setFit(BoxFit fit);
  void setRadius(double radius);
  void setDecodeMax(QSize pixels) { options_.decodeMax = pixels; }
  // A view drawn over the picture, filling the view (the view takes it).
  void setChild(QWidget* child);

  PictureState state() const { return state_; }
  const QImage& image() const { return image_; }
  // Where the picture is drawn inside the view.
  QRectF pictureRect() const;

  // Told with the picture's pixel size once it has loaded, and when loading failed.
  void onLoaded(Context owner, std::function<void(QSize)> fn) { loaded_.add(owner, std::move(fn)); }
  void onFailed(Context owner, std::function<void()> fn) { failed_.add(owner, std::move(fn)); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Task<> load(ImageProvider source, quint64 generation, CancelToken cancel);
  // Drops the decode of the source being left while it still waits for its turn.
  void dropPendingDecode();
  void showSide(const std::function<QWidget*()>& build);

  ImageProvider source_;
  PictureViewOptions options_;
  PictureState state_ = PictureState::empty;
  QImage image_;
  QWidget* side_ = nullptr;  // placeholder or error view
  QWidget* child_ = nullptr;
  quint64 generation_ = 0;
  CancelToken pendingDecode_;
  Callbacks<QSize> loaded_;
  Listeners failed_;
};
