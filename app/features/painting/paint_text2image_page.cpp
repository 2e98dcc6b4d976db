/*
 * Builds the text-to-image page and paints its style picker. The page creates the controller,
 * stores the module and renew data in its state, builds the form around the picker and only then
 * starts loading. Each render with the style section visible hands the page width to the picker,
 * which rebuilds tiles when the styles change and lays them out again when the width or column
 * count does. Tile clicks go to the controller, and its selectedStyle value comes back to set the
 * check marks.
 */
#include "app/features/painting/paint_text2image_page.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/core/category_tabs.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/features/painting/paint_text2image_logic.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/keyboard_hook.h"
#include "app/widgets/lists/tab_page_view.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr ColorPair kCoverFill{argb(0xFFEEEEEE), argb(0xFF333333)};

// These are design units; su() converts them to logical pixels where they are used.
constexpr double kTileWidth = 160, kTileHeight = 212, kTileBorder = 4;
constexpr double kGridSide = 30, kGridGap = 12, kRowGap = 16;

// Drawn over a tile's cover: the selection mark and the title band.
class StyleOverlay : public QWidget {
 public:
  StyleOverlay(QWidget* parent, const PaintStyle& style) : QWidget(parent), style_(style) {
    // The title goes through shownText() once here, not at every paint.
    style_.title = shownText(style.title);
    // The overlay covers the whole tile, so clicks have to pass through it to reach the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  bool selected = false;
  double scale = 1;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double x = scale;
    const double border = su(kTileBorder * x);
    // This inset equals the one in PaintStyleTile::resizeEvent(), which keeps the band and mark
    // aligned with the cover.
    const QRectF cover = QRectF(rect()).adjusted(border, border, -border, -border);
    QPainterPath clip;
    clip.addRoundedRect(cover, su(16 * x), su(16 * x));
    if (!style_.title.isEmpty()) {
      const double band = su(58 * x);
      const QRectF bandRect(cover.left(), cover.bottom() - band, cover.width(), band);
      QLinearGradient g(bandRect.topLeft(), bandRect.bottomLeft());
      g.setColorAt(0, QColor(0, 0, 0, 0));
      g.setColorAt(1, QColor(0, 0, 0, 166));
      QPainterPath b;
      b.addRect(bandRect);
      // Intersecting with the rounded cover keeps the band's lower corners from sticking out past
      // the rounding.
      p.fillPath(b.intersected(clip), g);
      QFont f;
      // QFont needs a pixel size above zero, hence the lower limit of 1. The title's size and
      // insets leave out the tile scale, so text stays equally large on small tiles.
      f.setPixelSize(std::max(1, int(std::lround(sp(24)))));
      f.setWeight(QFont::DemiBold);
      p.setFont(f);
      p.setPen(Qt::white);
      const QRectF text = bandRect.adjusted(su(18), su(6), -su(18), 0);
      p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                 QFontMetrics(f).elidedText(style_.title, Qt::ElideRight, int(text.width())));
    }
    if (selected) {
      const double m = su(50);
      // The mark reaches one pixel past the cover's top and right edges, so it overlaps the
      // selection frame there.
      const QRectF mark(cover.right() + 1 - m, cover.top() - 1, m, m);
      QPainterPath corner;
      // The shape is the upper right half of a square, cut along its diagonal, with the outer
      // corner rounded to follow the cover.
      corner.moveTo(mark.topLeft());
      corner.lineTo(mark.topRight() - QPointF(su(16 * x), 0));
      corner.quadTo(mark.topRight(), mark.topRight() + QPointF(0, su(16 * x)));
      corner.lineTo(mark.bottomRight());
      corner.closeSubpath();
      p.fillPath(corner, kPrimaryColor);
      p.setPen(QPen(Qt::white, std::max(1.5, su(4)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath tick;
      // The points are fractions of the mark's side, and each lies above the diagonal, so the tick
      // stays on the filled half. With a side of 50 the first point is 26 across and 15 down.
      tick.moveTo(mark.left() + m * 0.52, mark.top() + m * 0.30);
      tick.lineTo(mark.left() + m * 0.66, mark.top() + m * 0.44);
      tick.lineTo(mark.left() + m * 0.88, mark.top() + m * 0.20);
      p.drawPath(tick);
    }
  }

 private:
  PaintStyle style_;
};

// The group tabs mark the selected label with a bar that fades from the accent blue to
// transparent, drawn under the labels.
class StyleGroupTabs : public TabBarView {
 protected:
  void paintEvent(QPaintEvent* event) override {
    const QRectF bar = indicatorRect();
    if (!bar.isEmpty()) {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      QLinearGradient g(bar.topLeft(), bar.topRight());
      g.setColorAt(0, kPrimaryColor);
      // Fading to the same blue at zero alpha changes only the opacity, not the hue.
      QColor clear = kPrimaryColor;
      clear.setAlpha(0);
      g.setColorAt(1, clear);
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      // The radius is capped at half the bar's height, which gives round ends on a thin bar.
      const double r = std::min(su(8), bar.height() / 2);
      p.drawRoundedRect(bar, r, r);
    }
    // The labels are painted last so that they lie over the bar. The painter above has ended with
    // its block, since a widget takes only one active painter at a time.
    TabBarView::paintEvent(event);
  }
};

}  // namespace

int paintStyleColumns(bool wideLayout) { return wideLayout ? 10 : 4; }

double paintStyleCellWidth(double pageWidth, int columns) {
  // Side margins and the gaps between columns come off first. If one unit were one pixel, a 750
  // pixel page with 4 columns would give (750 - 60 - 36) / 4 = 163.5.
  return (pageWidth - 2 * su(kGridSide) - (columns - 1) * su(kGridGap)) / columns;
}

double paintStyleTileScale(double cellWidth) {
  const double units = su(kTileWidth);
  if (units <= 0) return 1;
  // Rounding down keeps a tile from being wider than its cell, apart from pixel rounding: 163.5 /
  // 160 is about 1.0219 and becomes 1.02.
  return std::floor(cellWidth / units * 100) / 100;
}

// ---- tile

PaintStyleTile::PaintStyleTile(PaintStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)) {
  setCursor(Qt::PointingHandCursor);
  setCheckable(true);
  cover_ = new NetImageView(style_.cover_url, {.fit = BoxFit::cover}, this);
  cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
  cover_->setVisible(!style_.cover_url.isEmpty());
  // Both outcomes repaint the tile, because paintEvent() decides from the cover's state whether to
  // draw the placeholder.
  cover_->onLoaded(this, [this](QSize) { update(); });
  cover_->onFailed(this, [this] { update(); });
  overlay_ = new StyleOverlay(this, style_);
  // This comes after the cover and overlay are created, since setScale() writes to both.
  setScale(1);
}

