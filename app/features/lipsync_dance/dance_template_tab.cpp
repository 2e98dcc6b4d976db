/*
 * Shows the dance templates as cards in a grid under a banner and keeps that grid in step with the
 * logic's list. The constructor hooks the logic's callbacks, builds the widgets and renders once;
 * after that, updates and resizes come back through render(), which compares the list with
 * shownResets_ and shownCount_ to choose between a rebuild and an append. Scrolling is passed from
 * the list to the banner, refresh and load-more from the list to the logic, and a tap on a card to
 * the router.
 */
#include "app/features/lipsync_dance/dance_template_tab.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/dance_template_logic.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/hero_flight.h"
#include "app/shell/app_logic.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_view_dialog.h"

namespace {

constexpr double kDanceBannerSu = 460 * 1.2;
constexpr double kDanceDemoW = 670 * 1.2;
// Used for the picture's proportions alone: 453.6 / 804 makes the height about 0.564 of the width.
constexpr double kDanceDemoH = 378 * 1.2;
constexpr double kDancePlaySu = 96;
constexpr double kDanceColumnGapSu = 22;
constexpr double kDanceRowGapSu = 20;
constexpr double kDanceParallax = 0.5;
const QString kDancePagerRoute = QStringLiteral("/aiVideoShowCreateTemplate");
const QString kDanceDemoVideo = QStringLiteral("assets/media/vindera_video_show_template.mp4");

// The banner: the heading over the demo picture with a play mark; it scrolls away with the
// grid, its content lagging behind (parallax).
class DanceBanner final : public QWidget {
 public:
  explicit DanceBanner(QWidget* parent = nullptr) : QWidget(parent) {
    content_ = new QWidget(this);
    heading_ = new ThemedText(tr_("aivideo_videoshow_pro_demo"), colorBodyText, sp(30), QFont::Bold, content_);
    heading_->setAlignment(Qt::AlignLeft);
    heading_->setMaxLines(2);
    heading_->setAttribute(Qt::WA_TransparentForMouseEvents);
    PictureViewOptions o;
    o.fit = BoxFit::cover;
    o.radius = su(24);
    demo_ = new NetImageView(QStringLiteral("assets/media/vindera_video_show_template.jpg"), o, content_);
    demo_->setObjectName(QStringLiteral("dance_template_demo"));
    demo_->setCursor(Qt::PointingHandCursor);
    demo_->installEventFilter(this);
    // A child of the picture, so it is placed in the picture's coordinates and moves with it. It
    // lets mouse events through, so a click on the mark still reaches demo_ and the filter above.
    play_ = new PlayMark(demo_);
  }

  // The list's offset: the content moves up at half the list's speed while the banner goes.
  void setScrolled(double offset) {
    // The clamp keeps overscroll out: with a height of 600, an offset of -40 gives 0, 200 gives
    // 100, and 900 stays at 300.
    shift_ = std::clamp(offset, 0.0, double(height())) * kDanceParallax;
    place();
  }
  NetImageView* demo() const { return demo_; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  // The click is observed, not consumed: the base class's answer is returned, so demo_ still
  // receives the event.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == demo_ && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
      showVideoView(kDanceDemoVideo);
    return QWidget::eventFilter(watched, e);
  }

 private:
  class PlayMark final : public QWidget {
   public:
    explicit PlayMark(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter(this).drawPixmap(rect(), builtinPicture(QStringLiteral("inspire_play_badge"), size()));
    }
  };

  void place() {
    // The list has already carried the banner up, so the content is pushed down inside it: at
    // offset 200 the banner is 200 higher and the content 100 lower within it, a net move of 100.
    content_->setGeometry(0, qRound(shift_), width(), height());
    const int side = qRound(su(DanceTemplateTab::kSideMarginSu));
    // Margins of 30 px in a banner of 750 px leave 690; if the cap is no smaller, the picture
    // becomes 690 x 389.
    const int w = std::min(width() - 2 * side, qRound(su(kDanceDemoW)));
    const int headH = heading_->heightForWidth(w);
    const int top = qRound(su(20));
    heading_->setGeometry(side, top, w, headH);
    const int demoH = qRound(w * kDanceDemoH / kDanceDemoW);
    demo_->setGeometry(side, top + headH + qRound(su(20)), w, demoH);
    const int play = qRound(su(kDancePlaySu));
    play_->setGeometry((w - play) / 2, (demoH - play) / 2, play, play);
  }

  QWidget* content_;
  ThemedText* heading_;
  NetImageView* demo_;
  QWidget* play_;
  double shift_ = 0;
};

}  // namespace

// The module is put into the state before the logic is registered. render() uses grid_ unchecked,
// so nothing that triggers an update may come between hooking the callbacks and buildUi().
DanceTemplateTab::DanceTemplateTab(std::optional<ModuleInfo> module, QWidget* parent) : Page(RouteArgs(), parent) {
  app_ = AppLogic::ensureRegistered();
  auto fresh = std::make_shared<DanceTemplateLogic>();
  fresh->state.moduleInfo = std::move(module);
  logic_ = putLogic(fresh);
  logic_->onUpdate(this, [this] { render(); });
  logic_->onScrollTo(this, [this](int i) { scrollToCard(i); });
  buildUi();
  render();
}

