/*
 * Builds the settings screen from a table of rows, and builds it anew when the controller updates
 * or the account data changes. render() empties the column, makes a card for each card number and
 * a row for each entry to be shown, adds the version line and ends with renderValues(). That
 * method alone writes the values of the dark-mode and cache rows; their observers call it
 * directly, so a new cache size does not rebuild the rows. Taps reach the controller through weak
 * pointers.
 */
#include "app/features/setting/setting_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <memory>
#include <vector>

#include "app/core/event_bus.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/account/policy_links.h"
#include "app/features/setting/setting_logic.h"
#include "app/features/setting/setting_row.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/track_event.h"
#include "app/state/app_state.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"

namespace {

constexpr QColor kVersionColour = argb(0xFFAAAAAA);
constexpr double kVersionSize = 26;
constexpr ColorPair kSettingPageBackground{argb(0xFFF5F6F8), argb(0xFF121212)};

// One row of the table: its card, title key, icon and when it shows.
struct SettingRowSpec {
  // Entries of one card must stand next to each other in the table, as each change of this number
  // starts a new card.
  int card;
  // Both the translation key of the title and the row's key in rows_ and order_, so it must be
  // unique in the table.
  const char* key;
  const char* icon;
  bool chevron;
  // False on the last entry of each card, where no row follows to be parted from.
  bool divider;
};

}  // namespace

SettingPage::SettingPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<SettingLogic>());
  AppBarOptions bar;
  bar.title = tr_("setting_appbar_title");
  bar_ = buildAppBar(std::move(bar));
  bar_->setParent(this);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The column takes the viewport's width; its height comes from the minimum height it sets for
  // itself.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  column_ = new SettingColumn;
  scroll_->setWidget(column_);
  // The page paints its own background in either theme; setWidget turned filling on.
  column_->setAutoFillBackground(false);

  logic_->onUpdate(this, [this] { render(); });
  const std::shared_ptr<AppLogic> app = AppLogic::ensureRegistered();
  // This value decides whether the account row exists, and accountInfo supplies the id in the
  // version line, so both need a full render().
  app->state.accountManage.observe(this, [this] { render(); });
  app->state.accountInfo.observe(this, [this] { render(); });
  logic_->state.cacheSize.observe(this, [this] { renderValues(); });
  logic_->state.darkTitle.observe(this, [this] { renderValues(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });
  render();
  layoutBody();
}

SettingPage::~SettingPage() { dispose(); }

QString SettingPage::versionText() const { return version_ ? version_->text() : QString(); }

