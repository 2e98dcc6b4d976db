/*
 * Lays out and paints one tool as a card with title and description, holds its picture as a child
 * widget, and opens the tool's entry page. setTool() gives a card its whole content, so
 * buildToolCard() can refill a card that the grid hands back. The rectangles hang on one another:
 * cardRect() follows the widget's size, titleRect() the card and descriptionRect() the title.
 * place() and paintEvent() work them out afresh, so a changed constant reaches both.
 */
#include "app/features/tools/tool_card.h"

#include <QtCore/QVariant>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/route_args.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr double kTitleSize = 32;
constexpr double kDescriptionSize = 24;
constexpr double kDescriptionGap = 20;
constexpr int kDescriptionLines = 2;
constexpr ColorPair kDescriptionColor{argb(0xFF999999), argb(0xFF8A8A8A)};
constexpr ColorPair kCardBorder{argb(0xFFEEF0F5), argb(0xFF333333)};

QFont titleFont() { return pixelFont(sp(kTitleSize), QFont::DemiBold); }
QFont descriptionFont() { return pixelFont(sp(kDescriptionSize)); }

// The picture that failed to load.
class BrokenToolIcon : public QWidget {
 public:
  // Lets a press on the picture through, so that it still counts as a click on the card.
  BrokenToolIcon() { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Half the shorter side, centred: in a view of 90 by 90 the picture is 45 wide and starts at
    // 22.
    const int side = std::max(1, std::min(width(), height()) / 2);
    p.drawPixmap((width() - side) / 2, (height() - side) / 2,
                 builtinPicture(QString::fromLatin1(picture::brokenPicture), QSize(side, side)));
  }
};

// `text` broken into at most `maxLines` lines of `width`, the last one cut with an ellipsis.
QStringList wrapLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  const QFontMetricsF m(font);
  if (width <= 0 || text.isEmpty()) return lines;
  // Line breaks and runs of spaces become single spaces, so the text's own breaks do not use up
  // lines. Lines are then cut at the last character that fits, not between words, and the last
  // allowed line takes all the rest and shortens it.
  QString rest = text.simplified();
  while (!rest.isEmpty() && lines.size() < maxLines) {
    if (lines.size() == maxLines - 1) {
      lines << m.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    // Starts at one so that each line uses up at least a character, even when the width is too
    // small for it.
    qsizetype n = 1;
    while (n < rest.size() && m.horizontalAdvance(rest.left(n + 1)) <= width) ++n;
    lines << rest.left(n);
    rest = rest.mid(n);
  }
  return lines;
}

}  // namespace

ToolCard::ToolCard(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  PictureViewOptions options;
  options.fit = BoxFit::cover;
  options.errorView = [] { return new BrokenToolIcon(); };
  icon_ = new NetImageView(QString(), options, this);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  icon_->hide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onTap_) onTap_();
  });
}

void ToolCard::setTool(const ToolInfo& tool, std::function<void()> onTap) {
  tool_ = tool;
  onTap_ = std::move(onTap);
  // A reused card may still hold another tool's picture; without an address the view is hidden and
  // its old picture stays out of sight.
  icon_->setVisible(!tool_.icon.isEmpty());
  if (!tool_.icon.isEmpty()) icon_->setUrl(tool_.icon);
  setAccessibleName(tool_.title);
  place();
  update();
}

QRectF ToolCard::cardRect() const {
  const double card = su(kCardHeight);
  return QRectF(0, height() - card, width(), card);
}

QRectF ToolCard::titleRect() const {
  const QRectF card = cardRect();
  const double left = card.left() + su(kTextLeft);
  // On a very narrow card the insets exceed the width. Zero instead of a negative width makes
  // wrapLines() return no lines.
  return QRectF(left, card.top() + su(kTextTop), std::max(0.0, card.right() - su(kTextRight) - left),
                QFontMetricsF(titleFont()).height());
}

QRectF ToolCard::descriptionRect() const {
  const QRectF title = titleRect();
  const double line = QFontMetricsF(descriptionFont()).height();
  return QRectF(title.left(), title.bottom() + su(kDescriptionGap), title.width(), line * kDescriptionLines);
}

QStringList ToolCard::descriptionLines() const {
  return wrapLines(tool_.description, descriptionFont(), descriptionRect().width(), kDescriptionLines);
}

void ToolCard::place() {
  const double side = su(kIconSize);
  const QRectF card = cardRect();
  // The picture stands on the slot's top: it rises above the card by the slot's spare height.
  icon_->setGeometry(QRectF(su(kIconLeft), card.top() - (su(kSlotHeight) - su(kCardHeight)), side, side).toRect());
  // Taken from the width after toRect() has rounded it, so the picture stays a full circle.
  icon_->setRadius(icon_->width() / 2.0);
}

void ToolCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  place();
}

void ToolCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF card = cardRect();
  QPainterPath path;
  // A pen one pixel wide is centred on its path. Half a pixel inwards keeps the border whole
  // within the widget instead of cutting off its outer half.
  path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), su(kRadius), su(kRadius));
  p.fillPath(path, pickThemeColor(colorCard));
  p.setPen(QPen(pickThemeColor(kCardBorder), 1));
  p.drawPath(path);

  const QRectF title = titleRect();
  const QFont tf = titleFont();
  p.setFont(tf);
  p.setPen(pickThemeColor(colorBodyText));
  p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(tf).elidedText(tool_.title, Qt::ElideRight, title.width()));

  const QFont df = descriptionFont();
  p.setFont(df);
  p.setPen(pickThemeColor(kDescriptionColor));
  const double line = QFontMetricsF(df).height();
  const QRectF box = descriptionRect();
  const QStringList lines = descriptionLines();
  for (qsizetype i = 0; i < lines.size(); ++i)
    p.drawText(QRectF(box.left(), box.top() + double(i) * line, box.width(), line),
               Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
}

ToolCard* buildToolCard(const ToolInfo& tool, QWidget* reused, std::function<void()> onTap) {
  // Null or a widget of another kind fails the cast and gets a new card; the widget passed in is
  // not deleted here.
  auto* card = dynamic_cast<ToolCard*>(reused);
  if (!card) card = new ToolCard();
  card->setTool(tool, std::move(onTap));
  return card;
}

void openToolEntry(const ToolInfo& tool) {
  Router* router = installedRouter();
  // A second tap that arrives when the entry page is already current would otherwise open it
  // twice.
  if (!router || router->currentRouteName() == QLatin1String("/toolEntry")) return;
  log("ToolsList open /toolEntry ", tool.tool_id, " ", tool.title);
  RouteArgs args;
  // The tool travels by value, so the entry page does not depend on the list it came from.
  args.insert(QStringLiteral("tool_info"), QVariant::fromValue(tool));
  router->toNamed(QStringLiteral("/toolEntry"), args);
}
