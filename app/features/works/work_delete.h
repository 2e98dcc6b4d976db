#pragma once
// Deleting a work from its detail page: one post, then the page closes with "delete", so the
// list below drops the entry without asking again. A refusal toasts the back end's message and
// leaves the page open.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <memory>

#include "app/core/task.h"
#include "app/state/events.h"

class Logic;
struct ApiResult;

// Posts `body` to `path`; on success logs "<logPrefix> deleteWork <worksId>", tells every works
// list (WorkDeletedEvent) and closes the route `owner` belongs to (the top page when it has
// none) with "delete". True when deleted.
Task<bool> deleteWorkAndClose(std::shared_ptr<Logic> owner, QString path, QJsonObject body,
                              QString logPrefix, WorkDeletedEvent deleted);

// The service's answer to a works poll for a work that no longer exists (deleted on another
// page or device): the detail ends as failed instead of asking again for ever.
inline constexpr qint64 kWorkGoneCode = 12002;
// True when `answer` says so; every works list of its kind then drops it (`gone`), as after a
// deletion made here.
bool workIsGone(const ApiResult& answer, const WorkDeletedEvent& gone);
