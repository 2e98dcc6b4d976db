/*
 * Draws one card of the inspiration feed and works out its size. inspireCardRatio reads an item's
 * image size, and the size functions, sizeHint and place() all build on it, so the space asked for
 * matches what is laid out. Cards are reusable: setCard and setListCard swap the item, handlers
 * and player, and rebuild the picture and badges only when the item pointer differs.
 * syncVideoLayer then decides whether the video covers the picture. An overlay, which reads the
 * card's item and background directly, paints the panel and the title row on top.
 */
#include "app/features/inspiration/inspire_card.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/inspiration/create_home_logic.h"
#include "app/media/video_player_client.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/controls/module_tag_chip.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_frame_surface.h"
#include "tavrin/process_clock.h"

namespace {

// Design units of the card.
constexpr double kDefaultRatio = 1.56;
constexpr double kMaxRatio = 4.0 / 3.0;
constexpr double kPanelHeight = 176;
// The panel rises this far over the picture, so a card is the picture's height plus 176 - 38 = 138
// units.
constexpr double kPanelOverlap = 38;
constexpr double kRadius = 24;
constexpr double kPlayBadge = 44;
constexpr double kPlayBadgeTop = 20;
constexpr double kPlayBadgeRight = 17;
constexpr double kTitleRowHeight = 41;
constexpr double kTitleRowSide = 15;
constexpr double kChipGap = 10;
constexpr double kPillHeight = 56;
constexpr double kPillSide = 18;
constexpr double kPillVertical = 16;
constexpr double kXingtuHeight = 45;

constexpr ColorPair kCardGrey{argb(0xFF555555), argb(0xFF3D3D3D)};
const QColor kCardWhite(255, 255, 255);

constexpr char kPlayBadgePicture[] = "inspire_play_badge";
constexpr char kPillPicture[] = "inspire_pill_icon";
constexpr char kXingtuPicture[] = "inspire_xingtu";

bool isVideo(const ExploreItem& item) { return item.media == QLatin1String("video"); }

// A whole number or null (0); anything else fails the reading.
qint64 sizeElement(const QJsonValue& v) {
  // Null passes as 0, which the caller turns into the default ratio without a log line. A fraction
  // such as 1.5, or a text, throws and is logged there if asked.
  if (v.isNull()) return 0;
  const auto whole = v.isDouble() ? json::wholeNumber(v.toDouble()) : std::nullopt;
  if (!whole) throw std::invalid_argument("image_size element is not an integer");
  return *whole;
}

QSize squareSize(double side) {
  // At least one pixel, so a tiny scale never asks for an empty picture.
  const int s = std::max(1, int(std::lround(side)));
  return QSize(s, s);
}

// The translucent pill at the foot of a card. Icon, label and view count are centred as one group,
// and mouse events pass through to the card.
class ItemButton : public QWidget {
 public:
  ItemButton(QString viewed, QWidget* parent) : QWidget(parent), viewed_(std::move(viewed)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 64));
    p.drawRoundedRect(QRectF(rect()), su(12), su(12));
    const QString label = tr_("inspire_list_btn");
    const QFont labelFont = pixelFont(sp(24), QFont::Medium);
    const QFont viewedFont = pixelFont(sp(20));
    const double icon = su(26), gap = su(7);
    // At one pixel to a unit, a pill 300 wide leaves 300 - 20 - 26 - 14 = 240 for both texts. A
    // label of 100 then limits the view count to 140, and a label that needs all 240 leaves it
    // nothing.
    const double room = std::max(0.0, width() - su(20) - icon - 2 * gap);
    // Each text on one line; the view count gives way first.
    const double labelWidth = std::min(QFontMetricsF(labelFont).horizontalAdvance(label), room);
    const QString viewed = QFontMetricsF(viewedFont).elidedText(viewed_, Qt::ElideRight, room - labelWidth);
    const double viewedWidth = QFontMetricsF(viewedFont).horizontalAdvance(viewed);
    double x = (width() - (icon + gap + labelWidth + gap + viewedWidth)) / 2;
    const double cy = height() / 2.0;
    p.drawPixmap(QPointF(x, cy - icon / 2),
                 builtinPicture(QString::fromLatin1(kPillPicture), squareSize(icon), kCardWhite));
    x += icon + gap;
    p.setPen(kCardWhite);
    p.setFont(labelFont);
    p.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(labelFont).elidedText(label, Qt::ElideRight, labelWidth + 1));
    x += labelWidth + gap;
    p.setFont(viewedFont);
    p.drawText(QRectF(x, 0, viewedWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, viewed);
  }

 private:
  QString viewed_;
};

