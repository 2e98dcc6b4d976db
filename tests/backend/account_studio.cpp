/*
 * Keeps a pretend account's credits and login state, and writes them into replies that have
 * already been built. refusal() judges a request by path and login state, whereas account() needs
 * the finished reply and changes the state as well. A cost check stores the price that later
 * creations deduct, so the check has to come first. One mutex guards the shared state; answer() is
 * static and touches none of it.
 */
#include "tests/backend/account_studio.h"

#include <QtCore/QJsonObject>

#include <algorithm>

#include "tests/backend/works_studio.h"

namespace localbackend {

namespace {

constexpr int kCodeLoginFirst = 11002;

QString creditsText(int64_t credits) { return QString::number(credits); }

// The number the account management page shows: the first three and the last four digits.
QString maskedPhone(const QString& phone) {
  // Below seven characters the first three and last four would overlap, so the text is returned as
  // it is. "12345678901" becomes "123****8901".
  if (phone.size() < 7) return phone;
  return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

}  // namespace

std::optional<Reply> AccountStudio::answer(const Request& r) {
  if (r.path == "/account/setWatermark") {
    const QJsonValue status = r.bodyObject().value(QStringLiteral("status"));
    if (!status.isDouble() || (status.toDouble() != 0 && status.toDouble() != 1))
      return Reply::failure(10003, "参数错误: status");
    return Reply::ok();
  }
  if (r.path == "/account/delAccount") return Reply::ok();
  return std::nullopt;
}

void AccountStudio::setLoggedOut(bool loggedOut) {
  std::lock_guard lock(mutex_);
  loggedIn_ = !loggedOut;
  wasLoggedOut_ = loggedOut;
}

void AccountStudio::setBalance(int64_t credits) {
  std::lock_guard lock(mutex_);
  balance_ = credits;
}

int64_t AccountStudio::balance() const {
  std::lock_guard lock(mutex_);
  return balance_;
}

std::optional<Reply> AccountStudio::refusal(const Request& r) const {
  std::lock_guard lock(mutex_);
  if (!loggedIn_ && WorksStudio::isCreationPath(r.path)) return Reply::failure(kCodeLoginFirst, "请先登录");
  return std::nullopt;
}

void AccountStudio::account(const Request& r, Reply* reply) {
  // Only a successful reply with object data goes further, so a failed creation costs nothing and
  // a failed phone check logs nobody in.
  if (reply->code != 10000 || reply->rawBody || !reply->data.isObject()) return;
  QJsonObject data = reply->data.toObject();
  std::lock_guard lock(mutex_);
  if (r.path == "/credits/check" && data.value("check").isObject()) {
    QJsonObject check = data.value("check").toObject();
    // Clamping at 0 keeps a negative quote from raising the balance when a creation subtracts it.
    lastCost_ = std::max<int64_t>(0, check.value("credits").toInteger());
    check.insert("total_credits", creditsText(balance_));
    data.insert("check", check);
    data.insert("credits", creditsText(balance_));
  } else if (r.path == "/account/profile") {
    QJsonObject info = data.value("account_info").toObject();
    info.insert("credits", creditsText(balance_));
    QJsonObject manage = data.value("account_manage").toObject();
    if (!loggedIn_) {
      info.insert("account_id", "");
      info.insert("username", "游客");
      manage.insert("show_phone", "");
      manage.insert("verify_phone", 1);
      manage.insert("switch_account", 1);
    } else if (wasLoggedOut_) {
      manage.insert("show_phone", maskedPhone(phone_));
      manage.insert("verify_phone", 0);
      manage.insert("modify_phone", 1);
      manage.insert("switch_account", 1);
    }
    data.insert("account_info", info);
    data.insert("account_manage", manage);
  } else if (r.path == "/account/verifyPhone") {
    // wasLoggedOut_ stays true, which is how the next profile shows the new phone instead of the
    // canned account_manage values.
    loggedIn_ = true;
    phone_ = r.bodyObject().value("phone").toString();
    return;
  } else if (WorksStudio::isCreationPath(r.path)) {
    // The quote is not cleared: with 100 credits and a quote of 30, two creations leave 70, then
    // 40.
    balance_ = std::max<int64_t>(0, balance_ - lastCost_);
    return;
  } else {
    return;
  }
  reply->data = data;
}

}  // namespace localbackend
