/*
 * Shows the account's options as cards of rows, rebuilt from the observed account record whenever
 * it changes. The record's flags decide which rows exist, and a press on an active row goes to the
 * logic object, which does the work. The page changes no account data itself: results come back
 * through the record and trigger another build. A theme change only repaints.
 */
#include "app/features/setting/account_manage_page.h"

#include <QtGui/QPainter>
#include <functional>

#include "app/core/event_bus.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/setting/account_manage_logic.h"
#include "app/features/setting/setting_row.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/state/app_state.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"

namespace {

constexpr ColorPair kAccountPageBackground{argb(0xFFF5F6F8), argb(0xFF121212)};

}  // namespace

AccountManagePage::AccountManagePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AccountManageLogic>());
  AppBarOptions bar;
  bar.title = tr_("setting_manage");
  bar_ = buildAppBar(std::move(bar));
  bar_->setParent(this);
  column_ = new SettingColumn(this);
  AppLogic::ensureRegistered()->state.accountManage.observe(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); });
  // The first build needs logic_ and column_, so it comes after both are set.
  render();
  layoutBody();
}

AccountManagePage::~AccountManagePage() { dispose(); }

void AccountManagePage::render() {
  const AccountManage m = AppLogic::ensureRegistered()->state.accountManage.get();
  // The row handlers hold the logic weakly: they don't prolong its life, and a press after it is
  // gone does nothing.
  std::weak_ptr<AccountManageLogic> weak = logic_;
  auto act = [weak](std::function<void(AccountManageLogic&)> fn) {
    return [weak, fn] {
      if (auto l = weak.lock()) fn(*l);
    };
  };
  column_->clear();
  // Emptied together with the column, so that both records describe only the rows of the current
  // build.
  cards_.clear();
  rows_.clear();
  SettingCard* card = nullptr;
  auto startCard = [&] {
    card = new SettingCard;
    column_->addCard(card);
    cards_ << QStringList();
  };
  // Adds to the card begun last, so startCard must run first; card is null until then. The row is
  // returned for callers that set a value or an object name.
  auto addRow = [&](const char* key, SettingRowOptions o, std::function<void()> action) {
    o.title = tr_(key);
    o.titleSize = 32;
    auto* row = new SettingEntryRow(o, std::move(action));
    card->addRow(row);
    cards_.last() << QString::fromLatin1(key);
    rows_.insert(QString::fromLatin1(key), row);
    return row;
  };
  const SettingRowOptions chevronRow{.chevron = true, .divider = true};
  // A value of 1 offers verifying, and switching asks first; 0 offers the phone rows, and
  // switching asks nothing. Other values show neither card.
  if (m.verify_phone == 1) {
    startCard();
    addRow("setting_manage_verify_phone", chevronRow, act([](AccountManageLogic& l) { l.verifyPhone(); }));
    if (m.switch_account == 1)
      addRow("setting_manage_switch", {.chevron = true}, act([](AccountManageLogic& l) { l.switchAccount(true); }));
  } else if (m.verify_phone == 0) {
    startCard();
    // This row gets an empty action, as it only displays the number.
    if (!m.show_phone.isEmpty())
      addRow("setting_manage_phone", {.divider = true}, {})->setValue(m.show_phone);
    if (m.modify_phone == 1)
      addRow("setting_manage_modify_phone", chevronRow, act([](AccountManageLogic& l) { l.modifyPhone(); }));
    if (m.switch_account == 1)
      addRow("setting_manage_switch", {.chevron = true}, act([](AccountManageLogic& l) { l.switchAccount(false); }));
  }
  // Independent of the phone state, so this card can be the only one.
  if (m.delete_account == 1) {
    startCard();
    addRow("setting_manage_del", {.centred = true, .colour = QColor::fromRgba(kDeleteColour)},
           act([](AccountManageLogic& l) { l.confirmDelete(); }))
        ->setObjectName(QStringLiteral("account_delete"));
  }
  column_->relayout();
}

void AccountManagePage::layoutBody() {
  const int barH = bar_->sizeHint().height();
  bar_->setGeometry(0, 0, width(), barH);
  // The column takes what the bar leaves, but never a negative height: a page 40 high under a bar
  // of 88 gives 0.
  column_->setGeometry(0, barH, width(), std::max(0, height() - barH));
}

void AccountManagePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void AccountManagePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The colour is picked at each paint, which is why the theme event needs no more than update().
  p.fillRect(rect(), pickThemeColor(kAccountPageBackground));
}
