#pragma once
// Small pieces the list and layout widget tests share.

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app/core/clock.h"

namespace lists {

// A plain block of a fixed height: what a list's content often is.
class Block : public QWidget {
 public:
  explicit Block(int height, QWidget* parent = nullptr) : QWidget(parent), height_(height) {}
  void setBlockHeight(int h) {
    height_ = h;
    updateGeometry();
  }
  QSize sizeHint() const override { return QSize(100, height_); }

 private:
  int height_;
};

// Frame ticks on the fake clock, with the posted events they would meet.
inline void frames(FakeClock& clock, int n) {
  for (int i = 0; i < n; ++i) {
    clock.advance(Clock::kFrameMs);
    QCoreApplication::sendPostedEvents();
  }
}

inline void advance(FakeClock& clock, int ms) {
  clock.advance(ms);
  QCoreApplication::sendPostedEvents();
}

// The posted events, and those they post in turn (a list measures its content, then decides
// whether to load).
inline void posted(int rounds = 4) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::sendPostedEvents();
}

inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A mouse drag delivered as the window system would: the press to the widget under the
// mouse, the moves and the release to the same one.
inline void mouseDrag(QWidget* w, QPoint from, QPoint to, int steps = 10) {
  // Screen positions as the hand moves them, whatever the widget does meanwhile.
  const QPointF origin = w->mapToGlobal(QPointF(0, 0));
  auto send = [w, origin](QEvent::Type type, QPoint local, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
    const QPointF global = origin + QPointF(local);
    QMouseEvent e(type, QPointF(local), QPointF(local), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= steps; ++i) {
    const QPoint p = from + (to - from) * i / steps;
    send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
  }
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace lists
