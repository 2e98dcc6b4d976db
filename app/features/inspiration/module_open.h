#pragma once
// The one way a creation module is opened, from the create home, the quick strip, the
// inspiration feed's make-same, a work's repeat or a task detail: openModule() picks the page
// by the module's dispatch key; the jumps open one page each. Renew data travels as a JSON
// map until the post-data records exist. A route that is already on top is not pushed again
// and its return callback does not run.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/module_kind.h"
#include "app/state/sora_post_data.h"

struct ModuleInfo;
struct AVTCPostData;

using RenewData = std::optional<QJsonObject>;
using ReturnCallback = std::function<void()>;

// The kind of `page` when it is not empty, else of `type`.
ModuleKind dispatchKey(const ModuleInfo& module);
ModuleKind dispatchKey(const QString& type, const QString& page);

// The dispatch. `checkGuide` only matters for the talking-head kinds (the create home passes
// true, the quick strip false). An unsupported key shows the global_client_not_support toast.
void openModule(const ModuleInfo& module, bool checkGuide = false);

void jumpToMusicCreate(const ModuleInfo& module, RenewData renewData = std::nullopt);
void jumpToPaintCreate(const ModuleInfo& module, ReturnCallback onReturn,
                       RenewData renewData = std::nullopt);
void jumpToVideoExtract(const ModuleInfo& module, const QString& pageTitle, ReturnCallback onReturn);
void jumpToVideoShow(const ModuleInfo& module, ReturnCallback onReturn,
                     RenewData renewData = std::nullopt);
// The same with the renew data as a JSON text (a dance work's params).
void jumpToVideoShow(const ModuleInfo& module, ReturnCallback onReturn, const QString& renewText);
// `tag`: the shared-element tag; textVideoHeroTag(type, "") when none is given.
// `renewData` crosses as "renew_data", the same object.
void jumpToTextVideoCreate(const ModuleInfo& module, ReturnCallback onReturn,
                           std::optional<QString> tag = std::nullopt,
                           std::shared_ptr<AVTCPostData> renewData = nullptr);
// `renewData` crosses as "renew_data", the record's map.
void jumpToShortDrama(const ModuleInfo& module, ReturnCallback onReturn,
                      const std::optional<SoraCommonPostData>& renewData = std::nullopt);
void jumpToLipSync(const ModuleInfo& module, ReturnCallback onReturn);
// With `checkGuide`, the guide page of the module's `type` opens until its guide was passed.
void jumpToOralVideo(const ModuleInfo& module, ReturnCallback onReturn, bool checkGuide = false,
                     RenewData renewData = std::nullopt);
// Tab switches of the main frame (chat tab, tools tab) carrying {module_info}.
void jumpToAiChat(const ModuleInfo& module);
void jumpToWritingTools(const ModuleInfo& module);

// The route jumpToOralVideo takes for `module`.
QString oralVideoRoute(const ModuleInfo& module, bool checkGuide);
QString textVideoHeroTag(const QString& first, const QString& second);
