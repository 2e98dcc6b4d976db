/*
 * Supplies the drawing and layout pieces that several sheets share: sample and cropped images,
 * number texts, the cancel and confirm row and the play control. The widgets paint themselves from
 * a small state (a kind or a look) plus the current theme, and report taps through
 * QAbstractButton's clicked signal. The layout helpers return rows without a parent, which the
 * caller adds to its own layout.
 */
#include "app/features/storyboard/sheet_parts.h"

#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <cmath>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/media_source.h"
#include "app/paint/colors.h"

namespace {

constexpr ColorPair kSheetSecondaryFill{argb(0xFFF0F1F5), argb(0xFF3A3A3C)};
constexpr ColorPair kSheetSecondaryText{argb(0xFF222222), argb(0xFFEEEEEE)};
// The idle play disc: 3:1 against the sheet, with the white triangle 3:1 on it in the light theme.
constexpr ColorPair kDiscGrey{argb(0xFF8A8F9A), argb(0xFFB8BCC6)};

}  // namespace

QImage subtitleSample(bool wide) {
  const QString text = wide ? QStringLiteral("assets/images/vindera_subtitles_preview_bg_h.jpg")
                            : QStringLiteral("assets/images/vindera_subtitles_preview_bg_v.jpg");
  const std::optional<QString> file = assetFilePath(text);
  QImage image = file ? QImage(*file) : QImage();
  // A missing file and one that cannot be decoded both end here as a null image, so callers get a
  // picture in either case, 160 by 90 or 90 by 160 pixels.
  if (image.isNull()) {
    image = QImage(wide ? 160 : 90, wide ? 90 : 160, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, image.height());
    g.setColorAt(0, QColor(0x7fb6f0));
    g.setColorAt(1, QColor(0x4f7d5a));
    p.fillRect(image.rect(), g);
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage coverImage(const QImage& image, QSize size) {
  if (image.isNull() || size.isEmpty()) return {};
  // The expanding mode makes both sides at least as large as asked, and the copy cuts the surplus
  // evenly. A 1600x900 image for 630x630 scales to 1120x630 and loses 245 pixels on the left and
  // on the right.
  const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                     size.height());
}

QString oneDecimalText(double value) {
  // The nudge keeps 1.25 (stored as 1.2499…) rounding up.
  const double tenths = std::round(value * 10 + (value >= 0 ? 1e-9 : -1e-9));
  return QString::number(tenths / 10, 'f', 1);
}

double levelOf(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 1.0;
}

StoryboardSheetButton::StoryboardSheetButton(const QString& text, Kind kind, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QHBoxLayout* centredFullWidth(QWidget* button) {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // With no minimum of its own the button can shrink with a narrow sheet. In a row 1200 units wide
  // it stops at 1024 and each stretch takes 88.
  button->setMinimumWidth(0);
  button->setMaximumWidth(suRounded(1024));
  button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
  // The button's large share takes the width up to its maximum; the stretches keep the rest.
  row->addStretch(1);
  row->addWidget(button, 1000);
  row->addStretch(1);
  return row;
}

QSize StoryboardSheetButton::sizeHint() const { return {suRounded(300), suRounded(100)}; }

void StoryboardSheetButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool primary = kind_ == Kind::primary;
  p.setPen(Qt::NoPen);
  p.setBrush(primary ? kPrimaryColor : pickThemeColor(kSheetSecondaryFill));
  p.drawRoundedRect(rect(), su(20), su(20));
  QFont f = font();
  f.setPixelSize(std::max(1, suRounded(30)));
  f.setBold(true);
  p.setFont(f);
  p.setPen(primary ? QColor(Qt::white) : pickThemeColor(kSheetSecondaryText));
  p.drawText(rect(), Qt::AlignCenter, text());
}

// The buttons belong to `owner`, which is also the context of both connections, so they end with
// it. Both callbacks must be set, since they are called without a check for an empty function.
QHBoxLayout* buildSheetButtonsRow(QWidget* owner, std::function<void()> onCancel, std::function<void()> onConfirm) {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(suRounded(30));
  auto* cancel = new StoryboardSheetButton(tr_("aivideo_create_sheet_btn_cancel"),
                                           StoryboardSheetButton::Kind::secondary, owner);
  cancel->setObjectName(QStringLiteral("sheet_cancel"));
  auto* confirm = new StoryboardSheetButton(tr_("aivideo_create_sheet_btn_confirm"),
                                            StoryboardSheetButton::Kind::primary, owner);
  confirm->setObjectName(QStringLiteral("sheet_confirm"));
  QObject::connect(cancel, &QAbstractButton::clicked, owner, [fn = std::move(onCancel)] { fn(); });
  QObject::connect(confirm, &QAbstractButton::clicked, owner, [fn = std::move(onConfirm)] { fn(); });
  row->addWidget(cancel, 1);
  row->addWidget(confirm, 1);
  return row;
}

PlayDisc::PlayDisc(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void PlayDisc::setLook(Look look) {
  // Setting the same look again costs no repaint, so callers can pass the state on every refresh.
  if (look_ == look) return;
  look_ = look;
  update();
}

QSize PlayDisc::sizeHint() const { return {suRounded(45), suRounded(45)}; }

void PlayDisc::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (look_ == Look::loading) {
    const double side = su(42);
    const QRectF arc((width() - side) / 2 + 1, (height() - side) / 2 + 1, side - 2, side - 2);
    p.setPen(QPen(pickThemeColor(kDiscGrey), std::max(1.5, su(4)), Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
    // starts at twelve and runs 270 degrees clockwise, ending at nine.
    p.drawArc(arc, 90 * 16, -270 * 16);
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(look_ == Look::pause ? kPrimaryColor : pickThemeColor(kDiscGrey));
  p.drawEllipse(r);
  p.setBrush(Qt::white);
  const QPointF c = r.center();
  if (look_ == Look::pause) {
    const double h = su(16), w = su(4);
    // With w at 4 units the bars cover -6 to -2 and 2 to 6 around the centre, so the gap is as
    // wide as a bar.
    p.drawRect(QRectF(c.x() - w * 1.5, c.y() - h / 2, w, h));
    p.drawRect(QRectF(c.x() + w * 0.5, c.y() - h / 2, w, h));
  } else {
    const double s = su(20);
    QPainterPath tri;
    // With s at 20 units the triangle reaches from 7 left of the centre to 10 right of it. That
    // puts its centre of mass, about 1.3 to the left, close to the middle of the disc.
    tri.moveTo(c.x() - s * 0.35, c.y() - s / 2);
    tri.lineTo(c.x() + s * 0.5, c.y());
    tri.lineTo(c.x() - s * 0.35, c.y() + s / 2);
    tri.closeSubpath();
    p.drawPath(tri);
  }
}
