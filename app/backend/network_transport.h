#pragma once
// One POST over QNetworkAccessManager with the client's time-outs on the Clock: the connect
// time-out runs from the moment the socket starts connecting until the request is sent; the
// receive time-out counts from the last bytes that arrived (for a streamed body, from the
// last whole piece its reader took, so a long stream lives on and a trickle does not). Each
// request is sent once at most (SendOnceBody): a connection that closes after it went is a
// connection error. Statuses outside 200-299 fail once, as "bad response". Cancel tokens
// abort. A plain
// answer over kMaxReplyBytes reads as an unreadable reply and a streamed one over
// kMaxStreamedReplyBytes fails its stream; either is cut as soon as it is known to be too long.

#include <functional>
#include <memory>

#include "app/backend/http_types.h"
#include "app/core/task.h"

class QNetworkAccessManager;
class QNetworkReply;

// The one network access manager of the process (UI thread).
QNetworkAccessManager& networkAccessManager();

// Sends `request` and completes with the raw reply: for a plain request once the body is
// complete, for a streamed one as soon as the headers are in (the body follows on its stream).
Task<HttpResult> sendOverNetwork(ApiRequest request);

// The time-outs of one transfer, on appClock() so that tests step them: the connect time-out
// from the socket's first connect until the request is sent (for an empty body, whose sending
// Qt does not report, the receive time-out runs from the connect instead), the receive
// time-out since bytes (or, for a streamed body, whole pieces) last arrived (from the moment the request is sent, so a request queued behind the host's
// busy connections does not run it), and the deadline from watch(). The first to expire calls
// onExpired once; nothing fires after stop() or once this object is gone.
class TransferTimeouts {
 public:
  enum class Expiry { connect, receive, deadline };
  struct Limits {
    int connectMs = 0;  // 0: no connect time-out
    int receiveMs = kReceiveTimeoutMs;
    int deadlineMs = kRequestDeadlineMs;
    // Qt reports no sending of an empty body: its wait counts as receiving from the start.
    bool emptyBody = false;
  };

  TransferTimeouts(Limits limits, std::function<void(Expiry)> onExpired);
  ~TransferTimeouts();
  TransferTimeouts(const TransferTimeouts&) = delete;
  TransferTimeouts& operator=(const TransferTimeouts&) = delete;

  // Starts the deadline and follows the reply's progress.
  void watch(QNetworkReply* reply);
  // Drops the deadline alone (a streamed body may run as long as it keeps coming).
  void endDeadline();
  // From now on bytes alone no longer restart the receive time-out: only piecesArrived()
  // does, so a body that trickles without ever completing a piece still times out.
  void countPiecesOnly();
  void pieceArrived();
  void stop();
  // The failure text of an expiry: "receive timeout 20000 ms".
  QString describe(Expiry expiry) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> d_;
};
