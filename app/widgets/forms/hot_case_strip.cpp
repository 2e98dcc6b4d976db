/*
 * Builds a row of cover cards under a header and keeps it in step with a list it does not own.
 * render() pulls the list through the source function and compares the ids and image addresses of
 * the shown entries with those of the last build; equal keys mean a repaint, different ones a new
 * set of cards. A card is a button with two children, the cover and an overlay that reads the
 * card's entry and colours while painting. A tap leaves the strip as the index of its entry.
 */
#include "app/widgets/forms/hot_case_strip.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "app/core/list_bound.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/forms/section_header.h"
#include "app/widgets/lists/sideways_strip.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr ColorPair kHotCaseBorder{argb(0xFFEEEEEE), argb(0xFF333333)};
constexpr ColorPair kHotCaseNote{argb(0xFF999999), argb(0xFF888888)};

class HotCaseCard : public QAbstractButton {
 public:
  HotCaseCard(const ExploreItem& item, ColorPair pageColour, int titleLines, QWidget* parent)
      : QAbstractButton(parent), item_(item), pageColour_(pageColour), titleLines_(titleLines) {
    // The card keeps its own copy of the entry, so later paints do not depend on the source list
    // staying unchanged.
    item_.title = shownText(item.title);
    setCursor(Qt::PointingHandCursor);
    cover_ = new NetImageView(item.image_url, {.fit = BoxFit::cover}, this);
    // The cover fills the button's face; if it took the mouse, the button would get no press and
    // clicked would not fire.
    cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyScale();
  }

  // 170 x 226 scaled by 1.2 gives 204 x 271.2 units, which suRounded turns into whole pixels. The
  // new fixed size reaches the children through resizeEvent.
  void applyScale() {
    setFixedSize(suRounded(HotCaseStrip::kCardWidth * HotCaseStrip::kCardScale),
                 suRounded(HotCaseStrip::kCardHeight * HotCaseStrip::kCardScale));
  }

  ExploreItem item_;
  ColorPair pageColour_;
  int titleLines_;
  NetImageView* cover_ = nullptr;

 protected:
  // The cover and the overlay take the card's whole face, whatever size the scale gives it.
  void resizeEvent(QResizeEvent*) override {
    // Direct children only: widgets nested deeper keep the geometry their own parent gave them.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
  }
  // The cover paints itself; the overlay draws the band and the title over it.
  void paintEvent(QPaintEvent*) override {}
};

// Drawn over the cover: the rounded clip edge, the video badge and the title band.
class HotCaseCardOverlay : public QWidget {
 public:
  explicit HotCaseCardOverlay(HotCaseCard* card) : QWidget(card), card_(card) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double k = HotCaseStrip::kCardScale;
    // The half-pixel inset puts the one-pixel border on pixel centres, so it stays sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = su(24 * k);
    // Corners outside the rounded card take the page colour.
    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath inside;
    inside.addRoundedRect(r, radius, radius);
    // The cover is not clipped. The rounding comes from painting over its corners, so it looks
    // right only on a plain background of this colour.
    p.fillPath(outside.subtracted(inside), pickThemeColor(card_->pageColour_));
    const ExploreItem& item = card_->item_;
    if (item.media == QLatin1String("video")) {
      const double d = su(44);
      const QRectF badge(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 64));
      p.drawEllipse(badge);
      QPainterPath tri;
      // The triangle spans 0.4 to 0.72 of the badge's width, not its exact middle: its centre of
      // mass lies at (0.4 + 0.4 + 0.72) / 3, about 0.51, so it looks centred.
      tri.moveTo(badge.left() + d * 0.4, badge.top() + d * 0.3);
      tri.lineTo(badge.left() + d * 0.72, badge.center().y());
      tri.lineTo(badge.left() + d * 0.4, badge.bottom() - d * 0.3);
      tri.closeSubpath();
      p.fillPath(tri, QColor(255, 255, 255, 204));
    }
    const double band = su(64 * k);
    QRectF bandRect(r.left(), r.bottom() - band, r.width(), band);
    QLinearGradient g(bandRect.topLeft(), bandRect.bottomLeft());
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, 102));
    QPainterPath bandPath;
    bandPath.addRect(bandRect);
    // Cut to the rounded shape, or the band would darken the page-coloured corners painted above.
    p.fillPath(bandPath.intersected(inside), g);
    p.setPen(Qt::white);
    p.setFont(pixelFont(sp(24)));
    const QRectF textBox = bandRect.adjusted(su(10), 0, -su(10), -su(6));
    const QFontMetrics metrics(p.font());
    if (card_->titleLines_ == 1) {
      p.drawText(textBox, Qt::AlignLeft | Qt::AlignBottom,
                 metrics.elidedText(item.title, Qt::ElideRight, int(textBox.width())));
    } else {
      // Two lines at most, the second ending in an ellipsis.
      p.drawText(textBox, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                 metrics.elidedText(item.title, Qt::ElideRight, int(textBox.width() * 2 - su(20))));
    }
    // Drawn last so that the cover's edge, the band and the corner fill all end under the border.
    p.setPen(QPen(pickThemeColor(kHotCaseBorder), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
  }

 private:
  // Also the parent widget, which deletes the overlay with itself, so the pointer needs no guard.
  HotCaseCard* card_;
};

}  // namespace

