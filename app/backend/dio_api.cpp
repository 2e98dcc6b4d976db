/*
 * Builds the shared back-end client and turns transfer outcomes into ApiResult values. request()
 * waits for one whole reply and maps it with apiResultOf(), while postStream() starts runStream(),
 * which joins the reply's ByteStream to a StreamBodyReader and reports through the callbacks. Both
 * place the call's data in the form field `body` and turn a std::exception thrown by the post into
 * a failed outcome. The current client, the kept AppModel and the counts of requests under way are
 * function-local statics, so all callers share them.
 */
#include "app/backend/dio_api.h"

#include <QtCore/QHash>
#include <QtCore/QUrl>

#include "app/backend/backend_hooks.h"
#include "app/core/json.h"
#include "app/backend/backend_settings.h"
#include "app/core/translations.h"
#include "app/backend/byte_stream.h"
#include "app/backend/dev_interceptor.h"
#include "app/backend/http_client.h"
#include "app/backend/response_code_interceptor.h"
#include "app/backend/sign_interceptor.h"
#include "app/backend/token_interceptor.h"
#include "app/core/log.h"

namespace {

std::shared_ptr<DioApi>& currentApi() {
  static std::shared_ptr<DioApi> api;
  return api;
}

std::optional<AppModel>& keptModel() {
  static std::optional<AppModel> model;
  return model;
}

QString failureText(const HttpFailure& f) { return failureKindName(f.kind) + QLatin1Char(' ') + f.description; }

// "account/profile" and "/account/profile" both become "/account/profile", so counting and asking
// meet on the same entry.
QString underWayKey(const QString& path) {
  return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

QHash<QString, int>& underWay() {
  static QHash<QString, int> counts;
  return counts;
}

// Counts one request() from its start until its result is handed over.
class UnderWay {
 public:
  explicit UnderWay(const QString& path) : key_(underWayKey(path)) { ++underWay()[key_]; }
  // Two overlapping requests for one path count 2, then 1, and the last one removes the entry, so
  // finished paths do not pile up in the table.
  ~UnderWay() {
    if (--underWay()[key_] <= 0) underWay().remove(key_);
  }
  // A copy would count down a second time for a single count up.
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;

 private:
  QString key_;
};

}  // namespace

int DioApi::requestsUnderWay(const QString& path) { return underWay().value(underWayKey(path)); }

DioApi::DioApi(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

std::shared_ptr<DioApi> DioApi::instance(bool reset, std::optional<AppModel> appModel) {
  // Stored before a client is built below, because backendBaseOptions() reads the kept model for
  // its headers. On its own this leaves an existing client's headers as they are; a reset, or
  // applyDefaultHeaders() on that client's options, brings them up to date.
  if (appModel) keptModel() = std::move(appModel);
  if (reset) currentApi().reset();
  if (!currentApi()) {
    auto client = std::make_shared<HttpClient>(backendBaseOptions());
    // The order matters: the signer sees the request as TokenInterceptor left it. Replies pass in
    // this same order, not in reverse.
    client->addInterceptor(std::make_shared<TokenInterceptor>());
    client->addInterceptor(std::make_shared<SignInterceptor>());
    client->addInterceptor(std::make_shared<ResponseCodeInterceptor>());
    client->addInterceptor(std::make_shared<DevInterceptor>());
    // The constructor is private, so std::make_shared cannot reach it.
    currentApi().reset(new DioApi(std::move(client)));
  }
  return currentApi();
}

std::optional<AppModel> DioApi::keptAppModel() { return keptModel(); }

void DioApi::applyDefaultHeaders(BaseOptions& options) {
  const auto& m = keptModel();
  // Without a kept model the agent text is "null/null(null);null;null", while the headers below
  // fall back to "zh", "Asia/Shanghai" or an empty value.
  const QString null = QStringLiteral("null");
  const QString agent = (m ? m->app_bundle : null) + QLatin1Char('/') + (m ? m->app_version : null) +
                        QLatin1Char('(') + (m ? m->app_build_number : null) + QStringLiteral(");") +
                        (m ? m->platform : null) + QLatin1Char(';') + (m ? m->os_version : null);
  // Percent-encoded like a full URI: reserved characters stay, spaces and non-ASCII do not.
  options.headers.set("user-agent", QUrl::toPercentEncoding(agent, "!#$&'()*+,/:;=?@[]~"));
  // set() replaces a header of the same name, so applying the defaults again to the same options
  // leaves no duplicates.
  options.headers.set("Api-lang", (m ? m->language_code : QStringLiteral("zh")).toUtf8());
  options.headers.set("Api-timezone", (m ? m->timezone : QStringLiteral("Asia/Shanghai")).toUtf8());
  options.headers.set("Api-App-Version", m ? m->app_version.toUtf8() : QByteArray(""));
  options.headers.set("Api-App-Bundle", m ? m->app_bundle.toUtf8() : QByteArray(""));
  options.headers.set("Api-Platform", m ? m->platform.toUtf8() : QByteArray(""));
  options.headers.set("Api-Country-Code", m ? m->country_code.toUtf8() : QByteArray(""));
  options.headers.set("Api-App-Lang", m ? m->app_language.toUtf8() : QByteArray(""));
  options.headers.set("Api-HaHa", "1");
}

BaseOptions backendBaseOptions() {
  BaseOptions o;
  o.baseUrl = backendSettings().apiBase;
  o.connectTimeoutMs = 5000;
  o.receiveTimeoutMs = kReceiveTimeoutMs;
  o.contentType = "application/x-www-form-urlencoded";
  DioApi::applyDefaultHeaders(o);
  return o;
}

std::shared_ptr<HttpClient> createRefreshClient() {
  auto client = std::make_shared<HttpClient>(backendBaseOptions());
  // Without a TokenInterceptor in this chain, a request that refreshes the token does not itself
  // pass through the token step.
  client->addInterceptor(std::make_shared<SignInterceptor>());
  return client;
}

// Checks run from the outside in: transfer failure, HTTP status, shape of the JSON, then the
// server's own code. A reply with status 201 counts as a success in the transfer but ends here as
// a server error with "(201)".
ApiResult apiResultOf(const HttpResult& result) {
  ApiResult r;
  if (!result.ok()) {
    const HttpFailure& f = result.failure;
    // The remaining kinds, time-outs while receiving and cancelling among them, read as server
    // errors with their description: badResponse with "status 502" gives the text followed by
    // "(status 502)". The kind's name goes into `data`, so a caller can still tell them apart.
    const bool network = f.kind == FailureKind::unknown || f.kind == FailureKind::connectionError ||
                         f.kind == FailureKind::connectionTimeout;
    r.message = network ? tr_("global_network_error")
                        : tr_("global_server_error") + QLatin1Char('(') + f.description + QLatin1Char(')');
    r.data = failureKindName(f.kind);
    return r;
  }
  const ApiReply& reply = *result.reply;
  if (reply.status != 200) {
    r.message = tr_("global_server_error") + QLatin1Char('(') + QString::number(reply.status) +
                QLatin1Char(')');
    r.data = QString();
    return r;
  }
  // toObject() gives an empty object for anything that is not one, so these reads yield undefined
  // values and the check below refuses the reply.
  const QJsonValue code = reply.data.toObject().value(QStringLiteral("code"));
  const QJsonValue msg = reply.data.toObject().value(QStringLiteral("msg"));
  // The code must be a JSON number: "10000" sent as text leaves `whole` empty, and the reply
  // counts as unreadable.
  const auto whole = code.isDouble() ? json::wholeNumber(code.toDouble()) : std::nullopt;
  if (!reply.data.isObject() || !whole || !msg.isString()) {
    r.message = QString();
    r.data = QString();
    return r;
  }
  const QJsonObject o = reply.data.toObject();
  const QJsonValue data = o.value(QStringLiteral("data"));
  r.code = *whole;
  r.success = r.code == 10000;
  r.message = msg.toString();
  // A reply without `data` hands over the whole object, so {"code":10000,"msg":"ok"} arrives as
  // its own data.
  r.data = (data.isNull() || data.isUndefined()) ? QJsonValue(o) : data;
  return r;
}

Task<ApiResult> DioApi::request(QString path, QJsonValue data, RequestOptions options) {
  // instance(true) may drop the shared reference while this coroutine is suspended; `self` keeps
  // the object and its client alive until the end.
  auto self = shared_from_this();
  // Lives in the coroutine's frame, so the count falls on each way out, the co_return in the catch
  // included.
  const UnderWay underWayGuard(path);
  if (data.isUndefined()) data = QJsonValue();
  // Built before the co_await: GCC 12 mishandles brace-initialised temporaries there.
  std::map<QString, QJsonValue> form;
  form.emplace(QStringLiteral("body"), data);
  HttpResult result;
  try {
    result = co_await client_->post(path, std::move(form), options);
  } catch (const std::exception& e) {
    // An exception from an interceptor or the transfer ends here as a failed result with empty
    // texts, so the caller needs no try block for it.
    log("DioApi request error ", path, " ", e.what());
    co_return ApiResult{false, QString(), QString(), -1};
  }
  if (!result.ok()) {
    // Reached for transfer failures alone; a reply that arrived with a failing code leaves the
    // busy indicator to the caller.
    hooks::dismissBusyIndicator();
    log("DevInterceptor error ", path, " ", failureText(result.failure));
  }
  co_return apiResultOf(result);
}

CancelToken DioApi::postStream(QString path, QJsonObject body, StreamReply::Callbacks callbacks) {
  CancelToken token;
  runStream(std::move(path), std::move(body), std::move(callbacks), token);  // not waited for
  return token;
}

Task<> DioApi::runStream(QString path, QJsonObject body, StreamReply::Callbacks callbacks,
                         CancelToken token) {
  auto self = shared_from_this();
  RequestOptions options;
  options.streamReply = true;
  options.receiveTimeoutMs = kStreamReceiveTimeoutMs;
  options.cancelToken = token;
  std::map<QString, QJsonValue> form;
  form.emplace(QStringLiteral("_t"), QStringLiteral("t"));
  form.emplace(QStringLiteral("_s"), QStringLiteral("s"));
  form.emplace(QStringLiteral("body"), body);
  HttpResult result;
  try {
    result = co_await client_->post(path, form, options);
  } catch (const std::exception& e) {
    // Turned into an ordinary failure so that the branch below still reports it through onFinish.
    result = HttpResult::failed(HttpFailure{FailureKind::unknown, QString::fromUtf8(e.what()), 0});
  }
  // A successful reply that carries no stream also ends here, and its failure is then the default
  // one of kind unknown.
  if (!result.ok() || !result.reply->isStream()) {
    // Asked of the token rather than of the failure kind, so a cancelled request shows no toast,
    // whichever failure it surfaced as.
    const bool cancelled = token.isCancelled();
    if (!cancelled) hooks::showToast(tr_("global_chat_network_error"));
    log("stream response3 ", cancelled, " error ", failureText(result.failure));
    if (callbacks.onFinish)
      callbacks.onFinish(cancelled ? StreamStopKind::stopped() : StreamStopKind::networkError(), false, false);
    co_return;
  }
  const ApiReply& reply = *result.reply;
  bool eventStream = false;
  for (const auto& [name, value] : reply.headers.items())
    if (name.compare("content-type", Qt::CaseInsensitive) == 0 && value.contains("event-stream"))
      eventStream = true;
  // The presence of the header decides, whatever its value.
  const bool encrypted = reply.headers.contains("api-haha");
  auto streamReply = std::make_shared<StreamReply>(std::move(callbacks), token, encrypted);
  // The listener keeps the stream alive until it ends, fails or is cancelled.
  std::shared_ptr<ByteStream> stream = reply.stream;
  // The callbacks that only call back into the stream hold it weakly. The two ending callbacks
  // hold it strongly, because NetworkCall keeps just a weak pointer and this coroutine's own
  // references go when it returns.
  std::weak_ptr<ByteStream> weak = stream;
  // Each whole piece of the answer restarts the receive time-out; bytes alone do not.
  auto reader = std::make_shared<StreamBodyReader>(streamReply, eventStream, [weak] {
    if (auto s = weak.lock()) s->pieceTaken();
  });
  stream->listen(
      [reader, weak](const QByteArray& bytes) {
        if (!reader->feed(bytes))
          if (auto s = weak.lock()) s->cancel();
      },
      [reader, stream](const HttpFailure& f) { reader->fail(failureText(f)); },
      [reader, stream] { reader->end(); });
}
