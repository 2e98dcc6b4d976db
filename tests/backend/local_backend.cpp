/*
 * Runs an HTTP server on the loopback address that plays the service for tests. A POST is read
 * whole, its signature, cipher and token are checked, it is recorded, and then a test's handler, a
 * studio or the canned data supplies the reply, which send() holds, breaks, streams or writes as
 * the reply asks. Uploads take two steps: a pre-sign request stores what the later PUT must carry,
 * and the PUT stores the object. Worker threads share the state behind Impl::mutex, which is not
 * recursive, so helpers that lock it must be called without it. start() must finish binding before
 * the canned data loads, as that data needs the port.
 */
#include "tests/backend/local_backend.h"

#include <httplib.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/backend/account_studio.h"
#include "tests/backend/canned_data.h"
#include "tests/backend/chat_studio.h"
#include "tests/backend/draw_studio.h"
#include "tests/backend/peer_crypto.h"
#include "tests/backend/explore_studio.h"
#include "tests/backend/inspire_lists_studio.h"
#include "tests/backend/extract_studio.h"
#include "tests/backend/image_tools_studio.h"
#include "tests/backend/style5_studio.h"
#include "tests/backend/dance_studio.h"
#include "tests/backend/lipsync_studio.h"
#include "tests/backend/sora_studio.h"
// The video-effects generator.
#include "tests/backend/sora_effect_studio.h"
#include "tests/backend/sora_image_video_studio.h"
#include "tests/backend/storyboard_shots_studio.h"
#include "tests/backend/storyboard_studio.h"
#include "tests/backend/music_studio.h"
#include "tests/backend/tools_studio.h"
#include "tests/backend/xingtu_studio.h"
#include "tests/backend/works_studio.h"
// Talking-head voice sources.
#include "tests/backend/voice_studio.h"
#include "tests/backend/oral_create_studio.h"

namespace localbackend {
namespace {

constexpr int kCodeTokenError = 10001;
constexpr int kCodeBadSignature = 10002;
constexpr int kCodeBadParams = 10003;
constexpr int kCodeTokenExpired = 10004;

// The token lifetimes are in seconds, as the client is told them; the pre-sign lifetime below is
// in milliseconds, like the clock. issueTokens() does the conversion.
constexpr int64_t kAccessLifetimeS = 7200;
constexpr int64_t kRefreshLifetimeS = 30 * 24 * 3600;
constexpr int64_t kPreSignLifetimeMs = 15 * 60 * 1000;
// The largest form body taken, the client's reply cap.
constexpr size_t kFormBodyMax = 16u << 20;
// The SMS code the phone login accepts.
constexpr const char* kSmsCode = "246810";

// Forms the request log shows, for scripts to read (they hold no secrets): a song's submission
// and each cost check (which module it asks for).
bool formIsLogged(const std::string& path) { return path == "/music/submit" || path == "/credits/check"; }

// The paths that hand out tokens take none, and the version check answers anyone: a 10005
// reply can start it before the device has logged in.
bool needsNoToken(const std::string& path) {
  return path == "/client/loginByDevice" || path == "/client/refreshToken" ||
         path == "/client/checkAppVersion";
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // The cast matters: std::tolower on a negative char is undefined, and bytes above 127 are
  // negative where char is signed.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool startsWith(std::string_view s, std::string_view prefix) {
  // substr() cuts to what is there, so a text shorter than the prefix simply compares unequal.
  return s.substr(0, prefix.size()) == prefix;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size()) {
      // Needs two characters after the percent sign. "%41" becomes "A" and skips both digits;
      // "%zz", or a "%4" at the end, keeps its percent sign and the rest is read as plain text.
      auto byte = fromHex(s.substr(i + 1, 2));
      if (byte) {
        out += *byte;
        i += 2;
      } else {
        out.push_back('%');
      }
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// False when a field repeats: the signer sends each once, so a repeat is a forged form.
bool parseForm(std::string_view text, std::map<std::string, std::string>* form) {
  size_t start = 0;
  // "<=" lets an empty text or one ending in "&" make a last pass with an empty pair, which is
  // ignored. After the last field `start` is one past the size and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      // Without "=" the whole pair is the key and its value is empty. Splitting comes before
      // decoding, so an encoded "&" or "=" inside a value stays part of it.
      std::string key = percentDecode(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1));
      if (!form->emplace(std::move(key), std::move(value)).second) return false;
    }
    start = end + 1;
  }
  return true;
}

bool isDecimal(std::string_view s) {
  // The empty test is needed because all_of() is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isNonce(std::string_view s) {
  // Eight lower-case hex digits; capitals are refused.
  return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// A value of any JSON kind as compact text (QJsonDocument takes only objects and arrays).
std::string jsonText(const QJsonValue& value) {
  if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
  // A lone value is put in an array and the brackets are cut off again: 7 becomes "[7]" and then
  // "7", and a text keeps its quotes.
  std::string wrapped =
      QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
  return wrapped.substr(1, wrapped.size() - 2);
}

QJsonValue parseJson(const std::string& text) {
  QJsonParseError error;
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  // Undefined marks a text that did not parse. openEnvelope() accepts only an object or an array,
  // so it turns this into a bad-parameters reply.
  if (error.error != QJsonParseError::NoError) return QJsonValue(QJsonValue::Undefined);
  if (doc.isObject()) return doc.object();
  return doc.array();
}

std::string sanitizeSegment(const std::string& s) {
  std::string out;
  for (char c : s) {
    // "a/b.c" becomes "a_b_c": a slash or dot from the request cannot add a level to the object
    // key. Empty input still yields one character, so the key has no empty segment.
    out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? c : '_');
  }
  return out.empty() ? "_" : out.substr(0, 64);
}

