/*
 * Implements the upload boxes of the own-media pages, their buttons, and the column that stacks
 * title, tips, a box and a strip of examples. The boxes hold no media state of their own: the
 * owner calls show() with the current pick, which selects the visible children, asks for a new
 * layout when the state changes and places the children. Taps go back through the callbacks in
 * UploadBoxActions, and example taps through the column's onTap. Geometry is computed by hand in
 * the place() methods, from sizes that UploadBoxLook scales.
 */
#include "app/features/lipsync_dance/upload_boxes.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>

#include "app/core/units.h"
#include "app/media/image_provider.h"
#include "app/media/local_file.h"
#include "app/paint/builtin_pictures.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/own_video_ring.h"
#include "app/widgets/media/video_preview.h"

namespace {

constexpr double kUploadTitleGapSu = 12;
constexpr double kUploadTipsGapSu = 24;
constexpr double kUploadLabelGapSu = 28;
constexpr double kUploadStripGapSu = 14;
constexpr double kUploadThumbGapSu = 14;
constexpr double kUploadButtonInsetSu = 12;
constexpr double kUploadThumbRadiusSu = 10;

// The look's scale is applied before the conversion to whole pixels, so 160 units at a scale of
// 0.5 are converted as 80 and rounded once.
int uploadPx(const UploadBoxLook& look, double units) { return suPx(units * look.scale); }

QSize uploadAddSize(const UploadBoxLook& look) { return QSize(uploadPx(look, look.addSide), uploadPx(look, look.addSide)); }
QSize uploadFilledSize(const UploadBoxLook& look) {
  return QSize(uploadPx(look, look.filledWidth), uploadPx(look, look.filledHeight));
}

// Centres sideways only and keeps the area's top: a 200 px box in a 300 px area starts 50 px in. A
// box wider than the area gets a negative offset and is cut equally at both sides.
QRect uploadCentred(const QRect& area, QSize size) {
  return QRect(area.x() + (area.width() - size.width()) / 2, area.y(), size.width(), size.height());
}

// A tappable example picture (the picture itself lets taps through).
class UploadThumb final : public QAbstractButton {
 public:
  UploadThumb(const QString& url, QSize size, double radius, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("upload_example"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size);
    PictureViewOptions o;
    o.fit = BoxFit::cover;
    o.radius = radius;
    auto* view = new NetImageView(url, o, this);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needs the fixed size set above: rect() is read once here, and no resize handler adjusts the
    // view afterwards.
    view->setGeometry(rect());
  }

 protected:
  // QAbstractButton leaves paintEvent pure virtual, so a body is required; the child view does the
  // drawing.
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

UploadDemo::UploadDemo(double radius, double badgeSu, QWidget* parent)
    : QAbstractButton(parent), badgeSu_(badgeSu) {
  setCursor(Qt::PointingHandCursor);
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = radius;
  cover_ = new NetImageView(QString(), o, this);
  cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge_ = new QWidget(this);
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The badge is a plain QWidget without a paintEvent of its own, so its painting is done in
  // eventFilter().
  badge_->installEventFilter(this);
}

void UploadDemo::paintEvent(QPaintEvent*) {}

// Cover and badge are siblings, so the badge is centred and then raised to stay above the picture.
void UploadDemo::resizeEvent(QResizeEvent*) {
  cover_->setGeometry(rect());
  const int side = suPx(badgeSu_);
  badge_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
  badge_->raise();
}

bool UploadDemo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == badge_ && event->type() == QEvent::Paint) {
    QPainter p(badge_);
    p.drawPixmap(badge_->rect(), builtinPicture(QStringLiteral("upload_box_play"), badge_->size()));
    // Returning true ends the handling of the paint event here, so the badge's default painting
    // doesn't run after the picture is drawn.
    return true;
  }
  return QAbstractButton::eventFilter(watched, event);
}

