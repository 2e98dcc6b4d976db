/*
 * Keeps callbacks in the order they were added and ties each to its owner's lifetime; removal
 * empties an entry at once, but erasing waits until no notification is running, so indexes stay
 * valid.
 */
#include "app/core/obs.h"

#include <algorithm>

void Listeners::add(Context owner, Fn fn) {
  const quint64 id = list_->next++;
  list_->entries.push_back(Entry{id, std::make_shared<Fn>(std::move(fn))});
  std::weak_ptr<List> weak = list_;
  // The weak pointer lets the owner outlive the list.
  owner.lifetime().add([weak, id] {
    auto list = weak.lock();
    if (!list) return;
    for (auto& e : list->entries) {
      if (e.id == id) {
        e.fn.reset();
        list->dirty = true;
      }
    }
    if (!list->notifying) {
      std::erase_if(list->entries, [](const Entry& e) { return !e.fn; });
      list->dirty = false;
    }
  });
}

void Listeners::notify() const {
  // Listeners added while notifying wait for the next change; removed ones are skipped.
  auto list = list_;
  const size_t count = list->entries.size();
  ++list->notifying;
  for (size_t i = 0; i < count && i < list->entries.size(); ++i) {
    // This copy keeps the callback alive while it runs, even if it ends its own owner.
    std::shared_ptr<Fn> fn = list->entries[i].fn;
    if (fn) (*fn)();
  }
  if (--list->notifying == 0 && list->dirty) {
    std::erase_if(list->entries, [](const Entry& e) { return !e.fn; });
    list->dirty = false;
  }
}

int Listeners::size() const {
  return int(std::count_if(list_->entries.begin(), list_->entries.end(),
                           [](const Entry& e) { return bool(e.fn); }));
}
