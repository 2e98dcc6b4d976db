/*
 * Loads a picture source asynchronously and draws the result, with a placeholder or error widget
 * standing in for it. setSource puts the view in the loading state and starts load, which fetches
 * the file, decodes it and ends in loaded or failed. generation_ rises whenever a source is left,
 * so a load that resumes late finds its number outdated and returns without touching the view.
 */
#include "app/widgets/media/image_chooser.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <algorithm>

#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/animation/looping_animations.h"

namespace {

class BrokenPictureMark final : public QWidget {
 public:
  BrokenPictureMark(double maxSideUnits, QColor tint) : maxSideUnits_(maxSideUnits), tint_(tint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The 16 px floor is applied last and wins over the width: in a 10 px wide view the mark is 16
    // px and starts at x = -3.
    const int d = std::max(16, std::min(width(), int(su(maxSideUnits_))));
    p.drawPixmap(QPointF((width() - d) / 2.0, (height() - d) / 2.0),
                 builtinPicture(QString::fromLatin1(picture::brokenPicture), QSize(d, d), tint_));
  }

 private:
  double maxSideUnits_;
  QColor tint_;
};

class PictureLoadingArc final : public QWidget {
 public:
  PictureLoadingArc(double sideUnits, QColor color) : side_(sideUnits), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return {suPx(side_), suPx(side_)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = std::min(width(), height());
    p.setPen(QPen(color_, std::max(2.0, su(4))));
    // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs 270 degrees
    // clockwise, ending at nine.
    p.drawArc(QRectF(2, 2, d - 4, d - 4), 90 * 16, -270 * 16);
  }

 private:
  double side_;
  QColor color_;
};

}  // namespace

QWidget* newPictureLoadingMark(double sideUnits, const QColor& color) {
  // showSide stretches the widget it gets over the whole view. The holder takes that size, and its
  // layout keeps the arc centred at its own size.
  auto* holder = new QWidget();
  holder->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new SpinningView(new PictureLoadingArc(sideUnits, color.isValid() ? color : QColor(kPrimaryColor)), 1400, Curve::linear()), 0, Qt::AlignCenter);
  return holder;
}

QWidget* newBrokenPictureMark(double maxSideUnits, const QColor& tint) {
  return new BrokenPictureMark(maxSideUnits, tint);
}

PictureView::PictureView(ImageProvider source, PictureViewOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSource(source);
}

PictureView::~PictureView() { dropPendingDecode(); }

void PictureView::dropPendingDecode() {
  // The dropped load resumes at once: the new generation tells it that it is stale.
  ++generation_;
  pendingDecode_.cancel();
  // The next load gets a token of its own, apart from the cancelled one.
  pendingDecode_ = CancelToken();
}

void PictureView::setSource(const ImageProvider& source) {
  // The state test lets the constructor's first call through even when its source equals the
  // default source_. After a failure, the same source is not loaded again.
  if (source == source_ && state_ != PictureState::empty) return;
  dropPendingDecode();
  source_ = source;
  image_ = QImage();
  const quint64 generation = generation_;
  if (source_.isNull()) {
    state_ = PictureState::empty;
    showSide({});
    update();
    return;
  }
  state_ = PictureState::loading;
  showSide(options_.placeholder);
  update();
  load(source_, generation, pendingDecode_);
}

Task<> PictureView::load(ImageProvider source, quint64 generation, CancelToken cancel) {
  QPointer<PictureView> self(this);
  std::optional<QString> file = co_await source.fetchFile();
  // self is tested first: once the view is gone, generation_ can't be read either.
  if (!self || generation != generation_) co_return;
  std::optional<QImage> image;
  if (file) image = co_await decodeSourcePicture(source, *file, options_.decodeMax, cancel);
  if (!self || generation != generation_) co_return;
  if (!image) {
    state_ = PictureState::failed;
    showSide(options_.errorView);
    update();
    failed_.notify();
    co_return;
  }
  image_ = std::move(*image);
  state_ = PictureState::loaded;
  showSide({});
  update();
  // Comes last, so listeners find the state and the image already set.
  loaded_.notify(image_.size());
}

void PictureView::showSide(const std::function<QWidget*()>& build) {
  delete side_;
  side_ = build ? build() : nullptr;
  if (!side_) return;
  side_->setParent(this);
  side_->setGeometry(rect());
  side_->show();
  // A widget just given this parent lands on top of its siblings, so the child is lifted back
  // above it.
  if (child_) child_->raise();
}

void PictureView::setFit(BoxFit fit) {
  options_.fit = fit;
  update();
}

void PictureView::setRadius(double radius) {
  options_.radius = radius;
  update();
}

void PictureView::setChild(QWidget* child) {
  delete child_;
  child_ = child;
  if (!child_) return;
  child_->setParent(this);
  child_->setGeometry(rect());
  child_->show();
  child_->raise();
}

QRectF PictureView::pictureRect() const {
  if (image_.isNull()) return {};
  return fittedRect(QSizeF(image_.size()), QRectF(rect()), options_.fit, options_.alignment);
}

void PictureView::resizeEvent(QResizeEvent*) {
  if (side_) side_->setGeometry(rect());
  if (child_) child_->setGeometry(rect());
}

void PictureView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  if (options_.radius > 0) {
    QPainterPath clip;
    // The rounded corners are the view's, not the picture's: a picture fitted with wide empty
    // bands beside it keeps its square corners.
    clip.addRoundedRect(QRectF(rect()), options_.radius, options_.radius);
    p.setClipPath(clip);
  } else {
    p.setClipRect(rect());
  }
  p.drawImage(pictureRect(), image_);
}
