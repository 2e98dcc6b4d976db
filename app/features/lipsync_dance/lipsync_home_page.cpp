/*
 * Shows the template grid with its custom entry card and opens the pages reached from them. The
 * controller's updates lead to render(), which compares the state with what the grid last showed
 * and rebuilds, extends or leaves it accordingly. Taps collect the module and the chosen template
 * into route arguments and go through one helper that awaits the route's result. Only the examples
 * page's result is used: it can lead straight on to creating the same work again.
 */
#include "app/features/lipsync_dance/lipsync_home_page.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <exception>

#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/lipsync_home_logic.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/features/works/lipsync_jumps.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/hero_flight.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr double kSidePaddingSu = 30;
// Covers the gap of 20 above the entry card, the card's 170 and another 20 below it.
constexpr double kHeaderSu = 210;
constexpr double kEntryGapSu = 20;
constexpr double kEntrySu = 170;
constexpr double kAvatarSu = 90;
constexpr double kArrowSu = 24;
constexpr double kColumnGapSu = 22;
constexpr double kRowGapSu = 20;
const QString kCreateRoute = QStringLiteral("/aiVideoLipSyncCreate");
const QString kCustomRoute = QStringLiteral("/aiVideoLipSyncCustom");
const QString kExamplesRoute = QStringLiteral("/inspireList");

// The key is present even without a module; its value is then an invalid QVariant.
RouteArgs moduleArgs(const std::optional<ModuleInfo>& module) {
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), module ? QVariant::fromValue(*module) : QVariant());
  return args;
}

// The arguments are taken by value because the coroutine uses them after suspending, when a
// caller's locals are gone. Nothing happens if the route is already the current one, so a second
// tap cannot stack the same page twice.
Task<> openLipSyncRoute(QString route, RouteArgs args, std::function<void(QVariant)> onResult) {
  Router* r = installedRouter();
  if (!r || r->currentRouteName() == route) co_return;
  const QVariant result = co_await r->toNamed(route, args);
  if (onResult) onResult(result);
}

// The small picture at the end of the custom entry card, over its background.
class EntryArrow final : public QWidget {
 public:
  // Lets clicks through to the card, which handles the tap for its whole area.
  explicit EntryArrow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawPixmap(rect(), builtinPicture(QStringLiteral("lipsync_entry_arrow"), size()));
  }
};

// The card that leads to lip sync with one's own video.
class LipSyncEntryCard final : public QWidget {
 public:
  LipSyncEntryCard(std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), onTap_(std::move(onTap)) {
    PictureViewOptions bg;
    bg.fit = BoxFit::cover;
    bg.radius = su(24);
    background_ = new NetImageView(backgroundPicture(), bg, this);
    background_->setAttribute(Qt::WA_TransparentForMouseEvents);
    PictureViewOptions av;
    av.fit = BoxFit::cover;
    av.radius = su(kAvatarSu) / 2;
    avatar_ = new NetImageView(QStringLiteral("assets/images/vindera_ai_lip_sync_avatar.png"), av, this);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_ = new ThemedText(tr_("aivideo_lip_sync_entry_title"), colorBodyText, sp(32), QFont::Bold, this);
    title_->setAlignment(Qt::AlignLeft);
    title_->setMaxLines(1);
    desc_ = new ThemedText(tr_("aivideo_lip_sync_entry_desc"), kEntryDescColour, sp(24), QFont::Normal, this);
    desc_->setAlignment(Qt::AlignLeft);
    desc_->setMaxLines(2);
    // The texts, like the pictures, pass the mouse on; otherwise a click on them could miss the
    // card's release handler.
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(desc_)})
      w->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow_ = new EntryArrow(this);
    setCursor(Qt::PointingHandCursor);
    // The background is a different file in each theme, so a repaint alone would keep the old
    // picture.
    appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) {
      background_->setUrl(backgroundPicture());
      update();
    });
  }

  void tap() {
    if (onTap_) onTap_();
  }

 protected:
  // The avatar sits at the left and the arrow at the right, both centred vertically, and the texts
  // take what lies between. With one pixel per unit and a width of 750, the card spans 30 to 719,
  // the avatar ends at 149, the text starts at 173 and the arrow at 665, which leaves 472 for the
  // text. The title and description are measured at that width first, so the pair can be centred
  // as one block.
  void resizeEvent(QResizeEvent*) override {
    const QRect card = cardRect();
    background_->setGeometry(card);
    const int avatar = qRound(su(kAvatarSu));
    const int pad = qRound(su(30));
    avatar_->setGeometry(card.left() + pad, card.center().y() - avatar / 2, avatar, avatar);
    const int arrow = qRound(su(kArrowSu));
    arrow_->setGeometry(card.right() - pad - arrow, card.center().y() - arrow / 2, arrow, arrow);
    const int textLeft = avatar_->geometry().right() + qRound(su(24));
    // Clamped because a narrow window, or a layout before the real size is known, can make the
    // difference negative.
    const int textWidth = std::max(0, arrow_->geometry().left() - qRound(su(20)) - textLeft);
    const int titleH = title_->heightForWidth(textWidth);
    const int descH = desc_->heightForWidth(textWidth);
    const int gap = qRound(su(8));
    const int top = card.center().y() - (titleH + gap + descH) / 2;
    title_->setGeometry(textLeft, top, textWidth, titleH);
    desc_->setGeometry(textLeft, top + titleH + gap, textWidth, descH);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position is checked. This also keeps the margins around the card from acting as a
    // button.
    if (e->button() == Qt::LeftButton && cardRect().contains(e->position().toPoint())) tap();
  }

 private:
  static constexpr ColorPair kEntryDescColour{argb(0xFF666666), argb(0xFFAAAAAA)};
  static QString backgroundPicture() {
    return isDarkTheme() ? QStringLiteral("assets/images/vindera_ai_lip_sync_bg_dark.png")
                         : QStringLiteral("assets/images/vindera_ai_lip_sync_bg.png");
  }
  // The visible card inside the wider header; layout and hit test both use it, so they cannot
  // drift apart.
  QRect cardRect() const {
    const int side = qRound(su(kSidePaddingSu));
    return QRect(side, qRound(su(kEntryGapSu)), std::max(0, width() - 2 * side), qRound(su(kEntrySu)));
  }

  std::function<void()> onTap_;
  NetImageView* background_;
  NetImageView* avatar_;
  ThemedText* title_;
  ThemedText* desc_;
  QWidget* arrow_;
};

}  // namespace

