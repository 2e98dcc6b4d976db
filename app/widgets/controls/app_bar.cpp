/*
 * Lays out and paints the page header without a QLayout. The constructor takes over the given
 * views, then applyScale() sets the height and the title's font and hands on to place(), which
 * gives the children their geometry. Resizes, layout requests, scale changes and relayout() all
 * end in place() too. It sets the leading view first, then the actions from the end inwards, and
 * fits the title into what is left. The back button and the text action are separate buttons that
 * paint themselves.
 */
#include "app/widgets/controls/app_bar.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cmath>

#include "app/core/router.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr QColor kShadowColor = argb(0x40000000);
constexpr double kBarHeight = 88;
constexpr double kTitleSize = 36;
constexpr double kIconPadding = 20;
constexpr double kIconRadius = 20;
// The toolkit's defaults, in logical pixels: the leading place and the gap round the title.
constexpr int kDefaultLeadingWidth = 56;
constexpr int kMiddleSpacing = 16;


// The back arrow: a chevron pointing to the start of the line.
void drawBackArrow(QPainter& p, const QRectF& box, bool mirrored) {
  const double s = box.width();
  QPainterPath path;
  // The tip lies at 30% and the tails at 64% of the box: 12 and 25.6 in a box of 40, or 28 and
  // 14.4 when mirrored.
  const double tipX = mirrored ? box.right() - s * 0.3 : box.left() + s * 0.3;
  const double tailX = mirrored ? box.right() - s * 0.64 : box.left() + s * 0.64;
  path.moveTo(tailX, box.top() + s * 0.16);
  path.lineTo(tipX, box.center().y());
  path.lineTo(tailX, box.bottom() - s * 0.16);
  // The colour comes from the painter's current pen, so the caller has to set that pen first. The
  // stroke is 9% of the box but at least one pixel.
  QPen pen(p.pen().color(), std::max(1.0, s * 0.09));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

}  // namespace

// ---- AppBarBackButton

AppBarBackButton::AppBarBackButton(AppBarIcon icon, double iconSize, std::function<void()> onPress,
                                   QWidget* parent)
    : QAbstractButton(parent), icon_(icon), iconSize_(iconSize) {
  setObjectName(QStringLiteral("app_bar_back"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  // A given handler replaces the router's back step entirely. With neither a handler nor an
  // installed router, a press does nothing.
  connect(this, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] {
    if (onPress) {
      onPress();
    } else if (Router* router = installedRouter()) {
      router->back();
    }
  });
}

QSize AppBarBackButton::sizeHint() const {
  // The default icon gives 40 + 2 * 20 = 80 units. As a leading view the button gets its width
  // from AppBar::leadingWidth() instead, so this hint does not count there.
  const int side = suRounded(iconSize_ + 2 * kIconPadding);
  return {side, side};
}

void AppBarBackButton::setIconColor(const QColor& color) {
  iconColor_ = color;
  update();
}

void AppBarBackButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown() || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(kButtonOverlayColor);
    p.drawRoundedRect(QRectF(rect()), su(kIconRadius), su(kIconRadius));
  }
  // Shrinks the icon when the button was given less room than the icon asks for.
  const double side = std::min({su(iconSize_), double(width()), double(height())});
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  const QColor color = iconColor_.isValid() ? iconColor_ : pickThemeColor(colorBodyText);
  if (icon_ == AppBarIcon::close) {
    const int s = std::max(1, int(std::lround(side)));
    p.drawPixmap(box.topLeft(), builtinPicture(QLatin1String(picture::close), {s, s}, color));
    return;
  }
  // Needed before drawBackArrow(), which reads its colour from here; the highlight above may have
  // left the painter without a pen.
  p.setPen(color);
  drawBackArrow(p, box, layoutDirection() == Qt::RightToLeft);
}

// ---- AppBar

