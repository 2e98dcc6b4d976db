/*
 * Turns a held left button into a voice recording. A press arms a timer; when it fires, a
 * coroutine checks the microphone, opens the overlay and starts the shared SRC, and mouse moves
 * then switch its status between recording and canceling. Release ends the recording, and the
 * controller calls back into onCompleted, where the status at that moment decides whether the text
 * is handed on or dropped. The face is rebuilt from that same status whenever it changes.
 */
#include "app/features/chat/sounds_button.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/media/permissions.h"

SoundsButton::SoundsButton(FaceBuilder face, std::function<void(const QString&)> onResult, SoundsButtonStyle style,
                           QWidget* parent)
    : QWidget(parent), faceBuilder_(std::move(face)), onResult_(std::move(onResult)), style_(std::move(style)) {
  src_->status.observe(this, [this] { buildFace(); });
  buildFace();
}

SoundsButton::~SoundsButton() {
  overlay_.close(QVariant(), false);
  src_->reset();
}

void SoundsButton::buildFace() {
  if (face_) face_->deleteLater();
  face_ = faceBuilder_ ? faceBuilder_(this, src_->status.get()) : nullptr;
  if (!face_) return;
  face_->setAttribute(Qt::WA_TransparentForMouseEvents);
  face_->setGeometry(rect());
  // Qt keeps a child hidden when it is created under an already visible parent, so a rebuilt face
  // needs this.
  face_->show();
}

void SoundsButton::resizeEvent(QResizeEvent*) {
  if (face_) face_->setGeometry(rect());
}

void SoundsButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || held_) return;
  held_ = true;
  longPress_ = false;
  // Tells presses apart across the permission check: if press 1 is released and press 2 begins
  // meanwhile, held_ is true again, but 1 no longer equals press_ and the first start gives up.
  const quint64 press = ++press_;
  pressPoint_ = event->globalPosition().toPoint();
  pressTimer_.release();
  appClock().after(kLongPressMs, pressTimer_, [this, press] {
    longPress_ = true;
    onLongPressStart(press);
  });
}

void SoundsButton::mouseMoveEvent(QMouseEvent* event) {
  if (held_ && longPress_) onDragUpdate(event->globalPosition().toPoint());
}

void SoundsButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !held_) return;
  held_ = false;
  pressTimer_.release();
  if (!longPress_) {
    src_->status = SoundsButtonStatus::idle;  // a plain tap
    return;
  }
  onRelease();
}

void SoundsButton::hideEvent(QHideEvent*) { cancelPress(); }

bool SoundsButton::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::UngrabMouse) cancelPress();
  return QWidget::event(event);
}

void SoundsButton::cancelPress() {
  if (!held_) return;
  held_ = false;
  pressTimer_.release();
  if (!longPress_) return;
  // Set before onRelease, so that onCompleted does not find the status at recording and drops the
  // text.
  src_->status = SoundsButtonStatus::idle;
  onRelease();
}

Task<> SoundsButton::onLongPressStart(quint64 press) {
  // The button may be destroyed during the permission check, so no member is touched after it
  // until guard has been tested.
  QPointer<SoundsButton> guard(this);
  std::shared_ptr<SRC> src = src_;
  vibrateFeedback();
  src->status = SoundsButtonStatus::preparing;
  const bool allowed = co_await checkMicrophonePermission();
  if (!guard) co_return;
  if (!allowed) {
    src->status = SoundsButtonStatus::idle;
    co_return;
  }
  // Released (or cancelled) while the permission was checked: that press is over.
  if (!held_ || press != press_) {
    log("SoundsButton released before recording");
    src->status = SoundsButtonStatus::idle;
    co_return;
  }
  showOverlay();
  pressing_ = true;
  src->startRec([guard](const SpeechText& speech, qint64 ms, const QString& reason) {
    if (guard) guard->onCompleted(speech, ms, reason);
  });
}

void SoundsButton::onDragUpdate(QPoint globalPosition) {
  // A timeout or a failed start leaves the status idle with the button still held; moves must not
  // revive it.
  const SoundsButtonStatus s = src_->status.get();
  if (s != SoundsButtonStatus::recording && s != SoundsButtonStatus::canceling) return;
  // Screen y grows downwards: pressed at 700, a cursor at 580 rises 120 and still records, at 579
  // it rises 121 and cancels.
  const int rise = pressPoint_.y() - globalPosition.y();
  src_->status = rise > kCancelRisePx ? SoundsButtonStatus::canceling : SoundsButtonStatus::recording;
}

void SoundsButton::onRelease() {
  if (!pressing_) return;
  // After a timeout this is a second endRec for the same recording; the callback is already taken,
  // so nothing is reported twice.
  src_->endRec(SRC::kReleaseReason);
  pressing_ = false;
}

void SoundsButton::onCompleted(const SpeechText& speech, qint64 elapsedMs, const QString& reason) {
  log("SoundsButton onCompleted: ", speech.joined(), " ", elapsedMs);
  const QString text = speech.joined();
  if (src_->status.get() == SoundsButtonStatus::recording) {
    // Tested before the length, because a start that fails at once would otherwise be toasted as
    // too short.
    if (reason == SRC::kInitFailedReason) {
      // The recogniser never started: not the user's fault.
      removeOverlay();
      hooks::showToast(tr_("global_service_unable"), kToastMs, kToastAlignment);
      return;
    }
    if (elapsedMs < kShortestMs) {
      removeOverlay();
      hooks::showToast(tr_("chat_voice_toast_short"), kToastMs, kToastAlignment);
      return;
    }
    if (onResult_) onResult_(text);
  }
  removeOverlay();
}

void SoundsButton::showOverlay() {
  OverlayHost* host = overlayHost();
  if (!host) {
    log("SoundsButton showOverlay no overlay host");
    return;
  }
  overlay_ = host->open(new VoiceInputOverlay(src_, style_), voiceOverlayOptions());
}

void SoundsButton::removeOverlay() {
  overlay_.close();
  overlay_ = Overlay();
  src_->status = SoundsButtonStatus::idle;
}

void SoundsButton::vibrateFeedback() {
  log("SoundsButton 震动效果 ", QStringLiteral("haptic"));
  haptic(HapticKind::medium);
}
