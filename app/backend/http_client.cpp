/*
 * Carries a POST through the interceptor chain and the network. makeRequest() merges the client's
 * base options with the caller's, and fetch() passes the request through each onRequest, sends it,
 * and passes a successful reply through each onResponse. An exception thrown on the way reaches
 * whoever awaits the task.
 */
#include "app/backend/http_client.h"

#include <algorithm>

#include "app/backend/interceptor.h"
#include "app/backend/network_transport.h"

HttpClient::HttpClient(BaseOptions options) : options_(std::move(options)) {}
HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor) {
  interceptors_.push_back(std::move(interceptor));
}

ApiRequest HttpClient::makeRequest(const QString& path, std::map<QString, QJsonValue> form,
                                   const RequestOptions& options) const {
  ApiRequest r;
  r.baseUrl = options_.baseUrl;
  r.path = path;
  r.form = std::move(form);
  r.headers = options_.headers;
  r.contentType = options_.contentType;
  r.connectTimeoutMs = options_.connectTimeoutMs;
  // This value also sets the deadline below. The default 20000 plus 5000 for connecting stays
  // under the floor, so 60000 holds; a stream's 200000 gives 205000.
  r.receiveTimeoutMs = options.receiveTimeoutMs.value_or(options_.receiveTimeoutMs);
  r.streamReply = options.streamReply;
  r.cancelToken = options.cancelToken;
  // A request that may wait long for its first byte gets that long in all.
  r.deadlineMs = std::max(kRequestDeadlineMs, r.connectTimeoutMs + r.receiveTimeoutMs);
  return r;
}

Task<HttpResult> HttpClient::post(QString path, std::map<QString, QJsonValue> form,
                                  RequestOptions options) {
  // Needs a client owned by a shared_ptr; otherwise shared_from_this() throws.
  auto self = shared_from_this();
  co_return co_await fetch(makeRequest(path, std::move(form), options));
}

Task<HttpResult> HttpClient::fetch(ApiRequest request) {
  auto self = shared_from_this();
  // The chain is copied so that an interceptor added meanwhile does not disturb this request.
  const auto chain = interceptors_;
  // Each step receives what the one before returned, so the order of adding is the order of
  // effect.
  for (const auto& i : chain) request = co_await i->onRequest(std::move(request));
  HttpResult result = co_await sendOverNetwork(request);
  if (!result.ok()) co_return result;
  ApiReply reply = std::move(*result.reply);
  for (const auto& i : chain) reply = co_await i->onResponse(std::move(reply));
  co_return HttpResult::success(std::move(reply));
}
