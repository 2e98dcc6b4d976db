#pragma once
// The full-screen, zoomable, swipeable viewer of a list of pictures on black, with the
// position in its title, a close button and, when the opener offers it, a save button.
// Zoom runs from minScale to maxScale times the fitted size (the wheel, or a double click).

#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/animation.h"
#include "app/media/image_provider.h"

class QLabel;
class PictureView;

// Closes the unnamed modal route (sheet, dialog route) that holds `widget`; false when it is
// in none.
bool closeModalRouteOf(QWidget* widget);

// The 58 x 41 dark button with a white glyph that the full-screen viewers put in their
// bottom corners.
class MediaActionButton : public QAbstractButton {
 public:
  enum class Glyph { save, close };
  static constexpr int kWidth = 58;
  static constexpr int kHeight = 41;

  explicit MediaActionButton(Glyph glyph, QWidget* parent = nullptr);
  Glyph glyph() const { return glyph_; }
  QSize sizeHint() const override { return QSize(kWidth, kHeight); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph glyph_;
};

// One page: a picture fitted to the page, zoomable and, when zoomed, draggable.
class ZoomablePicture : public QWidget {
 public:
  ZoomablePicture(ImageProvider picture, double minScale, double maxScale, QWidget* parent = nullptr);

  const ImageProvider& picture() const { return picture_; }
  PictureView* view() const { return view_; }
  double scale() const { return scale_; }
  // Clamped to the scale range; `focus` (widget coordinates) stays where it is.
  void setScale(double scale, std::optional<QPointF> focus = std::nullopt);
  void panBy(QPointF delta);
  void resetZoom() { setScale(minScale_); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void place();
  QRectF fittedBox() const;

  ImageProvider picture_;
  PictureView* view_;
  double minScale_;
  double maxScale_;
  double scale_;
  QPointF pan_;
};

struct ImageGalleryOptions {
  QList<ImageProvider> urls;
  int initialIndex = 0;
  double minScale = 1;
  double maxScale = 5;
  bool showIndex = false;
  // The save button's action with the shown picture; no button without one.
  std::function<void(const ImageProvider&)> onSave{};
};

class ImageGalleryViewer : public QWidget {
 public:
  static constexpr int kButtonMargin = 20;

  explicit ImageGalleryViewer(ImageGalleryOptions options, QWidget* parent = nullptr);

  int currentIndex() const { return index_; }
  int count() const { return int(pages_.size()); }
  // "index + 1/count" when showIndex (1 in place of a number past the count), else "".
  QString title() const;
  ZoomablePicture* page(int i) const { return pages_.value(i); }
  ZoomablePicture* currentPage() const { return pages_.value(index_); }
  QAbstractButton* saveButton() const { return save_; }
  QAbstractButton* closeButton() const { return close_; }

  // Moves to page `i` (at once, or sliding).
  void jumpToPage(int i);
  void animateToPage(int i);
  // A horizontal swipe in logical pixels (positive shows the previous page) and its end.
  void dragBy(double dx);
  void releaseDrag();

  static QString titleFor(int index, int count, bool showIndex);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setIndex(int i);
  void layoutPages();
  void layoutChrome();
  bool handleDrag(QEvent* event, QWidget* from);

  ImageGalleryOptions options_;
  QList<ZoomablePicture*> pages_;
  QLabel* title_ = nullptr;
  QAbstractButton* save_ = nullptr;
  QAbstractButton* close_ = nullptr;
  int index_ = 0;
  double offset_ = 0;  // the pager's drag offset in pixels
  AnimationController slide_{250};
  double slideFrom_ = 0;
  double slideTo_ = 0;
  bool dragging_ = false;
  QPointF pressPos_;
  QPointF lastPos_;
};