UploadAddBox::UploadAddBox(const UploadBoxLook& look, QWidget* parent) : QAbstractButton(parent), look_(look) {
  setObjectName(QStringLiteral("upload_add"));
  setCursor(Qt::PointingHandCursor);
}

QSize UploadAddBox::sizeHint() const { return uploadAddSize(look_); }

void UploadAddBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double radius = su(look_.radius * look_.scale);
  // One pixel less on each side leaves room for the outline, which is drawn centred on the
  // rectangle's edge and would otherwise be clipped more.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(pickThemeColor(look_.boxFill));
  QPen pen(pickThemeColor(look_.dash), std::max(1.0, su(3)));
  // Qt counts dash patterns in pen widths: with a 2 px pen, {4, 3} stands for 8 px and 6 px.
  if (look_.dashed) pen.setDashPattern({4, 3});
  p.setPen(pen);
  p.drawRoundedRect(box, radius, radius);
  // The plus takes at most half of the box in either direction: asked for 60 px in a box of 100 x
  // 100, it gets 50.
  const double side = std::min({su(look_.plusSide * look_.scale), box.width() / 2, box.height() / 2});
  const QPixmap plus = builtinPicture(QStringLiteral("upload_box_plus"), QSize(qRound(side), qRound(side)),
                                      pickThemeColor(look_.plus));
  p.drawPixmap(QPointF(box.center().x() - side / 2, box.center().y() - side / 2), plus);
}

UploadRoundButton::UploadRoundButton(QString purpose, double sidePx, QWidget* parent)
    : QAbstractButton(parent), purpose_(std::move(purpose)), side_(sidePx) {
  setCursor(Qt::PointingHandCursor);
  // `sidePx` is already in pixels, unlike the sizes in UploadBoxLook, so callers convert first.
  // The fixed size relies on side_ having been set in the initialiser list.
  setFixedSize(sizeHint());
}

QSize UploadRoundButton::sizeHint() const { return QSize(qRound(side_), qRound(side_)); }

void UploadRoundButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPixmap(rect(), builtinPicture(purpose_, size()));
}

// Ring, cover and remove button are created once and hidden, leaving the add box as the first
// thing seen. The preview is missing here because show() creates it for a particular file.
VideoUploadBox::VideoUploadBox(const UploadBoxLook& look, UploadBoxActions actions, QWidget* parent)
    : QWidget(parent), look_(look), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("video_upload_box"));
  add_ = new UploadAddBox(look_, this);
  connect(add_, &QAbstractButton::clicked, this, [this] {
    // An action left unset makes the tap do nothing.
    if (actions_.onAdd) actions_.onAdd();
  });
  ring_ = new OwnVideoRing(this);
  ring_->hide();
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(look_.radius * look_.scale);
  cover_ = new PictureView(ImageProvider(), o, this);
  cover_->hide();
  remove_ = new UploadRoundButton(QStringLiteral("upload_box_remove"), uploadPx(look_, look_.buttonSide), this);
  remove_->setObjectName(QStringLiteral("upload_remove"));
  remove_->hide();
  connect(remove_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onRemove) actions_.onRemove();
  });
  place();
}

// The hint depends on the state: the add box and the ring share the small size, cover and preview
// the large one. That is why show() announces a change of state to the layout.
QSize VideoUploadBox::sizeHint() const {
  return shows_ == Shows::add || shows_ == Shows::ring ? uploadAddSize(look_) : uploadFilledSize(look_);
}

