/*
 * Shows a row of pictures side by side on black, one page filling the view, with zooming, swiping,
 * a title and buttons. index_ names the current page and offset_ is how many pixels the row is
 * shifted from rest; drags and the slide animation change offset_, and layoutPages turns both into
 * page positions. The viewer filters the pages' mouse events: a drag pans a zoomed picture and
 * otherwise moves the row. Wheel and double click stay with the page, which zooms itself.
 */
#include "app/widgets/media/gallery.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/widgets/media/image_chooser.h"

namespace {

constexpr double kZoomStep = 1.25;  // one wheel notch
constexpr double kSwipeShare = 0.2;  // of the width, to turn the page
// A pull past the first or last page moves the row by this share: 100 pixels of finger give 40.
constexpr double kEdgeResistance = 0.4;
constexpr double kChildWidthShare = 1.1;
constexpr double kChildHeightShare = 1.3;

}  // namespace

// Finds the modal route whose widget is `widget` or one of its ancestors and removes it. Routes
// already leaving are passed over. False means that no route was removed, and the caller has to
// close the widget itself.
bool closeModalRouteOf(QWidget* widget) {
  Router* r = installedRouter();
  if (!r || !widget) return false;
  for (const RouteInfo& info : r->stack())
    if (info.modal && !info.leaving && info.widget && (info.widget == widget || info.widget->isAncestorOf(widget))) {
      r->removeRoute(info.id);
      // Returns at once, so the loop does not go on over the stack after the removal.
      return true;
    }
  return false;
}

// ---- button

MediaActionButton::MediaActionButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
}

void MediaActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1E, 0x1E, 0x1E));
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  if (isDown()) {
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  // Our own 22-pixel glyphs: an arrow into a tray, and a cross.
  const QRectF g(QPointF(width() / 2.0 - 11, height() / 2.0 - 11), QSizeF(22, 22));
  QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (glyph_ == Glyph::save) {
    const double cx = g.center().x();
    p.drawLine(QPointF(cx, g.top() + 2), QPointF(cx, g.top() + 14));
    p.drawPolyline(QPolygonF({QPointF(cx - 5, g.top() + 9), QPointF(cx, g.top() + 14), QPointF(cx + 5, g.top() + 9)}));
    p.drawPolyline(QPolygonF({QPointF(g.left() + 3, g.top() + 14), QPointF(g.left() + 3, g.bottom() - 3),
                              QPointF(g.right() - 3, g.bottom() - 3), QPointF(g.right() - 3, g.top() + 14)}));
  } else {
    const QRectF x = g.adjusted(5, 5, -5, -5);
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
  }
}

// ---- one page

ZoomablePicture::ZoomablePicture(ImageProvider picture, double minScale, double maxScale, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), minScale_(minScale), maxScale_(std::max(minScale, maxScale)),
      scale_(minScale) {
  // The page itself has to receive the wheel and double clicks, and the viewer's filter the drags,
  // so the picture view lets mouse events through.
  view_ = new PictureView(picture_, PictureViewOptions{.fit = BoxFit::contain}, this);
  view_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF ZoomablePicture::fittedBox() const {
  // Only the proportions of this size count in the end, as it is fitted into the page: 1000 by 800
  // gives 1100 by 1040, which is contained at about 846 by 800.
  const QSizeF child(kChildWidthShare * width(), kChildHeightShare * height());
  return fittedRect(child, QRectF(rect()), BoxFit::contain);
}

// Every change of scale, pan or size ends here, where the pan is limited and the picture placed.
void ZoomablePicture::place() {
  const QRectF box = fittedBox();
  const QSizeF size = box.size() * scale_;
  // Half of what sticks out is the furthest the picture may move each way: 1600 wide in a 1000
  // wide page allows 300. An axis that fits gets 0 and stays centred.
  const double maxX = std::max(0.0, (size.width() - width()) / 2);
  const double maxY = std::max(0.0, (size.height() - height()) / 2);
  pan_ = QPointF(std::clamp(pan_.x(), -maxX, maxX), std::clamp(pan_.y(), -maxY, maxY));
  const QPointF centre = box.center() + pan_;
  view_->setGeometry(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toAlignedRect());
}

// The scale is kept within its limits, and `focus`, in page coordinates, is the point to hold
// still. Without it the pan is left as it is, up to the limits set by place().
void ZoomablePicture::setScale(double scale, std::optional<QPointF> focus) {
  const double to = std::clamp(scale, minScale_, maxScale_);
  if (focus && to != scale_) {
    // Keep the point under `focus` in place: scale the pan about it.
    const QPointF centre = fittedBox().center() + pan_;
    const QPointF fromCentre = *focus - centre;
    // For a focus 100 right of the centre and a scale from 1 to 2, that point would move to 200,
    // so the pan takes 100 - 200 = -100. This needs the old scale_, so it comes before the
    // assignment below. place() may still cut the pan at the edges.
    pan_ += fromCentre - fromCentre * (to / scale_);
  }
  scale_ = to;
  // At the smallest scale the picture goes back to the centre.
  if (scale_ <= minScale_) pan_ = {};
  place();
}

void ZoomablePicture::panBy(QPointF delta) {
  pan_ += delta;
  place();
}

void ZoomablePicture::resizeEvent(QResizeEvent*) { place(); }

void ZoomablePicture::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 for one notch of a common wheel. Finer devices give fractions, which the power
  // below turns into smaller steps; a notch back divides by 1.25 again.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return QWidget::wheelEvent(event);
  setScale(scale_ * std::pow(kZoomStep, notches), event->position());
  event->accept();
}

