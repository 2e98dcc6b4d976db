#pragma once
// A stand-in for the remote back end, for tests and for scripts/run. It speaks the envelope
// as a peer: it checks the form signature, deciphers `body`, checks the bearer token,
// answers {code,msg,data} with `server-time`, enciphers `data` when the request's Api-HaHa
// asks for it, streams event-stream answers, and hosts the object store that pre-signed
// uploads go to. Every request is recorded for the test to inspect.
//
// A form whose signature does not check out answers code 10002, a body that does not
// decipher to JSON 10003, both with HTTP 200 as the service does; an unknown path is a 404.
// Each connection carries one request ("Connection: close"), so stop() never waits on an
// idle client.
//
// Handlers and records live on the server's own threads: a handler must not touch the
// client's objects, and tests read records only through the accessors below.

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/backend/backend_config.h"

namespace localbackend {

// Holds a reply (or one piece of a stream) until a test opens it; stop() releases it too.
class Gate {
 public:
  void open();
  bool isOpen() const;
  // Waits until the gate opens or `cancelled` turns true; true when it opened.
  bool wait(const std::atomic<bool>& cancelled) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool open_ = false;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request as the server saw it.
struct Request {
  uint64_t sequence = 0;  // 1, 2, ... in arrival order
  std::string method;
  std::string path;   // without the query
  std::string query;  // as sent, without "?"
  Headers headers;    // sorted by name
  std::string rawBody;
  std::map<std::string, std::string> form;  // decoded form fields
  bool signatureOk = false;
  bool bodyDeciphered = false;
  std::string bodyText;  // the deciphered `body`
  QJsonValue body{QJsonValue::Undefined};  // its JSON; Undefined when it is none
  std::string token;          // the bearer token presented; "" without one
  bool wantsCipher = false;   // the request's Api-HaHa asks for enciphered data
  int answeredStatus = 0;     // 0 while the reply is held
  int answeredCode = 0;       // the envelope's code (api-code for a stream)

  std::string header(std::string_view name) const;  // first value; names ignore case
  bool hasHeader(std::string_view name) const;
  QJsonObject bodyObject() const { return body.toObject(); }
};

struct StreamPiece {
  std::string text;
  bool withEnvelope = false;    // the reply's {code,msg,data} JSON follows `text`
  int waitMs = 0;               // pause before this write
  std::shared_ptr<Gate> gate;   // or hold this write until the gate opens
};

struct Reply {
  enum class Cipher { AsAsked, Always, Never };
  // BeforeReply closes the connection without a byte; MidReply sends the headers and, for
  // a stream, its pieces, then closes without finishing the body.
  enum class Drop { No, BeforeReply, MidReply };
  static constexpr int kHoldUntilStop = -1;

  int code = 10000;
  std::string msg = "操作成功";
  QJsonValue data{QJsonValue::Undefined};  // Undefined: the envelope has no `data`
  Cipher cipher = Cipher::AsAsked;

  std::optional<std::string> rawBody;  // sent as it stands instead of the envelope
  std::string contentType = "application/json; charset=utf-8";
  Headers headers;                     // added; a name given here replaces the default one
  int status = 200;
  int delayMs = 0;                     // hold the reply; kHoldUntilStop holds until stop()
  std::shared_ptr<Gate> gate;          // hold the reply until the gate opens
  Drop drop = Drop::No;
  std::vector<StreamPiece> stream;     // non-empty: a chunked body, one write per piece

  static Reply ok(QJsonValue data = QJsonObject());
  static Reply failure(int code, std::string msg);
  static Reply raw(std::string body, std::string contentType, int status = 200);
  // Text pieces, then "[DONE]" followed by `final`'s envelope as the last write; the
  // content type is "text/event-stream" and the header api-code carries final.code.
  static Reply eventStream(std::vector<std::string> texts, Reply final, int gapMs = 0);
};

using Handler = std::function<Reply(const Request&)>;

class LocalBackend {
 public:
  struct Options {
    std::string configFile;               // "" → the repository's data/config.json
    std::string dataDir;                  // "" → tests/backend/data
    std::string mediaDir;                 // "" → the clip and music the build made
    std::optional<BackendConfig> config;  // instead of the file
    std::function<void(const std::string&)> logger;  // one line per request, no secrets
    int threads = 32;
    // "/draw/works" pages 2 and 3: unfinished paintings only, then finished and unfinished ones.
    bool paintingPages = false;
    // A visitor's profile, and creations refused with 11002 until a phone login.
    bool loggedOut = false;
    // Sent as every reply's `server-time` instead of the clock (a peer with an odd clock).
    std::optional<std::string> serverTimeHeader;
  };

  struct Tokens {
    std::string accessToken;
    std::string refreshToken;
    int64_t expiresIn = 0;
    int64_t refreshExpiresIn = 0;
    QJsonObject toJson() const;  // the `token` object of a login answer
  };

  // What the object store does with a PUT: store it and answer the quoted MD5 as ETag,
  // refuse it (403), close the connection, answer a wrong ETag or none, or hold it until
  // the mode changes or the server stops.
  enum class UploadMode { Accept, Refuse, Drop, WrongEtag, NoEtag, Stall };

  struct StoredObject {
    std::string bytes;
    std::string contentType;
    std::string etag;
  };

  LocalBackend();
  explicit LocalBackend(Options options);
  ~LocalBackend();
  LocalBackend(const LocalBackend&) = delete;
  LocalBackend& operator=(const LocalBackend&) = delete;

  // Port 0 takes a free loopback port. False, with lastError(), when the settings, the
  // canned data or the port are unusable.
  bool start(int port = 0);
  void stop();
  bool isRunning() const;
  int port() const;
  std::string baseUrl() const;  // "http://127.0.0.1:N/"
  const std::string& lastError() const;
  const BackendConfig& config() const;  // valid after start()

  // Per-test answers for a path (with or without its leading "/"), in place of the
  // built-in or canned one. They run after the signature, the body and the token passed.
  // A GET of the path gets the same answer, in place of a file or a drawn picture, and is
  // recorded like a POST (a held picture is a Reply::raw with a gate).
  // A PUT of the path gets it too, in place of the object store (a moved upload).
  void on(std::string path, Handler handler);
  void off(std::string path);
  // An answer for a POST that is not an envelope at all (a bare form, an empty body): it
  // runs before the signature, the body and the token are looked at.
  void onUnchecked(std::string path, Handler handler);
  // The canned `data` of a path as served (templates applied); Undefined when none.
  QJsonValue cannedData(std::string path) const;

  // A missing or unknown bearer token answers 10001 "Access token error", an expired one
  // 10004, on every path but the device login, the refresh and the version check.
  void setTokenCheck(bool on);
  void setLoginDelayMs(int ms);
  // Milliseconds since the epoch behind `server-time`, token and pre-sign expiry.
  void setServerClock(std::function<int64_t()> wallMs);

  Tokens issueTokens();
  void expireAccessTokens();  // issued access tokens answer 10004 from now on

  // The account's credits: the profile's, less the cost of each creation so far.
  int64_t creditsBalance() const;

  void setUploadMode(UploadMode mode);
  std::optional<StoredObject> storedObject(const std::string& key) const;  // key after "/cos/"

  std::vector<Request> requests() const;
  std::vector<Request> requestsTo(std::string path) const;
  size_t requestCount(std::string path = {}) const;
  std::optional<Request> lastRequest(std::string path) const;
  void clearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A path as the server matches it: with its leading "/".
std::string normalisePath(std::string path);

}  // namespace localbackend
