#pragma once
// The header tip of a works list: the back end's content split at every "#", the piece
// "value" replaced by the tip's value in its own colour, the rest grey. Without content the
// line hides and takes no room.

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "app/state/works_records.h"

namespace works_tips {

// One piece of the tip line.
struct TipPiece {
  QString text;
  QColor color;
  bool operator==(const TipPiece&) const = default;
};

inline constexpr QColor kTipGrey{136, 136, 136};

// The tip's content split at every "#": a piece that is exactly "value" shows the tip's
// value in its colour (grey when the colour cannot be read), the others grey.
QList<TipPiece> tipPieces(const ListTips& tips);

class TipLine : public QWidget {
 public:
  explicit TipLine(QWidget* parent = nullptr);
  void setTips(const ListTips& tips);
  const QList<TipPiece>& pieces() const { return pieces_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;
  QList<TipPiece> pieces_;
};

}  // namespace works_tips