// dispose() runs here, while this class's own members still exist, and not as late as the base
// destructor.
DanceTemplateTab::~DanceTemplateTab() { dispose(); }

int DanceTemplateTab::columns() const { return app_->state.isWideLayout ? 5 : 2; }

QWidget* DanceTemplateTab::banner() const { return grid_ ? grid_->header() : nullptr; }

void DanceTemplateTab::buildUi() {
  list_ = new RefreshList(this);
  list_->setController(logic_->state.refreshController);
  list_->setCompletedShowMs(RefreshList::kCompletedShowMs);
  // The list's callbacks hold the logic weakly, so they don't keep it alive; once it is gone, a
  // pull ends without doing anything. During a request the local shared_ptr in the coroutine keeps
  // it.
  std::weak_ptr<DanceTemplateLogic> weak = logic_;
  list_->onRefresh([weak]() -> Task<> {
    if (auto logic = weak.lock()) co_await logic->refreshTemplates();
  });
  list_->onLoadMore([weak]() -> Task<> {
    if (auto logic = weak.lock()) co_await logic->loadMore();
  });

  grid_ = new HeaderedTemplateGrid();
  auto* banner = new DanceBanner();
  grid_->setHeader(banner, su(kDanceBannerSu));
  grid_->setSpacing(su(kDanceColumnGapSu), su(kDanceRowGapSu));
  grid_->setCardPadding(QMarginsF(su(kSideMarginSu), su(12), su(kSideMarginSu), su(60)));
  // Must agree with the size handed to showTemplate() below: both come from templateCardSize() for
  // the column's width. An index outside the list gets height 0.
  grid_->setItemHeight([this](int i, double width) {
    const DanceTemplateList& items = logic_->state.templates;
    if (i < 0 || i >= items->size()) return 0.0;
    return templateCardSize(items->at(i), width).height();
  });
  grid_->setItemBuilder([this](int i, QWidget* reused) -> QWidget* {
    const DanceTemplate t = logic_->state.templates->value(i);
    // A null or foreign widget fails the cast and a new card is made. A reused card gets its data
    // and tap callback anew, so the callback carries the card's present index.
    auto* card = dynamic_cast<TemplateCard*>(reused);
    if (!card) card = new TemplateCard(nullptr, TemplateCardLook::titleOnCover);
    QPointer<DanceTemplateTab> tab(this);
    card->showTemplate({t.heroTag, t.title, t.cover_url, templateCardSize(t, grid_->columnWidth())},
                       HeroFlightShuttle::forWindowTopInset(0), [tab, i] {
                         if (tab) tab->openTemplate(i);
                       });
    return card;
  });
  list_->setContent(grid_);
  QPointer<DanceBanner> shown(banner);
  list_->onScrolled(this, [this, shown] {
    if (shown) shown->setScrolled(list_->scrollOffset());
  });
}

void DanceTemplateTab::render() {
  grid_->setColumns(columns());
  const int count = int(logic_->state.templates->size());
  // With the same reset count, growing from 20 to 40 appends 20 items and leaves the first 20
  // alone. A changed reset count rebuilds even at an equal size, since 20 templates may have
  // replaced 20 others.
  if (logic_->state.resets != shownResets_ || count < shownCount_) {
    shownResets_ = logic_->state.resets;
    grid_->setItemCount(count);
  } else if (count > shownCount_) {
    grid_->appendItems(count - shownCount_);
  }
  shownCount_ = count;
}

void DanceTemplateTab::openTemplate(int index) {
  Router* r = installedRouter();
  // A second tap while the pager is already the current route must not open another one.
  if (!r || r->currentRouteName() == kDancePagerRoute) return;
  if (index < 0 || index >= logic_->state.templates->size()) return;
  r->toNamed(kDancePagerRoute, logic_->pagerArgs(index));
}

void DanceTemplateTab::scrollToCard(int index) {
  if (!grid_->itemWidget(index)) return;
  const QRectF card = grid_->itemRect(index);
  const double view = list_->height();
  const double top = card.top();
  const double bottom = card.bottom() - view;
  log("视频舞蹈秀模板页面 滚动 ", index, ", 最小: ", 0, ", 最大: ", list_->maxScrollOffset(), ", 当前元素顶部位置: ", top,
      ", ", bottom);
  // Scrolls the card's middle to the view's middle: a card from 1000 to 1400 in a view of 800 has
  // bottom = 600, and 600 + 400 / 2 = 800, which is 1200 less half the view. Near the list's end
  // the maximum offset caps it.
  list_->jumpTo(std::min(bottom + (top - bottom) / 2, list_->maxScrollOffset()));
}

void DanceTemplateTab::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  list_->setGeometry(rect());
  // The number of columns depends on the wide layout flag, which may differ at the new size.
  render();
}
