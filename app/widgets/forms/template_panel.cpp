/*
 * Shows play templates as selectable cards, in a panel with class tabs over a sideways row and in
 * a sheet with tabs over a grid. Both get their cards from a builder function; the default one
 * ties a card's frame to the observed selected id, so choosing a template repaints cards without
 * rebuilding them. A tab tap is only reported to a callback, and the row or grid is refilled when
 * the observed class id changes. On its first show the sheet scrolls once, after a short delay, to
 * a position worked out from the selected template.
 */
#include "app/widgets/forms/template_panel.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/category_tabs.h"
#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/sideways_strip.h"
#include "app/widgets/lists/tab_page_view.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/app_sheet.h"

namespace {

constexpr double kPanelCardRadius = 16;
constexpr double kPanelCardBorder = 4;
constexpr double kPanelLabelHeight = 34;
constexpr double kPanelNameBand = 71;
constexpr double kPanelMoreSide = 40;
constexpr double kPanelDecodeFactor = 3;
constexpr double kSheetMargin = 16;
constexpr double kSheetHandleArea = 33;
constexpr double kSheetTabsHeight = 93;
constexpr int kSheetOpeningDelayMs = 100;
constexpr int kSheetScrollMs = 400;
constexpr ColorPair kPanelMoreFill{argb(0xFFF2F3F5), argb(0xFF2C2C2C)};
constexpr ColorPair kPanelMoreMark{argb(0xFF666666), argb(0xFFBBBBBB)};
constexpr ColorPair kPanelTabText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kSheetHandle{argb(0xFFDDDDDD), argb(0xFF555555)};

TabBarStyle panelTabStyle(double rowHeight) {
  TabBarStyle s;
  s.height = rowHeight;
  s.fontSize = 28;
  s.selectedFontSize = 28;
  s.weight = QFont::Normal;
  s.selectedWeight = QFont::Medium;
  s.text = kPanelTabText;
  s.selectedText = ColorPair{kPrimaryColor, kPrimaryColor};
  // Alpha 26 of 255 is about a tenth, pale enough for the tab's text to be read on top of it.
  const QColor pale = QColor(0x1A, 0x73, 0xF9, 26);
  s.indicator = ColorPair{pale, pale};
  s.indicatorWidth = 0;
  s.indicatorPadding = 20;
  // Five units stay free above and below: a 58-unit row gets an indicator 48 high.
  s.indicatorHeight = rowHeight - 10;
  s.indicatorBottom = 5;
  s.indicatorBehind = true;
  s.tabPadding = 28;
  return s;
}

// The round grey button at the tab row's end: a grid mark that opens every template.
class PanelMoreButton final : public QAbstractButton {
 public:
  explicit PanelMoreButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("template_panel_more"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Taking the shorter side keeps the shape a circle when the button is not square.
    const double side = std::min(width(), height());
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kPanelMoreFill));
    p.drawEllipse(r);
    p.setBrush(pickThemeColor(kPanelMoreMark));
    // For a side of 40 the dots are 6.4 and the gap 4, so the mark is 16.8 wide and starts 8.4
    // before the centre.
    const double dot = side * 0.16, gap = side * 0.1;
    const double x0 = r.center().x() - dot - gap / 2, y0 = r.center().y() - dot - gap / 2;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) p.drawRoundedRect(QRectF(x0 + i * (dot + gap), y0 + j * (dot + gap), dot, dot), 1, 1);
  }
};

