/*
 * Lets the user choose what fills the space around a picture inside a video frame: a blurred copy
 * of the picture or a colour. The constructor sizes the frame from the video and the picture from
 * the material, shows a sample image and swaps in the material's screenshot once it has loaded. A
 * tile's tap goes to select(), which stores the choice in current_, and render() repaints the
 * preview and the tiles, which read current_ as they paint. confirm() hands current_ to the
 * callback and closes the sheet.
 */
#include "app/features/storyboard/sheet_sbg.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/core/hex_color.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/frosted_panel.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr double kSbgBlur = 22;
constexpr double kSbgTileBlur = 2;
// An alpha of 26 out of 255 lays about a tenth of white over the blur.
const QColor kSbgTint(255, 255, 255, 26);

// No value means that no colour is painted and the blurred layer stays visible. That covers
// "blur", an empty text and a colour that cannot be parsed.
std::optional<QColor> fillOf(const QString& color) {
  if (color == QLatin1String("blur") || color.isEmpty()) return std::nullopt;
  return tryHexToColor(color);
}

}  // namespace

// Text that is no number, is not finite or is not above zero gives 0, which sbgFittedSize() takes
// as an unknown side.
double sbgSide(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) && v > 0 ? v : 0;
}

// Landscape and square videos get the full width of 1020, portrait ones a height of 630. So
// 1920x1080 gives 1020 x 573.75 and 1080x1920 gives 354.375 x 630. The negated test also turns
// away NaN, and such sizes fall back to a square.
QSizeF sbgBoxUnits(double w, double h) {
  if (!(w > 0 && h > 0)) return {1020, 1020};
  if (h <= w) return {1020, 1020 * h / w};
  return {630 * w / h, 630};
}

QSize sbgFittedSize(QSize box, double mw, double mh) {
  if (!(mw > 0 && mh > 0) || box.isEmpty()) return box;
  const double scale = mw / mh >= double(box.width()) / box.height() ? box.width() / mw : box.height() / mh;
  // Taking off 1e-9 before rounding up keeps floating-point noise from turning an exact 574 into
  // 575, one pixel more than the box.
  return {int(std::ceil(mw * scale - 1e-9)), int(std::ceil(mh * scale - 1e-9))};
}

// The frame's preview, drawn from cached layers: the picture covering the box, its blur with
// the white tint, the colour, and the fitted picture. A tap repaints from the cache.
class SheetSBG::Preview : public QWidget {
 public:
  explicit Preview(SheetSBG* sheet) : QWidget(sheet), sheet_(sheet) {}
  void setPicture(const QImage& picture) {
    picture_ = picture;
    rebuild();
  }
  const QImage& picture() const { return picture_; }
  // Scaling and blurring depend on the picture, the widget's size and the sheet's fitted_, so a
  // change to any of these needs a rebuild. A new colour does not, since it is read at paint time.
  void rebuild() {
    const QSize box = size();
    cover_ = coverImage(picture_, box);
    frosted_ = gaussianBlur(cover_, kSbgBlur * devicePixelRatioF());
    // The tint is painted into the cached image once. A null image cannot be painted on, so it is
    // skipped here and again in paintEvent().
    if (!frosted_.isNull()) {
      QPainter p(&frosted_);
      p.fillRect(frosted_.rect(), kSbgTint);
    }
    fitted_ = coverImage(picture_, sheet_->fitted_);
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { rebuild(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), su(20), su(20));
    p.setClipPath(clip);
    // The order is bottom to top: blur, then the colour over it, then the fitted picture, which
    // hides the middle of both.
    if (!frosted_.isNull()) p.drawImage(rect(), frosted_);
    if (const std::optional<QColor> fill = fillOf(sheet_->current_.color)) p.fillRect(rect(), *fill);
    const QSize f = sheet_->fitted_;
    if (!fitted_.isNull()) p.drawImage(QRect((width() - f.width()) / 2, (height() - f.height()) / 2, f.width(), f.height()), fitted_);
  }

 private:
  SheetSBG* sheet_;
  QImage picture_;
  QImage cover_;
  QImage frosted_;
  QImage fitted_;
};

