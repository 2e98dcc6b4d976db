// tavrin-backend-post --port N --config FILE
// A client of the standalone local back end for scripts: logs a device in, then posts each
// line of standard input, "<path> <JSON body>", as the studio does (enciphered body, signed
// form, bearer token) and prints "<path> <code> <data as JSON>" for it (of a streamed answer,
// the envelope after "[DONE]"). Tokens, keys and
// pre-signed addresses are never printed.

#include <httplib.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <chrono>
#include <iostream>
#include <string>

#include "tests/backend/backend_config.h"
#include "tests/backend/peer_crypto.h"

namespace {

struct Poster {
  httplib::Client client;
  localbackend::BackendConfig config;
  std::string token;

  // The envelope of the answer, or {} when none came.
  QJsonObject post(const std::string& path, const std::string& bodyText) {
    using namespace std::chrono;
    const std::string t = std::to_string(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
    const std::string nonce = localbackend::randomHex(4);
    const std::string body = localbackend::aesEncryptHex(bodyText, config.bodyKey).value_or("");
    // The plain answers ("Api-HaHa" 0); the signature covers the form fields in key order.
    const std::string haha = "0";
    const std::string signature =
        localbackend::formSignature(haha + "&_s=" + nonce + "&_t=" + t + "&body=" + body, config.signSalt);
    httplib::Headers headers{{"Api-Security", signature}, {"Api-HaHa", haha}};
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto res = client.Post(path, headers, "body=" + body + "&_t=" + t + "&_s=" + nonce,
                           "application/x-www-form-urlencoded");
    if (!res) return {};
    // An event stream ends with "[DONE]" and the answer's envelope.
    const size_t done = res->body.rfind("[DONE]");
    const std::string envelope = done == std::string::npos ? res->body : res->body.substr(done + 6);
    return QJsonDocument::fromJson(QByteArray::fromStdString(envelope)).object();
  }
};

int usage() {
  std::cerr << "usage: tavrin-backend-post --port N --config FILE < lines of \"<path> <JSON body>\"\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string configFile;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--port") port = std::atoi(argv[i + 1]);
    else if (arg == "--config") configFile = argv[i + 1];
    else return usage();
  }
  if (port <= 0 || configFile.empty() || argc % 2 == 0) return usage();
  std::string error;
  auto config = localbackend::loadBackendConfig(configFile, &error);
  if (!config) {
    std::cerr << "tavrin-backend-post: " << error << "\n";
    return 1;
  }
  Poster poster{httplib::Client("127.0.0.1", port), *config, {}};
  poster.client.set_read_timeout(20, 0);
  const QJsonObject login = poster.post(
      "/client/loginByDevice",
      R"({"device":{"app_name":"Tavrin","platform":"linux","imei":"backend-post"},"login":{"login_type":"device"}})");
  poster.token = login.value("data").toObject().value("token").toObject().value("access_token").toString().toStdString();
  if (poster.token.empty()) {
    std::cerr << "tavrin-backend-post: the device login failed\n";
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    const size_t space = line.find(' ');
    if (line.empty() || line[0] != '/' || space == std::string::npos) continue;
    const std::string path = line.substr(0, space);
    const QJsonObject answer = poster.post(path, line.substr(space + 1));
    const QJsonValue data = answer.value("data");
    const QByteArray dataText = data.isObject() ? QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)
                                                : QByteArray("null");
    std::cout << path << " " << answer.value("code").toInt(-1) << " " << dataText.toStdString() << std::endl;
  }
  return 0;
}