// The badges, the name band and the frame over the card's thumbnail.
class ToolTemplateCardOverlay final : public QWidget {
 public:
  explicit ToolTemplateCardOverlay(ToolTemplateCard* card) : QWidget(card), card_(card) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const PlayTemplate& t = card_->item();
    const double radius = su(kPanelCardRadius), border = su(kPanelCardBorder);
    // The frame's width is left free whether or not the card is selected, so selecting it does not
    // move the picture.
    const QRectF inner = QRectF(rect()).adjusted(border, border, -border, -border);
    QPainterPath clip;
    // 16 - 4 / 2 gives a radius of 14 units, the same as the thumbnail gets in the card's
    // constructor, so the clip and the picture share their corners.
    clip.addRoundedRect(inner, radius - border / 2, radius - border / 2);
    p.save();
    p.setClipPath(clip);
    // The name over a band that darkens towards the bottom.
    const double band = std::min(inner.height(), su(kPanelNameBand));
    // On a card lower than the name band, the band shrinks to the inner height instead of starting
    // above it.
    const QRectF bandRect(inner.left(), inner.bottom() - band, inner.width(), band);
    QLinearGradient shade(bandRect.topLeft(), bandRect.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 102));
    p.fillRect(bandRect, shade);
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(sp(24)))));
    p.setFont(f);
    p.setPen(Qt::white);
    const QRectF nameRect = bandRect.adjusted(su(12), 0, -su(12), -su(10));
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignBottom,
               QFontMetrics(f).elidedText(t.name, Qt::ElideRight, int(nameRect.width())));
    QFont small = f;
    small.setPixelSize(std::max(1, int(std::lround(sp(20)))));
    p.setFont(small);
    const QFontMetrics sm(small);
    if (!t.label.isEmpty()) {
      const double h = su(kPanelLabelHeight);
      // The text may take 70 percent of the inner width; the badge adds 24 units of padding to
      // whatever is left of it.
      const QString text = sm.elidedText(t.label, Qt::ElideRight, int(inner.width() * 0.7));
      const QRectF badge(inner.left(), inner.top(), sm.horizontalAdvance(text) + su(24), h);
      QLinearGradient warm(badge.topLeft(), badge.topRight());
      warm.setColorAt(0, argb(0xFFFF9B32));
      warm.setColorAt(1, argb(0xFFFFBA30));
      QPainterPath pill;
      pill.addRoundedRect(badge, h / 2, h / 2);
      p.fillPath(pill, warm);
      p.setPen(Qt::white);
      p.drawText(badge, Qt::AlignCenter, text);
    }
    if (const int count = ToolTemplateCard::countBadge(t.image_num)) {
      const QString text = QString::number(count);
      const double h = su(kPanelLabelHeight), icon = h * 0.5;
      // The left edge is 30 units plus the content from the right and the width is the content
      // plus 22, so the badge ends 8 units short of the inner edge, matching the 8 above it.
      const QRectF badge(inner.right() - sm.horizontalAdvance(text) - icon - su(30), inner.top() + su(8),
                         sm.horizontalAdvance(text) + icon + su(22), h);
      QPainterPath pill;
      pill.addRoundedRect(badge, h / 2, h / 2);
      p.fillPath(pill, QColor(0, 0, 0, 110));
      // Two stacked frames: several pictures.
      p.setPen(QPen(Qt::white, std::max(1.0, su(2))));
      p.setBrush(Qt::NoBrush);
      // Each frame is 0.8 of the icon and the second is shifted by 0.2, so the pair fills the
      // icon's square: 13.6 + 3.4 = 17 units for a 34-unit badge.
      const QRectF back(badge.left() + su(10), badge.center().y() - icon / 2, icon * 0.8, icon * 0.8);
      p.drawRoundedRect(back.translated(icon * 0.2, icon * 0.2), 1.5, 1.5);
      p.drawRoundedRect(back, 1.5, 1.5);
      p.drawText(QRectF(back.right() + su(6), badge.top(), badge.right() - back.right() - su(6), h),
                 Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    // Lifts the clip: the selection frame lies outside the inner area and would be cut away.
    p.restore();
    if (card_->isSelected()) {
      // A pen is centred on its path. Inset by half its width, a 4-unit stroke covers 0 to 4 units
      // from the edge, just the margin left around the picture.
      p.setPen(QPen(kPrimaryColor, border));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    }
  }

 private:
  ToolTemplateCard* card_;
};

}  // namespace

ToolTemplateCard::ToolTemplateCard(PlayTemplate item, QSizeF size, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), item_(std::move(item)), size_(size.toSize()) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(size_);
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(kPanelCardRadius - kPanelCardBorder / 2);
  // Three times the shown size is sharp enough and far below a full-size decode.
  o.decodeMax = QSize(int(std::ceil(kPanelDecodeFactor * size_.width())),
                      int(std::ceil(kPanelDecodeFactor * size_.height())));
  // Created before the overlay, because later siblings are stacked on top and the overlay must
  // paint over the picture.
  thumb_ = new NetImageView(item_.thumbnail, o, this);
  thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
  overlay_ = new ToolTemplateCardOverlay(this);
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    haptic();
    if (onTap) onTap();
  });
}