void PaintStyleTile::setScale(double scale) {
  // The scale is stored before the size changes because resizeEvent() computes the border from it.
  scale_ = scale;
  setFixedSize(int(std::lround(su(kTileWidth * scale))), int(std::lround(su(kTileHeight * scale))));
  cover_->setRadius(su(16 * scale));
  static_cast<StyleOverlay*>(overlay_)->scale = scale;
  update();
}

void PaintStyleTile::resizeEvent(QResizeEvent*) {
  const double b = su(kTileBorder * scale_);
  cover_->setGeometry(QRectF(rect()).adjusted(b, b, -b, -b).toRect());
  overlay_->setGeometry(rect());
  // The overlay has to stay above the cover, or the picture would hide the title and mark.
  overlay_->raise();
}

void PaintStyleTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double b = su(kTileBorder * scale_);
  // A pen is centred on its path, so an inset of half its width keeps the whole frame inside the
  // tile.
  const QRectF outer = QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2);
  if (isChecked()) {
    p.setPen(QPen(kPrimaryColor, b));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer, su(20 * scale_), su(20 * scale_));
  }
  auto* overlay = static_cast<StyleOverlay*>(overlay_);
  // The overlay is see-through, so updating it repaints the tile as well; without this comparison
  // each paint would schedule another.
  if (overlay->selected != isChecked()) {
    overlay->selected = isChecked();
    overlay->update();
  }
  // In place of a missing or failed cover: a grey box with the broken-picture mark.
  if (!style_.cover_url.isEmpty() && cover_->state() == PictureState::loaded) return;
  // A cover that is still loading also gets here, so the box serves as its placeholder until the
  // loaded callback repaints the tile.
  const QRectF cover = QRectF(rect()).adjusted(b, b, -b, -b);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kCoverFill));
  p.drawRoundedRect(cover, su(16 * scale_), su(16 * scale_));
  p.setPen(QPen(pickThemeColor(kPaintGreyText), std::max(1.0, su(3))));
  p.setBrush(Qt::NoBrush);
  const double i = su(48 * scale_);
  const QRectF icon(cover.center().x() - i / 2, cover.center().y() - i / 2, i, i);
  p.drawRoundedRect(icon, i * 0.15, i * 0.15);
  // The two strokes climb from the lower corners and meet at the centre, forming a peak inside the
  // small frame.
  p.drawLine(QPointF(icon.left() + i * 0.15, icon.bottom() - i * 0.2),
             QPointF(icon.center().x(), icon.center().y()));
  p.drawLine(QPointF(icon.center().x(), icon.center().y()),
             QPointF(icon.right() - i * 0.15, icon.bottom() - i * 0.2));
}

