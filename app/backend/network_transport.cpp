/*
 * Sends one POST through Qt's network classes and reports its outcome through a Completer.
 * NetworkCall owns the reply and collects its body, or, for a streamed request, hands over a
 * ByteStream once the headers are in and pushes later bytes into it. TransferTimeouts watches the
 * same reply and calls back when a limit runs out. Time-outs, cancelling and the size limit abort
 * the reply after noting why, and finished() then chooses the outcome and schedules the call's
 * deletion.
 */
#include "app/backend/network_transport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <utility>

#include "app/backend/byte_stream.h"
#include "app/backend/send_once_body.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"

QNetworkAccessManager& networkAccessManager() {
  // The manager is a child of the application and is destroyed with it; QPointer then reads null,
  // so a later call makes a new one instead of using a dead pointer.
  static QPointer<QNetworkAccessManager> nam;
  if (!nam) nam = new QNetworkAccessManager(QCoreApplication::instance());
  return *nam;
}

// ---- TransferTimeouts

struct TransferTimeouts::Impl : std::enable_shared_from_this<Impl> {
  Limits limits;
  std::function<void(Expiry)> onExpired;
  ClockTimer connect;
  ClockTimer receive;
  ClockTimer deadline;
  // Once set it stays set, and start() then does nothing, so late signals from the reply cannot
  // arm a timer again.
  bool over = false;
  bool piecesOnly = false;

  ClockTimer& slot(Expiry e) {
    switch (e) {
      case Expiry::connect: return connect;
      case Expiry::receive: return receive;
      case Expiry::deadline: break;
    }
    return deadline;
  }

  void start(Expiry e, int ms) {
    // A limit of zero or less means that this timer is not used.
    if (over || ms <= 0) return;
    slot(e).start(ms, false, [this, e] { expire(e); });  // our timers end with us
  }

  void halt(Expiry e) { slot(e).stop(); }

  void stopAll() {
    over = true;
    halt(Expiry::connect);
    halt(Expiry::receive);
    halt(Expiry::deadline);
  }

  void expire(Expiry e) {
    if (over) return;
    // Stopped before the callback, because aborting the reply there can emit signals that would
    // otherwise start the timers again.
    stopAll();
    const auto keep = shared_from_this();  // the callback may end the transfer, and us with it
    if (onExpired) onExpired(e);
  }

  void bytesArrived() {
    if (over || connect.isActive() || piecesOnly) return;  // still connecting, over, or counting pieces
    start(Expiry::receive, limits.receiveMs);
  }

  void connecting() {
    // A further connection attempt does not extend a running connect limit. With an empty body the
    // receive limit covers connecting too, so running out of time there is not reported as a
    // connection time-out.
    if (connect.isActive()) return;
    if (limits.emptyBody)
      start(Expiry::receive, limits.receiveMs);
    else
      start(Expiry::connect, limits.connectMs);
  }
};

TransferTimeouts::TransferTimeouts(Limits limits, std::function<void(Expiry)> onExpired)
    : d_(std::make_shared<Impl>()) {
  d_->limits = limits;
  d_->onExpired = std::move(onExpired);
}

// expire() may keep Impl alive a little longer than this object; stopping it here ensures that no
// timer calls back into an owner that is gone.
TransferTimeouts::~TransferTimeouts() { d_->stopAll(); }

void TransferTimeouts::watch(QNetworkReply* reply) {
  // The deadline runs from this call, so waiting for a socket counts towards it, whereas the
  // connect limit starts with the socket.
  d_->start(Expiry::deadline, d_->limits.deadlineMs);
  // The connections last as long as the reply, which may outlive this object; a weak pointer turns
  // a late signal into nothing.
  std::weak_ptr<Impl> weak = d_;
  QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, [weak] {
    if (const auto d = weak.lock()) d->connecting();
  });
  QObject::connect(reply, &QNetworkReply::requestSent, reply, [weak] {
    if (const auto d = weak.lock()) {
      // Must come first: bytesArrived() returns without starting the receive limit while the
      // connect timer is active.
      d->halt(Expiry::connect);
      d->bytesArrived();
    }
  });
  const auto arrived = [weak] {
    if (const auto d = weak.lock()) d->bytesArrived();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, arrived);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, arrived);
}

void TransferTimeouts::endDeadline() { d_->halt(Expiry::deadline); }

void TransferTimeouts::countPiecesOnly() { d_->piecesOnly = true; }