// The controller must exist before buildUi(), which reads its module and refresher, and the grid
// must exist before the closing render().
LipSyncHomePage::LipSyncHomePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  app_ = AppLogic::ensureRegistered();
  logic_ = putLogic(std::make_shared<LipSyncHomeLogic>());
  logic_->onUpdate(this, [this] { render(); });
  buildUi();
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });
  render();
}

LipSyncHomePage::~LipSyncHomePage() { dispose(); }

// The grid card and the "hreo_key" argument must carry the same string for the flight to pair
// them, so both take it from here.
QString LipSyncHomePage::heroTagOf(const LipSyncTemplate& t) {
  return QStringLiteral("lip-sync-home-") + t.template_id;
}

int LipSyncHomePage::columns() const { return app_->state.isWideLayout ? 5 : 2; }

QWidget* LipSyncHomePage::customEntry() const { return grid_ ? grid_->header() : nullptr; }

void LipSyncHomePage::buildUi() {
  AppBarOptions bar;
  const std::optional<ModuleInfo>& module = logic_->state.moduleInfo;
  bar.title = module ? module->title : QString();
  bar.actions = {new DemoAppBarButton([this] { openExamples(); })};
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  list_ = new RefreshList(this);
  list_->setController(logic_->state.refresher);
  // The list's callbacks hold the controller weakly and lock it per call; the locked pointer then
  // keeps it alive until the awaited load has ended.
  std::weak_ptr<LipSyncHomeLogic> weak = logic_;
  list_->onRefresh([weak]() -> Task<> {
    if (auto logic = weak.lock()) co_await logic->refreshTemplates();
  });
  list_->onLoadMore([weak]() -> Task<> {
    if (auto logic = weak.lock()) co_await logic->loadMore();
  });

  grid_ = new HeaderedTemplateGrid();
  grid_->setSpacing(su(kColumnGapSu), su(kRowGapSu));
  grid_->setCardPadding(QMarginsF(su(kSidePaddingSu), su(12), su(kSidePaddingSu), su(60)));
  // Must use the same size calculation as the item builder below, or the card's content would not
  // fit the height reserved for it. An index beyond the list gets height 0.
  grid_->setItemHeight([this](int i, double width) {
    const auto& items = logic_->state.templates;
    if (i < 0 || i >= items.size()) return 0.0;
    return TemplateCard::heightFor(lipSyncCardSize(items.at(i), width), items.at(i).title);
  });
  grid_->setItemBuilder([this](int i, QWidget* reused) -> QWidget* {
    const LipSyncTemplate t = logic_->state.templates.value(i);
    // Gives null both for no widget and for one of another type; a new card is made in either
    // case.
    auto* card = dynamic_cast<TemplateCard*>(reused);
    if (!card) card = new TemplateCard();
    QPointer<LipSyncHomePage> page(this);
    // The tap handler keeps its own copy of the template, so it opens what the card shows even if
    // the list has been replaced since. The QPointer turns a tap after the page's end into
    // nothing.
    card->showTemplate({heroTagOf(t), t.title, t.cover_url, lipSyncCardSize(t, grid_->columnWidth())},
                       HeroFlightShuttle::forWindowTopInset(0), [page, t] {
                         if (page) page->openTemplate(t);
                       });
    return card;
  });
  list_->setContent(grid_);
}

