/*
 * Provides a masonry grid with a header above its cards, and the card it is filled with. The grid
 * makes room for the header by adding the header's height to the top padding, so header and cards
 * share one scrolling surface. A card is filled through showTemplate(), which stores the data and
 * then calls place(), as does a resize; place() follows one of two looks fixed at construction.
 * heightFor() works out a card's height without a card.
 */
#include "app/features/lipsync_dance/template_grid.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>

#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/hero_flight.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr double kCardRadiusSu = 24;
constexpr double kBadgeSu = 44;
constexpr double kBadgeTopSu = 20;
constexpr double kBadgeRightSu = 17;
constexpr double kTitleGapSu = 14;
constexpr double kTitleBoxSu = 36;
constexpr double kTitleFontSp = 24;
constexpr double kBandSu = 100;
constexpr double kBandPadSu = 16;

// The band over the foot of a cover the title sits on: transparent to 60 % black.
class TemplateTitleBand final : public QWidget {
 public:
  explicit TemplateTitleBand(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, 153));
    // Within the cover's rounded foot: the band's own top corners are square and clear.
    const double r = su(kCardRadiusSu);
    QPainterPath path;
    // The rectangle begins r above the widget, where its upper rounding is clipped off: with r =
    // 24 and a height of 100 it runs from -24 to 100.
    path.addRoundedRect(QRectF(0, -r, width(), height() + r), r, r);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, g);
  }
};

class TemplateBadge final : public QWidget {
 public:
  explicit TemplateBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawPixmap(rect(), builtinPicture(QStringLiteral("lipsync_card_badge"), size()));
  }
};

}  // namespace

HeaderedTemplateGrid::HeaderedTemplateGrid(QWidget* parent) : MasonryGrid(parent) {}

// A header that is replaced is deleted later, and so is one handed over with no height, so the
// caller keeps no ownership in either case. Passing the current header again only changes its
// height.
void HeaderedTemplateGrid::setHeader(QWidget* header, double height) {
  if (header_ && header_ != header) header_->deleteLater();
  header_ = height > 0 ? header : nullptr;
  if (header && !header_) header->deleteLater();
  headerHeight_ = height;
  if (header_) {
    header_->setParent(this);
    header_->show();
  }
  apply();
}

void HeaderedTemplateGrid::setCardPadding(QMarginsF padding) {
  cardPadding_ = padding;
  apply();
}

// The header's height is added to the cards' own top padding: a 210 px header and a padding of 12
// start the cards at 222. cardPadding_ itself stays unchanged, so repeated calls don't add up.
void HeaderedTemplateGrid::apply() {
  QMarginsF p = cardPadding_;
  p.setTop(p.top() + headerHeight());
  setPadding(p);
  if (header_) header_->setGeometry(0, 0, width(), qRound(headerHeight_));
}

void HeaderedTemplateGrid::resizeEvent(QResizeEvent* event) {
  MasonryGrid::resizeEvent(event);
  // Only the header's width follows a resize; its height, and with it the padding, stays the same.
  if (header_) header_->setGeometry(0, 0, width(), qRound(headerHeight_));
}

TemplateCard::TemplateCard(QWidget* parent, TemplateCardLook look) : QWidget(parent), look_(look) {
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(kCardRadiusSu);
  cover_ = new NetImageView(QString(), o, this);
  const bool onCover = look_ == TemplateCardLook::titleOnCover;
  if (onCover)
    band_ = new TemplateTitleBand(cover_);
  else
    badge_ = new TemplateBadge(cover_);
  // On the cover the title is the cover's child, like band and badge, so it is shown, hidden and
  // moved with it. Below the cover it belongs to the card.
  title_ = new ThemedText(QString(), onCover ? colorWhite : colorBodyText,
                          sp(kTitleFontSp), QFont::Medium, onCover ? static_cast<QWidget*>(cover_) : this);
  title_->setAlignment(Qt::AlignLeft);
  title_->setMaxLines(2);
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setCursor(Qt::PointingHandCursor);
}

// Measures with the title's size and weight, so both must change together. For a 300 x 400 cover
// and a 28 px line height, a title 450 px wide counts as two lines: 400 + 14 + 56 = 470. A short
// one gets the 36 minimum: 450.
double TemplateCard::heightFor(QSizeF coverSize, const QString& title) {
  QFont font = QApplication::font();
  font.setPixelSize(std::max(1, int(std::lround(sp(kTitleFontSp)))));
  font.setWeight(QFont::Medium);
  const QFontMetricsF fm(font);
  const int lines = coverSize.width() > 0 && fm.horizontalAdvance(title) > coverSize.width() ? 2 : 1;
  return coverSize.height() + su(kTitleGapSu) + std::max(su(kTitleBoxSu), lines * fm.height());
}

void TemplateCard::showTemplate(const TemplateCardData& data, const HeroFlightShuttle& shuttle,
                                std::function<void()> onTap) {
  data_ = data;
  onTap_ = std::move(onTap);
  cover_->setUrl(data.coverUrl);
  cover_->setVisible(true);  // a recycled card may come from a flight
  markHero(cover_, data.heroTag, shuttle);
  title_->setText(data.title);
  // Comes last because it reads the cover's proportions from data_ and, on the cover, the new
  // title's height.
  place();
}

void TemplateCard::place() {
  const double w = width();
  if (look_ == TemplateCardLook::titleOnCover) {
    cover_->setGeometry(rect());
    const int band = std::min(height(), qRound(su(kBandSu)));
    band_->setGeometry(0, height() - band, width(), band);
    // The title is set from the foot upwards: in a 400 px card with 16 px padding, a 30 px title
    // starts at 354. Its height is capped at the band's.
    const int pad = qRound(su(kBandPadSu));
    const int titleH = std::min(band, title_->heightForWidth(std::max(0, width() - 2 * pad)));
    title_->setGeometry(pad, height() - pad - titleH, std::max(0, width() - 2 * pad), titleH);
    title_->raise();
    return;
  }
  // The cover keeps its proportions at the card's real width: 300 x 400 in a card 150 wide gives a
  // height of 200. Without a known width it becomes a square.
  const double coverH = data_.coverSize.width() > 0 ? w * data_.coverSize.height() / data_.coverSize.width() : w;
  cover_->setGeometry(0, 0, qRound(w), qRound(coverH));
  const int badge = qRound(su(kBadgeSu));
  badge_->setGeometry(qRound(w - su(kBadgeRightSu)) - badge, qRound(su(kBadgeTopSu)), badge, badge);
  const int titleTop = qRound(coverH + su(kTitleGapSu));
  title_->setGeometry(0, titleTop, qRound(w), std::max(0, height() - titleTop));
}

void TemplateCard::tap() {
  if (onTap_) onTap_();
}

void TemplateCard::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that was pressed even when the pointer has left it, so the
  // check lets a user cancel by dragging off the card.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void TemplateCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}