void TransferTimeouts::pieceArrived() {
  if (!d_->over) d_->start(Expiry::receive, d_->limits.receiveMs);
}

void TransferTimeouts::stop() { d_->stopAll(); }

QString TransferTimeouts::describe(Expiry expiry) const {
  switch (expiry) {
    case Expiry::connect: return QStringLiteral("connection timeout %1 ms").arg(d_->limits.connectMs);
    case Expiry::receive: return QStringLiteral("receive timeout %1 ms").arg(d_->limits.receiveMs);
    case Expiry::deadline: break;
  }
  return QStringLiteral("deadline %1 ms").arg(d_->limits.deadlineMs);
}

// ---- sendOverNetwork

namespace {

bool isJsonMime(const QByteArray& contentType) {
  QByteArray mime = contentType;
  // Parameters are cut off before comparing: "application/problem+json; charset=utf-8" becomes
  // "application/problem+json" and counts as JSON.
  if (const qsizetype semi = mime.indexOf(';'); semi >= 0) mime.truncate(semi);
  mime = mime.trimmed().toLower();
  return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

bool isSuccessStatus(int code) { return code >= 200 && code <= 299; }

// Lives from the post until the transfer is over; deletes itself.
class NetworkCall : public QObject {
 public:
  NetworkCall(ApiRequest request, Completer<HttpResult> done)
      : request_(std::move(request)),
        done_(std::move(done)),
        timeouts_({request_.connectTimeoutMs, request_.receiveTimeoutMs, request_.deadlineMs,
                   request_.encodedForm().isEmpty()},
                  [this](TransferTimeouts::Expiry e) { expired(e); }) {}

  ~NetworkCall() override {
    // The token may outlive this call, so its callback is taken back here.
    if (cancelId_ && request_.cancelToken) request_.cancelToken->removeOnCancel(cancelId_);
  }

  void start() {
    // A token cancelled beforehand completes the result at once, and nothing is posted.
    if (request_.cancelToken && request_.cancelToken->isCancelled()) {
      finishWith(HttpFailure{FailureKind::cancel, QStringLiteral("the request was cancelled"), 0});
      deleteLater();
      return;
    }
    QNetworkRequest nr{QUrl(request_.url())};
    // Redirects are not followed: a 302 comes back as it is and, lying outside 200 to 299, ends as
    // badResponse with "status 302".
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    nr.setHeader(QNetworkRequest::ContentTypeHeader, request_.contentType);
    for (const auto& [name, value] : request_.headers.items()) nr.setRawHeader(name, value);

    // Sent once at most: see SendOnceBody.
    auto* body = new SendOnceBody(request_.encodedForm());
    reply_ = networkAccessManager().post(nr, body);
    // Qt reads the body while sending, so it must live as long as the reply. With the reply as
    // this object's child, deleting the call frees all three.
    body->setParent(reply_);
    reply_->setParent(this);
    timeouts_.watch(reply_);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
      // An answer whose declared length is over the limit is stopped before its body is read; one
      // without a declared length is caught by counting in withinLimit().
      if (declaredTooLong()) {
        cut();
        return;
      }
      if (request_.streamReply) headersIn();
    });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { readBody(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { finished(); });

    if (request_.cancelToken) {
      QPointer<NetworkCall> self(this);
      cancelId_ = request_.cancelToken->onCancel([self] {
        if (self) self->abortWith(FailureKind::cancel, QStringLiteral("the request was cancelled"));
      });
    }
  }

 private:
  void expired(TransferTimeouts::Expiry e) {
    // Both the receive limit and the deadline report receiveTimeout; the description tells them
    // apart, for example "deadline 60000 ms".
    const FailureKind kind = e == TransferTimeouts::Expiry::connect ? FailureKind::connectionTimeout
                                                                    : FailureKind::receiveTimeout;
    abortWith(kind, timeouts_.describe(e));
  }

  void abortWith(FailureKind kind, const QString& description) {
    // The first reason wins: a cancel after a time-out changes nothing. The reason is stored
    // before abort(), since finished() may run inside that call and reads it.
    if (abortReason_ || cut_ || !reply_ || reply_->isFinished()) return;
    abortReason_ = HttpFailure{kind, description, 0};
    timeouts_.stop();
    // finished() follows, synchronously or soon; a reply Qt has already failed ends by itself.
    if (reply_->error() == QNetworkReply::NoError) reply_->abort();
  }

  qint64 limit() const { return request_.streamReply ? kMaxStreamedReplyBytes : kMaxReplyBytes; }

  bool declaredTooLong() const {
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && length.toLongLong() > limit();
  }

  // Past the limit nothing more is read: the transfer stops here.
  void cut() {
    if (cut_ || abortReason_) return;
    // Set before abort() for the same reason as in abortWith(): finished() may run within it and
    // must already see the cut.
    cut_ = true;
    timeouts_.stop();
    log("sendOverNetwork reply cut past ", limit(), " bytes ", addressForLog(request_.url()));
    if (!reply_->isFinished() && reply_->error() == QNetworkReply::NoError) reply_->abort();
  }

  // Counts what arrived; false once the answer is past its limit (and cut).
  bool withinLimit(qsizetype bytes) {
    received_ += bytes;
    // An answer of exactly the limit passes. The chunk that crosses it is dropped whole, so
    // neither the body nor the stream receives part of it.
    if (received_ <= limit()) return true;
    cut();
    return false;
  }

  // Gives 0 while no status has arrived, which the callers take as "not known yet".
  int status() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

  HeaderList replyHeaders() const {
    HeaderList h;
    for (const auto& [name, value] : reply_->rawHeaderPairs()) h.add(name, value);
    return h;
  }

  HttpFailure failure() const {
    // Our own reason comes first, because Qt reports any abort as a cancelled operation, a
    // time-out included. The HTTP status comes before Qt's error, so a 404 reads "status 404" and
    // not Qt's text.
    if (abortReason_) return *abortReason_;
    const int code = status();
    if (code != 0 && !isSuccessStatus(code))
      return {FailureKind::badResponse, QStringLiteral("status %1").arg(code), code};
    if (cut_)
      return {FailureKind::badResponse, QStringLiteral("the answer passed %1 bytes").arg(limit()), code};
    if (reply_->error() == QNetworkReply::ContentReSendError)
      return {FailureKind::connectionError, QStringLiteral("the connection closed after the request was sent"), 0};
    // Qt's texts may name the address, query and all.
    const QString text = addressesForLog(reply_->errorString());
    switch (reply_->error()) {
      case QNetworkReply::SslHandshakeFailedError:
        return {FailureKind::badCertificate, text, 0};
      case QNetworkReply::TimeoutError:
        return {FailureKind::receiveTimeout, text, 0};
      case QNetworkReply::OperationCanceledError:
        return {FailureKind::cancel, text, 0};
      case QNetworkReply::ConnectionRefusedError:
      case QNetworkReply::RemoteHostClosedError:
      case QNetworkReply::HostNotFoundError:
      case QNetworkReply::TemporaryNetworkFailureError:
      case QNetworkReply::NetworkSessionFailedError:
      case QNetworkReply::ProxyConnectionRefusedError:
      case QNetworkReply::ProxyConnectionClosedError:
      case QNetworkReply::ProxyNotFoundError:
      case QNetworkReply::UnknownNetworkError:
        return {FailureKind::connectionError, text, 0};
      default:
        return {FailureKind::unknown, text, 0};
    }
  }

  // A streamed reply goes to the caller as soon as its status and headers are known.
  void headersIn() {
    // Called from both metaDataChanged and readBody(); the flag makes the second call do nothing.
    if (delivered_ || abortReason_ || cut_) return;
    const int code = status();
    if (code == 0) return;
    if (!isSuccessStatus(code)) {
      finishWith(HttpFailure{FailureKind::badResponse, QStringLiteral("status %1").arg(code), code});
      // Not aborted: Qt ends an error status by itself a moment later, and an abort that
      // crosses that end makes the reply fail twice. The rest of the body is not kept.
      return;
    }
    // The caller may hold the stream longer than this call exists, so the stream's callbacks refer
    // to it through a QPointer.
    QPointer<NetworkCall> self(this);
    auto stream = std::make_shared<ByteStream>([self] {
      if (self) self->abortWith(FailureKind::cancel, QStringLiteral("the request was cancelled"));
    });
    stream->onPieceTaken([self] {
      if (self) self->timeouts_.pieceArrived();
    });
    // Held weakly, so the reader decides how long the stream lives; once it lets go, later bytes
    // are read and dropped.
    stream_ = stream;
    ApiReply r;
    r.request = request_;
    r.status = code;
    r.headers = replyHeaders();
    r.stream = stream;
    delivered_ = true;
    // The answer's body may run as long as whole pieces keep coming.
    timeouts_.endDeadline();
    timeouts_.countPiecesOnly();
    timeouts_.pieceArrived();
    // Comes last, so that the flag, the stream and the timers are already in their streaming state
    // whenever the waiting code runs.
    done_.complete(HttpResult::success(std::move(r)));
  }

  // Takes what has arrived: into the body, or on to the stream.
  void readBody() {
    if (cut_ || abortReason_) return;
    // The stream has to exist before the first chunk is taken, or these bytes would have nowhere
    // to go.
    if (request_.streamReply && !delivered_) headersIn();
    // Read even when nobody takes it: the body of an error status on a streamed request is drained
    // here and dropped.
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty() || !withinLimit(chunk.size())) return;
    if (!request_.streamReply) {
      body_ += chunk;
    } else if (auto s = stream_.lock()) {
      s->push(chunk);
    }
  }

