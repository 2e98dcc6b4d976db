#pragma once
// The image tools' configuration requests: a tool's settings ("/play/tweet"), its templates
// grouped or flat ("/play/template") and the style-5 models ("/play/model").
//
// None of them fails towards its caller: a refused answer shows its message as a toast and
// gives an empty result; a malformed answer gives an empty result and a log line; one
// malformed entry of a list is skipped and logged, the rest still read.

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"
#include "app/state/play_records.h"

struct ApiResult;

// The readers of the answers (the fetches below run them).
std::optional<PlayToolConfig> readPlayToolConfig(const ApiResult& answer);
QList<PlayTemplateGroup> readPlayTemplateGroups(const ApiResult& answer);
QList<PlayTemplate> readPlayTemplates(const ApiResult& answer);
QList<PlayModel> readPlayModels(const ApiResult& answer);

Task<std::optional<PlayToolConfig>> fetchPlayToolConfig(QString moduleType);
Task<QList<PlayTemplateGroup>> fetchPlayTemplateGroups(QString moduleType);
// `templateId` is sent only when it is not empty.
Task<QList<PlayTemplate>> fetchPlayTemplates(QString moduleType, QString templateId = {});
Task<QList<PlayModel>> fetchPlayModels(QString moduleType);
