#pragma once
// Make-same of an inspiration item: opens the creation page of the item's module with the
// item's params as renew data, or, for a pager opened from an example list (`isBack`), gives
// the text the pager closes with instead. A kind the studio does not open or an item marked
// unable toasts and opens nothing. Params that are not a JSON object open the module empty.

#include <QtCore/QString>
#include <optional>

#include "app/state/works_records.h"

// `useParams`: the item's own use_params when not given. Returns the pager's result text
// with the back flag, nothing otherwise.
std::optional<QString> inspireMakeSame(const ExploreItem& item, const std::optional<MusicWorksInfo>& music,
                                       bool isBack, std::optional<bool> useParams = std::nullopt);
