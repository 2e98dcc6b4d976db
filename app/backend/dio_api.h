#pragma once
// The one client of the back end. request() posts a form whose field `body` carries the
// call's data through TokenInterceptor, SignInterceptor, ResponseCodeInterceptor and
// DevInterceptor, and always completes with an ApiResult. postStream() sends a streamed
// request whose answer StreamReply reads.
//
//   ApiResult r = co_await DioApi::instance()->request("/account/profile");
//   if (!r.success) hooks::showToast(r.message);

#include <QtCore/QJsonObject>
#include <memory>
#include <optional>

#include "app/backend/api_result.h"
#include "app/backend/app_model.h"
#include "app/backend/http_types.h"
#include "app/backend/stream_reply.h"
#include "app/core/task.h"

class HttpClient;

class DioApi : public std::enable_shared_from_this<DioApi> {
 public:
  static constexpr int kStreamReceiveTimeoutMs = 200'000;

  // The shared client. `appModel` replaces the kept one first; `reset` drops the current
  // client so that a new one is built (requests under way finish on the old one).
  static std::shared_ptr<DioApi> instance(bool reset = false,
                                          std::optional<AppModel> appModel = std::nullopt);
  static std::optional<AppModel> keptAppModel();
  // The nine default headers from the kept AppModel.
  static void applyDefaultHeaders(BaseOptions& options);

  // `data`: a map (enciphered by the signer), a text the caller enciphered itself, or null.
  Task<ApiResult> request(QString path, QJsonValue data = QJsonValue(), RequestOptions options = {});

  // Posts a streamed request and returns its cancel token at once; the callbacks report the
  // answer (see StreamReply). Cancelling the token stops the answer.
  CancelToken postStream(QString path, QJsonObject body, StreamReply::Callbacks callbacks);

  const std::shared_ptr<HttpClient>& client() const { return client_; }

  // How many request() calls for `path` (with or without its leading "/") have not yet
  // handed their result to the caller, over every client; lets a waiter know an answer the
  // server sent has been taken in.
  static int requestsUnderWay(const QString& path);

 private:
  explicit DioApi(std::shared_ptr<HttpClient> client);
  Task<> runStream(QString path, QJsonObject body, StreamReply::Callbacks callbacks, CancelToken token);

  std::shared_ptr<HttpClient> client_;
};

// The base options every client of the back end shares (address, time-outs, headers).
BaseOptions backendBaseOptions();
// A new client with the shared base options and one new SignInterceptor only: used to
// refresh the token and to repeat a request after a token change.
std::shared_ptr<HttpClient> createRefreshClient();
// ApiResult of a transfer outcome (the table of DioApi::request).
ApiResult apiResultOf(const HttpResult& result);
