#include "app/backend/network_transport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include "app/backend/byte_stream.h"
#include "app/core/clock.h"
#include "app/core/json.h"

QNetworkAccessManager& networkAccessManager() {
  static QPointer<QNetworkAccessManager> nam;
  if (!nam) nam = new QNetworkAccessManager(QCoreApplication::instance());
  return *nam;
}

namespace {

bool isJsonMime(const QByteArray& contentType) {
  QByteArray mime = contentType;
  if (const qsizetype semi = mime.indexOf(';'); semi >= 0) mime.truncate(semi);
  mime = mime.trimmed().toLower();
  return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

// Lives from the post until the transfer is over; deletes itself.
class NetworkCall : public QObject {
 public:
  NetworkCall(ApiRequest request, Completer<HttpResult> done)
      : request_(std::move(request)), done_(std::move(done)) {}

  ~NetworkCall() override {
    stopTimer(connectTimer_);
    stopTimer(receiveTimer_);
    stopTimer(deadlineTimer_);
    if (cancelId_ && request_.cancelToken) request_.cancelToken->removeOnCancel(cancelId_);
  }

  void start() {
    if (request_.cancelToken && request_.cancelToken->isCancelled()) {
      finishWith(HttpFailure{FailureKind::cancel, QStringLiteral("the request was cancelled"), 0});
      deleteLater();
      return;
    }
    QNetworkRequest nr{QUrl(request_.url())};
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    nr.setHeader(QNetworkRequest::ContentTypeHeader, request_.contentType);
    for (const auto& [name, value] : request_.headers.items()) nr.setRawHeader(name, value);

    reply_ = networkAccessManager().post(nr, request_.encodedForm());
    reply_->setParent(this);
    deadlineTimer_ = startTimer(request_.deadlineMs, FailureKind::receiveTimeout, &deadlineTimer_);
    connect(reply_, &QNetworkReply::socketStartedConnecting, this, [this] {
      if (!connectTimer_)
        connectTimer_ = startTimer(request_.connectTimeoutMs, FailureKind::connectionTimeout, &connectTimer_);
    });
    connect(reply_, &QNetworkReply::requestSent, this, [this] {
      stopTimer(connectTimer_);
      bytesArrived();
    });
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
      bytesArrived();
      if (request_.streamReply) headersIn();
    });
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
      bytesArrived();
      if (request_.streamReply) readStream();
    });
    connect(reply_, &QNetworkReply::finished, this, [this] { finished(); });

    if (request_.cancelToken) {
      QPointer<NetworkCall> self(this);
      cancelId_ = request_.cancelToken->onCancel([self] {
        if (self) self->abortWith(FailureKind::cancel);
      });
    }
  }

 private:
  // `slot` is the member that holds the timer; it is cleared when the timer fires.
  TimerId startTimer(int ms, FailureKind kind, TimerId* slot) {
    QPointer<NetworkCall> self(this);
    return appClock().startTimer(ms, false, [self, kind, slot] {
      if (!self) return;
      *slot = 0;
      if (slot == &self->deadlineTimer_) self->pastDeadline_ = true;
      self->abortWith(kind);
    });
  }

  void stopTimer(TimerId& id) {
    if (id) appClock().stopTimer(id);
    id = 0;
  }

  void bytesArrived() {
    if (connectTimer_ || abortReason_) return;  // still connecting, or already ending
    stopTimer(receiveTimer_);
    receiveTimer_ = startTimer(request_.receiveTimeoutMs, FailureKind::receiveTimeout, &receiveTimer_);
  }

  void abortWith(FailureKind kind) {
    if (abortReason_ || !reply_ || reply_->isFinished()) return;
    abortReason_ = kind;
    reply_->abort();  // finished() follows, synchronously or soon
  }

  int status() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

  HeaderList replyHeaders() const {
    HeaderList h;
    for (const auto& [name, value] : reply_->rawHeaderPairs()) h.add(name, value);
    return h;
  }

  HttpFailure failure() const {
    if (abortReason_) {
      switch (*abortReason_) {
        case FailureKind::connectionTimeout:
          return {*abortReason_, QStringLiteral("connection timeout %1 ms").arg(request_.connectTimeoutMs), 0};
        case FailureKind::receiveTimeout:
          if (pastDeadline_)
            return {*abortReason_, QStringLiteral("deadline %1 ms").arg(request_.deadlineMs), 0};
          return {*abortReason_, QStringLiteral("receive timeout %1 ms").arg(request_.receiveTimeoutMs), 0};
        default:
          return {FailureKind::cancel, QStringLiteral("the request was cancelled"), 0};
      }
    }
    const int code = status();
    if (code != 0 && (code < 200 || code > 299))
      return {FailureKind::badResponse, QStringLiteral("status %1").arg(code), code};
    switch (reply_->error()) {
      case QNetworkReply::SslHandshakeFailedError:
        return {FailureKind::badCertificate, reply_->errorString(), 0};
      case QNetworkReply::TimeoutError:
        return {FailureKind::receiveTimeout, reply_->errorString(), 0};
      case QNetworkReply::OperationCanceledError:
        return {FailureKind::cancel, reply_->errorString(), 0};
      case QNetworkReply::ConnectionRefusedError:
      case QNetworkReply::RemoteHostClosedError:
      case QNetworkReply::HostNotFoundError:
      case QNetworkReply::TemporaryNetworkFailureError:
      case QNetworkReply::NetworkSessionFailedError:
      case QNetworkReply::ProxyConnectionRefusedError:
      case QNetworkReply::ProxyConnectionClosedError:
      case QNetworkReply::ProxyNotFoundError:
      case QNetworkReply::UnknownNetworkError:
        return {FailureKind::connectionError, reply_->errorString(), 0};
      default:
        return {FailureKind::unknown, reply_->errorString(), 0};
    }
  }

  // A streamed reply goes to the caller as soon as its status and headers are known.
  void headersIn() {
    if (delivered_ || abortReason_) return;
    const int code = status();
    if (code == 0) return;
    if (code < 200 || code > 299) {
      abortReason_.reset();
      finishWith(HttpFailure{FailureKind::badResponse, QStringLiteral("status %1").arg(code), code});
      reply_->abort();
      return;
    }
    QPointer<NetworkCall> self(this);
    auto stream = std::make_shared<ByteStream>([self] {
      if (self) self->abortWith(FailureKind::cancel);
    });
    stream_ = stream;
    ApiReply r;
    r.request = request_;
    r.status = code;
    r.headers = replyHeaders();
    r.stream = stream;
    delivered_ = true;
    stopTimer(deadlineTimer_);  // the answer's body may run as long as it keeps coming
    done_.complete(HttpResult::success(std::move(r)));
  }

  void readStream() {
    if (!delivered_) headersIn();
    if (auto s = stream_.lock()) {
      const QByteArray chunk = reply_->readAll();
      if (!chunk.isEmpty()) s->push(chunk);
    }
  }

  void finished() {
    stopTimer(connectTimer_);
    stopTimer(receiveTimer_);
    stopTimer(deadlineTimer_);
    const int code = status();
    const bool failed = reply_->error() != QNetworkReply::NoError || abortReason_ ||
                        (code != 0 && (code < 200 || code > 299));
    if (request_.streamReply) {
      if (!failed && !delivered_) headersIn();
      if (delivered_) {
        if (auto s = stream_.lock()) {
          if (failed) {
            s->fail(failure());
          } else {
            const QByteArray rest = reply_->readAll();
            if (!rest.isEmpty()) s->push(rest);
            s->end();
          }
        }
      } else {
        finishWith(failed ? failure()
                          : HttpFailure{FailureKind::unknown, QStringLiteral("no reply"), 0});
      }
    } else if (failed) {
      finishWith(failure());
    } else {
      ApiReply r;
      r.request = request_;
      r.status = status();
      r.headers = replyHeaders();
      const QByteArray body = reply_->readAll();
      const auto contentType = r.headers.value("content-type");
      std::optional<QJsonValue> parsed;
      if (contentType && isJsonMime(*contentType)) parsed = json::parse(body);
      // A JSON content type whose body does not parse reaches the caller as text, which
      // reads as an unreadable reply.
      r.data = parsed ? *parsed : QJsonValue(QString::fromUtf8(body));
      finishWith(std::move(r));
    }
    deleteLater();
  }

  void finishWith(HttpFailure f) {
    if (!done_.isCompleted()) done_.complete(HttpResult::failed(std::move(f)));
  }
  void finishWith(ApiReply r) {
    if (!done_.isCompleted()) done_.complete(HttpResult::success(std::move(r)));
  }

  ApiRequest request_;
  Completer<HttpResult> done_;
  QNetworkReply* reply_ = nullptr;
  TimerId connectTimer_ = 0;
  TimerId receiveTimer_ = 0;
  TimerId deadlineTimer_ = 0;
  bool pastDeadline_ = false;
  quint64 cancelId_ = 0;
  std::optional<FailureKind> abortReason_;
  bool delivered_ = false;
  std::weak_ptr<ByteStream> stream_;
};

}  // namespace

Task<HttpResult> sendOverNetwork(ApiRequest request) {
  Completer<HttpResult> done;
  auto* call = new NetworkCall(std::move(request), done);
  call->start();
  co_return co_await done.task();
}