AppBar::AppBar(AppBarOptions options, QWidget* parent) : QWidget(parent), options_(options) {
  setObjectName(QStringLiteral("app_bar"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The bar owns what it was given.
  options_.titleView = nullptr;
  options_.leading = nullptr;
  options_.actions.clear();

  // The parameter is read from here on, because the copy in options_ has just lost its views. A
  // given leading view is used even when hideBack is set.
  if (options.leading) {
    leading_ = options.leading;
  } else if (!options.hideBack) {
    leading_ = new AppBarBackButton(options.backIcon, options.backIconSize);
  }
  if (leading_) leading_->setParent(this);

  if (options.title) {
    titleText_ = new ThemedText(*options.title, colorBodyText, sp(kTitleSize), QFont::Bold, this);
    titleText_->setObjectName(QStringLiteral("app_bar_title"));
    titleText_->setMaxLines(1);
    title_ = titleText_;
    delete options.titleView;  // the text wins
  } else if (options.titleView) {
    title_ = options.titleView;
    title_->setParent(this);
    if (auto* label = qobject_cast<QLabel*>(title_); label) {
      const int px = label->font().pixelSize();
      // A font sized in points reports a pixel size of -1, so such a label is not scaled.
      // Otherwise 18 pixels at a scale of 0.5 are remembered as 36 units.
      if (px > 0 && Units::scale() > 0) {
        titleLabelUnits_ = px / Units::scale();
        titleLabelPx_ = px;
      }
    }
  }
  for (QWidget* action : options.actions) {
    // Null entries are dropped here, which lets place() use the list without checks.
    if (!action) continue;
    action->setParent(this);
    actions_.append(action);
  }
  applyScale();
  Units::observe(this, [this] { applyScale(); });
}

QString AppBar::titleText() const { return titleText_ ? titleText_->text() : QString(); }

QSize AppBar::sizeHint() const { return {QWidget::sizeHint().width(), suRounded(kBarHeight)}; }

int AppBar::leadingWidth() const {
  // A requested width is kept free even without a leading view. The default is in logical pixels
  // and, unlike a requested width, does not follow the scale.
  if (!leading_) return options_.leadingWidth ? suRounded(*options_.leadingWidth) : 0;
  return options_.leadingWidth ? suRounded(*options_.leadingWidth) : kDefaultLeadingWidth;
}

void AppBar::applyScale() {
  // The height comes first because place() reads it to centre the views.
  setFixedHeight(std::max(1, suRounded(kBarHeight)));
  if (titleText_) titleText_->setPixelSize(sp(kTitleSize));
  if (auto* label = qobject_cast<QLabel*>(title_); label && titleLabelUnits_ > 0) {
    QFont f = label->font();
    // A size other than the one last set here means that the page changed the font. Zero units
    // then end the scaling for good, since only the constructor sets them.
    if (f.pixelSize() != titleLabelPx_) {
      titleLabelUnits_ = 0;  // the page sizes it itself
    } else {
      titleLabelPx_ = std::max(1, int(std::lround(sp(titleLabelUnits_))));
      f.setPixelSize(titleLabelPx_);
      label->setFont(f);
      label->adjustSize();
    }
  }
  place();
  update();
}

void AppBar::place() {
  const int h = height();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Positions are worked out from left to right and mirrored here: in a bar 400 wide, a view at 0
  // with a width of 56 lands at 344 for right-to-left text.
  auto at = [&](int x, int w) { return rtl ? width() - x - w : x; };

  const int leadW = leadingWidth();
  if (leading_) leading_->setGeometry(at(0, leadW), 0, leadW, h);

  int trailing = 0;
  // Walks backwards so that the last action sits at the very end. In a bar of 400, actions 40 and
  // 60 wide go to 300 and 340.
  for (auto it = actions_.crbegin(); it != actions_.crend(); ++it) {
    QWidget* a = *it;
    // A plain widget without a layout has no valid hint, so its current size is used.
    const QSize hint = a->sizeHint().isValid() ? a->sizeHint() : a->size();
    const int w = std::max(0, hint.width());
    const int ah = std::min(h, std::max(0, hint.height()));
    trailing += w;
    a->setGeometry(at(width() - trailing, w), (h - ah) / 2, w, ah);
  }

  if (!title_) return;
  const int startEdge = leadW > 0 ? leadW + kMiddleSpacing : kMiddleSpacing;
  const int endEdge = width() - (trailing > 0 ? trailing + kMiddleSpacing : kMiddleSpacing);
  const int room = std::max(0, endEdge - startEdge);
  const QSize hint = title_->sizeHint();
  const int w = std::min(room, std::max(0, hint.width()));
  // The width has to be settled first, because a wrapping title's height depends on it.
  const int th = std::min(h, title_->hasHeightForWidth() ? title_->heightForWidth(w) : hint.height());
  // Centred in the bar when that leaves the leading and trailing views clear.
  const int x = std::clamp((width() - w) / 2, startEdge, std::max(startEdge, endEdge - w));
  title_->setGeometry(at(x, w), (h - th) / 2, w, th);
}

void AppBar::resizeEvent(QResizeEvent*) { place(); }

bool AppBar::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

void AppBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), backgroundColor());
  if (options_.elevation > 0) {
    QColor shadow = kShadowColor;
    // The base alpha is about 0.25, so an elevation of 0.5 gives about 0.125; values above 1
    // darken the line no further.
    shadow.setAlphaF(shadow.alphaF() * std::min(1.0, options_.elevation));
    p.fillRect(QRect(0, height() - 1, width(), 1), shadow);
  }
}

void AppBar::setElevation(double elevation) {
  if (options_.elevation == elevation) return;
  options_.elevation = elevation;
  update();
}

AppBar* buildAppBar(AppBarOptions options) { return new AppBar(std::move(options)); }

// The header's moc output, compiled with this file rather than in a file of its own.
namespace {
// Shared by sizeHint() and paintEvent(), so that the measured width matches the drawn text. It is
// built on each call and so follows the current scale.
QFont textActionFont() {
  QFont f;
  f.setPixelSize(std::max(1, int(sp(30))));
  return f;
}
}  // namespace

AppBarTextAction::AppBarTextAction(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
}

QSize AppBarTextAction::sizeHint() const {
  return QSize(QFontMetrics(textActionFont()).horizontalAdvance(text()) + int(su(60)), int(su(88)));
}

void AppBarTextAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(textActionFont());
  p.setPen(pickThemeColor(colorBodyText));
  // The hint adds 60 units and 30 are taken off at the right, which leaves the other 30 free
  // before the text.
  p.drawText(rect().adjusted(0, 0, -int(su(30)), 0), Qt::AlignRight | Qt::AlignVCenter, text());
}

#include "moc_app_bar.cpp"
