#pragma once
// A cancel token shared by the one who may cancel and the work that listens: cancelling
// aborts a network reply or a process and completes its awaiter with a "cancelled" result.

#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QtGlobal>

class CancelToken {
 public:
  CancelToken() : d(std::make_shared<Data>()) {}
  void cancel() const {
    if (d->cancelled) return;
    d->cancelled = true;
    auto callbacks = std::move(d->callbacks);
    for (auto& [id, fn] : callbacks)
      if (fn) fn();
  }
  bool isCancelled() const { return d->cancelled; }
  // Runs `fn` on cancel (at once when already cancelled); returns an id for `removeOnCancel`.
  quint64 onCancel(std::function<void()> fn) const {
    if (d->cancelled) {
      fn();
      return 0;
    }
    const quint64 id = d->next++;
    d->callbacks.emplace_back(id, std::move(fn));
    return id;
  }
  void removeOnCancel(quint64 id) const {
    std::erase_if(d->callbacks, [id](const auto& e) { return e.first == id; });
  }
  bool operator==(const CancelToken& o) const { return d == o.d; }

 private:
  struct Data {
    bool cancelled = false;
    quint64 next = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
  };
  std::shared_ptr<Data> d;
};