// The builder's observer calls this on each of its cards; the early return leaves only the cards
// whose state really changed to be repainted.
void ToolTemplateCard::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  overlay_->update();
}

// Returns 0 for "no badge". " 4 " gives 4, while "1", "-3", an empty text and "abc" give 0.
int ToolTemplateCard::countBadge(const QString& imageNum) {
  bool ok = false;
  const int n = imageNum.trimmed().toInt(&ok);
  return ok && n > 1 ? n : 0;
}

// QAbstractButton leaves this pure virtual, so it must exist; the thumbnail and the overlay do the
// drawing.
void ToolTemplateCard::paintEvent(QPaintEvent*) {}

void ToolTemplateCard::resizeEvent(QResizeEvent*) {
  const int b = int(std::lround(su(kPanelCardBorder)));
  thumb_->setGeometry(rect().adjusted(b, b, -b, -b));
  overlay_->setGeometry(rect());
}

// With a null pointer the cards are built but not tied to a selection. Otherwise the raw pointer
// is captured, so the observed value must outlive both the builder and its cards.
TemplateCardBuilder templateCardBuilder(Obs<QString>* selected) {
  return [selected](const PlayTemplate& t, QSizeF size, std::function<void()> onTap) -> QWidget* {
    auto* card = new ToolTemplateCard(t, size, std::move(onTap));
    if (selected) {
      card->setSelected(selected->get() == t.template_id);
      selected->observe(card, [card, selected] { card->setSelected(selected->get() == card->item().template_id); });
    }
    return card;
  };
}

TemplatePanel::TemplatePanel(TemplateChoice& choice, std::shared_ptr<RowScrollController> row,
                             TemplatePanelOptions options, QWidget* parent)
    : QWidget(parent), choice_(choice), rowScroll_(std::move(row)), options_(std::move(options)) {
  // From here on a builder is set, so rebuildRow() calls it without a check.
  if (!options_.cardBuilder) options_.cardBuilder = templateCardBuilder(&choice_.selectedTemplateId);
  tabs_ = new TabBarView(this);
  tabs_->setStyle(panelTabStyle(options_.tabRowHeight));
  tabs_->onTap(this, [this](int i) {
    haptic();
    if (options_.onClassTab) options_.onClassTab(i);
  });
  // The button exists only when there is a handler, which is why its click calls onMore unchecked
  // and place() tests more_ before reserving room.
  if (options_.onMore) {
    more_ = new PanelMoreButton(this);
    connect(more_, &QAbstractButton::clicked, this, [this] {
      haptic();
      options_.onMore();
    });
  }
  content_ = new QWidget;
  row_ = buildSidewaysStrip(content_, 0, this);
  row_->setObjectName(QStringLiteral("template_row"));
  QScrollBar* bar = row_->horizontalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this](int v) {
    // valueChanged also fires when the controller moves the bar itself; without the test its own
    // animation would be reported back as a user's scroll.
    if (rowScroll_ && !rowScroll_->isAnimating()) rowScroll_->userScrolled(v);
  });
  if (rowScroll_) {
    // The controller is shared and may outlive the panel. Once the strip is gone the getters
    // answer 0 and the setter does nothing.
    QPointer<QScrollArea> area(row_);
    rowScroll_->attach(this, RowScrollController::View{
                                 [area] { return area ? double(area->horizontalScrollBar()->maximum()) : 0.0; },
                                 [area] { return area ? double(area->viewport()->width()) : 0.0; },
                                 [area](double x) {
                                   if (area) area->horizontalScrollBar()->setValue(int(std::lround(x)));
                                 }});
  }
  choice_.selectedClassId.observe(this, [this] { rebuildRow(); });
  rebuild();
}

TemplatePanel::~TemplatePanel() = default;