class XingtuLabel : public QWidget {
 public:
  explicit XingtuLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override {
    // Adds up the same steps paintEvent uses: 10 before the icon, 28 for it, 4 before the text and
    // 15 after. Change them together, or the text gets cut.
    const double text = QFontMetricsF(font()).horizontalAdvance(tr_("inspire_list_label_xingtu"));
    return QSize(int(std::ceil(su(10) + su(28) + su(4) + text + su(15))), suPx(kXingtuHeight));
  }

 protected:
  // Hides QWidget::font(), so that measuring and painting share this font instead of the widget's
  // own.
  QFont font() const { return pixelFont(sp(22), QFont::DemiBold); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    // More than half the height on purpose of shape: Qt limits a corner radius to half the side,
    // which gives half-round ends.
    const double radius = su(kXingtuHeight);
    // Rounded on every corner but the bottom-left.
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    // Covers the bottom-left quarter; united with the rounded shape, it fills that one corner out
    // to a right angle.
    QPainterPath square;
    square.addRect(QRectF(r.left(), r.center().y(), r.width() / 2, r.height() / 2));
    path = path.united(square);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(0, 0, 0, 128));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillPath(path, g);
    const double icon = su(28);
    p.drawPixmap(QPointF(su(10), (height() - icon) / 2),
                 builtinPicture(QString::fromLatin1(kXingtuPicture), squareSize(icon)));
    p.setPen(kCardWhite);
    p.setFont(font());
    p.drawText(QRectF(su(10) + icon + su(4), 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
               tr_("inspire_list_label_xingtu"));
  }
};

}  // namespace

// ---- size rule

double inspireCardRatio(const ExploreItem& item, bool capped, bool logErrors) {
  try {
    // Wrapped, so a bare number or text decodes too (and is then "not a list").
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray("[") + item.image_size.toUtf8() + QByteArray("]"), &error);
    // The wrapped text must hold exactly one value. "600,700" without its own brackets parses as
    // two and is refused here.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
      throw std::invalid_argument("image_size is not JSON");
    const QJsonValue value = doc.array().at(0);
    // Valid JSON of another kind gets the default quietly, while the throwing cases also reach the
    // log.
    if (!value.isArray()) return kDefaultRatio;
    const QJsonArray size = value.toArray();
    if (size.size() < 2) throw std::invalid_argument("image_size has fewer than two elements");
    // Width comes first, then height. [300, 600] gives a ratio of 2, or 4/3 when capped; a zero or
    // negative side gives the default, which is returned without the cap.
    const qint64 w = sizeElement(size.at(0)), h = sizeElement(size.at(1));
    if (w <= 0 || h <= 0) return kDefaultRatio;
    // One extreme size must not make a card the grid cannot hold.
    const double ratio = std::min(double(h) / double(w), MasonryGrid::kMaxItemAspect);
    return capped ? std::min(ratio, kMaxRatio) : ratio;
  } catch (const std::exception& e) {
    if (logErrors) log("灵感 _buildItem error: ", e.what(), " ", item.explore_id);
    return kDefaultRatio;
  }
}

QSizeF inspireCardSize(const ExploreItem& item, double width) {
  return QSizeF(width, width * inspireCardRatio(item, false));
}

QSizeF inspireCardSizeCapped(const ExploreItem& item, double width) {
  return QSizeF(width, width * inspireCardRatio(item, true));
}

