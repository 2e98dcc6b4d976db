/*
 * Downloads a picture, reads its pixel size and only then builds the view that draws it, in a box
 * shaped by that size. The path runs from startDownload through processDownloadedFile, which fills
 * size_, to place, which swaps the placeholder for the picture. A shared bool marks a run as still
 * wanted; the coroutines test it after waiting and before touching the widget, which may have
 * cancelled the run or been destroyed meanwhile. A failed fetch or decode leaves size_ as it was,
 * so a first failure keeps the placeholder up.
 */
#include "app/widgets/media/image_adjust_widget.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/widgets/media/net_image_view.h"

ImageAdjustWidget::ImageAdjustWidget(ImageAdjustOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  id_ = QUrl(options_.url).fileName();
  log("ImageAdjustWidget ", id_, " 初始");
  if (options_.placeholder) placeholder_ = options_.placeholder(options_.url);
  if (placeholder_) placeholder_->setParent(this);
  // The child waits hidden under this widget, which owns it until place hands it to the picture.
  if (options_.child) {
    options_.child->setParent(this);
    options_.child->hide();
  }
  afterNextFrame(this, [this] { startDownload(); });
}

ImageAdjustWidget::~ImageAdjustWidget() {
  log("ImageAdjustWidget ", id_, " 销毁");
  disposed_ = true;
  cancelDownload();
}

QSizeF ImageAdjustWidget::shownSize(QSizeF available, bool fillWidth, std::optional<QSize> pictureSize) {
  const double w = available.width();
  const double h = available.height();
  // With no usable size a 300 px width gives 300 x 200; an 800 x 400 picture has r = 2 and gives
  // 300 x 150. The check also keeps a zero height out of the division.
  if (!pictureSize || pictureSize->width() <= 0 || pictureSize->height() <= 0)
    return fillWidth ? QSizeF(w, w * 2 / 3) : QSizeF(h * 2 / 3, h);
  const double r = double(pictureSize->width()) / pictureSize->height();
  return fillWidth ? QSizeF(w, w / r) : QSizeF(r * h, h);
}

void ImageAdjustWidget::startDownload() {
  cancelDownload();
  auto live = std::make_shared<bool>(true);
  fetch_ = live;
  QPointer<ImageAdjustWidget> self(this);
  const QString url = options_.url;
  const QString id = id_;
  // The lambda captures nothing and takes what it needs as parameters: those are copied into the
  // coroutine's frame, while captures would die with the lambda at the end of this statement.
  [](QPointer<ImageAdjustWidget> self, QString url, QString id, std::shared_ptr<bool> live) -> Task<> {
    const ImageProvider source = imageProviderFor(url);
    const std::optional<QString> file = co_await source.fetchFile();
    if (!*live || !self) co_return;
    if (!file) {
      log("ImageAdjustWidget ", id, " 下载出错: ", QStringLiteral("download failed"));
      co_return;
    }
    log("ImageAdjustWidget ", id, " 下载完成 listen");
    co_await self->processDownloadedFile(*file, live);
    log("ImageAdjustWidget ", id, " 下载完成 done");
  }(self, url, id, live);
}

void ImageAdjustWidget::cancelDownload() {
  log("ImageAdjustWidget ", id_, " 取消下载");
  if (fetch_) *fetch_ = false;
  fetch_.reset();
}

Task<> ImageAdjustWidget::processDownloadedFile(QString file, std::shared_ptr<bool> live) {
  QPointer<ImageAdjustWidget> self(this);
  const QString id = id_;
  const std::optional<QImage> image = co_await decodePictureFile(file);
  if (!image) {
    log("ImageAdjustWidget ", id, " Error processing image: ", QStringLiteral("cannot decode"));
    co_return;
  }
  if (!self || !*live || self->disposed_) co_return;
  const QSize size = image->size();
  if (self->options_.onSize) self->options_.onSize(size);
  self->size_ = size;
  self->place();
  // Makes a surrounding layout ask for the size again, now answered from size_.
  self->updateGeometry();
}

void ImageAdjustWidget::place() {
  const QSizeF shown = shownSize(QSizeF(size()), options_.fillWidth, size_);
  const QRect box(QPoint(0, 0), shown.toSize());
  if (placeholder_) {
    placeholder_->setGeometry(box);
    placeholder_->setVisible(!size_);
  }
  // Built once, on the first placement with a known size. Later resizes only move it, so decodeMax
  // keeps the first width: 300 px gives a limit of 1200 x 1200.
  if (size_ && !picture_) {
    PictureViewOptions o;
    o.fit = options_.fit;
    o.radius = options_.radius;
    if (options_.placeholder) o.placeholder = [builder = options_.placeholder, url = options_.url] { return builder(url); };
    o.errorView = options_.errorView;
    o.decodeMax = QSize(int(std::ceil(4 * shown.width())), int(std::ceil(4 * shown.width())));
    picture_ = new NetImageView(options_.url, o, this);
    if (options_.child) picture_->setChild(options_.child);
    picture_->show();
  }
  if (picture_) picture_->setGeometry(box);
}

int ImageAdjustWidget::heightForWidth(int width) const {
  return int(std::ceil(shownSize(QSizeF(width, 0), true, size_).height()));
}

QSize ImageAdjustWidget::sizeHint() const {
  const int w = width() > 0 ? width() : 300;
  if (options_.fillWidth) return QSize(w, heightForWidth(w));
  const QSizeF s = shownSize(QSizeF(0, height() > 0 ? height() : 300), false, size_);
  return s.toSize();
}

void ImageAdjustWidget::resizeEvent(QResizeEvent*) { place(); }