void TemplatePanel::rebuild() {
  // Leading titles come first, so class tabs are shifted by their number: after two leading titles
  // the first class is at position 2, counted from zero.
  tabs_->setTabs(options_.leadingTabTitles + choice_.classTitles(), choice_.tabs);
  rebuildRow();
}

void TemplatePanel::rebuildRow() {
  // Deferred deletion, because a tap on one of these cards may change the class and lead here
  // while its handler is still running.
  for (QWidget* c : std::as_const(cards_)) c->deleteLater();
  cards_.clear();
  if (leading_) leading_->deleteLater();
  leading_ = nullptr;
  const QSizeF item(su(options_.metrics.itemWidth), su(options_.itemHeight));
  if (options_.leadingCard) {
    leading_ = options_.leadingCard();
    // The leading card's function may return null; the row then starts with the first template and
    // reserves no slot.
    if (leading_) leading_->setParent(content_);
  }
  if (const PlayTemplateGroup* g = choice_.selectedGroup()) {
    for (const PlayTemplate& t : g->list) {
      // The template is captured by value, so the tap handler does not depend on the group's list
      // keeping its place in memory.
      QWidget* card = options_.cardBuilder(t, item, [this, t] {
        if (options_.onTemplate) options_.onTemplate(t);
      });
      card->setParent(content_);
      cards_ << card;
    }
  }
  // Geometry comes before show(), so the cards do not appear at the origin first. The explicit
  // show() is needed because setParent() hides a widget.
  place();
  if (leading_) leading_->show();
  for (QWidget* c : std::as_const(cards_)) c->show();
}

void TemplatePanel::place() {
  const int tabH = suRounded(options_.tabRowHeight);
  const int moreSide = more_ ? suRounded(kPanelMoreSide) : 0;
  const int moreGap = more_ ? suRounded(20) : 0;
  // The button takes its 40 units and a 20-unit gap on both sides, so a panel 750 wide leaves 670
  // for the tabs.
  tabs_->setGeometry(0, 0, std::max(0, width() - moreSide - 2 * moreGap), tabH);
  if (more_) more_->setGeometry(width() - moreSide - moreGap, (tabH - moreSide) / 2, moreSide, moreSide);
  const double itemW = su(options_.metrics.itemWidth), gap = su(options_.metrics.gap);
  const int itemH = suRounded(options_.itemHeight);
  double x = su(options_.metrics.lead);
  // The running position stays fractional and is rounded per card, so rounding errors do not add
  // up along the row.
  auto put = [&](QWidget* w) {
    w->setGeometry(int(std::lround(x)), 0, int(std::lround(itemW)), itemH);
    x += itemW + gap;
  };
  if (leading_) put(leading_);
  for (QWidget* c : std::as_const(cards_)) put(c);
  // Swaps the gap after the last card for the trailing inset. With an inset of 30, a gap of 20 and
  // three cards of 160, x ends at 570 and the content is 580 wide. An empty row can come out
  // negative, hence the lower bound of 1.
  const int contentW = int(std::lround(x - gap + su(options_.metrics.lead)));
  content_->setFixedSize(std::max(contentW, 1), itemH);
  row_->setGeometry(0, tabH, width(), itemH);
}

QSize TemplatePanel::sizeHint() const {
  return QSize(suRounded(750), suRounded(options_.tabRowHeight) + suRounded(options_.itemHeight));
}

void TemplatePanel::resizeEvent(QResizeEvent*) { place(); }

TemplateTileLayout templateTileLayout(QSizeF cardSize, double screenWidth, bool wideLayout, double sideWidth) {
  TemplateTileLayout l;
  l.columns = wideLayout ? 8 : 4;
  const double usable = std::max(1.0, screenWidth - (wideLayout ? sideWidth : 0) - 2 * su(kSheetMargin));
  const double w = usable / l.columns;
  const double aspect = cardSize.width() > 0 ? cardSize.height() / cardSize.width() : 1;
  l.tile = QSizeF(w, w * aspect);
  return l;
}