  void finished() {
    // Also keeps headersIn(), should readBody() below reach it, from arming the receive timer
    // again.
    timeouts_.stop();
    const int code = status();
    // The status is checked as well as Qt's error, because an unfollowed redirect can finish
    // without one.
    bool failed = reply_->error() != QNetworkReply::NoError || abortReason_ || cut_ ||
                  (code != 0 && !isSuccessStatus(code));
    if (!failed) {
      readBody();  // the last bytes may come with the end
      failed = cut_;
    }
    if (request_.streamReply) {
      // The result was completed when the headers came in, so the ending can reach the caller
      // through the stream alone.
      if (delivered_) {
        if (auto s = stream_.lock()) {
          if (failed)
            s->fail(failure());
          else
            s->end();
        }
      } else {
        finishWith(failed ? failure()
                          : HttpFailure{FailureKind::unknown, QStringLiteral("no reply"), 0});
      }
    } else if (cut_ && (code == 0 || isSuccessStatus(code))) {
      // Too long to read: it reaches the caller as an unreadable reply, like one that does
      // not parse.
      finishWith(replyWithData(QJsonValue(QString())));
    } else if (failed) {
      finishWith(failure());
    } else {
      ApiReply r = replyWithData(QJsonValue());
      const QByteArray body = std::exchange(body_, QByteArray());
      const auto contentType = r.headers.value("content-type");
      std::optional<QJsonValue> parsed;
      // The content type decides: JSON text sent as text/plain stays a string, which apiResultOf()
      // then treats as unreadable.
      if (contentType && isJsonMime(*contentType)) parsed = json::parse(body);
      // A JSON content type whose body does not parse reaches the caller as text, which
      // reads as an unreadable reply.
      r.data = parsed ? *parsed : QJsonValue(QString::fromUtf8(body));
      finishWith(std::move(r));
    }
    // Deferred because this runs inside a signal of the reply, which is a child of this object.
    deleteLater();
  }

