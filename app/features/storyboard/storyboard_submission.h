#pragma once
// The end of a storyboard creation, shared by the segment editor and the intercept page: the
// path a submission goes to, the new work its answer names, and the route change to that
// work's detail page.

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <optional>

#include "app/state/works_records.h"

// "/tweetText2Video/submitVideoMix" for module type "videomix", else
// "/tweetText2Video/submitText2Video".
QString storyboardSubmitPath(const std::optional<ModuleInfo>& module);

// The work an accepted submission made: its works_id in status "0", the creation's
// xiaoshuo_id and the local work's cover and sizes. None when the answer names no work; a
// works_id that is not a text raises JsonTypeError.
std::optional<VideoWorksInfo> submittedStoryboardWork(const QJsonValue& data, const VideoWorksInfo& local,
                                                      const QString& xiaoshuoId);

// Closes the creation routes (keeping "/toolHistory" and "/toolGenerate"), shows the mine
// page's video works and opens the work's detail page; `returnLog` and the detail page's
// result are logged when it returns.
void openSubmittedStoryboardWork(const VideoWorksInfo& work, const std::optional<ModuleInfo>& module,
                                 const QString& returnLog);