// ---- style picker

PaintStylePicker::PaintStylePicker(AiPaintText2ImageLogic& logic, QWidget* parent)
    : QWidget(parent), logic_(logic) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(buildPaintSectionHeader(PaintHeaderKind::simple, tr_("paint_title_style")));
  tabs_ = new StyleGroupTabs;
  TabBarStyle style;
  style.indicator = ColorPair{argb(0x00000000), argb(0x00000000)};  // drawn by the tabs themselves
  style.height = 28 * 2.0;
  style.fontSize = 28;
  style.selectedFontSize = 28;
  style.weight = QFont::Normal;
  style.selectedWeight = QFont::DemiBold;
  style.indicatorWidth = 0;
  style.indicatorHeight = 8;
  style.indicatorBottom = 6;
  style.tabPadding = 25;
  style.scrollable = true;
  tabs_->setStyle(style);
  tabs_->setContentsMargins(int(su(5)), 0, 0, 0);
  col->addWidget(tabs_);
  col->addWidget(paintSpacer(40));
  grid_ = new QWidget;
  col->addWidget(grid_);
  // A selection change updates the marks directly, without a rebuild. Tiles are matched by
  // style_id, so at most those carrying the selected id are checked.
  logic_.state.selectedStyle.observe(this, [this] {
    for (PaintStyleTile* t : tiles_) {
      t->setChecked(t->style().style_id == logic_.state.selectedStyle.get().style_id);
      t->update();
    }
  });
}

void PaintStylePicker::render(double pageWidth) {
  const AiPaintText2ImageState& s = logic_.state;
  const QStringList groups =
      s.styleGroups.first(shownEntries(s.styleGroups.size(), kMaxGroups, "PaintStyleGroups"));
  // A configuration load creates a new tab controller, so the tabs are bound again even if the
  // group names are the same.
  if (s.styleTabs != boundTabs_ || groups != shownGroups_) {
    boundTabs_ = s.styleTabs;
    shownGroups_ = groups;
    tabs_->setTabs(groups, s.styleTabs);
  }
  QList<PaintStyle> styles = logic_.shownStyles();
  styles.resize(shownEntries(styles.size(), kMaxTiles, "PaintStylePicker"));
  const int columns = paintStyleColumns(AppLogic::ensureRegistered()->state.isWideLayout);
  // Comparing by value lets ordinary updates keep the existing tiles and their loaded covers.
  if (styles != shown_) {
    shown_ = styles;
    qDeleteAll(tiles_);
    tiles_.clear();
    for (const PaintStyle& style : styles) {
      auto* tile = new PaintStyleTile(style, grid_);
      QObject::connect(tile, &QAbstractButton::clicked, this,
                       [this, style] { logic_.selectStyle(style); });
      // Qt leaves a child hidden when it is added to a parent that is already visible, so it is
      // shown explicitly.
      tile->show();
      tiles_.append(tile);
    }
    // No page has this width, so the new tiles are laid out below even if the real width and
    // columns are unchanged.
    pageWidth_ = -1;
  }
  // A click toggles a checkable button by itself, so tapping the selected tile would uncheck it;
  // the controller's selection is applied again here. It also marks newly built tiles.
  for (PaintStyleTile* t : tiles_) t->setChecked(t->style().style_id == s.selectedStyle.get().style_id);
  if (pageWidth != pageWidth_ || columns != columns_) {
    pageWidth_ = pageWidth;
    columns_ = columns;
    layoutGrid();
  }
}

