#pragma once
// The hold-to-talk button: holding the left button for 500 ms checks the microphone, lays
// the recording overlay over the window and records; sliding more than 120 px above the
// press point cancels, sliding back resumes; releasing hands the recognised text to the
// result callback (a hold under a second toasts that it was too short). A release while the
// microphone is still being checked ends the press: no recording starts after it.
//
//   auto* b = new SoundsButton(face, [](const QString& text) { send(text); }, SoundsButtonStyle{});

#include <QtCore/QPoint>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/overlay_host.h"
#include "app/core/task.h"
#include "app/features/chat/speech_recognition_controller.h"

using SoundsButtonStyle = VoiceOverlayStyle;

class SoundsButton : public QWidget {
 public:
  // Builds the visible button for a status (it takes no mouse input; the button does).
  using FaceBuilder = std::function<QWidget*(QWidget* parent, SoundsButtonStatus status)>;

  static constexpr int kLongPressMs = 500;
  static constexpr int kCancelRisePx = 120;
  static constexpr qint64 kShortestMs = 1000;
  // The button's toasts stand high, clear of the hand on the button, and stay a little longer.
  static constexpr int kToastMs = 3000;
  static constexpr QPointF kToastAlignment{0, -0.3};

  SoundsButton(FaceBuilder face, std::function<void(const QString&)> onResult, SoundsButtonStyle style,
               QWidget* parent = nullptr);
  ~SoundsButton() override;

  const std::shared_ptr<SRC>& src() const { return src_; }
  bool pressing() const { return pressing_; }
  const Overlay& overlay() const { return overlay_; }
  QWidget* face() const { return face_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  Task<> onLongPressStart(quint64 press);
  void onDragUpdate(QPoint globalPosition);
  void onRelease();
  // The gesture was taken away (window left, button hidden): idle, then the release step.
  void cancelPress();
  void onCompleted(const SpeechText& speech, qint64 elapsedMs, const QString& reason);
  void showOverlay();
  void removeOverlay();
  void vibrateFeedback();
  void buildFace();

  FaceBuilder faceBuilder_;
  std::function<void(const QString&)> onResult_;
  SoundsButtonStyle style_;
  std::shared_ptr<SRC> src_ = std::make_shared<SRC>();
  QWidget* face_ = nullptr;
  Overlay overlay_;
  bool pressing_ = false;  // a recording runs for this press
  bool held_ = false;      // the left button is down
  bool longPress_ = false;
  quint64 press_ = 0;
  QPoint pressPoint_;
  Lifetime pressTimer_;
};
