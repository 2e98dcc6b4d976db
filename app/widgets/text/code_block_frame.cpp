/*
 * Draws the dark bar above a code block and keeps a copy button over its right end. The header and
 * icon drawing are plain painter functions, so a view can draw the same bar before any widget
 * exists. In the wrapper, a column layout stacks the header over the child, while the button stays
 * out of the layout and is placed by hand on each resize. A click runs copyCode(), which fills the
 * clipboard, switches the icon through setIcon() and asks the app clock to switch it back after
 * the wait.
 */
#include "app/widgets/text/code_block_frame.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>
#include <memory>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/paint/colors.h"

namespace {

constexpr QColor kHeaderColor = argb(0xFF393E49);
constexpr QColor kIconColor = argb(0xFF839496);
constexpr double kIconSize = 16;

void paintCopyIcon(QPainter& p, const QRectF& box, double opacity) {
  p.save();
  p.setOpacity(opacity);
  QPen pen(kIconColor, 1.6);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double s = box.width();
  const QPointF o = box.topLeft();
  p.drawRoundedRect(QRectF(o + QPointF(s * 0.32, s * 0.3), QSizeF(s * 0.5, s * 0.58)), 1.5, 1.5);
  QPainterPath back;
  back.moveTo(o + QPointF(s * 0.2, s * 0.72));
  back.lineTo(o + QPointF(s * 0.2, s * 0.12));
  back.lineTo(o + QPointF(s * 0.66, s * 0.12));
  p.drawPath(back);
  p.restore();
}

void paintCheckIcon(QPainter& p, const QRectF& box, double opacity) {
  p.save();
  p.setOpacity(opacity);
  QPen pen(kIconColor, 1.8);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  const double s = box.width();
  const QPointF o = box.topLeft();
  QPainterPath mark;
  mark.moveTo(o + QPointF(s * 0.18, s * 0.52));
  mark.lineTo(o + QPointF(s * 0.4, s * 0.74));
  mark.lineTo(o + QPointF(s * 0.84, s * 0.28));
  p.drawPath(mark);
  p.restore();
}

}  // namespace

void paintCodeHeader(QPainter& p, const QRectF& r, const QString& language, const QColor& textColor, bool copyIcon) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  constexpr double radius = 8;
  QPainterPath bar;  // top corners rounded, bottom corners square
  bar.addRoundedRect(r, radius, radius);
  // A plain rectangle over the lower half squares off the bottom corners: a 25 high bar gets it
  // from 12.5 down, while the rounded shape still shows in the upper half.
  bar.addRect(r.adjusted(0, r.height() / 2, 0, 0));
  // The two shapes overlap, and the default odd-even rule would leave that overlap unfilled.
  // Winding fill makes them one area, and it has to be set before simplified() merges the
  // outlines.
  bar.setFillRule(Qt::WindingFill);
  p.fillPath(bar.simplified(), kHeaderColor);
  QFont f(QStringLiteral("RobotoMono"));
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(12);
  f.setWeight(QFont::Normal);
  p.setFont(f);
  p.setPen(textColor);
  p.drawText(r.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, language);
  if (copyIcon) {
    // Where the wrapper's copy button sits, 5 from the right.
    const QRectF button(r.right() - 5 - CodeBlockWrapper::kHeaderHeight, r.top(), CodeBlockWrapper::kHeaderHeight, CodeBlockWrapper::kHeaderHeight);
    // Centres the 16 px icon in the 25 px button square, leaving 4.5 on each side, the same place
    // CodeCopyButton works out for its own icon.
    paintCopyIcon(p, QRectF(button.center() - QPointF(kIconSize / 2, kIconSize / 2), QSizeF(kIconSize, kIconSize)), 1);
  }
  p.restore();
}

namespace {

class CodeHeader final : public QWidget {
 public:
  explicit CodeHeader(const QString& language, QWidget* parent)
      : QWidget(parent), language_(language) {
    setFixedHeight(CodeBlockWrapper::kHeaderHeight);
    setMinimumWidth(0);
  }
  QColor textColor = kIconColor;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintCodeHeader(p, rect(), language_, textColor);
  }

 private:
  QString language_;
};

}  // namespace

// A 25 x 25 button whose icon cross-fades in 200 ms on every change.
class CodeCopyButton final : public QAbstractButton {
 public:
  explicit CodeCopyButton(QWidget* parent)
      : QAbstractButton(parent), fade_(std::make_unique<AnimationController>(
                                     CodeBlockWrapper::kSwitchMs)) {
    setFixedSize(25, 25);
    setCursor(Qt::PointingHandCursor);
    // Starts at the end of a fade, so that the first paint shows the current icon at full strength
    // and no change from anything.
    fade_->setValue(1);
    fade_->onValue(this, [this] { update(); });
  }
  void showIcon(CodeBlockWrapper::Icon icon) {
    // The icon shown so far becomes the one that fades out, so this must come before current_ is
    // replaced. Showing the same icon twice fades it into itself.
    previous_ = current_;
    current_ = icon;
    fade_->setValue(0);
    fade_->forward();
  }
  double fadeValue() const { return fade_->value(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) p.fillRect(rect(), QColor(255, 255, 255, isDown() ? 40 : 20));
    const QRectF box(QPointF((width() - kIconSize) / 2, (height() - kIconSize) / 2),
                     QSizeF(kIconSize, kIconSize));
    const double t = fade_->value();
    const auto draw = [&](CodeBlockWrapper::Icon icon, double opacity) {
      if (opacity <= 0) return;
      if (icon == CodeBlockWrapper::Icon::copy)
        paintCopyIcon(p, box, opacity);
      else
        paintCheckIcon(p, box, opacity);
    };
    // The opacities add up to 1: at t = 0.25 the old icon has 0.75 and the new one 0.25. At rest t
    // is 1 and the old one is skipped.
    draw(previous_, 1 - t);
    draw(current_, t);
  }

 private:
  std::unique_ptr<AnimationController> fade_;
  CodeBlockWrapper::Icon current_ = CodeBlockWrapper::Icon::copy;
  CodeBlockWrapper::Icon previous_ = CodeBlockWrapper::Icon::copy;
};

CodeBlockWrapper::CodeBlockWrapper(QWidget* child, const QString& code, const QString& language,
                                   QWidget* parent)
    : QWidget(parent), code_(code), language_(language), child_(child) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new CodeHeader(language_, this);
  column->addWidget(header_);
  if (child_) column->addWidget(child_);
  button_ = new CodeCopyButton(this);
  QObject::connect(button_, &QAbstractButton::clicked, this, [this] { copyCode(); });
  button_->raise();
}

QWidget* CodeBlockWrapper::copyButton() const { return button_; }

void CodeBlockWrapper::setTextColor(const QColor& color) {
  // The cast holds because the constructor puts nothing but a CodeHeader into header_.
  static_cast<CodeHeader*>(header_)->textColor = color;
  header_->update();
}

void CodeBlockWrapper::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // At a width of 400 the button's left edge is 400 - 5 - 25 = 370, the spot where
  // paintCodeHeader() draws its icon.
  button_->move(width() - 5 - button_->width(), 0);
  button_->raise();
}

void CodeBlockWrapper::setIcon(Icon icon) {
  icon_ = icon;
  button_->showIcon(icon);
}

void CodeBlockWrapper::copyCode() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(code_);
  setIcon(Icon::copied);
  // Owned by this widget: a wait that outlives the block does nothing.
  appClock().after(kCopiedMs, this, [this] { setIcon(Icon::copy); });
}