  ApiReply replyWithData(QJsonValue data) const {
    ApiReply r;
    r.request = request_;
    r.status = status();
    r.headers = replyHeaders();
    r.data = std::move(data);
    return r;
  }

  void finishWith(HttpFailure f) {
    // Completes at most once, so an outcome already delivered stands.
    if (!done_.isCompleted()) done_.complete(HttpResult::failed(std::move(f)));
  }
  void finishWith(ApiReply r) {
    if (!done_.isCompleted()) done_.complete(HttpResult::success(std::move(r)));
  }

  // Members are initialised in the order declared, and the limits given to timeouts_ are read from
  // request_, so request_ must stay before it.
  ApiRequest request_;
  Completer<HttpResult> done_;
  TransferTimeouts timeouts_;
  QNetworkReply* reply_ = nullptr;
  // Zero means that no cancel callback is registered.
  quint64 cancelId_ = 0;
  std::optional<HttpFailure> abortReason_;
  bool cut_ = false;
  bool delivered_ = false;
  // Counted apart from body_, which stays empty for a streamed answer.
  qint64 received_ = 0;
  QByteArray body_;
  std::weak_ptr<ByteStream> stream_;
};

}  // namespace

Task<HttpResult> sendOverNetwork(ApiRequest request) {
  Completer<HttpResult> done;
  auto* call = new NetworkCall(std::move(request), done);
  // The call may have finished and scheduled its own deletion before start() returns, so the
  // pointer is not used after this line.
  call->start();
  co_return co_await done.task();
}
