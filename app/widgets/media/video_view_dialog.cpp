/*
 * Shows one video on black in a VideoPreview that fills the widget, with a close button and an
 * optional save button on top. Two functions open it by pushing a modal route on the installed
 * router; without a router they log and return. They differ in the mask, the opening animation and
 * the source of the save callback.
 */
#include "app/widgets/media/video_view_dialog.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "app/core/animation.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/media/save_flows.h"
#include "app/widgets/media/gallery.h"
#include "app/widgets/media/video_preview.h"

namespace {

constexpr int kButtonMargin = 20;
constexpr int kProgressAboveBottom = 80;

}  // namespace

int VideoViewDialog::barHeight() { return std::max(40, int(su(88))); }

VideoViewDialog::VideoViewDialog(QString url, std::function<void(const QString&)> onSave, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), onSave_(std::move(onSave)) {
  // Qt does not clear the background of such a widget, so paintEvent() has to fill the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // An empty address leaves the preview and both buttons null, and resizeEvent() relies on its
  // preview_ check before it touches close_.
  if (url_.isEmpty()) return;
  VideoPreviewOptions o;
  o.url = url_;
  o.autoplay = true;
  o.looping = false;
  // This size holds until the player is ready; then the height follows the aspect ratio, 432 for a
  // 16:9 video.
  o.width = 768;
  o.height = 512;
  o.visibleThreshold = 0.2;
  o.tapToToggle = true;
  o.showProgress = true;
  o.showPlayIcon = true;
  o.initDelayMs = 300;
  o.progressBottom = kProgressAboveBottom;  // the desktop has no bottom inset
  preview_ = new VideoPreview(o, this);
  if (onSave_) {
    save_ = new MediaActionButton(MediaActionButton::Glyph::save, this);
    connect(save_, &QAbstractButton::clicked, this, [this] {
      if (onSave_) onSave_(url_);
    });
  }
  close_ = new MediaActionButton(MediaActionButton::Glyph::close, this);
  connect(close_, &QAbstractButton::clicked, this, [this] {
    // When no modal route was closed, the widget closes itself.
    if (!closeModalRouteOf(this)) close();
  });
}

QSize VideoViewDialog::sizeHint() const {
  return parentWidget() ? parentWidget()->size() : QSize(1200, 800);
}

void VideoViewDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void VideoViewDialog::resizeEvent(QResizeEvent*) {
  if (!preview_) return;
  preview_->setGeometry(rect());
  const int y = height() - kButtonMargin - MediaActionButton::kHeight;
  close_->move(kButtonMargin, y);
  // The preview covers the whole dialog, so the buttons must stay above it to be seen and clicked.
  close_->raise();
  if (save_) {
    save_->move(width() - kButtonMargin - MediaActionButton::kWidth, y);
    save_->raise();
  }
}

void showVideoViewDialog(const QString& url, std::function<void(const QString&)> onSave) {
  Router* r = installedRouter();
  if (!r) {
    log("showVideoViewDialog no router");
    return;
  }
  ModalOptions options;
  options.placement = ModalOptions::Placement::center;
  options.maskArgb = 0xFF000000;
  // The builder holds its own copies of the address and the callback, so it does not depend on the
  // caller's references.
  r->pushModal([url, onSave] { return new VideoViewDialog(url, onSave); }, options);
}

void showVideoView(const QString& url, bool allowSave) {
  Router* r = installedRouter();
  if (!r) {
    log("showVideoView no router");
    return;
  }
  ModalOptions options;
  options.placement = ModalOptions::Placement::center;
  options.maskArgb = 0x00000000;
  options.scaleIn = true;
  options.curve = Curve::cubic(0.42, 0, 0.58, 1);
  // Stays empty without `allowSave`, and the dialog then creates no save button.
  std::function<void(const QString&)> onSave;
  // The viewer's address reaches the save as the same http(s) text it plays.
  if (allowSave) onSave = [](const QString& address) { saveVideo(address); };
  r->pushModal([url, onSave] { return new VideoViewDialog(url, onSave); }, options);
}
