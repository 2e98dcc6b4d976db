/*
 * Paints the hold-to-talk layer from a snapshot of its voice source. Each notification runs
 * rebuild, which copies state, text and levels, starts a transition if the state changed and asks
 * for a repaint. One animated value, 0 for the normal look and 1 for cancelling, drives the
 * bubble's colour and the cancel circle's size and colours. The geometry functions compute their
 * rectangles afresh from the widget's size and that value, so painting and outside callers get the
 * same places.
 */
#include "app/widgets/dialogs/voice_input_overlay.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <algorithm>

#include "app/core/animation.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/dome_painter.h"
#include "app/paint/interpolate.h"
#include "app/widgets/media/voice_level_bars.h"

namespace {

constexpr double kKeyboardHeight = 0;  // no on-screen keyboard on the desktop
// The larger of this and kKeyboardHeight is kept free below the bubble; with a keyboard height of
// 0 it is this one.
constexpr double kBubbleFloor = 260;
constexpr double kBubbleGap = 20;
constexpr double kBubbleMinHeight = 75;
constexpr double kBubbleMaxHeight = 170;
constexpr double kBubblePadding = 14;
constexpr double kCancelAboveBottom = 146;
constexpr double kCloseIcon = 28;
constexpr double kMicUnits = 50;
constexpr QSizeF kWaveSize{45, 18};
constexpr QColor kBubbleRecording = argb(0xFF1973F9);
constexpr QColor kBubbleCanceling = argb(0xFFF04848);

// Used for both measuring and drawing the bubble text. Different fonts would make the bubble's
// height wrong for its text.
QFont voiceBubbleFont() {
  QFont f;
  f.setPixelSize(15);
  f.setWeight(QFont::DemiBold);
  return f;
}

double overlayLerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

OverlayOptions voiceOverlayOptions() {
  OverlayOptions o;
  o.layer = OverlayLayer::Dialog;
  o.group = QStringLiteral("voice_input");
  o.back = BackBehavior::Ignore;
  o.fadeInMs = 200;
  o.fadeOutMs = 200;
  return o;
}

VoiceInputOverlay::VoiceInputOverlay(std::shared_ptr<VoiceInputSource> source, VoiceOverlayStyle style,
                                     QWidget* parent)
    : QWidget(parent), source_(std::move(source)), style_(std::move(style)),
      change_(std::make_unique<AnimationController>(kChangeMs)) {
  setAttribute(Qt::WA_TranslucentBackground);
  change_->setCurve(Curve::easeInOut());
  // A step of the animation needs just a repaint, because the drawing code reads the current value
  // itself.
  change_->onValue(this, [this] { update(); });
  // Passing this as owner limits the observation to the overlay's lifetime, which the captured
  // pointer depends on.
  if (source_) source_->observeVoice(this, [this] { rebuild(); });
  log("keyboardHeight ", kKeyboardHeight);
  rebuild();
  // Sets the value straight to the opening state. An overlay created while cancelling has just
  // seen a change from idle in rebuild and would otherwise begin with the normal look.
  change_->setValue(state_ == VoiceRecordState::canceling ? 1 : 0);
}

// Defined here because the header only forward-declares AnimationController, and unique_ptr needs
// the full type to delete it.
VoiceInputOverlay::~VoiceInputOverlay() = default;

// As large as the host lets it be: the host bounds it by the window.
QSize VoiceInputOverlay::sizeHint() const { return QSize(1 << 20, 1 << 20); }

// Without a source the fields keep their initial values.
void VoiceInputOverlay::rebuild() {
  ++rebuilds_;
  const VoiceRecordState before = state_;
  if (source_) {
    state_ = source_->voiceState();
    text_ = source_->voiceText();
    levels_ = source_->voiceLevels();
  }
  // New text or levels alone leave a running transition untouched. States other than canceling
  // share the target 0.
  if (before != state_) change_->animateTo(state_ == VoiceRecordState::canceling ? 1 : 0, kChangeMs, Curve::easeInOut());
  update();
}

double VoiceInputOverlay::cancelShare() const { return change_->value(); }

QRectF VoiceInputOverlay::bubbleRect() const {
  const double w = std::max(0.0, width() - 2 * style_.sideMargin);
  const QFontMetricsF fm(voiceBubbleFont());
  // The box is practically unlimited in height, so the result is the full height of the wrapped
  // text. Wrap width and flags must match the drawText call in paintEvent.
  const QRectF textBox = fm.boundingRect(QRectF(0, 0, std::max(1.0, w - 2 * kBubblePadding), 1e6),
                                         Qt::TextWordWrap, text_);
  // Adds 28 of padding and 18 for the wave. Text 20 high gives 66, raised to 75; 60 gives 106; 200
  // gives 246, cut to 170.
  const double h = std::clamp(textBox.height() + 2 * kBubblePadding + kWaveSize.height(), kBubbleMinHeight,
                              kBubbleMaxHeight);
  // The bottom edge stays put, at 520 in an 800 high widget, so longer text makes the bubble grow
  // upwards.
  const double bottom = height() - std::max(kKeyboardHeight, kBubbleFloor) - kBubbleGap;
  return QRectF(style_.sideMargin, bottom - h, w, h);
}

QColor VoiceInputOverlay::bubbleColor() const { return lerpColor(kBubbleRecording, kBubbleCanceling, cancelShare()); }

QRectF VoiceInputOverlay::cancelRect() const {
  // Runs from 68 to 80 with the default style, so 74 halfway. The lower edge stays 146 above the
  // bottom and the circle grows upwards.
  const double d = overlayLerp(style_.cancelSize, style_.cancelSizeActive, cancelShare());
  return QRectF(width() / 2.0 - d / 2, height() - kCancelAboveBottom - d, d, d);
}

QRectF VoiceInputOverlay::domeRect() const { return QRectF(0, height() - style_.barHeight, width(), style_.barHeight); }

QRectF VoiceInputOverlay::waveRect() const {
  const QRectF b = bubbleRect();
  // Sits in the bubble's lower right corner, 14 from the right edge and 7 from the bottom.
  return QRectF(b.right() - kBubblePadding - kWaveSize.width(), b.bottom() - kBubblePadding / 2 - kWaveSize.height(),
                kWaveSize.width(), kWaveSize.height());
}

// Draws from back to front: mask, bubble, circle, bottom bar. Colours follow the animated share,
// while the hint texts switch at once with the state.
void VoiceInputOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(0, 0, 0, kMaskAlpha));
  const double t = cancelShare();
  const bool canceling = state_ == VoiceRecordState::canceling;

  // The bubble with the recognised text and the wave.
  const QRectF bubble = bubbleRect();
  p.setPen(Qt::NoPen);
  p.setBrush(bubbleColor());
  p.drawRoundedRect(bubble, su(26), su(26));
  p.setPen(Qt::white);
  p.setFont(voiceBubbleFont());
  // The bottom is raised by the wave's height as well, which keeps the text out of the wave's
  // strip.
  p.drawText(bubble.adjusted(kBubblePadding, kBubblePadding, -kBubblePadding, -kBubblePadding - kWaveSize.height()),
             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
  const QRectF wave = waveRect();
  p.save();
  // The level painter gets a size but no position, so the origin is moved for it and restored
  // afterwards.
  p.translate(wave.topLeft());
  VoiceLevelPainter{levels_}.paint(p, wave.size());
  p.restore();

  // The cancel circle, with its hint while cancelling.
  const QRectF circle = cancelRect();
  p.setPen(Qt::NoPen);
  p.setBrush(lerpColor(style_.cancelColor, style_.cancelColorActive, t));
  p.drawEllipse(circle);
  const QColor iconColor = lerpColor(style_.iconColor, style_.iconColorActive, t);
  const QSize icon{int(kCloseIcon), int(kCloseIcon)};
  p.drawPixmap(QRectF(circle.center() - QPointF(kCloseIcon / 2, kCloseIcon / 2), QSizeF(icon)),
               builtinPicture(QLatin1String(picture::close), icon, iconColor), QRectF());
  p.setFont(style_.label);
  p.setPen(style_.labelColor);
  const QFontMetricsF fm(style_.label);
  if (canceling)
    p.drawText(QRectF(0, circle.top() - fm.height() - 10, width(), fm.height()), Qt::AlignCenter,
               tr_("chat_voice_status_canceling"));

  // The arched bar with the microphone, and the hint above it while recording.
  const QRectF dome = domeRect();
  p.save();
  p.translate(dome.topLeft());
  DomePainter{state_ == VoiceRecordState::recording}.paint(p, dome.size());
  p.restore();
  const double mic = su(kMicUnits);
  // The pixmap size is cut to whole pixels, with at least 1 so that the picture is not requested
  // empty.
  const QSize micSize(std::max(1, int(mic)), std::max(1, int(mic)));
  p.drawPixmap(QRectF(QPointF(dome.center().x() - mic / 2, dome.center().y() - mic / 2 + 8), QSizeF(micSize)),
               builtinPicture(QStringLiteral("chat_microphone"), micSize, canceling ? style_.iconColor : QColor(Qt::black)),
               QRectF());
  // Covers idle and preparing too, so the hint above the bar shows in each state except canceling.
  if (!canceling) {
    p.setPen(style_.labelColor);
    p.drawText(QRectF(0, dome.top() - fm.height() - 10, width(), fm.height()), Qt::AlignCenter,
               tr_("chat_voice_status_recording"));
  }
}

void VoiceInputOverlay::mousePressEvent(QMouseEvent* event) {
  // A tap on the layer takes the keyboard focus away, as the chat's background does.
  if (QWidget* focused = window() ? window()->focusWidget() : nullptr) focused->clearFocus();
  // Accepting the press keeps it from travelling on to the parent widget.
  event->accept();
}