void VideoUploadBox::show(const PickedVideo& video, bool uploading, double progress) {
  const Shows before = shows_;
  // The order decides when several fields are set: an upload hides everything else, a local file
  // beats a cover address, and the add box is left for a video with neither. A video with both
  // path and cover shows the ring during the upload and the preview after it.
  if (uploading) shows_ = Shows::ring;
  else if (!video.path.isEmpty()) shows_ = Shows::preview;
  else if (!video.cover.isEmpty()) shows_ = Shows::cover;
  else shows_ = Shows::add;
  ring_->setProgress(progress);
  // The path counts only in the preview state. Repeated calls with the same file therefore keep
  // the existing preview, while an upload empties the path and deletes it; the same file shown
  // afterwards gets a new one.
  const QString path = shows_ == Shows::preview ? video.path : QString();
  if (path != previewPath_) {
    delete preview_;
    preview_ = nullptr;
    previewPath_ = path;
    if (!path.isEmpty()) {
      VideoPreviewOptions o;
      // The file the video sequence prepared or the download cache wrote.
      o.file = LocalFile::own(path);
      o.autoplay = false;
      o.looping = false;
      o.fit = BoxFit::cover;
      o.width = uploadFilledSize(look_).width();
      o.height = uploadFilledSize(look_).height();
      o.showPlayIcon = true;
      // A cover stored as a local file takes precedence over the cover's address.
      if (!video.path_cover.isEmpty()) o.coverFile = LocalFile::own(video.path_cover);
      else o.cover = video.cover;
      preview_ = new VideoPreview(o, this);
      preview_->setObjectName(QStringLiteral("upload_video_preview"));
    }
  }
  // The source is set in each state; outside Shows::cover it is an empty text, so the address of
  // an earlier video isn't passed on.
  cover_->setSource(imageProviderFor(shows_ == Shows::cover ? video.cover : QString()));
  add_->setVisible(shows_ == Shows::add);
  ring_->setVisible(shows_ == Shows::ring);
  cover_->setVisible(shows_ == Shows::cover);
  if (preview_) preview_->setVisible(shows_ == Shows::preview);
  // There is no remove button beside the ring, which agrees with removeOwnMediaVideo() refusing
  // while an upload runs.
  remove_->setVisible(shows_ == Shows::preview || shows_ == Shows::cover);
  if (before != shows_) updateGeometry();
  // Needed even when the box keeps its size: a preview created above has no geometry or mask yet,
  // and no resize event would follow.
  place();
}

void VideoUploadBox::resizeEvent(QResizeEvent*) { place(); }

void VideoUploadBox::paintEvent(QPaintEvent*) {
  // The other states draw their background through their own child widgets.
  if (shows_ != Shows::preview) return;
  // The box keeps its shape when the clip's own shape leaves room around it.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(look_.boxFill));
  const double r = su(look_.radius * look_.scale);
  p.drawRoundedRect(QRectF(uploadCentred(rect(), uploadFilledSize(look_))), r, r);
}

void VideoUploadBox::place() {
  const QRect area = rect();
  add_->setGeometry(uploadCentred(area, uploadAddSize(look_)));
  ring_->setGeometry(uploadCentred(area, uploadAddSize(look_)));
  const QRect filled = uploadCentred(area, uploadFilledSize(look_));
  cover_->setGeometry(filled);
  if (preview_) {
    preview_->setGeometry(filled);
    QPainterPath path;
    const double r = su(look_.radius * look_.scale);
    // A mask uses the widget's own coordinates, so the path starts at (0, 0) and not at the box's
    // position. The mask cuts the preview's corners to the radius of the cover and the painted
    // background.
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(filled.size())), r, r);
    preview_->setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
  const int inset = suRounded(kUploadButtonInsetSu);
  // QRect::right() is the last pixel inside, hence the + 1. For a box from 0 with a width of 200,
  // a 40 px button and an inset of 12: 199 - 40 - 12 + 1 = 148, which leaves 12 px at the right.
  remove_->move(filled.right() - remove_->width() - inset + 1, filled.top() + inset);
  // A preview created after the button would otherwise lie on top of it and take its clicks.
  remove_->raise();
}

