#pragma once
// Paged answers a test holds: hold(page) makes the next answer for that page wait until the
// gate it returns opens (or the server stops). Shared with the server's threads through a
// shared_ptr the handler keeps, so a late request never touches a finished test's locals.
//
//   auto held = std::make_shared<HeldPages>();
//   backend.on(path, [held](const Request& r) {
//     Reply reply = Reply::ok(pageOf(HeldPages::pageOf(r)));
//     held->apply(HeldPages::pageOf(r), reply);
//     return reply;
//   });
//   std::shared_ptr<Gate> gate = held->hold(2);

#include <QtCore/QVariant>

#include <map>
#include <memory>
#include <mutex>

#include "tests/backend/local_backend.h"

namespace localbackend {

class HeldPages {
 public:
  std::shared_ptr<Gate> hold(int page) {
    auto gate = std::make_shared<Gate>();
    std::lock_guard<std::mutex> lock(mutex_);
    held_[page] = gate;
    return gate;
  }
  // Holds `reply` when its page is held, once.
  void apply(int page, Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = held_.find(page); it != held_.end()) {
      reply.gate = it->second;
      held_.erase(it);
    }
  }
  // The request's `page`, sent as a number or as its text; 0 without one.
  static int pageOf(const Request& r) { return r.bodyObject().value("page").toVariant().toInt(); }

 private:
  std::mutex mutex_;
  std::map<int, std::shared_ptr<Gate>> held_;
};

}  // namespace localbackend
