/*
 * Draws the create tab and keeps it in step with the logic's state. The page subscribes to logic
 * updates and theme changes, and each of them runs render(), which throws away the content's
 * widgets and builds the carousel, headers and cards anew. Content then measures and positions
 * them with one function, place(). Changing to the create tab asks the refresh controller for a
 * reload, which comes back through the logic's update to render(). Taps turn an item into a
 * ModuleInfo for openModule.
 */
#include "app/features/inspiration/create_home_page.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/event_bus.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/inspiration/create_home_logic.h"
#include "app/features/inspiration/module_open.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/nav_page.h"
#include "app/state/events.h"
#include "app/state/module_kind.h"
#include "app/state/works_records.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/frosted_panel.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"

namespace {


// Design units of the page.
constexpr double kInsetLeft = 30;
constexpr double kInsetRight = 30;
constexpr double kGap = 20;
constexpr double kBannerScale = 1.2;
constexpr double kCarouselHeight = 280 * kBannerScale;
constexpr double kCarouselSpace = 10;
constexpr double kBannerSide = 25 * kBannerScale;
// This is 384 units, more than the carousel's 336. BannerView::resizeEvent caps the box at the
// view's own height, while the pictures keep this full height.
constexpr double kBannerBoxHeight = 320 * kBannerScale;
constexpr double kBannerRadius = 20;
constexpr double kBannerSharpMaxWidth = 700 * kBannerScale;
constexpr double kHeaderHeight = 45;
constexpr double kHeaderInset = 32;
constexpr double kHeaderSpace = 26;
constexpr double kHeaderSubGap = 19;
constexpr double kModuleCardRadius = 24;
constexpr double kTallHeight = 280;
constexpr double kShortHeight = 150;
constexpr double kCardPadding = 26;
constexpr double kArrow = 24;

constexpr ColorPair kHeaderSubtitle{argb(0xFF999999), argb(0xFF888888)};
const QColor kWhite(255, 255, 255);

// Three pixels for each logical one, rounded up: 100.5 becomes 302. The card uses it for the width
// limit as well as the height.
int decodeHeight(double displayHeight) { return int(std::ceil(displayHeight * 3)); }

QPainterPath roundedPath(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// A mask also cuts the child widgets, which a rounded background alone would not. It is a fixed
// pixel region, so it has to be set again after every size change.
void clipToRoundedRect(QWidget* w, double radius) {
  if (w->width() <= 0 || w->height() <= 0) return;
  w->setMask(QRegion(roundedPath(w->rect(), radius).toFillPolygon().toPolygon()));
}

// The section header: title and, when there is one, the grey subtitle.
class DisplayHeader : public QWidget {
 public:
  DisplayHeader(DisplayClass klass, QWidget* parent) : QWidget(parent), class_(std::move(klass)) {
    // Converted once in the stored copy, so painting, measuring and displayClass() all work with
    // the same shown text.
    class_.title = shownText(class_.title);
    class_.sub_title = shownText(class_.sub_title);
  }
  const DisplayClass& displayClass() const { return class_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont title = pixelFont(sp(32), QFont::DemiBold);
    p.setFont(title);
    p.setPen(pickThemeColor(colorBodyText));
    const int titleWidth = QFontMetrics(title).horizontalAdvance(class_.title);
    p.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, class_.title);
    if (class_.sub_title.isEmpty()) return;
    p.setFont(pixelFont(sp(24)));
    p.setPen(pickThemeColor(kHeaderSubtitle));
    // The subtitle starts right after the measured title. A title wider than the header leaves it
    // a width of 0 rather than a negative one.
    const double x = titleWidth + su(kHeaderSubGap);
    p.drawText(QRectF(x, 0, std::max(0.0, width() - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
               class_.sub_title);
  }

 private:
  DisplayClass class_;
};

}  // namespace

// ---- DisplayCard

DisplayCard::DisplayCard(const DisplayItem& item, bool tall, QWidget* parent)
    : QAbstractButton(parent), item_(item), tall_(tall) {
  item_.title = shownText(item.title);
  item_.sub_title = shownText(item.sub_title);
  setCursor(Qt::PointingHandCursor);
  // paintEvent draws the title itself, so this text is not painted; Qt's accessibility support
  // takes a button's name from it.
  setText(item_.title);
  const bool narrow = item.isNarrow();
  PictureViewOptions options;
  options.fit = narrow ? BoxFit::cover : BoxFit::fitWidth;
  options.alignment = Qt::AlignRight | Qt::AlignBottom;
  // These heights, 200 or 100 for a narrow card and 258 for a wide one, are the ones resizeEvent
  // gives the picture. Change both places together, or the picture is decoded for the wrong size.
  const double pictureHeight = narrow ? (tall ? 200 : 100) : 258;
  // No card is wider than the design's width.
  options.decodeMax = QSize(decodeHeight(su(Units::kDesignWidth)), decodeHeight(su(pictureHeight)));
  picture_ = new NetImageView(item.image_url, options, this);
  // Lets presses on the picture reach the button underneath.
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QBrush DisplayCard::background() const {
  const QList<QColor>& colors = item_.bgColors;
  if (colors.isEmpty()) return QBrush(kPrimaryColor);
  if (colors.size() == 1) return QBrush(colors.first());
  QLinearGradient g(0, 0, std::max(1, width()), 0);
  // The single colour has returned above, so the divisor is at least 1. Three colours land at 0,
  // 0.5 and 1.
  for (int i = 0; i < colors.size(); ++i) g.setColorAt(double(i) / (colors.size() - 1), colors[i]);
  return QBrush(g);
}

void DisplayCard::resizeEvent(QResizeEvent*) {
  // Both forms pin the picture to the bottom-right corner: a square for narrow cards, 360 by 258
  // units for the others. The text is painted by the card, which lies under this child widget.
  if (item_.isNarrow()) {
    const double side = su(tall_ ? 200 : 100);
    picture_->setGeometry(QRectF(width() - side, height() - side, side, side).toRect());
  } else {
    const double w = su(360), h = su(258);
    picture_->setGeometry(QRectF(width() - w, height() - h, w, h).toRect());
  }
  clipToRoundedRect(this, su(kModuleCardRadius));
}

void DisplayCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawPath(roundedPath(rect(), su(kModuleCardRadius)));
  if (isDown()) {
    p.setBrush(QColor(0, 0, 0, 25));  // tap feedback
    p.drawPath(roundedPath(rect(), su(kModuleCardRadius)));
  }
  const double pad = su(kCardPadding);
  const double textWidth = width() - 2 * pad;
  p.setPen(kWhite);
  // y runs down the card: each block is drawn at y and then adds its own height and the gap below
  // it, so a changed font size moves everything after it.
  double y = pad;
  if (item_.isNarrow()) {
    const QFont title = pixelFont(sp(30), QFont::Medium);
    p.setFont(title);
    const double th = QFontMetricsF(title).height();
    p.drawText(QRectF(pad, y, textWidth, th), Qt::AlignLeft | Qt::AlignTop, item_.title);
    y += th + su(6);
    const QFont sub = pixelFont(sp(26));
    p.setFont(sub);
    p.drawText(QRectF(pad, y, textWidth, QFontMetricsF(sub).height()), Qt::AlignLeft | Qt::AlignTop,
               item_.sub_title);
    // Narrow cards end here; the larger texts and the pill below belong to the other form.
    return;
  }
  const QFont title = pixelFont(sp(38), QFont::DemiBold);
  p.setFont(title);
  const double th = QFontMetricsF(title).height() * 1.3;
  p.drawText(QRectF(pad, y, textWidth, th), Qt::AlignLeft | Qt::AlignVCenter, item_.title);
  y += th + su(4);
  const QFont sub = pixelFont(sp(28));
  p.setFont(sub);
  const double sh = QFontMetricsF(sub).height();
  p.drawText(QRectF(pad, y, textWidth, sh), Qt::AlignLeft | Qt::AlignTop, item_.sub_title);
  y += sh + su(22);
  // The "try it" pill.
  const QString label = tr_("paint_home_header_section_btn");
  const QFont pill = pixelFont(sp(26));
  const QFontMetricsF pm(pill);
  const double ph = pm.height() + su(16);
  // Left padding, label, gap, arrow and right padding. With one pixel to a unit and a label 100
  // wide, the pill is 24 + 100 + 6 + 24 + 20 = 174 wide, and the arrow, placed from the right
  // edge, starts at 130, just 6 after the label.
  const QRectF box(pad, y, su(24) + pm.horizontalAdvance(label) + su(6) + su(kArrow) + su(20), ph);
  p.setBrush(QColor(255, 255, 255, 26));
  QPen border(kWhite);
  border.setWidthF(su(2));
  p.setPen(border);
  p.drawRoundedRect(box, ph / 2, ph / 2);
  p.setFont(pill);
  p.setPen(kWhite);
  // The extra pixel keeps a fractional text width from cutting the last letter.
  p.drawText(QRectF(box.left() + su(24), box.top(), pm.horizontalAdvance(label) + 1, ph),
             Qt::AlignLeft | Qt::AlignVCenter, label);
  const QSize arrow(int(std::lround(su(kArrow))), int(std::lround(su(kArrow))));
  const QPointF at(box.right() - su(20) - arrow.width(), box.center().y() - arrow.height() / 2.0);
  p.drawPixmap(at, builtinPicture(QStringLiteral("create_arrow"), arrow, kWhite));
}

// ---- BannerView

BannerView::BannerView(const BannerItem& item, QWidget* parent)
    : QAbstractButton(parent), item_(item) {
  setCursor(Qt::PointingHandCursor);
  box_ = new QWidget(this);
  // The attribute covers the children too, so a click on the pictures falls through to this
  // button.
  box_->setAttribute(Qt::WA_TransparentForMouseEvents);
  PictureViewOptions options;
  options.fit = BoxFit::cover;
  blurred_ = new NetImageView(item.banner_url, options, box_);
  FrostedPanelOptions frost;
  frost.blur = 10;
  frost.tint = QColor(255, 255, 255, 26);
  frost.radius = 0;
  frost_ = new FrostedPanel(frost, nullptr, box_);
  // Created last, because sibling widgets stack in creation order: the blurred copy lies at the
  // bottom, the frost over it and the sharp picture on top.
  sharp_ = new NetImageView(item.banner_url, options, box_);
}

void BannerView::resizeEvent(QResizeEvent*) {
  const double side = su(kBannerSide);
  const double boxW = std::max(0.0, width() - 2 * side);
  // The box takes the view's height when that is smaller than the design's, and is centred
  // vertically otherwise.
  const double boxH = std::min<double>(su(kBannerBoxHeight), height());
  box_->setGeometry(QRectF(side, (height() - boxH) / 2, boxW, boxH).toRect());
  const double frameH = su(kBannerBoxHeight);
  // Centres a frame of width w in the box, no wider than the box. In a box 336 high, a frame of
  // 384 starts at -24, so the box's edges cut the same amount from the top and the bottom.
  auto centred = [&](double w) {
    w = std::min(w, boxW);
    return QRectF((boxW - w) / 2, (boxH - frameH) / 2, w, frameH).toRect();
  };
  // The carousel is as wide as the page, so its width stands for the window's here.
  const double frameW = width() - 2 * side;
  blurred_->setGeometry(centred(frameW));
  frost_->setGeometry(0, 0, int(boxW), int(boxH));
  // At one pixel to a unit, a view 1000 wide has a frame of 940: the sharp picture stops at 840
  // and leaves 50 of the blurred copy on each side. On a view 750 wide both are 690, and the sharp
  // one covers the copy.
  sharp_->setGeometry(centred(std::min(su(kBannerSharpMaxWidth), frameW)));
  clipToRoundedRect(box_, su(kBannerRadius));
}

// ---- the scrolled content

class CreateHomePage::Content : public QWidget {
 public:
  explicit Content(QWidget* parent = nullptr) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the surrounding layout ask heightForWidth, since the content's height follows from its
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  struct Row {
    QList<DisplayCard*> cards;
  };
  struct Entry {
    DisplayHeader* header = nullptr;
    Row row;
  };

  void clear() {
    if (carousel) carousel->stop();
    // Direct children are enough, as the widgets inside them go with their parents. They are
    // hidden at once so they do not show among the new ones, but deleted from the event loop, so a
    // child that is still handling an event is not destroyed under it.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      w->hide();
      w->deleteLater();
    }
    carousel = nullptr;
    // The entries hold plain pointers to the widgets just scheduled for deletion, so they must be
    // emptied in the same step.
    entries.clear();
  }

  bool hasHeightForWidth() const override { return true; }
  // Measuring runs the same code as placing, so the height reported here cannot drift from the
  // real layout.
  int heightForWidth(int w) const override { return int(std::ceil(place(w, false))); }
  QSize sizeHint() const override { return QSize(width(), heightForWidth(width())); }

  static int unitWidth(int w) {
    // Four units and three gaps between the side insets, rounded down so that they fit. At one
    // pixel to a unit, a width of 750 gives (750 - 60 - 60) / 4 = 157.5, so 157.
    return int(std::floor((w - su(kInsetLeft) - su(kInsetRight) - 3 * su(kGap)) / 4));
  }

  // Lays out (when `apply`) and returns the height the content needs at width `w`.
  double place(int w, bool apply) const {
    double y = 0;
    if (carousel) {
      // These additions happen with or without `apply`; only the setGeometry calls depend on it.
      // Keep y outside the condition, or the measured height goes wrong.
      y += su(kCarouselSpace);
      if (apply) carousel->setGeometry(0, int(y), w, int(std::lround(su(kCarouselHeight))));
      y += su(kCarouselHeight) + su(kCarouselSpace);
    }
    const double unit = unitWidth(w);
    const double right = w - su(kInsetRight);
    for (const Entry& e : entries) {
      if (e.header) {
        y += su(kHeaderSpace);
        if (apply)
          e.header->setGeometry(QRectF(su(kHeaderInset), y, w - 2 * su(kHeaderInset), su(kHeaderHeight)).toRect());
        y += su(kHeaderHeight) + su(kHeaderSpace);
        continue;
      }
      double x = su(kInsetLeft), lineTop = y, lineHeight = 0;
      for (DisplayCard* card : e.row.cards) {
        // A card that is not narrow spans two units and the gap between them, so its edges line up
        // with two narrow cards in another row: 2 * 157 + 20 = 334.
        const double cw = card->item().isNarrow() ? unit : 2 * unit + su(kGap);
        // A narrow card takes the tall height only in a row that has a wide card, so that both end
        // level.
        const double ch = card->item().isNarrow() && !card->isTall() ? su(kShortHeight) : su(kTallHeight);
        // Rows are packed by weight, and cards of weight 0 still take room here, so a row can
        // outgrow its line. The first card of a line is never wrapped, even when it is too wide,
        // and the half pixel absorbs rounding.
        if (x > su(kInsetLeft) && x + cw > right + 0.5) {  // wraps to the next line
          lineTop += lineHeight + su(kGap);
          x = su(kInsetLeft);
          lineHeight = 0;
        }
        if (apply) card->setGeometry(QRectF(x, lineTop, cw, ch).toRect());
        x += cw + su(kGap);
        // The tallest card decides where the next line starts.
        lineHeight = std::max(lineHeight, ch);
      }
      y = lineTop + lineHeight + su(kGap);
    }
    return y;
  }

  QPointer<Carousel> carousel;
  QList<Entry> entries;

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }
};

