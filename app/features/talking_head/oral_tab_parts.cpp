/*
 * Paints and handles taps for three custom widgets: an upload box, a history thumbnail and a voice
 * source card. State arrives through show or setLast, which store it and ask for a repaint; taps
 * count on release inside the widget and go out through callbacks given at construction. The box
 * and the thumbnail use one rectangle both to place the close mark and to test hits, so the two
 * stay together. For video the box holds a preview and a mark as child widgets, and showVideo
 * keeps them in step with the mode.
 */
#include "app/features/talking_head/oral_tab_parts.h"

#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/local_file.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/media/video_preview.h"

namespace {

constexpr ColorPair kOralBoxFill{argb(0xFFF5F6FA), argb(0xFF1E1E1E)};
constexpr ColorPair kOralBoxText{argb(0xFF999999), argb(0xFF888888)};
constexpr ColorPair kOralTabCardFill{argb(0xFFF5F6FA), argb(0xFF1E1E1E)};
constexpr int kOralLoadingCycleMs = 2200;

// A picture file read at most `side` pixels on its longer side.
QImage oralReadScaled(const QString& path, int side) {
  // The dimensions are asked for before the pixels are read, so the reader can deliver the image
  // already scaled. With side 1200, 4000 by 3000 comes out as 1200 by 900, and 800 by 600 stays as
  // it is. An unknown size is read unscaled, and a failed read gives a null image, which the
  // painters skip.
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > side)
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
  return reader.read();
}

// Sizes follow the rectangle: at 48 wide the cross spans about 17 and its pen is 4.8, with 1.5 as
// the thinnest. The painter's pen and brush are left changed, so callers draw this last.
void oralDrawCloseMark(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 128));
  p.drawEllipse(r);
  p.setPen(QPen(Qt::white, std::max(1.5, r.width() * 0.1), Qt::SolidLine, Qt::RoundCap));
  const QRectF c = r.adjusted(r.width() * 0.32, r.height() * 0.32, -r.width() * 0.32, -r.height() * 0.32);
  p.drawLine(c.topLeft(), c.bottomRight());
  p.drawLine(c.topRight(), c.bottomLeft());
}

// The close mark over a video preview, which would cover one painted by the box.
class OralCloseMark : public QWidget {
 public:
  explicit OralCloseMark(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("oral_upload_close"));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    oralDrawCloseMark(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release dragged off the mark does nothing. The event stays accepted, so the box beneath
    // does not get the same release and act on it.
    if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

QFont oralTabFont(double size, bool bold = false) {
  QFont f = pixelFont(sp(size));
  f.setBold(bold);
  return f;
}

}  // namespace

OralUploadBox::OralUploadBox(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("oral_upload_box"));
  setCursor(Qt::PointingHandCursor);
}

OralUploadBox::~OralUploadBox() = default;

// Uploading wins over an address, and without either the box is empty. The file is loaded just in
// the picked mode and when its path differs from the held one, so repeated progress calls decode
// nothing. A new video drops the old preview, and showVideo then makes another.
void OralUploadBox::show(bool uploading, double progress, const QString& address, const QString& file,
                         const QString& placeholder, const QString& uploadingText) {
  mode_ = uploading ? Mode::uploading : (address.isEmpty() ? Mode::empty : Mode::picked);
  progress_ = progress;
  placeholder_ = placeholder;
  uploadingText_ = uploadingText;
  if (mode_ == Mode::picked && file != file_) {
    file_ = file;
    if (video_) {
      delete preview_;
      preview_ = nullptr;
    } else {
      image_ = oralReadScaled(file, 1200);
    }
  }
  if (video_) showVideo();
  update();
}

