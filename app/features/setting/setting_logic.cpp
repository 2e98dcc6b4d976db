/*
 * Fills the settings state and carries out the actions of the rows. onInit() sets what can be read
 * at once, and onReady() adds the contact flag and starts measuring the cache. measureCache() and
 * clearCache() write the same size text, and state.clearing settles which of them may. The
 * coroutines take guard() before their first co_await, as they touch the state or the screen after
 * waiting.
 */
#include "app/features/setting/setting_logic.h"

#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include "app/backend/backend_settings.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/media/media_cache.h"
#include "app/media/share.h"
#include "app/shell/app_logic.h"
#include "app/shell/profile.h"
#include "app/shell/theme.h"
#include "app/state/app_state.h"

namespace {

QString currentAccountId() { return AppLogic::ensureRegistered()->state.accountInfo.get().account_id; }

}  // namespace

QString feedbackMailBody(const AppModel& model, const QString& accountId) {
  QStringList lines{tr_("setting_about_mail_body"), QString(), QString(), QString(), QString()};
  if (!accountId.isEmpty()) lines << QStringLiteral("ID: ") + accountId;
  // Version 3.4.0 with build 166 gives "Version: 3.4.0(166) - " and then the system version.
  lines << QStringLiteral("Version: ") + model.app_version + QLatin1Char('(') + model.app_build_number +
               QStringLiteral(") - ") + model.os_version;
  return lines.join(QLatin1Char('\n'));
}

FeedbackMail settingFeedbackMail(const AppModel& model, const QString& accountId) {
  FeedbackMail mail;
  mail.subject = QStringLiteral("Tavrin") + tr_("setting_about_mail_subject");
  mail.body = feedbackMailBody(model, accountId);
  return mail;
}

QString settingVersionLine(const AppModel& model, const QString& accountId) {
  // The dot is written even when the id is empty: "Version: 3.4.0(166.)".
  return QStringLiteral("Version: ") + model.app_version + QLatin1Char('(') + model.app_build_number +
         QLatin1Char('.') + accountId + QLatin1Char(')');
}

void SettingLogic::onInit() {
  state.darkType = readThemeSetting();
  state.darkTitle = themeOptionTitle(state.darkOptions, state.darkType.get());
  state.appModel = buildAppModel();
  update();
  Logic::onInit();
}

void SettingLogic::onReady() {
  state.showContact = !profileLinks().contact_us.isEmpty();
  update();
  measureCache();
}

Task<> SettingLogic::measureCache() {
  auto self = guard();
  const QString mb = co_await imageCacheSizeMb();
  // A clean-up that started meanwhile reports its own size.
  if (state.clearing.get()) co_return;
  state.cacheSize = mb + QStringLiteral("MB");
  log("ChatSetting cache size ", state.cacheSize.get());
}

Task<> SettingLogic::clearCache() {
  // No co_await stands between this test and the setting of the flag, so a second tap finds it
  // true and ends here.
  if (state.clearing.get()) co_return;
  auto self = guard();
  state.clearing = true;
  state.cacheSize = tr_("setting_clearing_cache");
  // The hold runs before the deletion, not beside it: a deletion of 400 ms keeps the text up for
  // at least 1400 ms.
  co_await delay(kClearHoldMs);
  const bool empty = co_await clearImageCache();
  if (!empty) log("delDir err ", "some entries stayed");
  // Measured again rather than taken as zero, because entries may have stayed.
  const QString mb = co_await imageCacheSizeMb();
  state.cacheSize = mb + QStringLiteral("MB");
  // Reset only after the new size is written, so that a measurement ending during the clean-up
  // cannot overwrite its text.
  state.clearing = false;
}

Task<> SettingLogic::sendFeedback() {
  auto self = guard();
  const AppModel model = buildAppModel();
  const FeedbackMail mail = settingFeedbackMail(model, currentAccountId());
  const FeedbackOpen opened = co_await openFeedbackLink(tr_("setting_feedback"), mail);
  if (opened == FeedbackOpen::noMailProgram) {
    log("Mailto error 1 ", "ACTIVITY_NOT_FOUND");
    showToast(tr_("setting_about_mail_error_noemaill"));
  } else if (opened == FeedbackOpen::failed) {
    log("Mailto error 2", " the feedback link did not open");
    showToast(tr_("setting_about_mail_error"));
  }
}

void SettingLogic::openContact() {
  // Read again at the tap, since showContact holds only what was true when the page became ready.
  const QString link = profileLinks().contact_us;
  if (link.isEmpty()) return;
  openProfileLink(link, tr_("setting_contact"));
}

Task<> SettingLogic::shareDownloadLink(QRect origin) {
  auto self = guard();
  const AppModel model = buildAppModel();
  // The path is appended without a slash, so apiBase has to end with one.
  const QString text = backendSettings().apiBase + QStringLiteral("share/download?platform=") + model.platform +
                       QStringLiteral("&app_bundle=") + model.app_bundle;
  co_await shareText(text, origin);
}

Task<> SettingLogic::openDarkMode() {
  auto self = guard();
  Router* router = installedRouter();
  if (!router) co_return;
  const QVariant result = co_await router->toNamed(QStringLiteral("/dark_manage"));
  // Only a string counts as a choice; a page closed without one leaves the row's title as it was.
  if (result.metaType() != QMetaType::fromType<QString>()) co_return;
  log("data: ", result.toString());
  state.darkTitle = result.toString();
  update();
}

void SettingLogic::openRoute(const QString& name, const QString& title, const QString& url) {
  Router* router = installedRouter();
  if (!router) return;
  // The title and url matter only for "/webview"; with other names they are ignored.
  if (name != QLatin1String("/webview")) {
    router->toNamed(name);
    return;
  }
  // Back-end links reach the browser only through the web view's own check.
  openProfileLink(url, title);
}