double inspireCardHeight(const ExploreItem& item, double width) {
  // Reads the ratio without logging, since sizeHint calls this again and again and one bad size
  // would fill the log. At one pixel to a unit, a card 300 wide with a 600 by 700 picture is 350 +
  // 138 = 488 high.
  return width * inspireCardRatio(item, true, false) + su(kPanelHeight - kPanelOverlap);
}

QColor inspireCardColor(const ExploreItem& item) {
  // Only a well-formed colour: the lenient reading turns "red" into a dark blue.
  const QList<QColor> colors = parseBgColors(item.avg_color);
  // Exactly one colour is accepted; a list of two falls back to the grey just as a malformed text
  // does.
  return colors.size() == 1 ? colors.first() : pickThemeColor(kCardGrey);
}

QWidget* buildInspireItemButton(const ExploreItem& item, QWidget* parent) {
  return new ItemButton(item.viewed, parent);
}

QWidget* buildXingtuLabel(QWidget* parent) { return new XingtuLabel(parent); }

// ---- the layers over the picture: badges, shade, panel, title row and pill

class InspireCard::Overlay : public QWidget {
 public:
  explicit Overlay(InspireCard* card) : QWidget(card), card_(card) {
    setObjectName(QStringLiteral("inspire_card_overlay"));
    // The overlay covers the whole card, so without this it would swallow the card's clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  void setItem(const ExploreItem& item, bool withChip) {
    // Chip and pill are built for one item and replaced with it. Deleting a null pointer is
    // harmless, so the first call needs no special case.
    delete chip_;
    delete pill_;
    chip_ = nullptr;
    if (withChip) {
      chip_ = new ModuleLabelChip(item, this);
      chip_->show();
    }
    pill_ = buildInspireItemButton(item, this);
    pill_->show();
    title_ = item.title;
    place();
    update();
  }

  void place() {
    // A resize can arrive before the first setItem, when there is nothing to place yet.
    if (!pill_) return;
    const double h = height(), w = width();
    const QRectF pill(su(kPillSide), h - su(kPillVertical) - su(kPillHeight),
                      std::max(0.0, w - 2 * su(kPillSide)), su(kPillHeight));
    pill_->setGeometry(pill.toRect());
    if (!chip_) return;
    const QRectF row = titleRow();
    const QSize chip = chip_->sizeHint();
    // The chip keeps its natural size, is centred on the title row and is narrowed only when the
    // row is shorter.
    chip_->setGeometry(QRectF(row.left(), row.center().y() - chip.height() / 2.0,
                              std::min<double>(chip.width(), row.width()), chip.height())
                           .toRect());
  }

