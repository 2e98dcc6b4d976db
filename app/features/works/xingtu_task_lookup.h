#pragma once
// The Xingtu task a work was made for, looked up by its id, and the task's link handed to the
// system: only a web address leaves the studio.

#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"
#include "app/state/xingtu_records.h"

// Posts "/tweetXiaoShuo/taskDetail" {xiaoshuo_id}: the answer's `detail`, read and normalised;
// nothing for an empty id (no request), a failure, no `detail` or a task the reader refuses
// (logged). Never fails towards its caller.
Task<std::optional<XingtuTask>> fetchXingtuTaskDetail(QString xiaoshuoId);

// Opens `taskUrl` with the system's browser when it is an http(s) address the launcher says
// it can open and then takes; otherwise toasts global_not_installed_douyin. True when opened.
Task<bool> openXingtuTaskLink(QString taskUrl);
