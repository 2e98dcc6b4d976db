/*
 * Stacks several layers in one square, the picked file, the uploaded picture, the dimmed progress
 * layer and the failure layer, and lets `present` decide which of them show. The constructor
 * builds the layers once, bottom to top, and ends with an empty `present`. Later calls pass the
 * whole picture, status and progress, and nothing is remembered between them to pick the visible
 * layers. Removal is handed out through the callback; the picture here stays until the next
 * `present`.
 */
#include "app/features/chat/chat_image_preview.h"

#include <QtGui/QIcon>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/image_provider.h"
#include "app/media/local_file.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/animation/looping_animations.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr double kPreviewUnits = 140;
constexpr double kRemoveUnits = 36;
constexpr int kLoadingTurnMs = 2200;

// The label has no parent yet; the layout or the spinning view it is handed to takes it over.
QLabel* previewPictureLabel(const QString& purpose, int side) {
  auto* l = new QLabel;
  l->setPixmap(builtinPicture(purpose, QSize(side, side)));
  l->setFixedSize(side, side);
  return l;
}

}  // namespace

ChatImagePreview::ChatImagePreview(QWidget* parent) : QWidget(parent) {
  const int side = suPx(kPreviewUnits);
  setFixedSize(side, side);
  // Siblings created later lie on top, so the order of creation here is the stacking order: file,
  // upload, progress, failure, button.
  local_ = new PictureView({}, {.fit = BoxFit::cover, .radius = su(12)}, this);
  remote_ = new NetImageView({}, {.fit = BoxFit::cover, .radius = su(12)}, this);

  uploading_ = new QWidget(this);
  uploading_->setAttribute(Qt::WA_StyledBackground);
  uploading_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 102);"));
  auto* up = new QVBoxLayout(uploading_);
  up->setAlignment(Qt::AlignCenter);
  // A quarter of the side but at least 8 pixels: a side of 140 gives 35, a side of 20 would give 5
  // and gets 8.
  const int mark = std::max(8, side / 4);
  up->addWidget(new SpinningView(previewPictureLabel(QStringLiteral("chat_image_loading"), mark), kLoadingTurnMs,
                                 Curve::linear()),
                0, Qt::AlignHCenter);
  percent_ = new QLabel;
  // The layer's style sheet has no selector and so reaches its children; without its own
  // transparent background the label would be dimmed a second time.
  percent_->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
  up->addWidget(percent_, 0, Qt::AlignHCenter);

  failed_ = new QWidget(this);
  failed_->setAttribute(Qt::WA_StyledBackground);
  auto* fl = new QVBoxLayout(failed_);
  fl->setAlignment(Qt::AlignCenter);
  fl->addWidget(previewPictureLabel(QStringLiteral("chat_image_failed"), mark), 0, Qt::AlignHCenter);
  failedText_ = new QLabel(tr_("chat_image_upload_fail"));
  fl->addWidget(failedText_, 0, Qt::AlignHCenter);

  removeButton_ = new QPushButton(this);
  const int r = suPx(kRemoveUnits);
  removeButton_->setFixedSize(r, r);
  removeButton_->setIcon(QIcon(builtinPicture(QLatin1String(picture::close), QSize(r, r), Qt::white)));
  removeButton_->setIconSize(QSize(r * 2 / 3, r * 2 / 3));
  removeButton_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0, 0, 0, 140); border: none; border-radius: %1px; }")
                                   .arg(r / 2));
  removeButton_->setCursor(Qt::PointingHandCursor);
  QObject::connect(removeButton_, &QPushButton::clicked, this, [this] {
    // Read at the click, so `onRemove` may be called after construction; without a callback the
    // click does nothing.
    if (remove_) remove_();
  });
  present(PickedImage(), ChatImageStatus::none, 0);
}

QSize ChatImagePreview::sizeHint() const { return QSize(suPx(kPreviewUnits), suPx(kPreviewUnits)); }

void ChatImagePreview::resizeEvent(QResizeEvent*) {
  // The layers are in no layout, so they are fitted to the square by hand.
  for (QWidget* w : {static_cast<QWidget*>(local_), static_cast<QWidget*>(remote_), uploading_, failed_})
    w->setGeometry(rect());
  removeButton_->move(width() - removeButton_->width(), 0);
}

void ChatImagePreview::present(const PickedImage& image, ChatImageStatus status, double progress) {
  // The compressed file is the program's own; the address comes from the upload.
  local_->setVisible(!image.path.isEmpty());
  // An empty path hides the view but leaves its old source in place.
  if (!image.path.isEmpty()) local_->setSource(imageProviderForFile(LocalFile::own(image.path)));
  remote_->setVisible(!image.image.isEmpty());
  if (!image.image.isEmpty()) remote_->setUrl(image.image);
  uploading_->setVisible(status == ChatImageStatus::uploading);
  // Rounded to whole percent: 0.456 shows 46%.
  percent_->setText(QString::number(std::lround(progress * 100)) + QLatin1Char('%'));
  failed_->setVisible(status == ChatImageStatus::failed);
  // Picked on every showing, so a theme change meanwhile is followed.
  failed_->setStyleSheet(QStringLiteral("background: %1;").arg(pickThemeColor(colorCard).name()));
  failedText_->setStyleSheet(
      QStringLiteral("background: transparent; color: %1;").arg(pickThemeColor(colorBodyText).name()));
  removeButton_->setVisible(status != ChatImageStatus::uploading);
  // The failure layer covers the whole square, so the button has to lie above it to be seen and
  // clicked.
  removeButton_->raise();
}