  QRectF titleRow() const {
    // Counted from the bottom: margin 16, pill 56, margin 16, then the row of 41, so the row's top
    // lies 129 units above the card's lower edge.
    const double bottom = height() - su(kPillVertical) * 2 - su(kPillHeight);
    return QRectF(su(kTitleRowSide), bottom - su(kTitleRowHeight),
                  std::max(0.0, width() - 2 * su(kTitleRowSide)), su(kTitleRowHeight));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

  void paintEvent(QPaintEvent*) override {
    if (!card_->item_) return;
    const ExploreItem& item = *card_->item_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double w = width(), h = height();
    if (isVideo(item)) {
      const double d = su(kPlayBadge);
      p.drawPixmap(QPointF(w - su(kPlayBadgeRight) - d, su(kPlayBadgeTop)),
                   builtinPicture(QString::fromLatin1(kPlayBadgePicture), squareSize(d)));
    }
    // The panel starts 38 units above the picture's lower edge, because the card's height counts
    // only 138 of its 176.
    const QRectF panel(0, h - su(kPanelHeight), w, su(kPanelHeight));
    QLinearGradient shade(panel.topLeft(), panel.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 77));
    p.fillRect(panel, shade);
    // The card's own colour fades in from transparent at 3% of the panel to full at 18%, about 5
    // to 32 of 176 units. It is therefore solid before the picture ends at 38, and the edge does
    // not show.
    QColor clear = card_->background_;
    clear.setAlpha(0);
    QLinearGradient fade(panel.topLeft(), panel.bottomLeft());
    fade.setColorAt(0, clear);
    fade.setColorAt(0.03, clear);
    fade.setColorAt(0.18, card_->background_);
    fade.setColorAt(1, card_->background_);
    p.fillRect(panel, fade);

    const QRectF row = titleRow();
    // QRect::right() is the last column inside the chip, so the first free one is one further on.
    const double left = chip_ ? chip_->geometry().right() + 1 + su(kChipGap) : row.left();
    const QFont font = pixelFont(sp(28), QFont::Medium);
    p.setFont(font);
    p.setPen(kCardWhite);
    const double room = std::max(0.0, row.right() - left);
    p.drawText(QRectF(left, row.top(), room, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(title_, Qt::ElideRight, room));
  }

 private:
  // The card is this widget's parent and destroys it, so the plain pointer stays valid for the
  // overlay's whole life.
  InspireCard* card_;
  ModuleLabelChip* chip_ = nullptr;
  QWidget* pill_ = nullptr;
  QString title_;
};

// ---- InspireCard

InspireCard::InspireCard(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  PictureViewOptions options;
  options.fit = BoxFit::fitWidth;
  options.errorView = [] { return newBrokenPictureMark(80, kCardWhite); };
  picture_ = new NetImageView(QString(), options, this);
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
  video_ = new VideoFrameSurface(this);
  video_->setAttribute(Qt::WA_TransparentForMouseEvents);
  video_->setFit(BoxFit::fitWidth);
  // Looks the player up at each request, so a new player_ needs no new registration.
  video_->setControllerSource([this] { return player_.get(); });
  video_->hide();
  overlay_ = new Overlay(this);
  // Connected once for the card's life. Reuse replaces only the stored function, so taps do not
  // pile up handlers from earlier items.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onTap_) onTap_();
  });
}

// Unhooked before the members go, so a change of the playing id cannot call into a card that is
// being destroyed.
InspireCard::~InspireCard() { playingObserver_.release(); }

// Binds the card to an item of the home feed, and may be called repeatedly on one card. The card
// does not own playingId, so it must stay alive for as long as the card observes it.
void InspireCard::setCard(ExploreItemPtr item, double width, std::shared_ptr<VideoPlayerController> player,
                          Obs<QString>* playingId, HoverHandler onHover, std::function<void()> onTap) {
  // Compared before item_ is overwritten, and by pointer: a new object with equal contents counts
  // as another item and reloads the picture.
  const bool sameItem = item_ == item;
  item_ = std::move(item);
  width_ = width;
  onHover_ = std::move(onHover);
  onTap_ = std::move(onTap);
  // Observes again only when the source changes, and drops the old observation first, so one
  // change of the id runs syncVideoLayer once.
  if (playingId != playingId_) {
    playingObserver_.release();
    playingId_ = playingId;
    if (playingId_) playingId_->observe(playingObserver_, [this] { syncVideoLayer(); });
  }
  if (!item_) return;
  background_ = inspireCardColor(*item_);
  if (!sameItem) {
    // Decoded within three card widths each way, as sharp as the screen needs.
    const int side = int(std::ceil(3 * width_));
    picture_->setDecodeMax(QSize(side, side));
    picture_->setUrl(item_->image_url);
    // The chip belongs to the home form; a card that has become a list card goes without it.
    overlay_->setItem(*item_, !listCard_);
    delete xingtu_;
    xingtu_ = nullptr;
    if (item_->activity == QLatin1String("1")) {
      xingtu_ = buildXingtuLabel(this);
      xingtu_->show();
    }
  }
  player_ = std::move(player);
  place();
  // Runs after item, player and playing id are all in place, because it tests the three together.
  syncVideoLayer();
  update();
}