// With one pixel per unit, a screen of 1600, a sheet of 1520 and tiles of 200, index 22 in four
// columns counts as 6 rows: 1600 - 1394 + 5.5 x 200 - 800 = 506. Index 10 gives -94, which is
// clamped to 0. A negative index counts as 0, and the upper bound is kept from falling below the
// lower one, which std::clamp requires.
double templateSheetScrollTarget(double screenHeight, double sheetHeight, int index, int columns, double tileHeight,
                                 double extent) {
  const int rows = columns > 0 ? int(std::ceil(double(std::max(index, 0)) / columns)) : 0;
  const double target = screenHeight - (sheetHeight - su(kSheetTabsHeight) - su(kSheetHandleArea)) +
                        (rows - 0.5) * tileHeight - screenHeight / 2;
  return std::clamp(target, 0.0, std::max(0.0, extent));
}

// The "screen" the sheet measures against: the window of the page area.
static QSizeF templateSheetScreen() {
  // Without a router or a host widget, a nominal 750 x 1624 units stands in for the window.
  if (Router* r = installedRouter())
    if (QWidget* host = r->host()) return QSizeF(host->window()->size());
  return QSizeF(su(750), su(1624));
}

struct TemplateSheet::Private {
  ClockTimer opening;
  AnimationController scroll;
  QWidget* handle = nullptr;
  // The ends of the opening scroll in scroll bar values. The animation itself runs from 0 to 1 and
  // is mapped onto them.
  double from = 0, to = 0;
};

namespace {

// The drag handle over the sheet's tabs.
class SheetHandle final : public QWidget {
 public:
  // The handle is only a mark; the mouse passes through it to the sheet below.
  explicit SheetHandle(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kSheetHandle));
    const QRectF r((width() - su(70)) / 2, (height() - su(8)) / 2, su(70), su(8));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
};

}  // namespace

TemplateSheet::TemplateSheet(TemplateSheetArgs args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), d(std::make_unique<Private>()) {
  setObjectName(QStringLiteral("template_sheet"));
  if (!args_.cardBuilder) args_.cardBuilder = templateCardBuilder(args_.selectedTemplateId);
  d->handle = new SheetHandle(this);
  tabs_ = new TabBarView(this);
  tabs_->setStyle(panelTabStyle(58));
  tabs_->setTabs(args_.titles, args_.tabs);
  tabs_->onTap(this, [this](int i) {
    haptic();
    if (args_.onClass) args_.onClass(i);
  });
  area_ = new QScrollArea(this);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The grid is sized by place(), so the scroll area must not stretch it to the viewport.
  area_->setWidgetResizable(false);
  area_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  grid_ = new MasonryGrid;
  grid_->setSpacing(0, 0);
  // A card keeps the template it was built with, in its item and in its tap handler, so it cannot
  // serve another index.
  grid_->setReuseItems(false);
  area_->setWidget(grid_);
  area_->setAutoFillBackground(false);
  area_->viewport()->setAutoFillBackground(false);
  d->scroll.onValue(this, [this] {
    area_->verticalScrollBar()->setValue(int(std::lround(d->from + (d->to - d->from) * d->scroll.value())));
  });
  if (args_.selectedClassId) args_.selectedClassId->observe(this, [this] { fillGrid(); });
  fillGrid();
}

// Defaulted here because the unique pointer needs the complete Private to delete it, and that type
// is defined only in this file.
TemplateSheet::~TemplateSheet() = default;

// The smaller limit wins: for a window 1624 units high, 95 percent is 1542.8, which is below 1600.
double TemplateSheet::sheetHeight() const {
  return std::min(su(1600), 0.95 * templateSheetScreen().height());
}

QSize TemplateSheet::sizeHint() const { return QSize(suRounded(750), int(std::lround(sheetHeight()))); }

// Shows the first group whose class id equals the selected one; a group without a class counts as
// having an empty id. With no match the grid is left empty.
void TemplateSheet::fillGrid() {
  shown_.clear();
  const QString id = args_.selectedClassId ? args_.selectedClassId->get() : QString();
  for (const PlayTemplateGroup& g : args_.groups)
    if ((g.klass ? g.klass->class_id : QString()) == id) {
      shown_ = g.list;
      break;
    }
  place();
  // Another class starts at its top.
  area_->verticalScrollBar()->setValue(0);
  grid_->setItemCount(int(shown_.size()));
}