// ---- CreateHomePage

CreateHomePage::CreateHomePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<CreateHomeLogic>());
  carouselController_ = std::make_shared<CarouselController>();
  // These handlers call render(), which needs content_, so buildUi() runs before the direct
  // render() below. That first call shows whatever the state already holds.
  logic_->onUpdate(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); },
                                   QStringLiteral("创作 eventbus theme"));
  appEventBus().on<TabChangeEvent>(subscriptions(), [this](const TabChangeEvent& e) { onTabChange(e); },
                                   QStringLiteral("创作 eventbus changetab"));
  buildUi();
  render();
}

void CreateHomePage::buildUi() {
  setAutoFillBackground(false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  AppBarOptions bar;
  bar.title = tr_("aicreate_appbar_title");
  bar.hideBack = true;
  appBar_ = buildAppBar(bar);
  column->addWidget(appBar_);
  list_ = new RefreshList(this);
  list_->setController(logic_->state.refresher);
  list_->setLoadMoreEnabled(false);
  // The list's callback holds the logic weakly, so a list that still keeps the callback does not
  // prolong the logic's life.
  std::weak_ptr<CreateHomeLogic> weak = logic_;
  list_->onRefresh([weak]() -> Task<> {
    if (auto logic = weak.lock()) return logic->onRefresh();
    // With the logic gone, the list still gets a task to wait for, one that finishes with nothing
    // done. The inner lambda captures nothing, so its coroutine does not depend on the temporary.
    return []() -> Task<> { co_return; }();
  });
  content_ = new Content;
  list_->setContent(content_);
  column->addWidget(list_, 1);
}

void CreateHomePage::render() {
  if (isDisposed()) return;
  content_->clear();
  const CreateHomeState& s = logic_->state;
  if (!s.banners.isEmpty()) {
    auto* carousel = new Carousel(CarouselOptions{}, content_);
    carousel->setController(carouselController_);
    // The factory below gets its own copy, so an index stays valid even if the state's list is
    // replaced before a view is built.
    const QList<BannerItem> banners = s.banners;
    carousel->setItems(int(banners.size()), [this, banners](int i) -> QWidget* {
      auto* view = new BannerView(banners[i]);
      const BannerItem item = banners[i];
      connect(view, &QAbstractButton::clicked, this, [this, item] { openBanner(item); });
      return view;
    });
    // A child added to a parent that is already visible stays hidden until it is shown. The same
    // holds for the headers and cards below.
    carousel->show();
    content_->carousel = carousel;
  }
  carousel_ = content_->carousel;
  // Counts cards only; headers do not use up the limit.
  qsizetype cardCount = 0;
  for (const CreateHomeEntry& entry : s.displayEntries)
    if (const auto* row = std::get_if<QList<DisplayItem>>(&entry)) cardCount += row->size();
  int cardsLeft = shownEntries(cardCount, kMaxCards, "CreateHomePage");
  for (const CreateHomeEntry& entry : s.displayEntries) {
    if (cardsLeft == 0) break;  // nor the headers of sections left out
    Content::Entry e;
    if (const auto* klass = std::get_if<DisplayClass>(&entry)) {
      e.header = new DisplayHeader(*klass, content_);
      e.header->show();
    } else {
      const QList<DisplayItem>& full = std::get<QList<DisplayItem>>(entry);
      bool hasWide = false;
      // Looks at the full row, before the limit cuts it, so the remaining cards keep the height
      // they would have had.
      for (const DisplayItem& item : full) hasWide = hasWide || item.isWideStyle();
      // With two cards left, a row of four yields its first two; the loop then ends at the next
      // entry.
      const QList<DisplayItem> row = full.first(std::min<qsizetype>(full.size(), cardsLeft));
      cardsLeft -= int(row.size());
      for (const DisplayItem& item : row) {
        auto* card = new DisplayCard(item, hasWide, content_);
        connect(card, &QAbstractButton::clicked, this, [this, item] { openCard(item); });
        card->show();
        e.row.cards.append(card);
      }
    }
    content_->entries.append(e);
  }
  // A rebuild need not change the width, so no resize event can be relied on to place the new
  // widgets. updateGeometry then announces the new height.
  content_->place(content_->width(), true);
  content_->updateGeometry();
}

void CreateHomePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  content_->updateGeometry();
}

void CreateHomePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

QList<DisplayCard*> CreateHomePage::cards() const {
  QList<DisplayCard*> all;
  for (const Content::Entry& e : content_->entries) all += e.row.cards;
  return all;
}

QList<BannerView*> CreateHomePage::banners() const {
  QList<BannerView*> all;
  if (!carousel_) return all;
  // Items that are not BannerViews, or are null, are passed over by the cast.
  for (int i = 0; i < carousel_->count(); ++i)
    if (auto* b = dynamic_cast<BannerView*>(carousel_->item(i))) all.append(b);
  return all;
}

int CreateHomePage::cardWidth() const {
  // The page is what the frame leaves beside its side bar, so its width is the window's
  // less the frame's side widths.
  return Content::unitWidth(list_->width());
}

void CreateHomePage::onTabChange(const TabChangeEvent& event) {
  // Read before the try block, so the error line can name the tab as well.
  const QString tab = tabTypeName(event.tabType);
  try {
    log("创作 eventbus changetab ", tab);
    carouselController_->startAutoPlay();
    if (event.tabType == TabType::create) logic_->state.refresher->requestRefresh();
  } catch (const std::exception& e) {
    log("创作 eventbus changetab error ", tab, " ", e.what());
  }
}

void CreateHomePage::openCard(const DisplayItem& item) {
  ModuleInfo m;
  m.type = item.type;
  m.page = item.page;
  // This item is the copy taken from the state, so the module gets the title as received, not the
  // shown form the card paints.
  m.title = item.title;
  openModule(m, true);
}

void CreateHomePage::openBanner(const BannerItem& item) {
  ModuleInfo m;
  m.type = item.type;
  m.page = item.page;
  // A banner's own text is not used; the module kind supplies the title.
  m.title = ModuleKind(item.type).displayLabel();
  openModule(m, true);
}

void installCreateHomePage() {
  setTabBodyFactory(kCreateTabIndex, [](int) -> QWidget* { return new CreateHomePage(); });
}

namespace {

// The shell cannot name the create home, so it takes its tab when the library loads.
const bool kCreateHomeInstalled = [] {
  installCreateHomePage();
  return true;
}();

}  // namespace

// Defined here and not in the header, where Carousel is only declared: reading the QPointer casts
// from QObject, which needs the complete class.
Carousel* CreateHomePage::carousel() const { return carousel_; }
