#pragma once
// A typed listener list: like Listeners, but each call carries arguments. Listeners are
// called in the order they were added; one removed while a notification runs is skipped;
// one added while it runs waits for the next notification.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/lifetime.h"

template <typename... Args>
class Callbacks {
 public:
  using Fn = std::function<void(Args...)>;

  // Adds `fn` for as long as `owner` lives.
  void add(Context owner, Fn fn) {
    const quint64 id = list_->next++;
    list_->entries.push_back(Entry{id, std::make_shared<Fn>(std::move(fn))});
    std::weak_ptr<List> weak = list_;
    owner.lifetime().add([weak, id] {
      if (auto list = weak.lock()) list->drop(id);
    });
  }

  void notify(Args... args) const {
    auto list = list_;  // a listener may destroy the owner of this list
    const size_t count = list->entries.size();
    ++list->notifying;
    for (size_t i = 0; i < count && i < list->entries.size(); ++i) {
      std::shared_ptr<Fn> fn = list->entries[i].fn;
      if (fn) (*fn)(args...);
    }
    if (--list->notifying == 0) list->sweep();
  }

  int size() const {
    return int(std::count_if(list_->entries.begin(), list_->entries.end(),
                             [](const Entry& e) { return bool(e.fn); }));
  }

 private:
  struct Entry {
    quint64 id;
    std::shared_ptr<Fn> fn;
  };
  struct List {
    std::vector<Entry> entries;
    quint64 next = 1;
    int notifying = 0;
    bool dirty = false;
    void drop(quint64 id) {
      for (auto& e : entries)
        if (e.id == id) {
          e.fn.reset();
          dirty = true;
        }
      if (!notifying) sweep();
    }
    void sweep() {
      if (!dirty) return;
      std::erase_if(entries, [](const Entry& e) { return !e.fn; });
      dirty = false;
    }
  };
  std::shared_ptr<List> list_ = std::make_shared<List>();
};
