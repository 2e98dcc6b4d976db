#pragma once
// The account paths of the settings pages whose answer depends on the request:
// "/account/setWatermark" takes `status` 1 (later works without the watermark) or 0 (with it)
// and refuses anything else with 10003; "/account/delAccount" answers its canned success.
// Tests refuse either, or drop the connection, with LocalBackend::on().
//
// The account itself: one credits balance (the canned profile's to begin with) that every
// cost check and profile shows and every creation lowers by the cost last quoted (never below
// 0). Logged out (`--logged-out`), the profile is a visitor's (verify_phone 1, switch_account
// 1, no account id) and every creation path answers 11002, which opens the login sheet; a
// phone login makes it a phone account whose number can be changed and switched.

#include <QtCore/QString>

#include <cstdint>
#include <mutex>
#include <optional>

#include "tests/backend/local_backend.h"

namespace localbackend {

class AccountStudio {
 public:
  // nullopt: not a path it answers.
  static std::optional<Reply> answer(const Request& r);

  void setLoggedOut(bool loggedOut);
  void setBalance(int64_t credits);
  int64_t balance() const;
  // The refusal of a request the account may not make yet; nullopt for the rest.
  std::optional<Reply> refusal(const Request& r) const;
  // Shows the balance in a built-in answer and keeps the account's books.
  void account(const Request& r, Reply* reply);

 private:
  mutable std::mutex mutex_;
  bool loggedIn_ = true;
  bool wasLoggedOut_ = false;
  QString phone_;
  int64_t balance_ = 0;
  int64_t lastCost_ = 0;
};

}  // namespace localbackend
