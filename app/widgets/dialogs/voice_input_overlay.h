#pragma once
// The layer over the window while the user holds the talk button: black at 70 % (faded in
// over 200 ms by the overlay host) holding the recognised text in a bubble with the level
// wave, the cancel circle and the status text over the arched bottom bar. It follows one
// voice-input source and repaints on each of its changes; size, colour and place changes
// between recording and cancelling run over 220 ms, easing in and out.
//
//   Overlay o = overlayHost()->open(new VoiceInputOverlay(src, style), voiceOverlayOptions());

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/lifetime.h"

class AnimationController;
struct OverlayOptions;

// The hold-to-talk status; the numbers are the ones the chat has always used.
enum class VoiceRecordState { idle = 0, recording = 1, canceling = 2, preparing = 3 };

// What the overlay shows, from the chat's recording controller.
class VoiceInputSource {
 public:
  virtual ~VoiceInputSource() = default;
  virtual VoiceRecordState voiceState() const = 0;
  virtual QString voiceText() const = 0;
  // Newest first.
  virtual QList<double> voiceLevels() const = 0;
  // Calls `fn` on every change of the state, the text or the levels while `owner` lives.
  virtual void observeVoice(Context owner, std::function<void()> fn) = 0;
};

// The chat's fixed look of the overlay's hint area.
struct VoiceOverlayStyle {
  double barHeight = 120;        // the arched bottom bar
  double sideMargin = 25;        // the bubble's margin on each side
  double cancelSize = 68;        // the cancel circle while recording
  double cancelSizeActive = 80;  // and while cancelling
  QColor cancelColor{0x4C, 0x4C, 0x4C};       // dark grey
  QColor cancelColorActive{0xFF, 0xFF, 0xFF};
  QColor iconColor{0xB0, 0xB0, 0xB0};         // light grey
  QColor iconColorActive{0, 0, 0};
  QFont label;                   // bold grey hint texts
  QColor labelColor{0xB0, 0xB0, 0xB0};
};

// The host options of the overlay: over the whole window, above dialogs, Esc swallowed.
OverlayOptions voiceOverlayOptions();

class VoiceInputOverlay : public QWidget {
 public:
  static constexpr int kMaskAlpha = 178;  // black at 70 %
  static constexpr int kChangeMs = 220;

  VoiceInputOverlay(std::shared_ptr<VoiceInputSource> source, VoiceOverlayStyle style,
                    QWidget* parent = nullptr);
  ~VoiceInputOverlay() override;
  QSize sizeHint() const override;

  // Where the parts lie now (mid-change while a change runs).
  QRectF bubbleRect() const;
  QColor bubbleColor() const;
  QRectF cancelRect() const;
  QRectF domeRect() const;
  QRectF waveRect() const;
  // How many times the content was rebuilt from the source.
  int rebuilds() const { return rebuilds_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  double cancelShare() const;

  std::shared_ptr<VoiceInputSource> source_;
  VoiceOverlayStyle style_;
  std::unique_ptr<AnimationController> change_;
  VoiceRecordState state_ = VoiceRecordState::idle;
  QString text_;
  QList<double> levels_;
  int rebuilds_ = 0;
};
