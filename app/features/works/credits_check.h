#pragma once
// The cost check: what a planned creation costs and the user's balance ("/credits/check").
//
// A failed check is not a price of 0: the answer says whether it is known, and a page keeps
// the balance it showed. A page that asks again before an earlier answer has arrived keeps
// only the answer of its latest question (CreditsChecker, LatestOnly).

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/state/credits_config.h"

struct ApiResult;
class QJsonValue;

// A cost answer and whether it is known. Unknown: the check failed; `config` then carries no
// price and, once a page has applied it, the last known balance.
struct CreditsCheck {
  CreditsConfig config;
  bool known = false;
};

using CreditsArgs = QMap<QString, QString>;
// Posts one request; the default goes through DioApi.
using CreditsRequest = std::function<Task<ApiResult>(QString path, QJsonValue body)>;

// {credits_type, type (when given), args (when given)}.
QJsonObject creditsCheckBody(const QString& creditsType,
                             const std::optional<QString>& moduleType,
                             const std::optional<CreditsArgs>& args);

// Reads an answer of "/credits/check"; never throws. Logs "fetchCreditsConfig error ..."
// for a malformed success answer.
CreditsCheck readCreditsAnswer(const ApiResult& answer);

// Never fails: an unknown answer has known == false.
Task<CreditsCheck> fetchCreditsConfig(QString creditsType,
                                      std::optional<QString> moduleType = std::nullopt,
                                      std::optional<CreditsArgs> args = std::nullopt,
                                      CreditsRequest request = {});

// Drops answers to earlier questions: take() a ticket per question, and on the answer
// keep it only when isLatest(ticket).
class LatestOnly {
 public:
  using Ticket = quint64;
  Ticket take() { return ++latest_; }
  bool isLatest(Ticket t) const { return t == latest_; }
  // Makes every ticket handed out so far stale (a page going away).
  void invalidate() { ++latest_; }

 private:
  Ticket latest_ = 0;
};

// The cost check of one creation page: asks, keeps only the latest answer, keeps the shown
// balance on failure, hands a known balance to the application controller and tells the page.
class CreditsChecker {
 public:
  // `logPrefix` starts the log line ("AVTC logic" -> "AVTC logic credits {...}").
  explicit CreditsChecker(QString logPrefix, CreditsRequest request = {});
  ~CreditsChecker();
  CreditsChecker(const CreditsChecker&) = delete;
  CreditsChecker& operator=(const CreditsChecker&) = delete;

  // Called with each kept answer (after current() is updated).
  void onResult(std::function<void(const CreditsCheck&)> fn);
  // The balance hand-off; defaults to AppLogic::updateAccountInfo when one is registered.
  void onBalance(std::function<void(const QString& credits)> fn);

  // Starts a check; the returned task finishes with true when this answer was kept.
  Task<bool> check(QString creditsType, std::optional<QString> moduleType = std::nullopt,
                   std::optional<CreditsArgs> args = std::nullopt);

  const CreditsCheck& current() const;
  // The balance last known from any answer or given by the page ("0" before any).
  QString lastKnownBalance() const;
  void setLastKnownBalance(const QString& credits);

 private:
  struct State;
  std::shared_ptr<State> state_;
};