HotCaseStrip::HotCaseStrip(Source items, Header header, ColorPair pageColour,
                           std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), pageColour_(pageColour), onTap_(std::move(onTap)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Made before the header because the header builder puts it into its own row, which then owns
  // it; the pointer is kept for restyling.
  desc_ = new QLabel(tr_("aivideo_image_ai_video_hot_desc"));
  const QString title = tr_("aivideo_image_ai_video_hot");
  col->addWidget(header == Header::simple ? buildSectionHeaderSimple(title, desc_)
                                          : buildSectionHeader(title, desc_));
  auto* gap = new QWidget;
  col->addWidget(gap);
  auto* content = new QWidget;
  row_ = new QHBoxLayout(content);
  // An empty first list equals the empty shownIds_, so render() returns early and this stretch
  // stays the row's only item. A rebuild takes it out with the old cards.
  row_->addStretch(1);
  QScrollArea* strip = buildSidewaysStrip(content, 0, this);
  col->addWidget(strip);
  auto* end = new QWidget;
  col->addWidget(end);
  // A strip built at one window size keeps to the next one's units (a maximised window).
  auto applyScale = [this, gap, strip, end] {
    desc_->setFont(pixelFont(su(26)));
    desc_->setContentsMargins(suRounded(15), 0, 0, 0);
    gap->setFixedHeight(suRounded(10));
    row_->setContentsMargins(suRounded(40), 0, 0, 0);
    row_->setSpacing(suRounded(15));
    strip->setFixedHeight(std::max(1, suRounded(kCardHeight * kCardScale)));
    end->setFixedHeight(suRounded(40));
    // The cast holds because render() is the only place that fills cards_, and it adds nothing but
    // HotCaseCard. New cards size themselves in their constructor.
    for (QAbstractButton* c : cards_) static_cast<HotCaseCard*>(c)->applyScale();
  };
  Units::follow(this, applyScale);
  render();
}

// Gives null for an index outside the list.
QWidget* HotCaseStrip::card(int i) const { return cards_.value(i); }

void HotCaseStrip::render() {
  const QString note = QStringLiteral("color:%1;").arg(pickThemeColor(kHotCaseNote).name());
  // Setting a style sheet makes Qt restyle the label even when the text is the same, so it is set
  // only when the theme's colour differs.
  if (desc_->styleSheet() != note) desc_->setStyleSheet(note);
  const QList<ExploreItem>& items = items_();
  // Must come before the early return below: an empty first list matches shownIds_ and would
  // otherwise leave the strip visible.
  setVisible(!items.isEmpty());
  const int shown = shownEntries(items.size(), kMaxCards, "HotCaseStrip");
  QStringList ids;
  // Only the shown entries go into the key, so a change further down the list does not rebuild the
  // cards.
  for (const ExploreItem& item : items.first(shown)) ids.append(item.explore_id + item.image_url);
  // A repaint is enough here, also after a theme change, because the overlay picks its colours at
  // each paint.
  if (ids == shownIds_) {
    for (QAbstractButton* c : cards_) c->update();
    return;
  }
  shownIds_ = ids;
  // takeAt() hands over the layout item but not its widget, so both are released. The widget goes
  // through deleteLater() because a card's own click handler may have led here.
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  cards_.clear();
  for (int i = 0; i < shown; ++i) {
    auto* card = new HotCaseCard(items.at(i), pageColour_, titleLines_, nullptr);
    card->setObjectName(QStringLiteral("hot_case_card"));
    auto* overlay = new HotCaseCardOverlay(card);
    // The card got its size in its constructor, before the overlay existed, so the overlay is
    // placed by hand once.
    overlay->setGeometry(card->rect());
    overlay->raise();
    // The captured index stays right while the card lives: a changed order changes the key and
    // replaces the cards.
    QObject::connect(card, &QAbstractButton::clicked, this, [this, i] {
      if (onTap_) onTap_(i);
    });
    row_->addWidget(card);
    card->show();  // not on the layout's deferred show: a card is tappable once it is listed
    cards_.append(card);
  }
  row_->addStretch(1);
}