void InspireCard::setListCard(ExploreItemPtr item, double width, std::function<void()> onTap) {
  if (!listCard_) {
    listCard_ = true;
    // The list form keeps the cache's own picture size; a recycled home card drops its item.
    picture_->setDecodeMax(QSize());
    // Forgetting the item makes the comparison below fail even for the same pointer, so the
    // picture is requested again under the new decode limit and the overlay loses its chip.
    item_.reset();
  }
  const bool sameItem = item_ == item;
  item_ = std::move(item);
  width_ = width;
  onHover_ = {};
  onTap_ = std::move(onTap);
  // The list form has no video: without an observed id and a player, syncVideoLayer keeps the
  // layer hidden.
  playingObserver_.release();
  playingId_ = nullptr;
  player_.reset();
  if (!item_) return;
  background_ = inspireCardColor(*item_);
  if (!sameItem) {
    picture_->setUrl(item_->image_url);
    overlay_->setItem(*item_, false);
    delete xingtu_;
    xingtu_ = nullptr;
    if (item_->activity == QLatin1String("1")) {
      xingtu_ = buildXingtuLabel(this);
      xingtu_->show();
    }
  }
  place();
  syncVideoLayer();
  update();
}

void InspireCard::setPlayer(std::shared_ptr<VideoPlayerController> player) {
  if (player == player_) return;
  player_ = std::move(player);
  syncVideoLayer();
}

double InspireCard::pictureHeight() const {
  // The same capped ratio as in inspireCardHeight, so the picture's lower edge falls where the
  // panel expects it.
  return item_ ? width_ * inspireCardRatio(*item_, true, false) : 0;
}

// isHidden tells whether the layer itself was switched off. isVisible would also be false while
// the card or its window is not on screen.
bool InspireCard::showsVideo() const { return !video_->isHidden(); }

bool InspireCard::hasPlayBadge() const { return item_ && isVideo(*item_); }

void InspireCard::syncVideoLayer() {
  // The video shows only with a player and when the playing id is this item's. Empty ids are ruled
  // out, or an item without an id would match an empty playing id.
  const bool on = item_ && player_ && playingId_ && playingId_->get() == item_->explore_id &&
                  !item_->explore_id.isEmpty();
  video_->setVisible(on);
  if (on) video_->update();
}

QSize InspireCard::sizeHint() const {
  if (!item_) return QSize();
  return QSizeF(width_, inspireCardHeight(*item_, width_)).toSize();
}

void InspireCard::place() {
  if (!item_) return;
  const double p = pictureHeight();
  const QRect picture = QRectF(0, 0, width(), p).toRect();
  picture_->setGeometry(picture);
  video_->setGeometry(picture);
  // The video keeps its own ratio: scaled to the card's width, centred, cut to the picture.
  video_->setFrameBox(QSizeF(width(), width() * inspireCardRatio(*item_, false, false)));
  overlay_->setGeometry(rect());
  // The order of the raise() calls sets the stacking: overlay over picture and video, then the
  // corner label over the overlay. The label is created anew for each item, so creation order
  // alone would not settle this.
  overlay_->raise();
  if (xingtu_) {
    // Kept within the card, so a long translation cannot reach past its edge.
    xingtu_->setGeometry(QRect(QPoint(0, 0), xingtu_->sizeHint().boundedTo(size())));
    xingtu_->raise();
  }
  // Rounded corners for every layer.
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), su(kRadius), su(kRadius));
  if (width() > 0 && height() > 0) setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void InspireCard::resizeEvent(QResizeEvent*) { place(); }

void InspireCard::paintEvent(QPaintEvent*) {
  // Once a run: how long the start took until the feed showed.
  static bool firstPainted = false;
  if (!firstPainted) {
    firstPainted = true;
    log("灵感 first cards painted ", tavrin::msSinceProcessStart(), " ms");
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The item's colour fills the whole card and shows wherever the layers above leave it uncovered,
  // such as a picture that has not arrived.
  p.setBrush(background_);
  p.drawRoundedRect(QRectF(rect()), su(kRadius), su(kRadius));
}

void InspireCard::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // The handler may be empty: setListCard clears it, and list cards then report no hovering.
  if (onHover_) onHover_(true);
}

void InspireCard::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  if (onHover_) onHover_(false);
}