PictureUploadBox::PictureUploadBox(const UploadBoxLook& look, UploadBoxActions actions, QWidget* parent)
    : QWidget(parent), look_(look), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("picture_upload_box"));
  add_ = new UploadAddBox(look_, this);
  connect(add_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onAdd) actions_.onAdd();
  });
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(look_.radius * look_.scale);
  picture_ = new PictureView(ImageProvider(), o, this);
  picture_->setObjectName(QStringLiteral("upload_picture"));
  picture_->hide();
  const double button = uploadPx(look_, look_.buttonSide);
  remove_ = new UploadRoundButton(QStringLiteral("upload_box_remove"), button, this);
  remove_->setObjectName(QStringLiteral("upload_remove"));
  // In this class preview_ is a button that calls onPreview; in the video box the same name is the
  // player widget.
  preview_ = new UploadRoundButton(QStringLiteral("upload_box_magnifier"), button, this);
  preview_->setObjectName(QStringLiteral("upload_preview"));
  remove_->hide();
  preview_->hide();
  connect(remove_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onRemove) actions_.onRemove();
  });
  connect(preview_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onPreview) actions_.onPreview();
  });
  place();
}

QSize PictureUploadBox::sizeHint() const { return has_ ? uploadFilledSize(look_) : uploadAddSize(look_); }

void PictureUploadBox::show(const PickedImage& picture) {
  const bool before = has_;
  // Either a stored file or an address counts as a picture. When both are set the file is shown;
  // when both are empty the box returns to its add state.
  has_ = !picture.path.isEmpty() || !picture.image.isEmpty();
  if (!picture.path.isEmpty()) {
    // The crop the picture sequence stored.
    picture_->setSource(imageProviderForFile(LocalFile::own(picture.path)));
  } else {
    // A web address only; the remote entry refuses every other text.
    picture_->setSource(imageProviderFor(picture.image));
  }
  add_->setVisible(!has_);
  picture_->setVisible(has_);
  remove_->setVisible(has_);
  preview_->setVisible(has_);
  // Add box and filled box differ in size, so the layout is told only when the box switches
  // between them; replacing one picture with another keeps the size.
  if (before != has_) updateGeometry();
  place();
}

void PictureUploadBox::resizeEvent(QResizeEvent*) { place(); }

void PictureUploadBox::place() {
  const QRect area = rect();
  add_->setGeometry(uploadCentred(area, uploadAddSize(look_)));
  const QRect filled = uploadCentred(area, uploadFilledSize(look_));
  picture_->setGeometry(filled);
  const int inset = suRounded(kUploadButtonInsetSu);
  remove_->move(filled.right() - remove_->width() - inset + 1, filled.top() + inset);
  // QRect::center() rounds down, which the + 1 evens out: for a width of 200 the centre is 99, and
  // a 40 px button lands at 99 - 20 + 1 = 80, with 80 px on both sides. Otherwise the button goes
  // to the lower right corner, below the remove button.
  if (look_.previewCentred)
    preview_->move(filled.center().x() - preview_->width() / 2 + 1, filled.center().y() - preview_->height() / 2 + 1);
  else
    preview_->move(filled.right() - preview_->width() - inset + 1, filled.bottom() - preview_->height() - inset + 1);
  remove_->raise();
  preview_->raise();
}

UploadColumn::UploadColumn(const UploadBoxLook& look, const QString& title, const QString& tips, QWidget* box,
                           const QString& examplesLabel, QWidget* parent)
    : QWidget(parent), look_(look), box_(box) {
  title_ = new ThemedText(title, look_.title, sp(look_.titleSp), QFont::Bold, this);
  tips_ = new ThemedText(tips, look_.tips, sp(look_.tipsSp), QFont::Normal, this);
  label_ = new ThemedText(examplesLabel, look_.title, sp(look_.tipsSp), QFont::Medium, this);
  // The column becomes the box's parent and so its owner, whatever parent the box had before.
  box_->setParent(this);
  strip_ = new QScrollArea(this);
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row keeps the size that place() gives it; a resizable area would adapt it to the viewport.
  strip_->setWidgetResizable(false);
  strip_->viewport()->setAutoFillBackground(false);
  row_ = new QWidget;
  strip_->setWidget(row_);
  row_->setAutoFillBackground(false);  // setWidget turned it on
  label_->hide();
  strip_->hide();
}