void SettingPage::render() {
  ++rebuilds_;
  const SettingState& s = logic_->state;
  const AppState& app = AppLogic::ensureRegistered()->state;
  const ProfileLinks& links = profileLinks();
  // Only -1 hides the account row; any other value, 0 included, shows it.
  const bool hasProfile = app.accountManage.get().verify_phone != -1;
  std::weak_ptr<SettingLogic> weak = logic_;
  // Wraps a call on the controller in an action without arguments that holds it weakly. The
  // generic parameter lets lambdas of different types pass through, and each result fits
  // Row::action.
  auto act = [weak](auto fn) {
    return [weak, fn] {
      if (auto l = weak.lock()) fn(*l);
    };
  };
  struct Row {
    SettingRowSpec spec;
    bool shown;
    // Empty for the share row, whose action needs the row widget itself and is made in the loop
    // below.
    std::function<void()> action;
  };
  // The links are tested here to decide which rows show, but the actions fetch them again, so a
  // tap uses the value of that moment.
  const std::vector<Row> table = {
      {{1, "setting_manage", "setting_manage", true, true}, hasProfile,
       act([](SettingLogic& l) { l.openRoute(QStringLiteral("/account_manage")); })},
      {{1, "setting_watermark_entry", "setting_watermark", true, true}, true,
       act([](SettingLogic& l) { l.openRoute(QStringLiteral("/watermark_manage")); })},
      {{1, "setting_darkmode", "setting_darkmode", true, true}, true,
       act([](SettingLogic& l) { l.openDarkMode(); })},
      {{1, "setting_universal", "setting_universal", false, true}, !links.other_platform.isEmpty(),
       act([](SettingLogic& l) { l.openRoute(QStringLiteral("/webview"), {}, profileLinks().other_platform); })},
      {{1, "setting_share", "setting_share", false, true}, true, {}},
      {{1, "setting_feedback", "setting_feedback", false, true}, !links.feedback.isEmpty(),
       act([](SettingLogic& l) { l.sendFeedback(); })},
      {{1, "setting_contact", "setting_contact", false, false}, s.showContact,
       act([](SettingLogic& l) { l.openContact(); })},
      {{2, "setting_algorithm", "setting_algorithm", false, true}, !links.algorithm.isEmpty(),
       act([](SettingLogic& l) { l.openRoute(QStringLiteral("/webview"), {}, profileLinks().algorithm); })},
      {{2, "setting_policy_privacy", "setting_privacy", false, true}, true,
       act([](SettingLogic& l) {
         l.openRoute(QStringLiteral("/webview"), tr_("setting_policy_privacy"), privacyPolicyUrl());
       })},
      {{2, "setting_policy_terms", "setting_terms", false, false}, true,
       act([](SettingLogic& l) {
         l.openRoute(QStringLiteral("/webview"), tr_("setting_policy_terms"), userAgreementUrl());
       })},
      {{3, "setting_clear_cache", "setting_cache", false, false}, true,
       act([](SettingLogic& l) { l.clearCache(); })},
  };

  // rows_ and version_ point at widgets the column gives up here, so they are reset together with
  // it.
  column_->clear();
  rows_.clear();
  order_.clear();
  version_ = nullptr;
  SettingCard* card = nullptr;
  int cardNo = 0;
  for (const Row& r : table) {
    // Card numbers begin at 1, so the initial 0 makes the first entry open a card. The card is
    // made before the entry's `shown` is tested; none ends up empty, because each number has at
    // least one entry that is always shown.
    if (r.spec.card != cardNo) {
      cardNo = r.spec.card;
      card = new SettingCard;
      column_->addCard(card);
    }
    if (!r.shown) continue;
    const QString key = QString::fromLatin1(r.spec.key);
    SettingRowOptions o;
    o.icon = QString::fromLatin1(r.spec.icon);
    o.title = tr_(key);
    o.chevron = r.spec.chevron;
    o.divider = r.spec.divider;
    SettingEntryRow* row = nullptr;
    if (key == QLatin1String("setting_share")) {
      // The share sheet is anchored at the tapped row, in window coordinates.
      auto tapped = std::make_shared<QPointer<SettingEntryRow>>();
      // The handler has to exist before the row it asks about, so both share a QPointer that is
      // null now and filled once the row is made. It turns null again if the row is destroyed.
      row = new SettingEntryRow(o, [weak, tapped] {
        auto l = weak.lock();
        if (!l || !*tapped) return;
        SettingEntryRow* at = *tapped;
        l->shareDownloadLink(QRect(at->mapTo(at->window(), QPoint()), at->size()));
      });
      *tapped = row;
    } else {
      row = new SettingEntryRow(o, r.action);
    }
    card->addRow(row);
    rows_.insert(key, row);
    order_ << key;
  }
  if (s.appModel) {
    version_ = new QLabel(settingVersionLine(*s.appModel, app.accountInfo.get().account_id));
    version_->setAlignment(Qt::AlignCenter);
    version_->setFont(pixelFont(sp(kVersionSize)));
    QPalette pal = version_->palette();
    pal.setColor(QPalette::WindowText, kVersionColour);
    version_->setPalette(pal);
    version_->setFixedHeight(int(su(60)));
    column_->addFooter(version_);
  }
  // addCard() placed each card while it had no rows and thus no height; only now are the heights
  // final.
  column_->relayout();
  // Fresh rows carry no value, so each rebuild has to put the two texts back.
  renderValues();
}

void SettingPage::renderValues() {
  if (SettingEntryRow* dark = rows_.value(QStringLiteral("setting_darkmode"))) dark->setValue(logic_->state.darkTitle.get());
  if (SettingEntryRow* cache = rows_.value(QStringLiteral("setting_clear_cache"))) cache->setValue(logic_->state.cacheSize.get());
}

void SettingPage::layoutBody() {
  const int barH = bar_->sizeHint().height();
  bar_->setGeometry(0, 0, width(), barH);
  // A page lower than its bar gives the scroll area a height of 0, not a negative one.
  scroll_->setGeometry(0, barH, width(), std::max(0, height() - barH));
}

void SettingPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void SettingPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kSettingPageBackground));
}