void TemplateSheet::place() {
  const double screenW = templateSheetScreen().width();
  layout_ = templateTileLayout(QSizeF(args_.cardSize), screenW, args_.wideLayout, args_.sideWidth);
  const int margin = suRounded(kSheetMargin);
  const int handle = suRounded(kSheetHandleArea);
  // The tabs' 93 units include the 33 of the handle, so 60 remain for the tabs below it.
  const int tabsH = suRounded(kSheetTabsHeight) - handle;
  d->handle->setGeometry(0, 0, width(), handle);
  tabs_->setGeometry(margin, handle, std::max(0, width() - 2 * margin), tabsH);
  area_->setGeometry(0, handle + tabsH, width(), std::max(0, height() - handle - tabsH));
  const double gridW = layout_.tile.width() * layout_.columns;
  grid_->setColumns(layout_.columns);
  const QSizeF tile = layout_.tile;
  // One height for every index turns the masonry layout into a regular grid.
  grid_->setItemHeight([tile](int, double) { return tile.height(); });
  // Reads shown_ at the time a card is built, so a refilled list needs no new builder. An index
  // past the end yields a default template instead of failing.
  grid_->setItemBuilder([this](int i, QWidget*) -> QWidget* {
    const PlayTemplate t = shown_.value(i);
    return args_.cardBuilder(t, layout_.tile, [this, t] {
      // The choice is reported first, while the sheet and args_ still exist; going back may take
      // them down.
      if (args_.onTemplate) args_.onTemplate(t);
      if (Router* r = installedRouter()) r->back();
    });
  });
  const int gw = int(std::lround(gridW));
  grid_->setFixedSize(std::max(1, gw), std::max(1, grid_->heightForWidth(gw)));
}

void TemplateSheet::resizeEvent(QResizeEvent*) {
  place();
  // The default cards are fixed to the tile size they were built with, so after a resize they have
  // to be built again from the new layout_.
  grid_->invalidateItems();
}

// A widget can be shown more than once, for example after its window was minimised; only the first
// time may move the user's scroll position.
void TemplateSheet::showEvent(QShowEvent*) {
  if (opened_) return;
  opened_ = true;
  startOpeningScroll();
}

void TemplateSheet::startOpeningScroll() {
  const QString id = args_.selectedClassId ? args_.selectedClassId->get() : QString();
  const PlayTemplateGroup* group = nullptr;
  for (const PlayTemplateGroup& g : args_.groups)
    if ((g.klass ? g.klass->class_id : QString()) == id) group = &g;
  if (!group || group->list.isEmpty()) return;
  // Stays -1 when the selected template is not in this group or none is observed;
  // templateSheetScrollTarget() treats that as 0.
  int index = -1;
  for (int i = 0; i < group->list.size(); ++i)
    if (args_.selectedTemplateId && group->list[i].template_id == args_.selectedTemplateId->get()) index = i;
  log("显示分类 滚动位置 ", index, " ");
  d->opening.stop();
  QPointer<TemplateSheet> self(this);
  // The heights and the bar's range are read inside the callback, so they are those in force after
  // the delay. The pointer guard covers a sheet closed in the meantime.
  d->opening.start(kSheetOpeningDelayMs, false, [self, index] {
    if (!self) return;
    const double screenH = templateSheetScreen().height();
    QScrollBar* bar = self->area_->verticalScrollBar();
    const double target = templateSheetScrollTarget(screenH, self->sheetHeight(), index, self->layout_.columns,
                                                    self->layout_.tile.height(), bar->maximum());
    self->openingTarget_ = target;
    // Starts from the bar's present position, so the content does not jump. Both ends are stored
    // before setValue(0), because the value handler reads them.
    self->d->from = bar->value();
    self->d->to = target;
    self->d->scroll.setValue(0);
    self->d->scroll.animateTo(1, kSheetScrollMs, Curve::cubic(0.42, 0, 0.58, 1));
  });
}

// The arguments move into the sheet before the first suspension. The observed ids they point to
// must stay alive as long as the sheet does.
Task<> openTemplateSheet(TemplateSheetArgs args) {
  auto* sheet = new TemplateSheet(std::move(args));
  co_await showAppSheet(sheet);
}
