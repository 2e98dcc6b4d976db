/*
 * Paints an upload tile by hand and turns a left click on it into a callback. The constructor
 * stores the label, callback and index and then sizes the widget. Painting reads these and the
 * theme colour afresh, so a repaint is all that a change needs. Press and release share one flag,
 * which ties the two halves of a click together.
 */
#include "app/widgets/controls/add_image_tile.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"

namespace {

constexpr ColorPair kTileFill{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr double kTileRadius = 20;     // screen units
constexpr double kTileIcon = 64;
constexpr double kTileLabelGap = 16;
constexpr double kTileLabelFont = 28;
constexpr double kTileBadgeHeight = 40;
constexpr double kTileBadgeMargin = 12;
constexpr double kTileBadgeFont = 24;

}  // namespace

AddImageTile::AddImageTile(double width, double height, QString label, std::function<void()> onTap,
                           std::optional<int> index, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), onTap_(std::move(onTap)), index_(index) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label_);
  setTileSize(width, height);
}

void AddImageTile::setTileSize(double width, double height) {
  // The cast cuts fractions off, and the floor of 1 keeps a zero or negative size from collapsing
  // the tile.
  setFixedSize(std::max(1, int(width)), std::max(1, int(height)));
  update();
}

QString AddImageTile::badgeText() const { return index_ ? QString::number(*index_ + 1) : QString(); }

void AddImageTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kTileFill));
  p.drawRoundedRect(QRectF(rect()), su(kTileRadius), su(kTileRadius));

  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(kTileLabelFont))));
  const QFontMetricsF fm(f);
  const double icon = su(kTileIcon), gap = su(kTileLabelGap);
  // Centres picture, gap and label as one block: in a height of 200 with 64 + 16 + 40 it starts at
  // 40.
  const double top = (height() - icon - gap - fm.height()) / 2;
  const int side = std::max(1, int(icon));
  p.drawPixmap(QPointF((width() - side) / 2.0, top), builtinPicture(QStringLiteral("upload"), QSize(side, side), kPrimaryColor));
  p.setFont(f);
  p.setPen(kPrimaryColor);
  p.drawText(QRectF(0, top + icon + gap, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, label_);

  if (!index_) return;
  QFont bf = font();
  bf.setPixelSize(std::max(1, int(sp(kTileBadgeFont))));
  const QFontMetricsF bm(bf);
  const QString text = badgeText();
  const double h = su(kTileBadgeHeight);
  // Never narrower than it is high, so a single digit sits in a circle and longer numbers stretch
  // it into a pill.
  const double w = std::max(h, bm.horizontalAdvance(text) + su(20));
  const QRectF badge(su(kTileBadgeMargin), su(kTileBadgeMargin), w, h);
  QColor fill = kPrimaryColor;
  fill.setAlphaF(0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(badge, h / 2, h / 2);
  p.setFont(bf);
  p.setPen(Qt::white);
  p.drawText(badge, Qt::AlignCenter, text);
}

void AddImageTile::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void AddImageTile::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  // Runs last, with the flag already cleared, so a handler that opens a dialog leaves no press
  // pending.
  if (tap && onTap_) onTap_();
}