std::string extensionOf(const std::string& filename) {
  size_t dot = filename.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = filename.substr(dot + 1);
  // "photo.JPG" gives ".jpg" and "a.tar.gz" gives ".gz". A name that ends in a dot, or whose last
  // part is longer than eight characters or has other signs, gets no extension at all.
  if (ext.empty() || ext.size() > 8 ||
      !std::all_of(ext.begin(), ext.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    return "";
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return "." + ext;
}

std::string dateStamp(int64_t wallMs) {
  time_t t = static_cast<time_t>(wallMs / 1000);
  std::tm tm{};
  // UTC, so the day in an object key does not depend on the machine's time zone.
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

std::string cosError(const std::string& code, const std::string& message) {
  // Neither text is escaped, so callers must pass ones without XML markup.
  return "<?xml version='1.0' encoding='utf-8' ?><Error><Code>" + code + "</Code><Message>" +
         message + "</Message></Error>";
}

// Closes the connection a request came on without a byte of reply: the socket is the one
// whose ends are the server's port and the client's port.
void shutdownConnection(int localPort, int remotePort) {
  std::error_code ec;
  // Only the two port numbers are known here, so the process's own descriptors are searched for
  // the match. This relies on Linux's /proc.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = 0;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (...) {
      continue;
    }
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t length = sizeof local;
    // The server's port alone is not enough: the listening socket and each accepted connection
    // share it. The peer's port, checked next, tells them apart, and the listening socket has no
    // peer.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != localPort)
      continue;
    // getsockname() wrote the length it used, so it is set again before the next call.
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        ntohs(peer.sin_port) != remotePort)
      continue;
    ::shutdown(fd, SHUT_RDWR);
    // The descriptor is shut down but not closed; httplib still owns it and closes it when the
    // handler has returned.
    return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------

void Gate::open() {
  {
    // The flag changes under the lock, so a waiter cannot test it, miss the notification and then
    // go to sleep on the old value.
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

bool Gate::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool Gate::wait(const std::atomic<bool>& cancelled) const {
  std::unique_lock lock(mutex_);
  // An open gate wins even if the wait is cancelled as well.
  while (!open_) {
    if (cancelled) return false;
    // Nothing notifies this condition when `cancelled` turns true, so the wait wakes every 10 ms
    // to look at it.
    changed_.wait_for(lock, std::chrono::milliseconds(10));
  }
  return true;
}

std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoreCase(key, name)) return value;
  // An absent header and an empty one look the same here; hasHeader() tells them apart. Of a
  // repeated header the first value is returned.
  return {};
}

bool Request::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
}

Reply Reply::ok(QJsonValue data) {
  Reply r;
  r.data = std::move(data);
  return r;
}

Reply Reply::failure(int code, std::string msg) {
  Reply r;
  r.code = code;
  r.msg = std::move(msg);
  return r;
}

Reply Reply::raw(std::string body, std::string contentType, int status) {
  Reply r;
  // Having a raw body is what makes send() skip the envelope and the cipher; the record then shows
  // code 0.
  r.rawBody = std::move(body);
  r.contentType = std::move(contentType);
  r.status = status;
  return r;
}

Reply Reply::eventStream(std::vector<std::string> texts, Reply final, int gapMs) {
  // `final` supplies the code, data, status and drop mode; a stream it already had is discarded.
  Reply r = std::move(final);
  r.contentType = "text/event-stream";
  r.stream.clear();
  for (size_t i = 0; i < texts.size(); ++i)
    r.stream.push_back(StreamPiece{std::move(texts[i]), false, i == 0 ? 0 : gapMs, nullptr});
  // The closing piece asks for the envelope, which send() appends straight after "[DONE]". Two
  // texts with a gap of 50 wait 0, 50 and 50 ms; with no texts this piece is the whole stream and
  // waits for nothing.
  r.stream.push_back(StreamPiece{"[DONE]", true, texts.empty() ? 0 : gapMs, nullptr});
  return r;
}

QJsonObject LocalBackend::Tokens::toJson() const {
  return QJsonObject{{"access_token", QString::fromStdString(accessToken)},
                     {"expires_in", static_cast<qint64>(expiresIn)},
                     {"refresh_token", QString::fromStdString(refreshToken)},
                     {"refresh_token_expires_in", static_cast<qint64>(refreshExpiresIn)}};
}

std::string normalisePath(std::string path) {
  // "a/b" becomes "/a/b" and an empty path becomes "/". Registration and lookup both pass through
  // here, so tests may leave out the leading slash.
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

// ---------------------------------------------------------------------------------------

struct LocalBackend::Impl {
  // The options, the config and the port are set before the listener thread starts and only read
  // while it runs, which is why the workers read them without a lock.
  Options options;
  BackendConfig config;
  std::string error;
  std::unique_ptr<httplib::Server> server;
  std::thread listener;
  int port = 0;
  // Atomic because gates and pauses read it on worker threads. stop() still sets it under
  // stopMutex, so a pause cannot miss the change.
  std::atomic<bool> stopping{false};
  std::mutex stopMutex;
  std::condition_variable stopSignal;

  mutable std::mutex mutex;  // guards everything below
  // Asked after the envelope checks for a POST; a GET or PUT to the same path gets the handler
  // with no checks.
  std::map<std::string, Handler> handlers;
  // Asked before the signature is looked at, so these also answer POSTs that the checks would
  // refuse.
  std::map<std::string, Handler> uncheckedHandlers;
  CannedData canned;
  std::vector<Request> records;
  uint64_t lastSequence = 0;
  bool tokenCheck = true;
  int loginDelayMs = 0;
  std::function<int64_t()> clock;
  // Remembers the refresh token issued along with an access token, so that using the one can
  // retire the other.
  struct TokenState {
    int64_t accessExpiresMs = 0;
    std::string refreshToken;
  };
  std::map<std::string, TokenState> accessTokens;
  std::map<std::string, int64_t> refreshTokens;  // refresh token → expiry
  struct PreSigned {
    std::string uploadToken;
    std::string urlSign;
    int64_t expiresMs = 0;
  };
  std::map<std::string, PreSigned> preSigned;  // object key → what its PUT must carry
  std::map<std::string, StoredObject> objects;
  UploadMode uploadMode = UploadMode::Accept;
  WorksStudio worksStudio;  // every kind of work (its own lock)
  StoryboardShotsStudio shotsStudio;  // a storyboard's shots (its own lock)
  VoiceStudio voiceStudio;  // the talking-head voice sources (its own lock)
  InspireListsStudio inspireListsStudio;  // the favourites and examples (its own lock)
  AccountStudio account;  // the balance and the login (its own lock)
  std::mutex logMutex;

  int64_t nowMs() const {
    std::function<int64_t()> c;
    {
      std::lock_guard lock(mutex);
      // The clock is copied and called outside the lock, so it may call back into the back end.
      // This function locks the mutex itself and must not be called by code that holds it.
      c = clock;
    }
    if (c) return c();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }

  std::string serverTimeText() const {
    // The option is sent word for word, so a test can give a time that is wrong or no number at
    // all.
    return options.serverTimeHeader ? *options.serverTimeHeader : std::to_string(nowMs() / 1000);
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

  // Sleeps unless the server stops first; false when it stopped.
  bool pause(int ms) {
    if (ms == 0) return !stopping;
    std::unique_lock lock(stopMutex);
    // A negative time means "until the server stops", for replies that must never come.
    if (ms < 0) {
      stopSignal.wait(lock, [&] { return stopping.load(); });
      return false;
    }
    return !stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping.load(); });
  }

  void log(const std::string& line) {
    if (!options.logger) return;
    std::lock_guard lock(logMutex);
    // One line at a time: the lock keeps the lines of several workers from calling the logger
    // together.
    options.logger(line);
  }

  // Records stay addressable by sequence number across clearRequests().
  uint64_t record(Request r) {
    std::lock_guard lock(mutex);
    r.sequence = ++lastSequence;
    records.push_back(std::move(r));
    return lastSequence;
  }

  // The caller must hold the mutex, and the pointer is good only that long, since a new record can
  // move the vector. The search starts at the newest entry; null means the record has been
  // cleared.
  Request* findRecord(uint64_t sequence) {
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (it->sequence == sequence) return &*it;
    return nullptr;
  }

  void markAnswered(uint64_t sequence, int status, int code) {
    std::lock_guard lock(mutex);
    // A request still being answered when the test clears the records has nothing left to mark,
    // which is no error.
    if (Request* r = findRecord(sequence)) {
      r->answeredStatus = status;
      r->answeredCode = code;
    }
  }

  Tokens issueTokens() {
    Tokens t;
    t.accessToken = randomHex(20);
    t.refreshToken = randomHex(24);
    t.expiresIn = kAccessLifetimeS;
    t.refreshExpiresIn = kRefreshLifetimeS;
    // The time is read before the lock because nowMs() takes the same one. At 1,000,000 ms an
    // access token of 7200 s runs out at 8,200,000 ms.
    const int64_t now = nowMs();
    std::lock_guard lock(mutex);
    accessTokens[t.accessToken] = {now + t.expiresIn * 1000, t.refreshToken};
    refreshTokens[t.refreshToken] = now + t.refreshExpiresIn * 1000;
    return t;
  }

  // --- the envelope ------------------------------------------------------------------

  Request readRequest(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    // httplib's path has no query, so it is cut out of the full target and kept encoded.
    if (size_t q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [key, value] : req.headers) {
      // httplib adds these for its own bookkeeping; they were not on the wire.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT")
        continue;
      r.headers.emplace_back(key, value);
    }
    r.rawBody = req.body;
    return r;
  }

  // Checks the signature and deciphers the body; the reply to send when either fails.
  std::optional<Reply> openEnvelope(Request& r) {
    const std::string haha = r.header("Api-HaHa");
    // Any value but empty or "0" asks for an enciphered reply; the header's text also begins the
    // signed text below.
    r.wantsCipher = !haha.empty() && haha != "0";
    // Only the start is compared, so a charset after the type does no harm.
    const bool isForm = startsWith(r.header("Content-Type"), "application/x-www-form-urlencoded");
    const bool formOk = isForm && parseForm(r.rawBody, &r.form);
    if (formOk && r.form.count("body") && r.form.count("_t") && r.form.count("_s") &&
        isDecimal(r.form["_t"]) && isNonce(r.form["_s"]) && r.hasHeader("Api-Security")) {
      std::string signText = haha;
      // The map yields the keys in byte order and the values decoded. With "1" as the header the
      // text reads "1&_s=0123abcd&_t=5&body=ab". Extra fields are signed as well, so adding one
      // changes the signature.
      for (const auto& [key, value] : r.form) signText += "&" + key + "=" + value;
      r.signatureOk = formSignature(signText, config.signSalt) == r.header("Api-Security");
    }
    if (!r.signatureOk) return Reply::failure(kCodeBadSignature, "签名错误");

    // A body that does not decipher is not refused at once: it leaves no object or array, and the
    // next check answers for both failures.
    if (auto plain = aesDecryptHex(r.form["body"], config.bodyKey)) {
      r.bodyDeciphered = true;
      r.bodyText = std::move(*plain);
      r.body = parseJson(r.bodyText);
    }
    if (!r.body.isObject() && !r.body.isArray()) return Reply::failure(kCodeBadParams, "参数错误");

    const std::string authorization = r.header("Authorization");
    if (startsWith(authorization, "Bearer ")) r.token = authorization.substr(7);
    // The switch is read in a scope of its own, because nowMs() below locks the same mutex and
    // would otherwise wait for itself.
    bool check = false;
    {
      std::lock_guard lock(mutex);
      check = tokenCheck;
    }
    if (check && !needsNoToken(r.path)) {
      const int64_t now = nowMs();
      std::lock_guard lock(mutex);
      auto it = accessTokens.find(r.token);
      if (r.token.empty() || it == accessTokens.end())
        return Reply::failure(kCodeTokenError, "Access token error");
      // The token is dead from the very millisecond of its expiry. That it is still in the map is
      // what separates "expired" from "unknown", so a client can tell when a refresh is the cure.
      if (now >= it->second.accessExpiresMs)
        return Reply::failure(kCodeTokenExpired, "access_token 已过期");
    }
    return std::nullopt;
  }

  bool knows(const std::string& path) const {
    // The gate in front of answer(): a path not found here is a 404 whatever builtIn() could say.
    // A new studio must be added both here and there, unless its paths have canned data.
    if (path == "/client/loginByDevice" || path == "/client/refreshToken" ||
        path == "/upload/preSign" || path == "/account/verifyPhone" ||
        WorksStudio::isWorksPath(path) || ExploreStudio::isFeedPath(path) ||
        ChatStudio::isChatPath(path) || ToolsStudio::isToolsPath(path) ||
        ExtractStudio::isExtractPath(path) || ImageToolsStudio::isImageToolsPath(path) ||
        StoryboardStudio::isStoryboardPath(path) || LipSyncStudio::isLipSyncPath(path) ||
        DanceStudio::isDancePath(path) ||
        SoraStudio::isSoraPath(path) || StoryboardShotsStudio::isShotsPath(path) ||
        XingtuStudio::isXingtuPath(path))
      return true;
    if (VoiceStudio::isVoicePath(path)) return true;
    if (SoraEffectStudio::isEffectPath(path)) return true;
    if (OralCreateStudio::isOralCreatePath(path)) return true;
    if (SoraImageVideoStudio::isImageVideoPath(path)) return true;
    if (InspireListsStudio::isListsPath(path)) return true;
    if (Style5Studio::isStyle5Path(path)) return true;
    std::lock_guard lock(mutex);
    return handlers.count(path) || canned.data(path).has_value();
  }

  std::optional<Reply> answer(const Request& r) {
    Handler handler;
    std::optional<QJsonValue> data;
    {
      std::lock_guard lock(mutex);
      // Handler and data are copied under one lock and used after it is released, so a handler may
      // call the back end's own methods without blocking.
      if (auto it = handlers.find(r.path); it != handlers.end()) handler = it->second;
      data = canned.data(r.path);
    }
    if (handler) return handler(r);
    // The account can refuse before a studio does any work and is given the finished reply
    // afterwards. A test's handler has returned by now, so its replies bypass both.
    if (auto refused = account.refusal(r)) return refused;
    std::optional<Reply> reply = builtIn(r, data);
    if (reply) account.account(r, &*reply);
    return reply;
  }

  std::optional<Reply> builtIn(const Request& r, const std::optional<QJsonValue>& data) {
    // The first studio with an answer wins, so the order matters where two know one path: the
    // lip-sync studio must come before the works studio, which makes the submissions it lets
    // through. Canned data is the last resort.
    if (auto tooLong = overLongField(r)) return tooLong;
    if (auto voice = voiceStudio.answer(r, baseUrl())) return voice;
    if (auto oral = OralCreateStudio::answer(r)) return oral;
    if (auto lists = inspireListsStudio.answer(r, baseUrl())) return lists;
    if (auto feed = ExploreStudio::answer(r, baseUrl())) return feed;
    if (auto tools = ToolsStudio::answer(r, baseUrl())) return tools;
    if (auto xingtu = XingtuStudio::answer(r, baseUrl())) return xingtu;
    if (auto sora = SoraStudio::answer(r, baseUrl())) return sora;
    if (auto effects = SoraEffectStudio::answer(r, baseUrl())) return effects;
    if (auto imageVideo = SoraImageVideoStudio::answer(r, baseUrl())) return imageVideo;
    if (auto storyboard = StoryboardStudio::answer(r, baseUrl())) return storyboard;
    // The callback locks the mutex for itself, so the studio has to be called without it held. The
    // same holds for the other lookups passed on below.
    if (auto shots = shotsStudio.answer(r, [this](const std::string& path) {
          std::lock_guard lock(mutex);
          return canned.data(path);
        }))
      return shots;
    if (auto lipSync = LipSyncStudio::answer(r, baseUrl())) return lipSync;
    if (auto dance = DanceStudio::answer(r, baseUrl())) return dance;
    if (auto extract = ExtractStudio::answer(r, baseUrl(), [this](const std::string& key) -> std::optional<std::string> {
          std::lock_guard lock(mutex);
          auto it = objects.find(key);
          if (it == objects.end()) return std::nullopt;
          // The bytes are copied, so a later upload to the same key does not change what the
          // studio is working on.
          return it->second.bytes;
        }))
      return extract;
    if (auto chat = ChatStudio::answer(r, [this](const std::string& path) { std::lock_guard lock(mutex); return canned.data(path); })) return chat;
    // The canned reply is the base that the login fills with fresh tokens; without one it begins
    // as an empty object.
    if (r.path == "/client/loginByDevice") return loginByDevice(r, data.value_or(QJsonObject()));
    if (r.path == "/client/refreshToken") return refreshToken(r, data.value_or(QJsonObject()));
    if (r.path == "/upload/preSign") return preSign(r, data.value_or(QJsonObject()));
    if (r.path == "/account/verifyPhone") return verifyPhone(r, data.value_or(QJsonObject()));
    auto cannedOf = [this](const std::string& path) {
      std::lock_guard lock(mutex);
      return canned.data(path);
    };
    if (auto music = MusicStudio::answer(r, cannedOf)) return music;
    if (auto account = AccountStudio::answer(r)) return account;
    if (auto style5 = Style5Studio::answer(r, baseUrl())) return style5;
    if (auto imageTools = ImageToolsStudio::answer(r, baseUrl())) return imageTools;
    if (auto work = worksStudio.answer(
            r,
            [this](const std::string& path) {
              std::lock_guard lock(mutex);
              return canned.data(path);
            },
            baseUrl()))
      return work;
    // Must precede the canned data, which would otherwise answer these paths with success whatever
    // the body holds.
    if (auto missing = missingField(r)) return Reply::failure(kCodeBadParams, "参数错误: " + *missing);
    if (data) return Reply::ok(*data);
    // handleEnvelope() turns this into a 404 even though knows() let the path in.
    return std::nullopt;
  }

  // The longest texts the service takes, by path and field: the forms' own limits (the
  // storyboard's cut checks its own, in storyboard_studio.cpp).
  static std::optional<Reply> overLongField(const Request& r) {
    struct Limit {
      const char* path;
      const char* field;
      qsizetype max;
      const char* message;
    };
    static const Limit limits[] = {
        {"/chatV2/send", "question", 9999, "问题不能超过9999个字"},
    };
    const QJsonObject body = r.bodyObject();
    // The length is in UTF-16 units, so a character outside the basic plane counts as two. 9999
    // units pass and 10000 are refused; a value that is not text counts as empty and passes.
    for (const Limit& l : limits)
      if (r.path == l.path && body.value(QLatin1String(l.field)).toString().size() > l.max)
        return Reply::failure(kCodeBadParams, l.message);
    return std::nullopt;
  }

  // The fields the built-in paths insist on, by path.
  static std::optional<std::string> missingField(const Request& r) {
    static const std::map<std::string, std::vector<const char*>> required = {
        {"/track/event", {"page_id", "event_id"}},
        {"/upload/checkTextSafety", {"scene", "text"}},
        {"/upload/checkImageSafety", {"scene", "image_url"}},
    };
    auto it = required.find(r.path);
    if (it == required.end()) return std::nullopt;
    const QJsonObject body = r.bodyObject();
    // The first field that is absent or not text is named, in the order of the table. Empty text
    // passes.
    for (const char* key : it->second)
      if (!body.value(QLatin1String(key)).isString()) return std::string(key);
    return std::nullopt;
  }

  static QJsonObject withToken(const QJsonValue& canned, const Tokens& tokens) {
    QJsonObject data = canned.toObject();
    // Replaces a `token` that the canned data may hold, so the client gets one that the token
    // check knows.
    data.insert("token", tokens.toJson());
    return data;
  }

  Reply loginByDevice(const Request& r, const QJsonValue& canned) {
    int delay = 0;
    {
      std::lock_guard lock(mutex);
      delay = loginDelayMs;
    }
    // The wait holds no lock, so other requests go on meanwhile. If the server stops during it the
    // login is still worked out, but send() sees the stop and writes nothing.
    pause(delay);
    const QJsonObject body = r.bodyObject();
    if (!body.value("device").isObject() ||
        body.value("login").toObject().value("login_type").toString() != "device")
      return Reply::failure(kCodeBadParams, "参数错误: device");
    return Reply::ok(withToken(canned, issueTokens()));
  }

  Reply verifyPhone(const Request& r, const QJsonValue& canned) {
    // Tokens are issued only after the code matches, so a wrong code leaves no trace in the token
    // maps.
    if (r.bodyObject().value("code").toString() != QLatin1String(kSmsCode))
      return Reply::failure(12001, "验证码错误");
    Reply reply = Reply::ok(withToken(canned, issueTokens()));
    reply.msg = "登录成功";
    return reply;
  }

  Reply refreshToken(const Request& r, const QJsonValue& canned) {
    const std::string refresh = r.bodyObject().value("refresh").toString().toStdString();
    const int64_t now = nowMs();
    {
      // Lookup, expiry check and removal share one lock, so two requests with the same refresh
      // token cannot both succeed.
      std::lock_guard lock(mutex);
      auto it = refreshTokens.find(refresh);
      if (refresh.empty() || it == refreshTokens.end() || now >= it->second)
        return Reply::failure(kCodeTokenError, "refresh_token 错误");
      // A refresh retires the pair it replaces.
      refreshTokens.erase(it);
      // Access tokens issued with this refresh token go too. erase() returns the next entry, so
      // the loop steps on by itself only when it keeps one.
      for (auto a = accessTokens.begin(); a != accessTokens.end();)
        a = a->second.refreshToken == refresh ? accessTokens.erase(a) : std::next(a);
    }
    // Outside the block above, because issueTokens() takes the lock again.
    return Reply::ok(withToken(canned, issueTokens()));
  }

  Reply preSign(const Request& r, const QJsonValue& canned) {
    const QJsonObject body = r.bodyObject();
    const QJsonValue timestamp = body.value("timestamp");
    // The time must be a whole JSON number. toInteger() gives 0 for 1.5, the two then differ and
    // the request is refused; a number sent as text fails isDouble().
    if (!body.value("scene").isString() || body.value("scene").toString().isEmpty() ||
        !body.value("type").isString() || body.value("type").toString().isEmpty() ||
        !body.value("filename").isString() || !timestamp.isDouble() ||
        timestamp.toDouble() != static_cast<double>(timestamp.toInteger()))
      return Reply::failure(kCodeBadParams, "参数错误");
    const std::string scene = body.value("scene").toString().toStdString();
    const std::string type = body.value("type").toString().toStdString();
    const int64_t now = nowMs();
    // Scene "avatar", type "image" and file "me.PNG" give avatar/image/, the UTC day, a random hex
    // name and ".png". The random part keeps equal file names apart.
    const std::string key = sanitizeSegment(scene) + "/" + sanitizeSegment(type) + "/" +
                            dateStamp(now) + "/" + randomHex(8) +
                            extensionOf(body.value("filename").toString().toStdString());
    PreSigned p;
    // Made of the raw scene and type, not the forms cleaned for the key. It is not added to the
    // reply: the sender has to derive the same digest for the PUT's x-cos-upload-token header.
    p.uploadToken = md5Hex(config.uploadTokenPrefix + scene + type +
                           std::to_string(timestamp.toInteger()) + config.signSalt);
    p.urlSign = randomHex(16);
    p.expiresMs = now + kPreSignLifetimeMs;
    const std::string objectUrl = baseUrl() + "cos/" + key;
    QJsonObject data = canned.toObject();
    // The `expires` in the URL is for the client to read. handlePut() goes by the stored time, so
    // editing the URL does not prolong it.
    data.insert("upload_url", QString::fromStdString(
                                  objectUrl + "?sign=" + p.urlSign + "&expires=" +
                                  std::to_string((p.expiresMs) / 1000)));
    data.insert("submit_url", QString::fromStdString(objectUrl));
    {
      std::lock_guard lock(mutex);
      // Stored before the reply goes out, so the PUT that follows finds it.
      preSigned[key] = p;
    }
    return Reply::ok(data);
  }

  // --- sending ------------------------------------------------------------------------

  void applyHeaders(httplib::Response& res, const Headers& defaults, const Headers& extra) {
    for (const auto& header : defaults) {
      // The header by name, not a structured binding: clang 14 captures none in a lambda.
      const auto& name = header.first;
      bool replaced = std::any_of(extra.begin(), extra.end(),
                                  [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
      // httplib adds a header rather than replacing one, so a default that the reply overrides
      // must be left out or both would be sent.
      if (!replaced) res.set_header(name, header.second);
    }
    for (const auto& [name, value] : extra) res.set_header(name, value);
  }

  // The envelope's text; `data` enciphered when the reply says so or the request asked.
  std::string envelopeText(const Reply& reply, bool encipher) {
    QJsonObject envelope{{"code", reply.code}, {"msg", QString::fromStdString(reply.msg)}};
    // Undefined data leaves the key out altogether, while null is sent as null.
    if (!reply.data.isUndefined()) {
      if (encipher) {
        envelope.insert("data", QString::fromStdString(
                                    aesEncryptHex(jsonText(reply.data), config.bodyKey).value_or("")));
      } else {
        envelope.insert("data", reply.data);
      }
    }
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact).toStdString();
  }

  bool shouldEncipher(const Reply& reply, const Request& r) const {
    // Absent or null data is sent plain even when the reply asks for the cipher: there would be no
    // content to hide, and the client must not be told to decipher it.
    if (reply.data.isUndefined() || reply.data.isNull()) return false;
    switch (reply.cipher) {
      case Reply::Cipher::Always: return true;
      case Reply::Cipher::Never: return false;
      case Reply::Cipher::AsAsked: return r.wantsCipher;
    }
    return false;
  }

  // Holds, drops or writes `reply`; a reply still held when the server stops is not sent.
  void send(const httplib::Request& req, httplib::Response& res, const Request& r, uint64_t index,
            Reply reply) {
    // The delay comes first, then the gate, then the drop, so a connection can be held and broken
    // afterwards. When the server stops, the record is left unmarked.
    if (!pause(reply.delayMs)) return;
    if (reply.gate && !reply.gate->wait(stopping)) return;
    if (reply.drop == Reply::Drop::BeforeReply) {
      shutdownConnection(req.local_port, req.remote_port);
      markAnswered(index, 0, 0);
      return;
    }

    const bool encipher = !reply.rawBody && shouldEncipher(reply, r);
    Headers defaults{{"server-time", serverTimeText()}};
    // Tells the client that `data` is enciphered, so it must come from the same decision that
    // envelopeText() is given.
    if (encipher) defaults.emplace_back("api-haha", "1");
    // In a stream the envelope comes last; this header gives the code before the first piece.
    if (!reply.stream.empty()) defaults.emplace_back("api-code", std::to_string(reply.code));
    applyHeaders(res, defaults, reply.headers);
    res.status = reply.status;
    // Marked before httplib writes the reply, so a test that has received it already finds the
    // status in the record.
    markAnswered(index, reply.status, reply.rawBody ? 0 : reply.code);

    if (!reply.stream.empty()) {
      struct StreamState {
        std::vector<StreamPiece> pieces;
        size_t next = 0;
        bool dropAtEnd = false;
      };
      // The providers run after send() has returned, so the pieces live in shared state that the
      // lambdas keep alive.
      auto state = std::make_shared<StreamState>();
      const std::string envelope = envelopeText(reply, encipher);
      for (auto& piece : reply.stream) {
        if (piece.withEnvelope) piece.text += envelope;
        state->pieces.push_back(std::move(piece));
      }
      state->dropAtEnd = reply.drop == Reply::Drop::MidReply;
      if (state->dropAtEnd) {
        // A declared length the pieces never reach: a clean close after a whole chunk could
        // pass for the end of a chunked body, a short fixed-length body cannot.
        size_t total = 0;
        // Pieces of 300 bytes in total are declared as 1324, so the client still expects 1024
        // bytes when the provider gives up.
        for (const auto& piece : state->pieces) total += piece.text.size();
        res.set_content_provider(
            total + 1024, reply.contentType,
            [this, state](size_t, size_t, httplib::DataSink& sink) {
              // Returning false makes httplib end the connection with the declared length unmet.
              if (state->next >= state->pieces.size()) return false;
              const StreamPiece& piece = state->pieces[state->next++];
              if (!pause(piece.waitMs)) return false;
              if (piece.gate && !piece.gate->wait(stopping)) return false;
              if (!piece.text.empty() && !sink.write(piece.text.data(), piece.text.size()))
                return false;
              return true;
            });
        return;
      }
      res.set_chunked_content_provider(
          reply.contentType, [this, state](size_t, httplib::DataSink& sink) {
            if (state->next >= state->pieces.size()) {
              if (state->dropAtEnd) return false;
              sink.done();
              return true;
            }
            // One piece for each call. The index moves on before the wait, so a piece is never
            // sent twice.
            const StreamPiece& piece = state->pieces[state->next++];
            if (!pause(piece.waitMs)) return false;
            if (piece.gate && !piece.gate->wait(stopping)) return false;
            // An empty chunk would end the body, so an empty piece writes nothing.
            if (!piece.text.empty() && !sink.write(piece.text.data(), piece.text.size()))
              return false;
            // The end is declared along with the last piece, so the client need not wait for
            // another call to see the body finish.
            if (state->next == state->pieces.size() && !state->dropAtEnd) sink.done();
            return true;
          });
      return;
    }

    // These two statuses carry no body by the HTTP standard.
    if (reply.status == 204 || reply.status == 304) return;
    std::string body = reply.rawBody ? *reply.rawBody : envelopeText(reply, encipher);
    if (reply.drop == Reply::Drop::MidReply) {
      auto text = std::make_shared<std::string>(std::move(body));
      res.set_content_provider(text->size(), reply.contentType,
                               [text](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The full length is declared and half of it written: of 100
                                 // bytes the client gets 50 before the connection ends. The text
                                 // is shared because the provider outlives this function.
                                 if (offset == 0) sink.write(text->data(), text->size() / 2);
                                 return false;
                               });
      return;
    }
    res.set_content(body, reply.contentType);
  }

  // The per-test answer of `table` for the request's path, if any.
  Handler handlerFor(const std::map<std::string, Handler>& table, const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = table.find(path);
    // A copy, so the handler can run unlocked and survive off() being called meanwhile. An empty
    // one tests as false.
    return it == table.end() ? Handler() : it->second;
  }

  // Answers with `handler`, recorded like every request.
  void answerWith(const Handler& handler, const httplib::Request& req, httplib::Response& res) {
    const auto started = std::chrono::steady_clock::now();
    Request r = readRequest(req);
    // Recorded before the handler runs, so a test can see that the request has arrived while its
    // reply is still held.
    const uint64_t index = record(r);
    send(req, res, r, index, handler(r));
    logRequest(index, started);
  }

  void handleEnvelope(const httplib::Request& req, httplib::Response& res) {
    if (Handler unchecked = handlerFor(uncheckedHandlers, req.path)) return answerWith(unchecked, req, res);
    const auto started = std::chrono::steady_clock::now();
    Request r = readRequest(req);
    std::optional<Reply> refusal = openEnvelope(r);
    // Recorded after the envelope is opened, so the entry holds the deciphered body and the
    // signature's result, and refused requests are kept too.
    const uint64_t index = record(r);
    // Routing comes first, as on the real service: an unknown path is a 404 whatever it holds.
    std::optional<Reply> reply;
    if (knows(r.path)) reply = refusal ? refusal : answer(r);
    if (!reply) {
      applyHeaders(res, {{"server-time", serverTimeText()}}, {});
      res.status = 404;
      res.set_content("not found", "text/plain");
      markAnswered(index, 404, 0);
    } else {
      send(req, res, r, index, std::move(*reply));
    }
    logRequest(index, started);
  }

  // A GET that a test answers itself (a picture held, refused or moved); false for the rest,
  // which the files and drawn pictures answer.
  bool answerGet(const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET") return false;
    // Runs before routing, so a test's handler takes precedence over the drawn pictures, the
    // stored objects and the mounted files.
    Handler handler = handlerFor(handlers, req.path);
    if (!handler) return false;
    answerWith(handler, req, res);
    return true;
  }

  void logRequest(uint64_t index, std::chrono::steady_clock::time_point started) {
    if (!options.logger) return;
    Request r;
    {
      std::lock_guard lock(mutex);
      Request* found = findRecord(index);
      if (!found) return;
      // The stored record is read again because markAnswered() wrote the status there, not in the
      // caller's copy. If the records were cleared meanwhile, no line is logged.
      r = *found;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started).count();
    std::string line = r.method + " " + r.path + " " + std::to_string(r.answeredStatus);
    if (r.answeredCode) line += " code " + std::to_string(r.answeredCode);
    if (r.method == "POST" && !r.signatureOk) line += " (signature refused)";
    if (formIsLogged(r.path)) line += " form " + r.bodyText;
    if (r.path == "/tweetXiaoShuo/task") line += " filter " + r.bodyObject().value("filter").toString().toStdString();
    log(line + " " + std::to_string(ms) + " ms");
  }

  // --- the object store -------------------------------------------------------------

  void handlePut(const httplib::Request& req, httplib::Response& res) {
    if (Handler handler = handlerFor(handlers, req.path)) return answerWith(handler, req, res);
    const auto started = std::chrono::steady_clock::now();
    Request r = readRequest(req);
    const uint64_t index = record(r);
    // "/cos/a/b.png" gives the key "a/b.png", the form under which preSign() stored it.
    const std::string key = req.path.substr(std::string("/cos/").size());
    auto refuse = [&](int status, const std::string& code, const std::string& message) {
      res.status = status;
      res.set_content(cosError(code, message), "application/xml");
      markAnswered(index, status, 0);
    };

    const int64_t now = nowMs();
    std::optional<PreSigned> p;
    UploadMode mode;
    {
      std::lock_guard lock(mutex);
      // Copied and left in the map, so the same URL can take another PUT until it expires.
      if (auto it = preSigned.find(key); it != preSigned.end()) p = it->second;
      mode = uploadMode;
    }
    std::map<std::string, std::string> query;
    parseForm(r.query, &query);
    // A key that was not pre-signed and a wrong `sign` get the same answer. Expiry is checked next
    // and the token last, so the first fault decides the error text.
    if (!p || query["sign"] != p->urlSign) {
      refuse(403, "SignatureDoesNotMatch", "The request signature does not match.");
    } else if (now >= p->expiresMs) {
      refuse(403, "AccessDenied", "Request has expired");
    } else if (r.header("x-cos-upload-token") != p->uploadToken) {
      refuse(403, "AccessDenied", "Invalid upload token.");
    } else {
      // The mode is read again every 20 ms, so a test frees a held upload by setting another mode,
      // which then decides the outcome. If the server stops, the mode is still Stall and the case
      // below returns without a reply.
      while (mode == UploadMode::Stall && pause(20)) {
        std::lock_guard lock(mutex);
        mode = uploadMode;
      }
      const std::string etag = "\"" + md5Hex(req.body) + "\"";
      res.set_header("x-cos-request-id", randomHex(12));
      res.status = 200;
      // Accept is the one mode that stores the object. WrongEtag and NoEtag report success with
      // nothing stored, so a client that checks the tag can be seen to reject the upload.
      switch (mode) {
        case UploadMode::Stall:  // stopped while held
          return;
        case UploadMode::Refuse:
          // Overwrites the status 200 set above.
          refuse(403, "AccessDenied", "Access Denied.");
          break;
        case UploadMode::Drop:
          shutdownConnection(req.local_port, req.remote_port);
          markAnswered(index, 0, 0);
          break;
        case UploadMode::WrongEtag:
          // The digest of the body with one byte added: well formed, but not the tag of what was
          // sent.
          res.set_header("ETag", "\"" + md5Hex(req.body + "x") + "\"");
          markAnswered(index, 200, 0);
          break;
        case UploadMode::NoEtag:
          markAnswered(index, 200, 0);
          break;
        case UploadMode::Accept: {
          std::string contentType = req.get_header_value("Content-Type");
          {
            std::lock_guard lock(mutex);
            // A second PUT to the same key replaces the object. The tag is kept with its quotes,
            // so a later GET sends the same text.
            objects[key] = StoredObject{req.body, contentType, etag};
          }
          res.set_header("ETag", etag);
          markAnswered(index, 200, 0);
          break;
        }
      }
    }
    logRequest(index, started);
  }

  void handleGetObject(const httplib::Request& req, httplib::Response& res) {
    const std::string key = req.path.substr(std::string("/cos/").size());
    std::optional<StoredObject> object;
    {
      std::lock_guard lock(mutex);
      // The object is copied out, so the lock is not held while the reply is put together. These
      // reads go to the log but not to the request records.
      if (auto it = objects.find(key); it != objects.end()) object = it->second;
    }
    if (!object) {
      res.status = 404;
      res.set_content(cosError("NoSuchKey", "The specified key does not exist."), "application/xml");
    } else {
      res.set_header("ETag", object->etag);
      res.set_content(object->bytes, object->contentType.empty() ? "application/octet-stream"
                                                                 : object->contentType);
    }
    log("GET " + req.path + " " + std::to_string(res.status));
  }
};

// ---------------------------------------------------------------------------------------

LocalBackend::LocalBackend() : LocalBackend(Options{}) {}

LocalBackend::LocalBackend(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->worksStudio.setPaintingPages(impl_->options.paintingPages);
}

LocalBackend::~LocalBackend() { stop(); }

bool LocalBackend::start(int port) {
  Impl& d = *impl_;
  // Already running counts as success, and the port asked for is then ignored.
  if (d.server) return true;
  d.error.clear();
  if (d.options.config) {
    d.config = *d.options.config;
  } else {
    const std::string path =
        d.options.configFile.empty() ? sourceConfigPath() : d.options.configFile;
    auto config = loadBackendConfig(path, &d.error);
    if (!config) return false;
    d.config = std::move(*config);
  }
  const std::string dataDir = d.options.dataDir.empty() ? sourceDataDir() : d.options.dataDir;

  // A client that goes away mid-reply must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto server = std::make_unique<httplib::Server>();
  // A delayed or gated reply occupies its worker for the whole wait, so a few more must be there
  // to serve the other requests.
  const int threads = std::max(4, d.options.threads);
  server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // One request per connection: no idle connection holds a worker or delays stop().
  server->set_keep_alive_max_count(1);
  server->set_keep_alive_timeout(2);
  server->set_tcp_nodelay(true);
  // httplib's default adds SO_REUSEPORT, which lets a second server share a busy port and
  // take half of its requests; a busy port must fail instead.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->set_read_timeout(10, 0);
  server->set_write_timeout(10, 0);
  server->set_pre_routing_handler([&d](const httplib::Request& req, httplib::Response& res) {
    return d.answerGet(req, res) ? httplib::Server::HandlerResponse::Handled
                                 : httplib::Server::HandlerResponse::Unhandled;
  });
  // The body is read here: httplib's own reading refuses form bodies over 8 KB with 413, and
  // the service takes them up to the client's reply cap.
  server->Post(R"(/.*)", [&d](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& content) {
    // The body is left unread here: openEnvelope() turns such a request down by its Content-Type
    // anyway.
    if (req.is_multipart_form_data()) return d.handleEnvelope(req, res);
    httplib::Request whole = req;
    const bool taken = content([&whole](const char* data, size_t length) {
      // Checked before appending, so the stored body never passes the limit: exactly 16,777,216
      // bytes are taken, one more ends the reading and gives a 413.
      if (whole.body.size() + length > kFormBodyMax) return false;
      whole.body.append(data, length);
      return true;
    });
    if (!taken) {
      res.status = 413;
      res.set_content("request body too large", "text/plain");
      d.log("POST " + req.path + " 413");
      return;
    }
    d.handleEnvelope(whole, res);
  });
  server->Put(R"(/cos/.+)", [&d](const httplib::Request& req, httplib::Response& res) {
    d.handlePut(req, res);
  });
  server->Get("/xingtu/checker.png", [&d](const httplib::Request& req, httplib::Response& res) {
    res.set_content(XingtuStudio::checkerPng(), "image/png");
    d.log("GET " + req.path + " 200");
  });
  server->Get(R"(/drawn/([A-Za-z0-9_-]{1,64})\.png)", [&d](const httplib::Request& req, httplib::Response& res) {
    // "?w=&h=" asks for another size (the feed's pictures come in many).
    auto side = [&req](const char* key, int fallback) {
      // At most five digits, so std::stoi cannot overflow. An empty, signed or longer value falls
      // back to the default size.
      const std::string v = req.get_param_value(key);
      return !v.empty() && v.size() <= 5 && v.find_first_not_of("0123456789") == std::string::npos
                 ? std::stoi(v)
                 : fallback;
    };
    res.set_content(DrawStudio::drawPng(req.matches[1], side("w", 768), side("h", 1024)), "image/png");
    d.log("GET " + req.path + " 200");
  });
  server->Get(R"(/voice/sample/([A-Za-z0-9_-]{1,64})\.wav)", [&d](const httplib::Request& req, httplib::Response& res) {
    res.set_content(VoiceStudio::sampleWav(req.matches[1]), "audio/wav");
    d.log("GET " + req.path + " 200");
  });
  server->Get(R"(/cos/.+)", [&d](const httplib::Request& req, httplib::Response& res) {
    d.handleGetObject(req, res);
  });
  // The linked clip of the extraction: only for a `referer` naming the clip itself, as the
  // video sites the link tab reads from do.
  server->Get(ExtractStudio::kClipPath, [&d](const httplib::Request& req, httplib::Response& res) {
    const std::string mediaDir = d.options.mediaDir.empty() ? TAVRIN_BACKEND_MEDIA_DIR : d.options.mediaDir;
    // The base URL ends in a slash, so the path's own leading slash is dropped.
    const std::string self = d.baseUrl() + std::string(ExtractStudio::kClipPath).substr(1);
    std::ifstream in(std::filesystem::path(mediaDir) / "work.mp4", std::ios::binary);
    if (req.get_header_value("referer") != self || !in) {
      res.status = 403;
      d.log("GET " + req.path + " 403");
      return;
    }
    res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "video/mp4");
    d.log("GET " + req.path + " 200");
  });
  const std::filesystem::path staticDir = std::filesystem::path(dataDir) / "static";
  // A missing folder is skipped rather than failing the start; its URLs are then simply not found.
  if (std::filesystem::is_directory(staticDir)) server->set_mount_point("/static", staticDir.string());
  const std::string mediaDir = d.options.mediaDir.empty() ? TAVRIN_BACKEND_MEDIA_DIR : d.options.mediaDir;
  if (std::filesystem::is_directory(mediaDir)) server->set_mount_point("/made", mediaDir);
  // Called only for a file the mount points found, before the status is set.
  server->set_file_request_handler([&d](const httplib::Request& req, httplib::Response&) {
    d.log("GET " + req.path + " 200");
  });

  if (port == 0) {
    // The system picks a free port. The number is needed at once, as the URLs in the canned data
    // are built from it.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
      d.error = "no free loopback port";
      return false;
    }
  } else if (!server->bind_to_port("127.0.0.1", port)) {
    d.error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (in use?)";
    return false;
  }
  d.port = port;

  CannedData canned;
  // On failure the local server object goes away with its socket and d.server stays null, so
  // start() can be called again.
  if (!canned.load(dataDir, d.baseUrl(), d.config.bodyKey, &d.error)) return false;
  {
    std::lock_guard lock(d.mutex);
    d.canned = std::move(canned);
    // The account's balance begins as its profile says.
    const QJsonValue profile = d.canned.data("/account/profile").value_or(QJsonObject());
    // The credits are read as text; a missing profile or field gives a balance of 0.
    d.account.setBalance(profile.toObject().value("account_info").toObject().value("credits").toString().toLongLong());
  }
  d.account.setLoggedOut(d.options.loggedOut);

  // Reset before the listener starts, as a server started after stop() would otherwise drop each
  // reply as if it were still stopping.
  d.stopping = false;
  d.server = std::move(server);
  // The plain pointer stays good for the thread, because stop() joins it before it destroys the
  // server.
  httplib::Server* raw = d.server.get();
  d.listener = std::thread([raw] { raw->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so wait for it.
  for (int i = 0; i < 500 && !raw->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The wait above is limited to 500 rounds of 2 ms, about one second.
  return true;
}

void LocalBackend::stop() {
  Impl& d = *impl_;
  if (!d.server) return;
  {
    // The flag comes before the server's own stop: workers asleep in pause() or at a gate must
    // wake and return, or the join below would wait for them, forever in the case of a negative
    // delay.
    std::lock_guard lock(d.stopMutex);
    d.stopping = true;
  }
  d.stopSignal.notify_all();
  d.server->stop();
  if (d.listener.joinable()) d.listener.join();
  // Only the server goes. Records, stored objects, tokens and handlers stay, so a test can still
  // look at them after the stop.
  d.server.reset();
}

bool LocalBackend::isRunning() const { return impl_->server != nullptr; }
int LocalBackend::port() const { return impl_->port; }
std::string LocalBackend::baseUrl() const { return impl_->baseUrl(); }
const std::string& LocalBackend::lastError() const { return impl_->error; }
const BackendConfig& LocalBackend::config() const { return impl_->config; }

void LocalBackend::on(std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  // A second handler for the same path replaces the first.
  impl_->handlers[normalisePath(std::move(path))] = std::move(handler);
}

void LocalBackend::off(std::string path) {
  std::lock_guard lock(impl_->mutex);
  // Both tables are cleared; the path is copied here and moved only at its last use.
  impl_->handlers.erase(normalisePath(path));
  impl_->uncheckedHandlers.erase(normalisePath(std::move(path)));
}

void LocalBackend::onUnchecked(std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->uncheckedHandlers[normalisePath(std::move(path))] = std::move(handler);
}

QJsonValue LocalBackend::cannedData(std::string path) const {
  std::lock_guard lock(impl_->mutex);
  // Undefined means that the path has no canned data, which keeps it apart from data that is null.
  return impl_->canned.data(normalisePath(std::move(path))).value_or(QJsonValue(QJsonValue::Undefined));
}

void LocalBackend::setTokenCheck(bool on) {
  std::lock_guard lock(impl_->mutex);
  // Turning this off lifts only the token check; the signature and the body are still checked.
  impl_->tokenCheck = on;
}

void LocalBackend::setLoginDelayMs(int ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->loginDelayMs = ms;
}

void LocalBackend::setServerClock(std::function<int64_t()> wallMs) {
  std::lock_guard lock(impl_->mutex);
  // An empty function brings the system clock back. Several workers may call the clock at the same
  // time, so it has to allow for that.
  impl_->clock = std::move(wallMs);
}

LocalBackend::Tokens LocalBackend::issueTokens() { return impl_->issueTokens(); }

void LocalBackend::expireAccessTokens() {
  const int64_t now = impl_->nowMs();
  std::lock_guard lock(impl_->mutex);
  // Tokens stay in the map, so they answer "expired" and not "unknown". min() leaves earlier
  // expiries as they were, and the refresh tokens keep working.
  for (auto& [token, state] : impl_->accessTokens) state.accessExpiresMs = std::min(state.accessExpiresMs, now);
}

int64_t LocalBackend::creditsBalance() const { return impl_->account.balance(); }

void LocalBackend::setUploadMode(UploadMode mode) {
  std::lock_guard lock(impl_->mutex);
  // An upload already held by Stall picks this up too, on its next look.
  impl_->uploadMode = mode;
}

std::optional<LocalBackend::StoredObject> LocalBackend::storedObject(const std::string& key) const {
  std::lock_guard lock(impl_->mutex);
  // The key has no "/cos/" in front, just as preSign() made it.
  auto it = impl_->objects.find(key);
  if (it == impl_->objects.end()) return std::nullopt;
  return it->second;
}

std::vector<Request> LocalBackend::requests() const {
  std::lock_guard lock(impl_->mutex);
  // A copy taken under the lock, so the list does not change while the test reads it.
  return impl_->records;
}

std::vector<Request> LocalBackend::requestsTo(std::string path) const {
  path = normalisePath(std::move(path));
  std::vector<Request> out;
  std::lock_guard lock(impl_->mutex);
  for (const auto& r : impl_->records)
    if (r.path == path) out.push_back(r);
  return out;
}

size_t LocalBackend::requestCount(std::string path) const {
  std::lock_guard lock(impl_->mutex);
  // Tested before normalisePath(), which would turn the empty path into "/" and count that path
  // alone.
  if (path.empty()) return impl_->records.size();
  path = normalisePath(std::move(path));
  return static_cast<size_t>(std::count_if(impl_->records.begin(), impl_->records.end(),
                                           [&](const Request& r) { return r.path == path; }));
}

std::optional<Request> LocalBackend::lastRequest(std::string path) const {
  path = normalisePath(std::move(path));
  std::lock_guard lock(impl_->mutex);
  // From the newest back, so the first match is the latest request.
  for (auto it = impl_->records.rbegin(); it != impl_->records.rend(); ++it)
    if (it->path == path) return *it;
  return std::nullopt;
}

void LocalBackend::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  // The sequence counter is not reset, so a request still being answered cannot be mistaken for a
  // later one with the same number.
  impl_->records.clear();
}

}  // namespace localbackend