// Replaces the whole strip. The old thumbs are deleted and the list emptied before new ones are
// added, since place() and exampleButton() index into that list.
void UploadColumn::setExamples(const QStringList& pictures, std::function<void(int)> onTap) {
  onTap_ = std::move(onTap);
  qDeleteAll(thumbs_);
  thumbs_.clear();
  const QSize size(uploadPx(look_, look_.thumbWidth), uploadPx(look_, look_.thumbHeight));
  for (int i = 0; i < pictures.size(); ++i) {
    auto* thumb = new UploadThumb(pictures.at(i), size, su(kUploadThumbRadiusSu), row_);
    // The button captures its position, not the address, so onTap gets an index into `pictures`
    // and the caller must keep its list in the same order.
    connect(thumb, &QAbstractButton::clicked, this, [this, i] {
      if (onTap_) onTap_(i);
    });
    // A child added to a parent that is already visible stays hidden until it is shown.
    thumb->show();
    thumbs_.append(thumb);
  }
  label_->setVisible(!pictures.isEmpty());
  strip_->setVisible(!pictures.isEmpty());
  place();
}

QAbstractButton* UploadColumn::exampleButton(int index) const {
  return index >= 0 && index < thumbs_.size() ? thumbs_.at(index) : nullptr;
}

// Must add up the same parts and gaps as place(), or the column's foot is cut off or left empty.
// With title 40, tips 30 and box 200 the height is 40 + 12 + 30 + 24 + 200 = 306; a 30 px label
// and 100 px thumbs add 28 + 30 + 14 + 100 = 172.
int UploadColumn::heightFor(int width) const {
  int h = title_->heightForWidth(width) + suRounded(kUploadTitleGapSu) + tips_->heightForWidth(width) +
          suRounded(kUploadTipsGapSu) + box_->sizeHint().height();
  if (!thumbs_.isEmpty())
    h += suRounded(kUploadLabelGapSu) + label_->heightForWidth(width) + suRounded(kUploadStripGapSu) +
         uploadPx(look_, look_.thumbHeight);
  return h;
}

void UploadColumn::resizeEvent(QResizeEvent*) { place(); }

void UploadColumn::place() {
  const int w = width();
  int y = 0;
  const int titleH = title_->heightForWidth(w);
  title_->setGeometry(0, y, w, titleH);
  y += titleH + suRounded(kUploadTitleGapSu);
  const int tipsH = tips_->heightForWidth(w);
  tips_->setGeometry(0, y, w, tipsH);
  y += tipsH + suRounded(kUploadTipsGapSu);
  // The box's height is read anew on each pass because its hint changes with what it shows.
  const int boxH = box_->sizeHint().height();
  box_->setGeometry(0, y, w, boxH);
  y += boxH;
  // Label and strip are hidden without examples, so they need no geometry.
  if (thumbs_.isEmpty()) return;
  y += suRounded(kUploadLabelGapSu);
  const int labelH = label_->heightForWidth(w);
  label_->setGeometry(0, y, w, labelH);
  y += labelH + suRounded(kUploadStripGapSu);
  const int thumbW = uploadPx(look_, look_.thumbWidth), thumbH = uploadPx(look_, look_.thumbHeight);
  const int gap = suRounded(kUploadThumbGapSu);
  // The last thumb has no gap after it: three thumbs of 100 px with gaps of 14 take 3 * 114 - 14 =
  // 328. In a column of 400 the strip then starts at 36; in one of 300 it is 300 wide and scrolls.
  const int rowW = int(thumbs_.size()) * (thumbW + gap) - gap;
  for (int i = 0; i < thumbs_.size(); ++i) thumbs_.at(i)->move(i * (thumbW + gap), 0);
  row_->resize(std::max(rowW, 1), thumbH);
  // Centred under the box while the examples fit; wider rows scroll sideways.
  const int stripW = std::min(std::max(rowW, 1), w);
  strip_->setGeometry((w - stripW) / 2, y, stripW, thumbH);
}