void ZoomablePicture::mouseDoubleClickEvent(QMouseEvent* event) {
  // Toggles between rest and double size: with limits 1 and 3 it goes to 2, with 1 and 1.5 to 1.5.
  setScale(scale_ > minScale_ ? minScale_ : std::min(maxScale_, minScale_ * 2), event->position());
  event->accept();
}

// ---- viewer

QString ImageGalleryViewer::titleFor(int index, int count, bool showIndex) {
  if (!showIndex) return {};
  // Index 2 of 5 reads "3/5"; an index past the end shows as 1.
  const int shown = index + 1 > count ? 1 : index + 1;
  return QString::number(shown) + u'/' + QString::number(count);
}

ImageGalleryViewer::ImageGalleryViewer(ImageGalleryOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  // paintEvent fills the whole widget, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  for (const ImageProvider& picture : options_.urls) {
    auto* page = new ZoomablePicture(picture, options_.minScale, options_.maxScale, this);
    // The pages cover the viewer, so drags land on them and reach the viewer through this filter.
    page->installEventFilter(this);
    pages_.append(page);
  }
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  title_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  QFont f = title_->font();
  f.setPixelSize(std::max(14, int(sp(34))));
  title_->setFont(f);
  if (options_.onSave) {
    save_ = new MediaActionButton(MediaActionButton::Glyph::save, this);
    connect(save_, &QAbstractButton::clicked, this, [this] {
      if (auto* page = currentPage(); page && options_.onSave) options_.onSave(page->picture());
    });
  }
  close_ = new MediaActionButton(MediaActionButton::Glyph::close, this);
  connect(close_, &QAbstractButton::clicked, this, [this] {
    // Outside a modal route the viewer closes as a plain widget.
    if (!closeModalRouteOf(this)) close();
  });
  slide_.onValue(this, [this] {
    // slide_ moves offset_ from slideFrom_ to slideTo_; every step lays the pages out anew.
    offset_ = slideFrom_ + (slideTo_ - slideFrom_) * slide_.curvedValue();
    layoutPages();
  });
  slide_.setCurve(Curve::easeOut());
  index_ = 0;
  title_->setText(titleFor(index_, count(), options_.showIndex));
  if (pages_.size() >= 2) {
    const int first = std::clamp(options_.initialIndex, 0, int(pages_.size()) - 1);
    // Until that frame the first page and its title stand. The wanted index is limited to the
    // pages there are.
    afterNextFrame(this, [this, first] { jumpToPage(first); });
  }
}

QString ImageGalleryViewer::title() const { return titleFor(index_, count(), options_.showIndex); }

void ImageGalleryViewer::setIndex(int i) {
  if (i == index_) return;
  // The page being left must be reset while index_ still points to it.
  if (auto* old = currentPage()) old->resetZoom();
  index_ = i;
  title_->setText(title());
}

void ImageGalleryViewer::jumpToPage(int i) {
  if (pages_.isEmpty()) return;
  // A running slide would go on writing offset_ after the jump.
  slide_.stop();
  setIndex(std::clamp(i, 0, count() - 1));
  offset_ = 0;
  layoutPages();
}

