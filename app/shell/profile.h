#pragma once
// The account profile: applying a "/account/profile" answer to AppState and the profile
// links, the activity banner's visibility, and the checked opening of the links the profile
// delivers (back-end texts: only web addresses open, and the feedback link may be an e-mail
// address).

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <optional>

#include "app/core/task.h"

struct ApiResult;
struct AppState;

// The time (ms since the epoch) the user last closed the activity banner.
inline constexpr char kActivityRevelCloseTimeKey[] = "ACTIVITY_REVEL_CLOSE_TIME";

// Applies a successful answer's data object; returns it. A failed answer or one without data
// changes nothing and returns false. An object the back end sends as an empty list is
// skipped. A value of the wrong kind raises JsonTypeError at its step: the steps before stay
// applied, the later ones do not run.
QJsonValue applyAccountProfile(AppState& state, const ApiResult& result);

// Recomputes state.bannerVisible from the banner and ACTIVITY_REVEL_CLOSE_TIME. A stored
// time outside the representable date range is removed (logged) and the banner shows.
void checkRevel(AppState& state);

// A profile or banner link as an address to open: an http or https address with a host;
// none for anything else (local files, custom schemes, plain text).
std::optional<QString> profileLinkAddress(const QString& link);
// The feedback link: a web address as it stands; else, when the text is a plain e-mail
// address, "mailto:" and the address; none otherwise (so no mailto header can ride along).
std::optional<QString> feedbackAddress(const QString& feedback);

// Opens a web link in "/webview" with `title`; false (and nothing opens) for anything else.
bool openProfileLink(const QString& link, const QString& title = {});
// The mail a feedback address gets.
struct FeedbackMail {
  QString subject;
  QString body;
};
// A mailto link to a plain address whose only query pairs are `subject` and `body`, each
// percent-encoded, so no text can add pairs (copies, attachments) of its own.
QUrl feedbackMailUrl(const QString& address, const FeedbackMail& mail);

enum class FeedbackOpen {
  webview,        // a web address, opened in "/webview"
  mail,           // the mail program took the mail
  noMailProgram,  // the launcher answered that no program takes it
  failed,         // a refused feedback text or a launcher error
};
// Opens the profile's feedback link: a web address in "/webview" with `title`, an e-mail
// address as `mail` in the mail program (URL launcher).
Task<FeedbackOpen> openFeedbackLink(QString title = {}, FeedbackMail mail = {});