// One background option in the strip. It keeps no selected flag but compares its bgt_id with the
// sheet's current_ while painting, so every tile has to be repainted after a choice, and options
// sharing an id would all look chosen.
class SheetSBG::Tile : public QWidget {
 public:
  Tile(SheetSBG* sheet, BackgroundOptionPtr option, QWidget* parent)
      : QWidget(parent), sheet_(sheet), option_(std::move(option)) {
    setObjectName(QStringLiteral("sbg_tile"));
    setFixedSize(suRounded(152), suRounded(152));
    setCursor(Qt::PointingHandCursor);
  }
  const BackgroundOptionPtr& option() const { return option_; }
  // An option without a colour of its own shows the middle of its ranges.
  QColor middleColour() const {
    try {
      // A constant 0.5 in place of a random source gives the same colour on each repaint. select()
      // draws with random_ instead, so the colour applied can differ from the one on the tile.
      return randomHsbColor(option_->hsb, [] { return 0.5; });
    } catch (const std::exception&) {
      return QColor(0xcccccc);
    }
  }
  void setBlurPicture(const QImage& picture) {
    // size() is already right before the first layout, because the constructor fixes it.
    blurred_ = gaussianBlur(coverImage(picture, size()), kSbgTileBlur);
    update();
  }

 protected:
  // QWidget ignores a press by default and passes it to its parent. Accepting it makes this tile
  // receive the matching release.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Sliding off the tile before letting go cancels the tap.
    if (rect().contains(e->position().toPoint())) sheet_->select(option_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool chosen = option_->bgt_id == sheet_->current_.bgt_id;
    const QRectF outer(rect());
    QPainterPath clip;
    // The chosen tile's fill shrinks by 4 units to make room for its border, whose pen is 4 wide
    // and runs 2 in from the edge, covering exactly 0 to 4.
    const double inset = chosen ? su(4) : 0;
    clip.addRoundedRect(outer.adjusted(inset, inset, -inset, -inset), su(16), su(16));
    p.save();
    p.setClipPath(clip);
    if (option_->color == QLatin1String("blur")) {
      p.drawImage(rect(), blurred_);
      p.fillRect(rect(), kSbgTint);
    } else if (const std::optional<QColor> c = tryHexToColor(option_->color)) {
      p.fillRect(rect(), *c);
    } else {
      p.fillRect(rect(), middleColour());
    }
    // The lowest 50 units darken to about a third black, so the white name stays readable on pale
    // fills.
    const double band = su(50);
    QLinearGradient g(0, height() - band, 0, height());
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, 83));
    p.fillRect(QRectF(0, height() - band, width(), band), g);
    QFont f = font();
    f.setPixelSize(std::max(1, suRounded(24)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, height() - band, width(), band), Qt::AlignCenter, option_->name);
    // This drops the inner clip, which would otherwise cut off the border and the badge drawn
    // next.
    p.restore();
    if (chosen) {
      p.setPen(QPen(kPrimaryColor, su(4)));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(outer.adjusted(su(2), su(2), -su(2), -su(2)), su(20), su(20));
      // The selection badge in the top right corner.
      const QRectF badge(width() - su(50), 0, su(50), su(50));
      QPainterPath corner;
      corner.moveTo(badge.topLeft());
      corner.lineTo(badge.topRight() + QPointF(0, 0));
      corner.lineTo(badge.bottomRight());
      corner.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(kPrimaryColor);
      p.drawPath(corner);
      p.setPen(QPen(Qt::white, std::max(1.5, su(3)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // Only the upper right half of the 50 unit square is filled, so the tick moves 8 right and 8
      // up from its centre. Its points land at (25, 17), (30, 22) and (40, 11) from the square's
      // top left, all inside the triangle.
      const QPointF c = badge.center() + QPointF(su(8), -su(8));
      p.drawPolyline(QPolygonF({c + QPointF(-su(8), 0), c + QPointF(-su(3), su(5)), c + QPointF(su(7), -su(6))}));
    }
  }

 private:
  SheetSBG* sheet_;
  BackgroundOptionPtr option_;
  QImage blurred_;
};

SheetSBG::SheetSBG(QSizeF videoSize, VideomixMaterial material, QList<BackgroundOptionPtr> options,
                   SubtitleBackground selected, std::function<void(const SubtitleBackground&)> onConfirm,
                   SbgRandom random, QWidget* parent)
    : QWidget(parent),
      videoSize_(videoSize),
      material_(std::move(material)),
      options_(std::move(options)),
      current_{selected.bgt_id, selected.color, selected.name},
      onConfirm_(std::move(onConfirm)),
      random_(std::move(random)) {
  const QSizeF units = sbgBoxUnits(videoSize_.width(), videoSize_.height());
  box_ = QSize(suRounded(units.width()), suRounded(units.height()));
  log("SheetSBG w ", box_.width(), " ", videoSize_.width());
  log("SheetSBG h ", box_.height(), " ", videoSize_.height());
  // fitted_ has to be known before the first setPicture() below, because the preview reads it when
  // it builds its layers.
  fitted_ = sbgFittedSize(box_, sbgSide(material_.width), sbgSide(material_.height));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, suRounded(10));
  column->setSpacing(0);
  auto* hint = new QLabel(tr_("aivideo_create_title_s_t_bg_sheet_tips"), this);
  hint->setWordWrap(true);
  hint->setObjectName(QStringLiteral("sbg_hint"));
  // The side margins go in the style sheet: a styled label keeps the sheet's box, not its own margins.
  hint->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; padding: %3px %4px %5px %4px;")
                          .arg(pickThemeColor(colorBodyText).name())
                          .arg(std::max(1, suRounded(30)))
                          .arg(suRounded(16))
                          .arg(suRounded(40))
                          .arg(suRounded(50)));
  column->addWidget(hint);
  preview_ = new Preview(this);
  preview_->setObjectName(QStringLiteral("sbg_preview"));
  preview_->setFixedSize(box_);
  column->addWidget(preview_, 0, Qt::AlignHCenter);
  column->addSpacing(suRounded(50));

  auto* strip = new QScrollArea(this);
  strip->setFrameShape(QFrame::NoFrame);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setFixedHeight(suRounded(152) + 2);
  strip->viewport()->setAutoFillBackground(false);
  auto* row = new QWidget;
  auto* rl = new QHBoxLayout(row);
  rl->setContentsMargins(suRounded(40), 0, suRounded(40), 0);
  rl->setSpacing(suRounded(20));
  for (const BackgroundOptionPtr& o : options_) {
    auto* tile = new Tile(this, o, row);
    rl->addWidget(tile);
    tiles_.append(tile);
  }
  // The stretch keeps a few tiles together at the left when they do not fill the strip.
  rl->addStretch(1);
  strip->setWidget(row);
  // setWidget switched the fill on; what lies behind shows through.
  row->setAutoFillBackground(false);
  strip->setWidgetResizable(true);
  column->addWidget(strip);
  column->addSpacing(suRounded(20));
  auto* confirm = new StoryboardSheetButton(tr_("aivideo_create_sheet_btn_confirm"), StoryboardSheetButton::Kind::primary, this);
  confirm->setObjectName(QStringLiteral("sheet_confirm"));
  connect(confirm, &QAbstractButton::clicked, this, [this] { this->confirm(); });
  column->addLayout(centredFullWidth(confirm));

  // The sample until the material's picture has loaded, and when it cannot.
  setPicture(subtitleSample(box_.width() > box_.height()));
  if (!material_.screenshot.isEmpty()) {
    // This view is never shown. It only loads the screenshot, whose image is then copied into the
    // preview and tiles. A load that yields a null image leaves the sample in place.
    loader_ = new NetImageView(material_.screenshot, {}, this);
    loader_->setFixedSize(1, 1);
    loader_->hide();
    loader_->onLoaded(this, [this](QSize) {
      if (!loader_->image().isNull()) setPicture(loader_->image().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    });
  }
}

