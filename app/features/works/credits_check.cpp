/*
 * Asks the back end what an action costs and what balance the user has, and passes the answer to
 * the page. CreditsChecker::check() takes a ticket, fetchCreditsConfig() sends the request and
 * reads the reply, and only the answer to the newest ticket is stored and reported. A refused or
 * unreadable reply is an ordinary result with known left false. The checker and its running checks
 * share one State, so a late answer can still see that the checker is gone.
 */
#include "app/features/works/credits_check.h"

#include <QtCore/QJsonDocument>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/shell/app_logic.h"

namespace {

const QString kCheckPath = QStringLiteral("/credits/check");

// The sender used when the caller gives none. Path and body are taken by value, so they live in
// the coroutine's frame while it waits.
Task<ApiResult> viaDioApi(QString path, QJsonValue body) {
  ApiResult r = co_await DioApi::instance()->request(std::move(path), std::move(body));
  co_return r;
}

}  // namespace

// An absent option leaves its key out instead of sending an empty value. With neither option only
// "credits_type" is sent, whereas args that are present but empty still send "args" as an empty
// object.
QJsonObject creditsCheckBody(const QString& creditsType,
                             const std::optional<QString>& moduleType,
                             const std::optional<CreditsArgs>& args) {
  QJsonObject body;
  body.insert(QStringLiteral("credits_type"), creditsType);
  if (moduleType) body.insert(QStringLiteral("type"), *moduleType);
  if (args) {
    QJsonObject a;
    for (auto it = args->cbegin(); it != args->cend(); ++it) a.insert(it.key(), it.value());
    body.insert(QStringLiteral("args"), a);
  }
  return body;
}

CreditsCheck readCreditsAnswer(const ApiResult& answer) {
  CreditsCheck result;
  if (!answer.success) return result;
  try {
    if (!answer.data.isObject()) throw JsonTypeError(QStringLiteral("data"), "object", answer.data);
    const QJsonObject data = answer.data.toObject();
    const QJsonValue check = data.value(QStringLiteral("check"));
    if (!check.isObject()) throw JsonTypeError(QStringLiteral("check"), "object", check);
    result.config = CreditsConfig::fromJson(check.toObject());
    const QJsonValue credits = data.value(QStringLiteral("credits"));
    // A missing or null balance keeps what fromJson() made of "check". A text replaces it; any
    // other type, such as a number, rejects the whole answer.
    if (!credits.isUndefined() && !credits.isNull()) {
      if (!credits.isString()) throw JsonTypeError(QStringLiteral("credits"), "text", credits);
      result.config.total_credits = credits.toString();
    }
    // Set last, so it is true only after every part has been read.
    result.known = true;
  } catch (const JsonTypeError& e) {
    log("fetchCreditsConfig error ", QString::fromUtf8(e.what()));
    // The config may be half filled when "credits" turns out unreadable, so everything goes back
    // to the defaults.
    result = CreditsCheck{};
  }
  return result;
}

Task<CreditsCheck> fetchCreditsConfig(QString creditsType, std::optional<QString> moduleType,
                                      std::optional<CreditsArgs> args, CreditsRequest request) {
  const QJsonObject body = creditsCheckBody(creditsType, moduleType, args);
  if (!request) request = viaDioApi;
  const ApiResult answer = co_await request(kCheckPath, QJsonValue(body));
  co_return readCreditsAnswer(answer);
}

// Owned jointly by the checker and each check() still waiting, and freed with the last of them.
struct CreditsChecker::State {
  QString logPrefix;
  CreditsRequest request;
  LatestOnly latest;
  CreditsCheck current;
  QString lastBalance = QStringLiteral("0");
  std::function<void(const CreditsCheck&)> onResult;
  std::function<void(const QString&)> onBalance;
  bool alive = true;
};

CreditsChecker::CreditsChecker(QString logPrefix, CreditsRequest request)
    : state_(std::make_shared<State>()) {
  state_->logPrefix = std::move(logPrefix);
  state_->request = std::move(request);
}

CreditsChecker::~CreditsChecker() {
  // Answers still under way find the checker gone and are dropped.
  state_->alive = false;
  state_->latest.invalidate();
}

void CreditsChecker::onResult(std::function<void(const CreditsCheck&)> fn) {
  state_->onResult = std::move(fn);
}

// Once set, this function receives the balance instead of AppLogic, not in addition to it.
void CreditsChecker::onBalance(std::function<void(const QString&)> fn) {
  state_->onBalance = std::move(fn);
}

const CreditsCheck& CreditsChecker::current() const { return state_->current; }
QString CreditsChecker::lastKnownBalance() const { return state_->lastBalance; }
// A balance that came with a known answer is not overwritten in current(). After an answer of
// "50", setting "80" leaves current() at "50", and a later failed check reports "80".
void CreditsChecker::setLastKnownBalance(const QString& credits) {
  state_->lastBalance = credits;
  if (!state_->current.known) state_->current.config.total_credits = credits;
}

// True only when this call's answer was stored. If a second check starts while the first waits,
// the first returns false, even when its answer arrives before the second's.
Task<bool> CreditsChecker::check(QString creditsType, std::optional<QString> moduleType,
                                 std::optional<CreditsArgs> args) {
  std::shared_ptr<State> s = state_;  // the frame keeps the state, not the checker
  const LatestOnly::Ticket ticket = s->latest.take();
  CreditsCheck answer = co_await fetchCreditsConfig(std::move(creditsType), std::move(moduleType),
                                                    std::move(args), s->request);
  // The checker may have been destroyed during the wait, so from here on only s is used, not the
  // members.
  if (!s->alive || !s->latest.isLatest(ticket)) co_return false;
  if (answer.known) {
    s->lastBalance = answer.config.total_credits;
  } else {
    // No price, and the balance stays what the page showed.
    answer.config.total_credits = s->lastBalance;
  }
  // Stored before the callbacks run, so one that reads current() or lastKnownBalance() sees the
  // new values.
  s->current = answer;
  log(s->logPrefix, " credits ", json::compactText(answer.config.toJson()), answer.known ? "" : " (unknown)");
  // A failed check leaves the account's balance alone.
  if (answer.known) {
    if (s->onBalance) {
      s->onBalance(answer.config.total_credits);
    } else if (auto app = registry().tryFind<AppLogic>()) {
      app->updateAccountInfo(answer.config.total_credits);
    }
  }
  // Also called for an unknown answer, so the page can stop showing an earlier price.
  if (s->onResult) s->onResult(s->current);
  co_return true;
}
