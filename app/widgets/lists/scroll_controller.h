#pragma once
// The scroll position of one list, held by a screen's controller while the page's list view
// comes and goes: the controller scrolls it and asks where an item's view lies, the list
// view attaches itself with a locator for its items' boxes.
//
//   controller->attach(list, [grid](quint64 key) { return boxOf(grid, key); });
//   if (auto box = controller->boxOf(item->viewKey)) controller->jumpTo(box->top());

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <functional>
#include <optional>

class RefreshList;

class ScrollController {
 public:
  // The laid-out box of the item view keyed `key`, in the list content's coordinates; none
  // while that view is not built.
  using Locator = std::function<std::optional<QRectF>(quint64 key)>;

  ScrollController() = default;
  ScrollController(const ScrollController&) = delete;
  ScrollController& operator=(const ScrollController&) = delete;

  void attach(RefreshList* list, Locator locate);
  // A list view shows this position.
  bool hasClients() const { return bool(list_); }
  RefreshList* list() const { return list_; }

  double offset() const;
  double maxScrollExtent() const;
  double viewportExtent() const;
  void jumpTo(double offset);
  void animateTo(double offset, int durationMs);
  std::optional<QRectF> boxOf(quint64 key) const;

 private:
  QPointer<RefreshList> list_;
  Locator locate_;
};
