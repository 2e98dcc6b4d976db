#pragma once
// A web picture shown at the size its own proportions ask for: it is fetched through the
// file cache first, its pixel size is read and reported, and only then is it laid out,
// filling the available width (or height). Until then a 3 : 2 placeholder box (2 : 3 when
// filling the height) holds its place.

#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/media/image_provider.h"

class NetImageView;

struct ImageAdjustOptions {
  QString url;
  double radius = 0;
  QWidget* child = nullptr;  // drawn over the picture inside the frame (taken)
  std::function<QWidget*(const QString& url)> placeholder{};
  std::function<QWidget*()> errorView{};
  bool fillWidth = true;
  BoxFit fit = BoxFit::cover;
  std::function<void(QSize)> onSize{};
};

class ImageAdjustWidget : public QWidget {
 public:
  explicit ImageAdjustWidget(ImageAdjustOptions options, QWidget* parent = nullptr);
  ~ImageAdjustWidget() override;

  // The shown size in `available` space: the placeholder box until the picture's size is
  // known, then the picture's proportions filling the width (or the height).
  static QSizeF shownSize(QSizeF available, bool fillWidth, std::optional<QSize> pictureSize);

  void startDownload();
  void cancelDownload();
  std::optional<QSize> pictureSize() const { return size_; }
  bool isDisposed() const { return disposed_; }
  bool isDownloading() const { return bool(fetch_); }
  const QString& logId() const { return id_; }
  NetImageView* picture() const { return picture_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return options_.fillWidth; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Task<> processDownloadedFile(QString file, std::shared_ptr<bool> live);
  void place();

  ImageAdjustOptions options_;
  QString id_;
  bool disposed_ = false;
  std::shared_ptr<bool> fetch_;  // the running fetch; false once cancelled
  std::optional<QSize> size_;
  QWidget* placeholder_ = nullptr;
  NetImageView* picture_ = nullptr;
};