// Brings the preview and the close mark in line with the mode: makes a preview when a file is
// picked and none exists, and removes it when nothing is picked. To get a fresh preview, callers
// delete the old one and null the pointer first.
void OralUploadBox::showVideo() {
  const bool picked = mode_ == Mode::picked && !file_.isEmpty();
  if (picked && !preview_) {
    VideoPreviewOptions o;
    o.file = LocalFile::own(file_);
    o.autoplay = false;
    o.looping = false;
    // The preview sizes its video by the width: a width that fits the box's height too.
    double w = width();
    // In a 600 by 400 box a 1080 by 1920 video gets 400 * 1080 / 1920 = 225 wide; a 1920 by 1080
    // one would need 711 and is held to 600. With no known media size the full width is used.
    if (mediaSize_.width() > 0 && mediaSize_.height() > 0)
      w = std::min(w, height() * mediaSize_.width() / mediaSize_.height());
    o.width = w;
    o.height = height();
    preview_ = new VideoPreview(o, this);
    previewFor_ = size();
    preview_->show();
  }
  if (!picked && preview_) {
    delete preview_;
    preview_ = nullptr;
    file_.clear();
  }
  // Made once, then shown or hidden. Its tap may lead back into show while its handler is still
  // running, so it must not be deleted there.
  if (!closeMark_) {
    closeMark_ = new OralCloseMark([this] {
      if (actions_.onClear) actions_.onClear();
    }, this);
  }
  closeMark_->setVisible(picked);
  placeChildren();
}

// A newly made preview is stacked above its older siblings, so the mark is raised again or it
// would vanish behind the video.
void OralUploadBox::placeChildren() {
  if (preview_) preview_->setGeometry(rect());
  if (closeMark_) {
    closeMark_->setGeometry(closeRect());
    closeMark_->raise();
  }
}

void OralUploadBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A preview made for another size fits no more: made again.
  if (preview_ && previewFor_ != size()) {
    delete preview_;
    preview_ = nullptr;
    showVideo();
  }
  placeChildren();
}

QRect OralUploadBox::closeRect() const {
  const int s = qRound(su(48));
  return QRect(width() - s - qRound(su(16)), qRound(su(16)), s, s);
}

// Taps during an upload are ignored, an empty box takes a tap anywhere as add, and a picked one
// splits into the close corner and the rest.
void OralUploadBox::tapAt(QPoint pos) {
  if (mode_ == Mode::uploading) return;
  if (mode_ == Mode::empty) {
    if (actions_.onAdd) actions_.onAdd();
    return;
  }
  if (closeRect().contains(pos)) {
    if (actions_.onClear) actions_.onClear();
  } else if (actions_.onPreview) {
    actions_.onPreview();
  }
}

void OralUploadBox::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) tapAt(event->position().toPoint());
}

void OralUploadBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = su(24);
  QPainterPath clip;
  clip.addRoundedRect(r, radius, radius);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kOralBoxFill));
  p.drawPath(clip);
  const QPointF c = r.center();
  if (mode_ == Mode::uploading) {
    const double d = su(120);
    const QRectF ring(c.x() - d / 2, c.y() - d / 2 - su(30), d, d);
    p.setPen(QPen(QColor(0, 0, 0, 30), su(10)));
    p.drawEllipse(ring);
    p.setPen(QPen(kPrimaryColor, su(10), Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. 90 * 16
    // starts at the top and the minus sign runs clockwise: progress 0.25 spans -1440, a quarter
    // turn.
    p.drawArc(ring, 90 * 16, -qRound(progress_ * 360 * 16));
    p.setPen(pickThemeColor(kOralBoxText));
    p.setFont(oralTabFont(28));
    p.drawText(QRectF(r.left(), ring.bottom() + su(20), r.width(), su(50)), Qt::AlignCenter, uploadingText_);
    return;
  }
  if (mode_ == Mode::empty) {
    const double s = su(80);
    p.setPen(QPen(kPrimaryColor, su(8), Qt::SolidLine, Qt::RoundCap));
    const QPointF ic(c.x(), c.y() - su(30));
    p.drawLine(QPointF(ic.x() - s / 2, ic.y()), QPointF(ic.x() + s / 2, ic.y()));
    p.drawLine(QPointF(ic.x(), ic.y() - s / 2), QPointF(ic.x(), ic.y() + s / 2));
    p.setPen(pickThemeColor(kOralBoxText));
    p.setFont(oralTabFont(26));
    p.drawText(QRectF(r.left() + su(30), ic.y() + s / 2 + su(20), r.width() - su(60), su(80)),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
    return;
  }
  if (video_) return;
  p.save();
  p.setClipPath(clip);
  if (!image_.isNull()) {
    // Fits the whole picture: 1200 by 900 in an area of 600 by 400 becomes 533 by 400, centred
    // with about 33 free on either side.
    const QSizeF fitted = QSizeF(image_.size()).scaled(r.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(c.x() - fitted.width() / 2, c.y() - fitted.height() / 2, fitted.width(), fitted.height()), image_);
  }
  p.restore();
  oralDrawCloseMark(p, closeRect());
}

OralHistoryThumb::OralHistoryThumb(std::function<void()> onTap, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), onRemove_(std::move(onRemove)) {
  setObjectName(QStringLiteral("oral_history_thumb"));
  setCursor(Qt::PointingHandCursor);
  loading_ = std::make_unique<AnimationController>(kOralLoadingCycleMs);
  loading_->onValue(this, [this] { update(); });
}

OralHistoryThumb::~OralHistoryThumb() = default;

// A local path is what makes an entry removable; for a video that is its cover's path.
void OralHistoryThumb::show(const PickedImage& entry, bool selected) {
  showEntry(entry.image, entry.path, !entry.path.isEmpty(), selected);
}

void OralHistoryThumb::show(const PickedVideo& entry, bool selected) {
  showEntry(entry.video, entry.path_cover, !entry.path_cover.isEmpty(), selected);
}

// An empty address counts as still loading, which turns on the veil and the spinning arc. The
// animation is started or stopped only on a change, so repeated calls leave a running spin alone.
void OralHistoryThumb::showEntry(const QString& address, const QString& picture, bool removable, bool selected) {
  address_ = address;
  picturePath_ = picture;
  removable_ = removable;
  selected_ = selected;
  // A cover written after the first look is read again.
  if (picture != loadedPath_ || (image_.isNull() && !picture.isEmpty())) {
    loadedPath_ = picture;
    image_ = picture.isEmpty() ? QImage() : oralReadScaled(picture, 400);
  }
  if (address.isEmpty() && !loading_->isAnimating()) loading_->repeat();
  if (!address.isEmpty() && loading_->isAnimating()) loading_->stop();
  update();
}

QRect OralHistoryThumb::removeRect() const {
  const int s = qRound(su(36));
  return QRect(width() - s - qRound(su(6)), qRound(su(6)), s, s);
}

void OralHistoryThumb::tapAt(QPoint pos) {
  if (removable_ && removeRect().contains(pos)) {
    if (onRemove_) onRemove_();
  } else if (onTap_) {
    onTap_();
  }
}

void OralHistoryThumb::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) tapAt(event->position().toPoint());
}

void OralHistoryThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double radius = su(16);
  QPainterPath clip;
  clip.addRoundedRect(r, radius, radius);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kOralBoxFill));
  p.drawPath(clip);
  if (!image_.isNull()) {
    p.save();
    p.setClipPath(clip);
    // Fills instead of fitting: 400 by 300 over 100 by 100 becomes 133 by 100, and the clip cuts
    // about 17 off each side.
    const QSizeF filled = QSizeF(image_.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(r.center().x() - filled.width() / 2, r.center().y() - filled.height() / 2, filled.width(),
                       filled.height()),
                image_);
    p.restore();
  }
  if (address_.isEmpty()) {
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawPath(clip);
    const double d = std::min(r.width(), r.height()) * 0.4;
    const QRectF arc(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    p.setPen(QPen(Qt::white, su(5), Qt::SolidLine, Qt::RoundCap));
    // As the value grows the start moves clockwise while the arc keeps its 100 degrees: at 0.25 it
    // starts at -90 degrees, six o'clock.
    p.drawArc(arc, qRound(-loading_->value() * 360 * 16), 100 * 16);
  }
  if (selected_) {
    p.setPen(QPen(kPrimaryColor, std::max(2.0, su(4))));
    // Without this the outline would be filled with the brush still set from before, hiding the
    // picture.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(su(2), su(2), -su(2), -su(2)), radius, radius);
  }
  if (removable_) oralDrawCloseMark(p, removeRect());
}

VoiceSourceCard::VoiceSourceCard(VoiceSourceOption option, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), option_(std::move(option)), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("voice_source_") + option_.source.key());
  setCursor(Qt::PointingHandCursor);
}

void VoiceSourceCard::setLast(bool last) {
  last_ = last;
  update();
}

QSize VoiceSourceCard::sizeHint() const { return QSize(qRound(su(500)), qRound(su(200))); }

