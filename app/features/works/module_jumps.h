#pragma once
// Jumps from a module descriptor to its creation page. Every jump opens its route with exactly
// {module_info: the ModuleInfo itself, renew_data: the renew data or null}. A tool page's renew
// data is a PlayPostData; a video page's is its post-data record's map (the text-to-video
// page still takes a map as given). A route that is already the current one is
// not opened again.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "app/state/play_records.h"

struct ModuleInfo;
struct SoraCommonPostData;
struct SoraFramesPostData;
struct SoraEffectPostData;
struct SoraTextPostData;
struct SoraImagePostData;

// The tool page of `key` (the module's page, else its type); nullopt when no tool has it.
std::optional<QString> toolRouteFor(const QString& key);
// The video page of a module type (any unknown type: the image-to-video generator).
QString videoRouteFor(const QString& type);

// Opens the module's AI image tool page; an unknown key shows the global_client_not_support
// toast and opens nothing.
void openToolPage(const ModuleInfo& module, const std::optional<PlayPostData>& renewData = std::nullopt);
// Opens the module's video generator page (chosen by `type` alone); `onReturn` runs when the
// page is closed. `renewData`: that page's post data map, or none.
void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn = {},
                   std::optional<QJsonObject> renewData = std::nullopt);
// The same with a post-data record, which crosses as its toJson map.
void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraCommonPostData& renewData);
void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraImagePostData& renewData);
void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraFramesPostData& renewData);
void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraEffectPostData& renewData);
void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraTextPostData& renewData);
// Opens the tool or picture-to-video page of the module pre-filled with one picture; any
// other module does nothing.
void openWithImage(const ModuleInfo& module, const QString& imageUrl);