SheetSBG::~SheetSBG() = default;

const QImage& SheetSBG::picture() const { return preview_->picture(); }

QWidget* SheetSBG::preview() const { return preview_; }

void SheetSBG::setPicture(const QImage& picture) {
  preview_->setPicture(picture);
  // The square tiles take the portrait sample while there is no material picture.
  const QImage tileSource = material_.screenshot.isEmpty() || !loader_ || loader_->image().isNull()
                                ? subtitleSample(false)
                                : picture;
  for (QWidget* t : tiles_) static_cast<Tile*>(t)->setBlurPicture(tileSource);
}

void SheetSBG::select(const BackgroundOptionPtr& option) {
  if (!option) return;
  QString color = QStringLiteral("blur");
  if (option->color != QLatin1String("blur")) {
    try {
      // The colour is drawn once per tap and stored as text, so the preview and the confirmed
      // value agree. Tapping the same option again draws anew and may give another shade.
      color = colorToHex(randomHsbColor(option->hsb, random_));
    } catch (const std::exception& e) {
      // Ranges that cannot be read keep the option's own colour.
      log("SheetSBG hsb error ", e.what());
      color = option->color;
    }
  }
  current_ = {option->bgt_id, color, option->name};
  render();
}

void SheetSBG::confirm() {
  // Only the first confirm calls back, and later ones just ask to close. Without a tap the
  // selection given to the constructor is handed back.
  if (!confirmed_ && onConfirm_) {
    confirmed_ = true;
    onConfirm_(current_);
  }
  MiSheet::close(this);
}

void SheetSBG::render() {
  // Repaints alone are enough, as a choice changes neither the picture nor any size, so the costly
  // blur is not run again.
  preview_->update();
  for (QWidget* t : tiles_) t->update();
}
