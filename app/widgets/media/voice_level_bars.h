#pragma once
// The level meter of the chat's hold-to-talk overlay: eleven thin white rounded bars around
// the centre whose heights follow the newest sound levels.

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include "app/core/obs.h"

class QPainter;

struct VoiceLevelPainter {
  // Recent sound levels; the last entry is never drawn (it is still being measured).
  QList<double> levels;

  // The bars, centre bar first, then for i = 0..5 the pair at centre + 4i and centre - 4i.
  static QList<QRectF> barRects(QSizeF size, const QList<double>& levels);
  void paint(QPainter& painter, QSizeF size) const;
  // The levels change on every notification, so every new painter repaints.
  bool shouldRepaint(const VoiceLevelPainter&) const { return true; }
};

class VoiceLevelBars : public QWidget {
 public:
  explicit VoiceLevelBars(QWidget* parent = nullptr);
  void setLevels(const QList<double>& levels);
  const QList<double>& levels() const { return painter_.levels; }
  // Repaints whenever `holder` notifies, for as long as this widget lives.
  void follow(Obs<QList<double>>& holder);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VoiceLevelPainter painter_;
};
