#pragma once
// The crop editor: the picture fitted into the area, a crop rectangle with corner handles
// over it, the outside darkened. Drag a corner to resize (keeping the ratio when one is
// fixed), drag inside to pan the picture, turn the wheel to zoom (up to 10 times the
// fitted size). The picture always covers the crop rectangle.

#include <QtCore/QByteArray>
#include <QtCore/QMarginsF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class ImageCropEditor : public QWidget {
 public:
  struct Settings {
    double maxZoom = 10;
    QMarginsF padding;          // logical pixels round the crop area
    double aspectRatio = 0;     // 0: free
    double handleTouchSize = 0; // logical pixels; 0: 60 screen units
  };

  explicit ImageCropEditor(QWidget* parent = nullptr);

  // Shows encoded picture bytes (kept, so the crop can be cut from them); an empty or
  // undecodable array leaves the editor without a picture.
  void setPictureBytes(const QByteArray& bytes);
  const QByteArray& pictureBytes() const { return bytes_; }
  bool hasPicture() const { return !image_.isNull(); }
  QSize pictureSize() const { return image_.size(); }

  void setSettings(const Settings& settings);
  const Settings& settings() const { return settings_; }
  void setAspectRatio(double aspect);

  // The crop rectangle in picture pixels; nothing without a picture or a laid-out crop.
  std::optional<QRectF> cropRectInImage() const;
  QRectF cropRectOnScreen() const { return crop_; }
  QRectF pictureRectOnScreen() const { return picture_; }
  // Forgets the edit: the picture fitted again, the crop laid out afresh; reports the change.
  void reset();

  // Told after every change of the crop rectangle.
  void setOnChanged(std::function<void()> fn) { onChanged_ = std::move(fn); }

  // Edits as the mouse makes them (logical pixels), for tests as much as for input.
  void dragCorner(int corner, QPointF delta);  // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
  void pan(QPointF delta);
  void zoomBy(double factor, QPointF anchor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QRectF layoutRect() const;
  void layOut();
  void clampPicture();
  void changed();
  int cornerAt(QPointF pos) const;

  QByteArray bytes_;
  QImage image_;
  Settings settings_;
  QRectF picture_;  // where the picture is drawn
  QRectF crop_;     // the crop rectangle on screen
  double fitScale_ = 1;  // the picture's fitted scale (screen px per picture px)
  int dragCorner_ = -1;
  bool panning_ = false;
  QPointF last_;
  std::function<void()> onChanged_;
};
