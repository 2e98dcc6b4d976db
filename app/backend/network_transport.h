#pragma once
// One POST over QNetworkAccessManager with the client's time-outs on the Clock: the connect
// time-out runs from the moment the socket starts connecting until the request is sent; the
// receive time-out counts from the last bytes that arrived (a long stream that keeps sending
// lives on). Statuses outside 200-299 fail as "bad response". Cancel tokens abort.

#include "app/backend/http_types.h"
#include "app/core/task.h"

class QNetworkAccessManager;

// The one network access manager of the process (UI thread).
QNetworkAccessManager& networkAccessManager();

// Sends `request` and completes with the raw reply: for a plain request once the body is
// complete, for a streamed one as soon as the headers are in (the body follows on its stream).
Task<HttpResult> sendOverNetwork(ApiRequest request);
