#pragma once
// The jumps that make a lip-sync work again: to the template page when the work used one of
// the back end's templates (looked up by id first), to the custom page otherwise. Callers read
// the work's or example's post data with LipSyncSubmit::fromJson and take the template jump
// when its template_id is not empty.
//
// Both open their page by route name; a route already on top opens nothing and the callback
// never runs. Otherwise the callback runs once the opened page has closed.

#include <QtCore/QString>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/state/lipsync_records.h"

struct ModuleInfo;

// Posts "/tweetLipsSync/templateInfo" {template_id}: the answer's `template` when it is a map
// of texts; nothing for a failure, a list, or a template the reader refuses (logged). Never
// fails towards its caller.
Task<std::optional<LipSyncTemplate>> fetchLipSyncTemplate(QString templateId);

// Shows the loading overlay while the template is looked up and hides it before any page
// opens; then "/aiVideoLipSyncCreate" {module_info, demo_info} with the fetched template, or
// the lip-sync home "/aiVideoLipSync" {module_info} when none came back.
Task<> openLipSyncTemplate(ModuleInfo module, std::function<void()> onReturn, LipSyncTemplate demo);

// Opens "/aiVideoLipSyncCustom" {module_info, renew_data: the post data's map}.
Task<> openLipSyncCustom(ModuleInfo module, std::function<void()> onReturn, LipSyncSubmit renewData);
