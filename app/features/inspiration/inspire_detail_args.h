#pragma once
// The arguments every inspiration list opens the detail pager "/inspireDetail" with: its
// items (the same records), the page to show first, and the two callbacks into the list
// (load the next page, bring a card into view). `isBack`: the pager's make-same hands the
// settings back instead of opening a creation page (the example list).

#include <QtCore/QVariant>
#include <memory>

#include "app/core/route_args.h"
#include "app/state/inspire_home_state.h"

template <class ListLogic>
RouteArgs inspireDetailArgs(const QList<ExploreItemPtr>& items, int index, std::weak_ptr<ListLogic> weak,
                            bool isBack = false) {
  RouteArgs args;
  args.insert(QStringLiteral("list_data"), QVariant::fromValue(items));
  args.insert(QStringLiteral("initial_page"), index);
  args.insert(QStringLiteral("load_more"),
              QVariant::fromValue(ExploreLoadMore([weak](std::function<void(const QList<ExploreItemPtr>&)> done) {
                if (auto logic = weak.lock()) logic->loadMore(std::move(done));
              })));
  args.insert(QStringLiteral("turn_page"), QVariant::fromValue(ExploreTurnPage([weak](int i) {
                if (auto logic = weak.lock()) logic->turnPage(i);
              })));
  if (isBack) args.insert(QStringLiteral("is_back"), true);
  return args;
}
