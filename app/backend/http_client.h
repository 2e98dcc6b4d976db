#pragma once
// Our HTTP client: base options, an interceptor chain, and the transfer underneath. Clients
// are held by shared_ptr and every request keeps its client alive, so a client that is
// replaced while requests are under way lets them finish.

#include <QtCore/QJsonObject>
#include <functional>
#include <memory>
#include <vector>

#include "app/backend/http_types.h"
#include "app/core/task.h"

class Interceptor;

class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  explicit HttpClient(BaseOptions options);
  ~HttpClient();

  BaseOptions& options() { return options_; }
  const BaseOptions& options() const { return options_; }
  void addInterceptor(std::shared_ptr<Interceptor> interceptor);
  const std::vector<std::shared_ptr<Interceptor>>& interceptors() const { return interceptors_; }

  // The request a POST of `form` to `path` starts as.
  ApiRequest makeRequest(const QString& path, std::map<QString, QJsonValue> form,
                         const RequestOptions& options) const;
  Task<HttpResult> post(QString path, std::map<QString, QJsonValue> form, RequestOptions options = {});
  // Sends a request as it stands (a repeat keeps the first one's address, form and options).
  Task<HttpResult> fetch(ApiRequest request);

 private:
  BaseOptions options_;
  std::vector<std::shared_ptr<Interceptor>> interceptors_;
};