void LipSyncHomePage::render() {
  const LipSyncHomeState& s = logic_->state;
  // The header is touched only when the switch changes or the grid has lost it; rebuilding it at
  // each update would recreate the card and its pictures.
  if (s.customEntry != headerShown_ || (s.customEntry && !grid_->header())) {
    headerShown_ = s.customEntry;
    if (headerShown_)
      grid_->setHeader(new LipSyncEntryCard([this] { openCustom(); }), su(kHeaderSu));
    else
      grid_->setHeader(nullptr, 0);
  }
  grid_->setColumns(columns());
  const int count = int(s.templates.size());
  // A replaced or shorter list is set anew, while a longer one only gains its new cards: going
  // from 20 to 40 without a reset appends 20. An equal count without a reset, as after a
  // configuration answer, leaves the cards alone.
  if (s.resets != shownResets_ || count < shownCount_) {
    shownResets_ = s.resets;
    grid_->setItemCount(count);
  } else if (count > shownCount_) {
    grid_->appendItems(count - shownCount_);
  }
  shownCount_ = count;
}

void LipSyncHomePage::openTemplate(const LipSyncTemplate& t) {
  RouteArgs args = moduleArgs(logic_->state.moduleInfo);
  args.insert(QStringLiteral("demo_info"), QVariant::fromValue(t));
  // Names the tapped card as the hero of the page being opened.
  args.insert(QStringLiteral("hreo_key"), heroTagOf(t));
  openLipSyncRoute(kCreateRoute, args, nullptr);
}

void LipSyncHomePage::openCustom() {
  const RouteArgs args = moduleArgs(logic_->state.moduleInfo);
  openLipSyncRoute(kCustomRoute, args, nullptr);
}

void LipSyncHomePage::openExamples() {
  QPointer<LipSyncHomePage> page(this);
  const RouteArgs args = moduleArgs(logic_->state.moduleInfo);
  // The examples page can outlive this one, so the result is delivered only if the page still
  // exists.
  std::function<void(QVariant)> onResult = [page](QVariant result) {
    if (page) page->onExampleReturned(result);
  };
  openLipSyncRoute(kExamplesRoute, args, std::move(onResult));
}

void LipSyncHomePage::onExampleReturned(const QVariant& result) {
  log("示例返回: ", result);
  const QVariantMap map = result.toMap();
  // Leaving the examples without a choice gives no "renew_data" and is no error.
  if (!result.isValid() || !map.contains(QStringLiteral("renew_data"))) return;
  try {
    const QVariant renew = map.value(QStringLiteral("renew_data"));
    // Checked by exact type, since toString() would quietly turn other values, such as numbers,
    // into text.
    if (renew.metaType() != QMetaType::fromType<QString>())
      throw JsonTypeError(QStringLiteral("renew_data is no JSON text"));
    const std::optional<QJsonValue> v = json::parse(renew.toString().toUtf8());
    if (!v || !v->isObject()) throw JsonTypeError(QStringLiteral("renew_data is no JSON map"));
    const LipSyncSubmit submit = LipSyncSubmit::fromJson(v->toObject());
    const std::optional<ModuleInfo>& module = logic_->state.moduleInfo;
    if (!module) throw JsonTypeError(QStringLiteral("no module_info"));
    // A template id means the work came from the catalogue, so a template holding just that id is
    // passed on. Without an id it was made from the user's own media and the whole submission goes
    // to the custom page.
    if (!submit.template_id.isEmpty()) {
      LipSyncTemplate only;
      only.template_id = submit.template_id;
      openLipSyncTemplate(*module, {}, only);
    } else {
      openLipSyncCustom(*module, {}, submit);
    }
    log("示例返回 创作同款: ", submit.toJson());
  } catch (const std::exception& e) {
    // Any refusal above ends here, so a bad result opens nothing and the home stays usable.
    log("示例返回 创作同款 error ", QString::fromUtf8(e.what()));
  }
}

void LipSyncHomePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  list_->setGeometry(0, barH, width(), std::max(0, height() - barH));
  // The column count is read again here, so a switch between the wide layout and the narrow one
  // reaches the grid.
  render();
}

// The colour is picked at paint time, which is why the theme handler needs no more than update().
void LipSyncHomePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installLipSyncHomePage() {
  setRoutePage(QStringLiteral("/aiVideoLipSync"),
               [](const RouteArgs& args) -> Page* { return new LipSyncHomePage(args); });
}

namespace {

// Initialising this constant registers the route during static initialisation, so no other code
// has to call the installer.
const bool kLipSyncHomeInstalled = [] {
  installLipSyncHomePage();
  return true;
}();

}  // namespace
