#pragma once
// The account paths of the settings pages whose answer depends on the request:
// "/account/setWatermark" takes `status` 1 (later works without the watermark) or 0 (with it)
// and refuses anything else with 10003; "/account/delAccount" answers its canned success.
// Tests refuse either, or drop the connection, with LocalBackend::on().

#include <optional>

#include "tests/backend/local_backend.h"

namespace localbackend {

class AccountStudio {
 public:
  // nullopt: not a path it answers.
  static std::optional<Reply> answer(const Request& r);
};

}  // namespace localbackend