void PaintStylePicker::layoutGrid() {
  cell_ = paintStyleCellWidth(pageWidth_, columns_);
  scale_ = paintStyleTileScale(cell_);
  // The division rounds up: 9 tiles in 4 columns give (9 + 3) / 4 = 3 rows, and no tiles give 0
  // rows and a height of 0.
  const int rows = (int(tiles_.size()) + columns_ - 1) / columns_;
  const double tileH = su(kTileHeight * scale_);
  for (int i = 0; i < tiles_.size(); ++i) {
    const int r = i / columns_, c = i % columns_;
    PaintStyleTile* t = tiles_[i];
    t->setScale(scale_);
    // Columns advance by the full cell width, not the tile width, so what the scale's rounding
    // cuts off is left as space at the right of each cell.
    t->move(int(std::lround(su(kGridSide) + c * (cell_ + su(kGridGap)))),
            int(std::lround(r * (tileH + su(kRowGap)))));
  }
  // The height counts a row gap after the last row too, which leaves space below the grid.
  grid_->setFixedHeight(int(std::lround(rows * (tileH + su(kRowGap)))));
}

// ---- page

AiPaintText2ImagePage::AiPaintText2ImagePage(ModuleInfo module, std::optional<QJsonObject> renewData,
                                             QWidget* parent)
    : PaintFormPage(parent) {
  logic_ = putLogic(std::make_shared<AiPaintText2ImageLogic>());
  logic_->state.moduleInfo = module;
  if (renewData) {
    try {
      // If parsing throws, nothing is assigned and the page opens without renew data.
      logic_->state.renewData = PaintText2ImagePostData::fromJson(*renewData);
    } catch (const std::exception& e) {
      log("文生图 renewData error ", QString::fromUtf8(e.what()));
    }
  }
  // The picker must exist before render(), because renderOwn() uses it without a null check.
  styles_ = new PaintStylePicker(*logic_);
  buildForm(logic_, PaintHeaderKind::simple, nullptr, styles_);
  render();
  // This tab does not scroll for the keyboard; it only drops the focus when it closes.
  new KeyboardHook(this, QStringLiteral("文生图页面"), -1, [this](const KeyboardChange& c) {
    if (c.closedFully()) unfocusPrompt();
  });
  // Loading starts last, when the form and picker are in place to show its result.
  logic_->loadPageData();
}

AiPaintText2ImagePage::~AiPaintText2ImagePage() { dispose(); }

void AiPaintText2ImagePage::renderOwn() {
  const AiPaintText2ImageState& s = logic_->state;
  // Shown for "model_sd" once the groups are loaded.
  const bool styleShown = s.styleShown && s.styleTabs && !s.styleGroups.isEmpty() &&
                          !s.selectedModel.get().model.isEmpty();
  // A hidden picker is not rendered, so its tiles are not built and their covers not requested
  // until the section is first shown.
  styles_->setVisible(styleShown);
  if (styleShown) styles_->render(width());
}

void AiPaintText2ImagePage::resizeEvent(QResizeEvent* event) {
  PaintFormPage::resizeEvent(event);
  // Cell widths depend on the page width, so a resize needs a render; the picker skips the layout
  // when its width and columns are unchanged.
  render();
}
