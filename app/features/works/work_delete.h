#pragma once
// Deleting a work from its detail page: one post, then the page closes with "delete", so the
// list below drops the entry without asking again. A refusal toasts the back end's message and
// leaves the page open.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <memory>

#include "app/core/task.h"

class Logic;

// Posts `body` to `path`; on success logs "<logPrefix> deleteWork <worksId>" and closes the
// route `owner` belongs to (the top page when it has none) with "delete". True when deleted.
Task<bool> deleteWorkAndClose(std::shared_ptr<Logic> owner, QString path, QJsonObject body,
                              QString logPrefix, QString worksId);
