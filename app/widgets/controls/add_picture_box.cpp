/*
 * Draws the empty picture area and puts one real button, the pill, in its middle. The widget is
 * larger than the requested box by a margin on each side, and boxRect() is the one place that
 * converts between the two; painting and pill placement both start from it. setBoxSize() drives
 * every size change: it stores the size, resizes the widget, places the pill and repaints. Only
 * the pill reacts to a click, with a haptic tick before the page's handler.
 */
#include "app/widgets/controls/add_picture_box.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QTransform>
#include <QtWidgets/QPushButton>

#include "app/core/haptic.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"

namespace {

constexpr ColorPair kBoxOutline{argb(0xFFDDDDDD), argb(0xFF5A5A5A)};
constexpr ColorPair kPillFill{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kPillBorder{argb(0xFFEEEEEE), argb(0xFF555555)};
constexpr QColor kPillText = argb(0xFF888888);
constexpr double kCornerMark = 40;     // screen units
constexpr double kCornerOutside = 6;   // screen units beyond the frame
constexpr double kPatternScale = 4;

// The margin the corner marks need around the frame, in logical pixels.
double cornerMargin() { return su(kCornerOutside); }

// Painted wholly by its own paintEvent, with the text kept in text_ and not in QPushButton's text
// property. QPushButton::text() therefore stays empty, and readers have to use label().
class AddPicturePill : public QPushButton {
 public:
  AddPicturePill(QString text, QWidget* parent) : QPushButton(parent), text_(std::move(text)) {
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
  }
  QString label() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = su(2);
    // A stroke is centred on its path, so the path moves in by half the border; otherwise the
    // outer half would be cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(pickThemeColor(kPillBorder), border));
    p.setBrush(pickThemeColor(kPillFill));
    // The radius exceeds half the pill's height (104 / 2 = 52 units). Qt limits it to that half,
    // which makes the ends fully round.
    p.drawRoundedRect(r, su(60), su(60));
    QFont f = font();
    f.setPixelSize(std::max(1, int(sp(32))));
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double icon = su(46), gap = su(16);
    const double total = icon + gap + fm.horizontalAdvance(text_);
    // Centres icon, gap and text together: at a width of 320 with 46 + 16 + 128 = 190, the icon
    // starts at 65 and the text at 127.
    const double x = (width() - total) / 2;
    const QSize iconSize{int(icon), int(icon)};
    p.drawPixmap(QPointF(x, (height() - icon) / 2), builtinPicture(QStringLiteral("picture_box_add"), iconSize));
    p.setPen(kPillText);
    p.drawText(QRectF(x + icon + gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
};

}  // namespace

AddPictureBox::AddPictureBox(double width, double height, std::function<void()> onTap, QString pillText,
                             QWidget* parent)
    : QWidget(parent), width_(width), height_(height), cornerMark_(kCornerMark), onTap_(std::move(onTap)) {
  pill_ = new AddPicturePill(std::move(pillText), this);
  // Set by hand because the button's own text is empty.
  pill_->setAccessibleName(static_cast<AddPicturePill*>(pill_)->label());
  QObject::connect(pill_, &QPushButton::clicked, this, [this] {
    haptic();
    if (onTap_) onTap_();
  });
  // Has to follow the creation of the pill, because placePill() uses pill_ without a null check.
  setBoxSize(width, height);
}

void AddPictureBox::setBoxSize(double width, double height) {
  width_ = width;
  height_ = height;
  const double m = cornerMargin();
  // With a margin of 3, a box of 300 x 200 gives a widget of 306 x 206 whose frame starts at (3,
  // 3).
  setFixedSize(int(width_ + 2 * m), int(height_ + 2 * m));
  // Called here as well as from resizeEvent(), since a widget whose whole-pixel size stays the
  // same gets no resize event.
  placePill();
  update();
}

void AddPictureBox::setCornerMarkSize(double units) {
  cornerMark_ = units;
  // A repaint is enough: the marks grow inwards from fixed outer points, so the margin and the
  // widget's size do not depend on their side.
  update();
}

QRectF AddPictureBox::boxRect() const {
  const double m = cornerMargin();
  return QRectF(m, m, width_, height_);
}

QSize AddPictureBox::sizeHint() const { return size(); }

void AddPictureBox::placePill() {
  const QRectF box = boxRect();
  const QSize pill(suRounded(320), suRounded(104));
  pill_->setGeometry(int(box.center().x() - pill.width() / 2.0), int(box.center().y() - pill.height() / 2.0),
                     pill.width(), pill.height());
}

void AddPictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePill();
}

void AddPictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = boxRect();
  // At a scale of 0.5 the side is 16 * 4 * 0.5 + 1 = 33 pixels; the added 1 keeps it above zero at
  // very small scales.
  const QPixmap tile = builtinPicture(QStringLiteral("picture_box_pattern"),
                                      QSize(int(16 * kPatternScale * Units::scale()) + 1,
                                            int(16 * kPatternScale * Units::scale()) + 1));
  p.save();
  p.setClipRect(box);
  p.drawTiledPixmap(box, tile);
  // Lifts the clip again, which would otherwise cut off the corner marks outside the box.
  p.restore();
  const QColor outline = pickThemeColor(kBoxOutline);
  QPen dashed(outline, 1);
  dashed.setDashPattern({5, 5});
  p.setPen(dashed);
  p.setBrush(Qt::NoBrush);
  p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
  // The mark is drawn for the bottom-left corner; the others turn it to frame the box.
  const double mark = su(cornerMark_);
  const QPixmap corner = builtinPicture(QStringLiteral("picture_box_corner"), QSize(int(mark), int(mark)), outline);
  const double out = su(kCornerOutside);
  struct Corner { QPointF at; double turn; };
  const Corner corners[] = {
      {{box.left() - out, box.top() - out}, 90},
      {{box.right() + out, box.top() - out}, 180},
      {{box.left() - out, box.bottom() + out}, 0},
      {{box.right() + out, box.bottom() + out}, 270},
  };
  for (const Corner& c : corners) {
    p.save();
    p.translate(c.at);
    p.rotate(c.turn);
    // The picture covers x from 0 to mark and y from -mark to 0, so the origin is its bottom-left
    // corner. Rotation is clockwise on screen: a turn of 90 moves it to x 0..mark and y 0..mark,
    // which is right of and below the top-left point.
    p.drawPixmap(QPointF(0, -mark), corner);
    p.restore();
  }
}