void VoiceSourceCard::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) tap();
}

void VoiceSourceCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = su(20);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kOralTabCardFill));
  p.drawRoundedRect(r, radius, radius);
  // The source's illustration: a tinted disc with its own mark.
  static const QColor tints[] = {QColor(0x19, 0x73, 0xF9), QColor(0x8B, 0x5C, 0xF6), QColor(0xF5, 0x9E, 0x0B),
                                 QColor(0x10, 0xB9, 0x81)};
  // The label's own pair: on its light tint the amber and the green need a deeper shade to
  // be read; on the dark card the tint itself reads.
  static constexpr ColorPair labelInks[] = {{argb(0xFF1973F9), argb(0xFF1973F9)}, {argb(0xFF8B5CF6), argb(0xFF8B5CF6)},
                                            {argb(0xFF92400E), argb(0xFFF59E0B)}, {argb(0xFF065F46), argb(0xFF10B981)}};
  const QString& key = option_.source.key();
  // The index picks from tints and labelInks alike, so the two tables must keep the same order; a
  // key that is none of the three named takes the last entry.
  const int tint = key == QLatin1String("system") ? 0 : key == QLatin1String("clone") ? 1 : key == QLatin1String("recording") ? 2 : 3;
  const double d = su(96);
  const QRectF disc(r.left() + su(24), r.center().y() - d / 2, d, d);
  QColor soft = tints[tint];
  soft.setAlpha(40);
  p.setBrush(soft);
  p.drawEllipse(disc);
  p.setPen(QPen(tints[tint], su(6), Qt::SolidLine, Qt::RoundCap));
  const QPointF dc = disc.center();
  // Five bars, tallest in the middle: with su(14) at 14 the heights are 14, 28, 42, 28, 14.
  for (int i = -2; i <= 2; ++i) {
    const double h = su(14) * (3 - std::abs(i));
    p.drawLine(QPointF(dc.x() + i * su(12), dc.y() - h / 2), QPointF(dc.x() + i * su(12), dc.y() + h / 2));
  }
  const double textLeft = disc.right() + su(20);
  const double textW = r.right() - textLeft - su(16);
  p.setPen(pickThemeColor(colorBodyText));
  p.setFont(oralTabFont(30, true));
  p.drawText(QRectF(textLeft, r.top() + su(28), textW, su(44)), Qt::AlignLeft | Qt::AlignVCenter, tr_(option_.titleKey));
  p.setPen(pickThemeColor(kOralBoxText));
  p.setFont(oralTabFont(24));
  p.drawText(QRectF(textLeft, r.top() + su(76), textW, su(36)), Qt::AlignLeft | Qt::AlignVCenter, tr_(option_.descKey));
  const QString label = tr_(option_.labelKey);
  p.setFont(oralTabFont(20));
  // Measured after the font is set, because the metrics come from the painter's font. A label 100
  // wide gives a chip of 124 if su(24) is 24, and the chip is capped at the width of the text
  // column.
  const double lw = QFontMetricsF(p.font()).horizontalAdvance(label) + su(24);
  const QRectF chip(textLeft, r.top() + su(124), std::min(lw, textW), su(40));
  QColor chipFill = tints[tint];
  chipFill.setAlpha(28);
  p.setPen(Qt::NoPen);
  p.setBrush(chipFill);
  p.drawRoundedRect(chip, su(8), su(8));
  p.setPen(pickThemeColor(labelInks[tint]));
  p.drawText(chip, Qt::AlignCenter, label);
  if (last_) {
    const QString badge = tr_("aivideo_oral_create_speaker_last");
    p.setFont(oralTabFont(20, true));
    // The badge width follows its text too, and it is anchored to the right edge so that a longer
    // text grows leftwards.
    const double bw = QFontMetricsF(p.font()).horizontalAdvance(badge) + su(24);
    QPainterPath corner;
    corner.addRoundedRect(QRectF(r.right() - bw, r.top(), bw, su(40)), su(12), su(12));
    p.setPen(Qt::NoPen);
    p.setBrush(kPrimaryColor);
    p.drawPath(corner);
    p.setPen(Qt::white);
    p.drawText(QRectF(r.right() - bw, r.top(), bw, su(40)), Qt::AlignCenter, badge);
  }
}