// The index changes at once and only the picture slides after it. At width 1000, going from page 1
// to 2 at offset -300 gives offset 700: page 2 stood at 1000 - 300 = 700 and still does, so
// nothing jumps. From there the slide runs to 0.
void ImageGalleryViewer::animateToPage(int i) {
  if (pages_.isEmpty()) return;
  const int to = std::clamp(i, 0, count() - 1);
  // The page moves under the finger's offset, so the slide continues from where it is.
  offset_ += double(to - index_) * width();
  setIndex(to);
  // Both ends are set before setValue, since the slide's callback reads them.
  slideFrom_ = offset_;
  slideTo_ = 0;
  slide_.setValue(0);
  slide_.forward();
  layoutPages();
}

void ImageGalleryViewer::dragBy(double dx) {
  // Pulling the first page right or the last one left meets resistance; with a single page both
  // directions do.
  const bool atEdge = (index_ == 0 && offset_ + dx > 0) || (index_ == count() - 1 && offset_ + dx < 0);
  offset_ += atEdge ? dx * kEdgeResistance : dx;
  layoutPages();
}

// At width 1000 the page turns beyond 200 pixels either way. A shorter drag, or one with no
// neighbour on that side, slides back to rest through animateToPage with the same index.
void ImageGalleryViewer::releaseDrag() {
  const double w = std::max(1, width());
  if (offset_ < -w * kSwipeShare && index_ < count() - 1)
    animateToPage(index_ + 1);
  else if (offset_ > w * kSwipeShare && index_ > 0)
    animateToPage(index_ - 1);
  else
    animateToPage(index_);
}

void ImageGalleryViewer::layoutPages() {
  for (int i = 0; i < pages_.size(); ++i) {
    pages_[i]->setGeometry(QRect(int(std::round((i - index_) * width() + offset_)), 0, width(), height()));
    // Keeps the pages below the title and the buttons.
    pages_[i]->lower();
  }
}

void ImageGalleryViewer::layoutChrome() {
  const int barH = std::max(40, int(su(88)));
  title_->setGeometry(0, 0, width(), barH);
  title_->raise();
  const int y = height() - kButtonMargin - MediaActionButton::kHeight;  // no bottom inset on the desktop
  close_->move(kButtonMargin, y);
  close_->raise();
  if (save_) {
    save_->move(width() - kButtonMargin - MediaActionButton::kWidth, y);
    save_->raise();
  }
}

void ImageGalleryViewer::resizeEvent(QResizeEvent*) {
  layoutPages();
  layoutChrome();
}

void ImageGalleryViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

// Takes mouse events only, as the cast is unchecked, and returns whether the event was used.
bool ImageGalleryViewer::handleDrag(QEvent* event, QWidget* from) {
  auto* m = static_cast<QMouseEvent*>(event);
  // Mapped into the viewer because a page moves with the drag; in the page's own coordinates the
  // finger would seem to stand still.
  const QPointF pos = from->mapTo(this, m->position().toPoint());
  ZoomablePicture* page = currentPage();
  const bool zoomed = page && page->scale() > options_.minScale;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (m->button() != Qt::LeftButton) return false;
      dragging_ = true;
      // Catches a slide under way: offset_ stays where it stopped and the drag goes on from there.
      slide_.stop();
      pressPos_ = lastPos_ = pos;
      return true;
    case QEvent::MouseMove: {
      if (!dragging_) return false;
      const QPointF delta = pos - lastPos_;
      lastPos_ = pos;
      if (zoomed)
        page->panBy(delta);
      else
        dragBy(delta.x());
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      // A zoomed picture stays where it was panned, and no page is turned.
      if (!zoomed) releaseDrag();
      return true;
    default:
      return false;
  }
}

bool ImageGalleryViewer::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  const bool onPage = w && std::any_of(pages_.begin(), pages_.end(),
                                      [w](ZoomablePicture* p) { return static_cast<QWidget*>(p) == w; });
  // Other events pass through, double clicks and the wheel among them, so the page can zoom. The
  // second press of a double click arrives as its own event type and starts no drag.
  if (onPage &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
       event->type() == QEvent::MouseButtonRelease))
    return handleDrag(event, w);
  return QWidget::eventFilter(watched, event);
}

// Here and in the two handlers below arrive events that no page took, such as those on the title
// label. They go through the same drag logic.
void ImageGalleryViewer::mousePressEvent(QMouseEvent* event) {
  if (!handleDrag(event, this)) QWidget::mousePressEvent(event);
}
void ImageGalleryViewer::mouseMoveEvent(QMouseEvent* event) {
  if (!handleDrag(event, this)) QWidget::mouseMoveEvent(event);
}
void ImageGalleryViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (!handleDrag(event, this)) QWidget::mouseReleaseEvent(event);
}
