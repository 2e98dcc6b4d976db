#include <gtest/gtest.h>
#include <httplib.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QUrl>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "tests/backend/backend_config.h"
#include "tests/backend/draw_studio.h"
#include "tests/backend/local_backend.h"
#include "tests/backend/peer_crypto.h"
#include "tests/backend/server_tests/test_signer.h"
#include "tests/backend/works_studio.h"

using localbackend::LocalBackend;
using localbackend::Reply;

namespace {

// Shared by the fixture's login() and the logged-out test; the round-trip test also compares it
// with the body the server recorded, so a change here has to survive enciphering and parsing
// unchanged.
const QJsonObject kDeviceLogin{
    {"device", QJsonObject{{"app_name", "Tavrin"}, {"platform", "android"}, {"imei", "0f1e"}}},
    {"login", QJsonObject{{"login_type", "device"}}}};

// Text that is no JSON object gives an empty object. A broken reply therefore shows up as code 0
// in the comparisons instead of stopping the run.
QJsonObject parse(const std::string& text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// GoogleTest builds a new fixture object for each test, so tokens, handlers, recorded requests and
// works never leak from one test into another.
class LocalBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: the key, the salt and the port used below are read from the started
    // server. A fatal failure here also keeps the test body from running.
    ASSERT_TRUE(backend.start()) << backend.lastError();
    // Taking the key and salt from the server's own settings makes both ends agree without
    // repeating them here.
    signer = TestSigner{backend.config().bodyKey, backend.config().signSalt};
    client = std::make_unique<httplib::Client>("127.0.0.1", backend.port());
    // Limits the wait to five seconds, so a reply that never comes fails the test instead of
    // hanging it.
    client->set_read_timeout(5, 0);
  }

  // One request before signing. The defaults send an empty JSON object without a login and ask for
  // enciphered data; an empty token or haha leaves out its header altogether.
  struct Call {
    std::string bodyText = "{}";
    std::string token;
    std::string haha = "1";
    // Changes the signed form and headers before they are sent.
    std::function<void(std::string& form, httplib::Headers& headers)> tamper;
  };

  httplib::Result post(const std::string& path, const Call& call) {
    // The haha value goes into the signature as well as into the header, so both must come from
    // the same field. A case that wants them to disagree does so through tamper.
    TestSigner::Form form = signer.sign(call.bodyText, call.haha);
    httplib::Headers headers{{"Api-Security", form.signature}};
    if (!call.haha.empty()) headers.emplace("Api-HaHa", call.haha);
    if (!call.token.empty()) headers.emplace("Authorization", "Bearer " + call.token);
    // Runs after signing on purpose: whatever it alters is no longer covered by the signature,
    // unless the case computes a new one itself.
    if (call.tamper) call.tamper(form.body, headers);
    std::string contentType = "application/x-www-form-urlencoded";
    // The client takes the content type as its own argument. A type set by tamper is moved there
    // and erased from the headers, so that it is not given in both places.
    if (auto it = headers.find("Content-Type"); it != headers.end()) {
      contentType = it->second;
      headers.erase(it);
    }
    return client->Post(path.c_str(), headers, form.body, contentType.c_str());
  }

  httplib::Result post(const std::string& path, const QJsonObject& body, const std::string& token = {}) {
    Call call;
    // The JSON text made here is what gets signed and enciphered. The other post() does the
    // sending, so the two overloads differ in their input alone.
    call.bodyText = TestSigner::json(body);
    call.token = token;
    return post(path, call);
  }

  // The answer's data, deciphered when the server says it enciphered it.
  QJsonValue dataOf(const httplib::Result& res) {
    // Needs a result that holds a response, since it is dereferenced unchecked; callers that may
    // get none test it first.
    QJsonObject envelope = parse(res->body);
    if (!res->has_header("api-haha")) return envelope.value("data");
    const std::string plain = signer.decryptHex(envelope.value("data").toString().toStdString());
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(plain));
    // A plain text that is neither an object nor an array, or that fails to decipher into JSON,
    // ends up as an empty array. Comparisons with the expected data then fail visibly.
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
  }

  std::string login() {
    auto res = post("/client/loginByDevice", kDeviceLogin);
    // EXPECT and an early return, because GoogleTest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(res) << "login failed";
    if (!res) return {};
    return dataOf(res).toObject().value("token").toObject().value("access_token").toString().toStdString();
  }

  // Members are destroyed in reverse order, so the client goes before the server it talks to.
  LocalBackend backend;
  TestSigner signer;
  std::unique_ptr<httplib::Client> client;
};

// --- settings and crypto ----------------------------------------------------------------

TEST(BackendConfigTest, ShippedSettingsDecipherToTheKeyAndSalt) {
  // Deciphers the settings file twice, once by hand with the test's own AES and once through
  // loadBackendConfig(), and expects the same key and salt. An error shared by the server's code
  // and its crypto helpers would not cancel out here.
  QFile file(QString::fromStdString(localbackend::sourceConfigPath()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
  const std::string configKey = o.value("config_key").toString().toStdString();
  const std::string bodyEnc = o.value("body_key_enc").toString().toStdString();
  const std::string saltEnc = o.value("sign_salt_enc").toString().toStdString();
  const QString prefix = o.value("upload_token_prefix").toString();
  EXPECT_EQ(configKey.size(), 16u);
  // 64 hex digits are 32 bytes: the 16-byte body key plus the full block that PKCS7 adds to a text
  // ending on a block boundary.
  EXPECT_EQ(bodyEnc.size(), 64u);
  // 96 hex digits are 48 bytes. After the padding is removed, 32 to 47 bytes can remain, which
  // fits the lower limit on the salt's size at the end.
  EXPECT_EQ(saltEnc.size(), 96u);
  EXPECT_TRUE(QString(o.value("api_base").toString()).endsWith('/'));
  EXPECT_EQ(prefix.size(), 6);
  // The numeric code in the message shows characters that would not print.
  for (QChar c : prefix) EXPECT_TRUE(c >= 'A' && c <= 'Z') << "prefix holds " << static_cast<int>(c.unicode());

  std::string error;
  auto config = localbackend::loadBackendConfig(localbackend::sourceConfigPath(), &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->bodyKey, TestSigner::aes(TestSigner::unhex(bodyEnc), configKey, false));
  EXPECT_EQ(config->signSalt, TestSigner::aes(TestSigner::unhex(saltEnc), configKey, false));
  EXPECT_EQ(config->bodyKey.size(), 16u) << "the body key selects AES-128";
  EXPECT_GE(config->signSalt.size(), 32u);
}

TEST(BackendConfigTest, UnusableSettingsAreNamed) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    const char* json;
    // A part of the message is enough to match, so the loader may add the file's path or other
    // detail around it.
    const char* error;
  } cases[] = {
      {"not JSON", "{", "is not a JSON object"},
      {"short key", R"({"config_key":"short","body_key_enc":"00","sign_salt_enc":"00"})",
       "config_key must be 16 characters"},
      {"wrong key",
       R"({"config_key":"0123456789abcdef","body_key_enc":"2984E13B4F5CFE13AF81437C5905689CEC0D070D5B1AD2EB62DD8AFDE572C77F","sign_salt_enc":"00","upload_token_prefix":"ABCDEF"})",
       "body_key_enc does not decipher"},
  };
  // The rows reach further into the loader one after the other: the first fails at parsing, the
  // second at the key's length, and the third has a key of 16 characters and so gets as far as
  // deciphering.
  for (const Case& c : cases) {
    const QString path = dir.filePath(c.name);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.json);
    // Closing flushes the text to disk before the loader opens the same path.
    f.close();
    std::string error;
    EXPECT_FALSE(localbackend::loadBackendConfig(path.toStdString(), &error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  // This file was never written, which separates an unreadable file from one with bad content.
  EXPECT_FALSE(localbackend::loadBackendConfig(dir.filePath("absent").toStdString(), &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(PeerCryptoTest, KnownAnswers) {
  using namespace localbackend;
  // Dereferences the result at once, so it may be given well-formed hex literals only.
  auto bytes = [](const char* hex) { return *fromHex(hex); };
  // FIPS-197 C.1 and C.3: the first block; PKCS7 adds a full second block.
  auto aes128 = aesEncryptHex(bytes("00112233445566778899aabbccddeeff"), bytes("000102030405060708090a0b0c0d0e0f"));
  ASSERT_TRUE(aes128);
  // One block is 16 bytes or 32 hex digits. Only that much is compared with the published vector,
  // because the padding block after it is not part of the standard's example.
  EXPECT_EQ(aes128->substr(0, 32), "69C4E0D86A7B0430D8CDB78070B4C55A");
  EXPECT_EQ(aes128->size(), 64u);
  auto aes256 = aesEncryptHex(bytes("00112233445566778899aabbccddeeff"),
                              bytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
  ASSERT_TRUE(aes256);
  EXPECT_EQ(aes256->substr(0, 32), "8EA2B7CA516745BFEAFC49904B496089");
  // RFC 1321 suite.
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");

  const std::string key = "k3y-of-16-bytes!";
  // Even an empty text is padded to one whole block: 16 bytes, written as 32 hex digits.
  auto empty = aesEncryptHex("", key);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 32u);
  std::string lower = *aesEncryptHex("创作", key);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(aesDecryptHex(lower, key).value_or(""), "创作");
  // Key and text are constants, so the padding check comes out the same on every run, although a
  // wrong key could by chance yield valid padding for some other text.
  EXPECT_FALSE(aesDecryptHex(*empty, "another-16-bytes")) << "a wrong key fails the padding";
  // The last three calls fail for different reasons: an odd number of digits, a pair that is not
  // hex in a text of valid length, and a key of 15 bytes that selects no AES variant.
  EXPECT_FALSE(aesDecryptHex("ABC", key));
  EXPECT_FALSE(aesDecryptHex("ZZ" + empty->substr(2), key));
  EXPECT_FALSE(aesEncryptHex("x", "fifteen-bytes!!"));
}

// --- the envelope -----------------------------------------------------------------------

TEST_F(LocalBackendTest, SignedRequestsRoundTrip) {
  // Follows one login from signing to the server's record of it, then uses the token it returned
  // for a second, authorised request.
  auto res = post("/client/loginByDevice", kDeviceLogin);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(parse(res->body).value("code").toInt(), 10000);
  ASSERT_TRUE(res->has_header("api-haha")) << "Api-HaHa 1 asks for enciphered data";
  EXPECT_TRUE(parse(res->body).value("data").isString());
  const long long serverTime = std::stoll(res->get_header_value("server-time"));
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  // Both clocks count whole seconds, so a request that crosses a second boundary may differ by
  // one; two leaves some room for a slow run.
  EXPECT_LE(std::llabs(serverTime - now), 2);

  const QJsonObject token = dataOf(res).toObject().value("token").toObject();
  EXPECT_EQ(token.value("expires_in").toInt(), 7200);
  EXPECT_FALSE(token.value("refresh_token").toString().isEmpty());
  // The default of -1 tells a missing is_audit apart from one that is really 0.
  EXPECT_EQ(dataOf(res).toObject().value("is_audit").toInt(-1), 0);

  auto recorded = backend.lastRequest("/client/loginByDevice");
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(recorded->signatureOk);
  EXPECT_TRUE(recorded->wantsCipher);
  // What the server deciphered must equal what was sent, which proves the request direction; the
  // checks above proved the reply direction.
  EXPECT_EQ(recorded->bodyObject(), kDeviceLogin);
  EXPECT_EQ(recorded->form.at("_s"), "0a1b2c3d");
  EXPECT_EQ(recorded->answeredCode, 10000);

  auto profile = post("/account/profile", QJsonObject{},
                      token.value("access_token").toString().toStdString());
  ASSERT_TRUE(profile);
  const QJsonObject data = dataOf(profile).toObject();
  // The leading slash is left out here, while other tests pass it; cannedData() is expected to
  // take both spellings.
  EXPECT_EQ(data, backend.cannedData("account/profile").toObject());
  EXPECT_EQ(data.value("account_info").toObject().value("credits").toString(), "520");
  // The nested speech settings travel enciphered under the body key.
  const QJsonObject speech = parse(signer.decryptHex(data.value("speech").toString().toStdString()));
  EXPECT_TRUE(speech.value("azure").isObject());
}

TEST_F(LocalBackendTest, FormsThatDoNotCheckOutAreRefused) {
  const std::string token = login();
  struct Case {
    const char* name;
    // Edits the Call before it is posted. Clearing haha there still yields a valid signature,
    // whereas the cases that install a tamper change the request after it was signed.
    std::function<void(Call&)> change;
    int code;
  } cases[] = {
      {"as signed", [](Call&) {}, 10000},
      {"signed without Api-HaHa", [](Call& c) { c.haha = ""; }, 10000},
      {"wrong salt", [](Call& c) {
         c.tamper = [](std::string&, httplib::Headers& h) {
           h.find("Api-Security")->second = TestSigner::md5("x");
         };
       }, 10002},
      {"no signature", [](Call& c) {
         c.tamper = [](std::string&, httplib::Headers& h) { h.erase("Api-Security"); };
       }, 10002},
      {"body changed after signing", [](Call& c) {
         // Swapping to 'B' when the character already is 'A' makes sure the form really changes,
         // whatever the cipher text happens to be.
         c.tamper = [](std::string& form, httplib::Headers&) { form[5] = form[5] == 'A' ? 'B' : 'A'; };
       }, 10002},
      {"Api-HaHa dropped after signing", [](Call& c) {
         c.tamper = [](std::string&, httplib::Headers& h) { h.erase("Api-HaHa"); };
       }, 10002},
      {"field repeated", [](Call& c) {
         // The repeated field carries the same value the signer sent, so it is the repetition
         // itself that is refused and not a conflicting value.
         c.tamper = [](std::string& form, httplib::Headers&) { form += "&_s=0a1b2c3d"; };
       }, 10002},
      {"not a form", [](Call& c) {
         // post() recognises this header and sends it as the request's content type in place of
         // the usual one.
         c.tamper = [](std::string&, httplib::Headers& h) { h.emplace("Content-Type", "application/json"); };
       }, 10002},
      {"body not enciphered", [this](Call& c) {
         c.tamper = [this](std::string& form, httplib::Headers& h) {
           // Correctly signed over a plain body: the signature holds, the body does not.
           const std::string t = "1700000000";
           form = "body=%7B%7D&_t=" + t + "&_s=0a1b2c3d";
           // The signed text starts with the Api-HaHa value and then lists the fields in sorted
           // order, _s, _t, body, not in the order in which the form sends them. It uses the
           // decoded body, `{}`, where the form carries %7B%7D.
           h.find("Api-Security")->second =
               TestSigner::md5(signer.salt + TestSigner::md5("1&_s=0a1b2c3d&_t=" + t + "&body={}"));
         };
       }, 10003},
  };
  for (const Case& c : cases) {
    Call call;
    call.token = token;
    c.change(call);
    auto res = post("/account/profile", call);
    ASSERT_TRUE(res) << c.name;
    // A refusal still travels as HTTP 200; the envelope's code is what tells the cases apart.
    EXPECT_EQ(res->status, 200) << c.name;
    EXPECT_EQ(parse(res->body).value("code").toInt(), c.code) << c.name << ": " << res->body;
  }
  const auto records = backend.requestsTo("/account/profile");
  // Refused requests are recorded too, and one request is sent per case. Record 1 is therefore the
  // case without Api-HaHa and record 2 the one with the wrong salt; reordering the table would
  // break the two checks below.
  ASSERT_EQ(records.size(), std::size(cases));
  EXPECT_TRUE(records[1].signatureOk) << "a signature without the Api-HaHa prefix is valid";
  EXPECT_FALSE(records[2].signatureOk);
}

TEST_F(LocalBackendTest, BearerTokensAreCheckedExpiredAndRefreshed) {
  auto codeOf = [&](const httplib::Result& res) { return parse(res->body).value("code").toInt(); };
  auto msgOf = [&](const httplib::Result& res) { return parse(res->body).value("msg").toString(); };

  auto none = post("/account/profile", QJsonObject{});
  // A missing token and an unknown one share code 10001. An expired token gets 10004 further down,
  // so a client can tell when a refresh is worth trying.
  EXPECT_EQ(codeOf(none), 10001);
  EXPECT_EQ(msgOf(none), "Access token error");
  EXPECT_EQ(codeOf(post("/account/profile", QJsonObject{}, "forged")), 10001);

  // Issued directly by the server object, without a login request, so that the test holds both the
  // access and the refresh token.
  LocalBackend::Tokens first = backend.issueTokens();
  EXPECT_EQ(codeOf(post("/account/profile", QJsonObject{}, first.accessToken)), 10000);
  // Ages the tokens at once, which saves the test from waiting out their lifetime. The refresh
  // token still has to work afterwards.
  backend.expireAccessTokens();
  EXPECT_EQ(codeOf(post("/account/profile", QJsonObject{}, first.accessToken)), 10004);

  // Used twice below: the first use must succeed and the second, with the identical body, must
  // fail.
  const QJsonObject refresh{{"device", QJsonObject{}},
                            {"refresh", QString::fromStdString(first.refreshToken)}};
  auto renewed = post("/client/refreshToken", refresh);
  ASSERT_EQ(codeOf(renewed), 10000);
  const std::string access =
      dataOf(renewed).toObject().value("token").toObject().value("access_token").toString().toStdString();
  EXPECT_EQ(codeOf(post("/account/profile", QJsonObject{}, access)), 10000);

  auto reused = post("/client/refreshToken", refresh);
  EXPECT_EQ(codeOf(reused), 10001) << "a refresh token works once";
  EXPECT_EQ(msgOf(reused), "refresh_token 错误");

  // With the check off, even a request without a token gets its data. Several later tests rely on
  // this to skip the login.
  backend.setTokenCheck(false);
  EXPECT_EQ(codeOf(post("/account/profile", QJsonObject{})), 10000);
}

TEST_F(LocalBackendTest, DataIsEncipheredAsAskedOrAsTheHandlerSays) {
  // The path below is made up for this test and the cases send no token.
  backend.setTokenCheck(false);
  const QJsonObject payload{{"answer", "你好"}};
  struct Case {
    const char* name;
    std::string haha;
    // Cipher overrides the request's wish: Never keeps the data plain although "1" was sent, and
    // Always enciphers although no Api-HaHa header was there.
    Reply::Cipher cipher;
    bool enciphered;
  } cases[] = {
      {"asked", "1", Reply::Cipher::AsAsked, true},
      {"not asked", "", Reply::Cipher::AsAsked, false},
      {"never", "1", Reply::Cipher::Never, false},
      {"always", "", Reply::Cipher::Always, true},
  };
  for (const Case& c : cases) {
    // Registering the same path again takes the place of the previous case's handler. It captures
    // c by reference, which holds because the post below finishes within the same pass of the
    // loop.
    backend.on("/test/cipher", [&](const localbackend::Request&) {
      Reply r = Reply::ok(payload);
      r.cipher = c.cipher;
      return r;
    });
    Call call;
    call.haha = c.haha;
    auto res = post("/test/cipher", call);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->has_header("api-haha"), c.enciphered) << c.name;
    EXPECT_EQ(parse(res->body).value("data").isString(), c.enciphered) << c.name;
    // dataOf() decides by the header whether to decipher. A header that did not match the form of
    // the data would therefore fail here as well.
    EXPECT_EQ(dataOf(res), payload) << c.name;
  }
}

TEST_F(LocalBackendTest, CannedPathsAnswerAndUnknownPathsAre404) {
  const std::string token = login();
  struct Case {
    const char* path;
    QJsonObject body;
  } cases[] = {
      {"/account/profile", {}},
      {"/client/checkAppVersion", {{"device", QJsonObject{}}}},
      {"activity/popup", {}},
      {"/track/event", {{"page_id", "splash"}, {"event_id", "show_splash_page"}}},
      {"/upload/checkTextSafety", {{"scene", "tweet"}, {"text", "一只猫"}}},
      {"/upload/checkImageSafety", {{"scene", "tweet"}, {"image_url", "http://127.0.0.1/x.png"}}},
  };
  for (const Case& c : cases) {
    // One of the paths lacks its leading slash; it is normalised before sending because the server
    // matches request paths exactly.
    auto res = post(localbackend::normalisePath(c.path), c.body, token);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(parse(res->body).value("code").toInt(), 10000) << c.path << ": " << res->body;
    EXPECT_EQ(dataOf(res), backend.cannedData(c.path)) << c.path;
    // Guards the comparison above: a path without canned data reads as undefined, and that must
    // not count as a match.
    EXPECT_FALSE(backend.cannedData(c.path).isUndefined()) << c.path;
  }
  // The event_id is left out, which turns the accepted body from the table into a parameter error.
  auto incomplete = post("/track/event", QJsonObject{{"page_id", "splash"}}, token);
  EXPECT_EQ(parse(incomplete->body).value("code").toInt(), 10003);
  auto unknown = post("/no/such", QJsonObject{}, token);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  auto doubled = post("//account/profile", QJsonObject{}, token);
  EXPECT_EQ(doubled->status, 404) << "a path is matched as sent";
}

// An id the server does not hold is "not found", never the expired-token code: that one would
// send the studio off to refresh a token that is fine and ask again.
TEST_F(LocalBackendTest, ToolsAndRecordsItLacksAreNotFoundWithAFreshToken) {
  const std::string token = login();
  struct Case {
    // "1203" starts with the known id "12", so it also checks that ids are compared whole. The
    // last row shows that the same path does answer for a tool it holds.
    const char* path;
    QJsonObject body;
    int code;
    const char* msg;
  } cases[] = {
      {"/toolCollection/info", {{"tool_id", "11"}}, 12002, "工具不存在"},  // the generators' writing tool
      {"/toolCollection/info", {{"tool_id", "99999"}}, 12002, "工具不存在"},
      {"/toolCollection/info", {{"tool_id", ""}}, 12002, "工具不存在"},
      {"/toolCollection/info", {{"tool_id", "1203"}}, 12002, "工具不存在"},
      {"/toolCollection/historyInfo", {{"log_id", "1"}}, 12002, "记录不存在"},
      {"/toolCollection/info", {{"tool_id", "12"}}, 10000, "操作成功"},
  };
  for (const Case& c : cases) {
    // The bodies in the table hold one field each, so the first value is the id to show in a
    // failure message.
    SCOPED_TRACE(std::string(c.path) + " " + c.body.begin().value().toString().toStdString());
    auto res = post(c.path, c.body, token);
    ASSERT_TRUE(res);
    EXPECT_EQ(parse(res->body).value("code").toInt(), c.code) << res->body;
    EXPECT_EQ(parse(res->body).value("msg").toString(), QString::fromUtf8(c.msg));
  }
  EXPECT_EQ(backend.requestCount("/client/refreshToken"), 0u);
}

TEST(CannedDataTest, TemplatesExpandAtStart) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("demo"));
  QFile f(dir.filePath("demo/item.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // `{{base}}` is to become the server's base address, inside lists too, and an object under
  // `$enciphered` is to become the hex text of its compact JSON.
  f.write(R"({"cover":"{{base}}static/a.png","list":["{{base}}x"],"secret":{"$enciphered":{"k":"v"}}})");
  f.close();
  LocalBackend::Options options;
  options.dataDir = dir.path().toStdString();
  LocalBackend backend(options);
  // The base address contains the port, so expanded data can be read only once the server has
  // started.
  ASSERT_TRUE(backend.start()) << backend.lastError();
  const QJsonObject data = backend.cannedData("/demo/item").toObject();
  // The base address already ends with a slash, which is why the template puts nothing between it
  // and "static".
  EXPECT_EQ(data.value("cover").toString().toStdString(), backend.baseUrl() + "static/a.png");
  EXPECT_EQ(data.value("list").toArray().first().toString().toStdString(), backend.baseUrl() + "x");
  TestSigner signer{backend.config().bodyKey, backend.config().signSalt};
  EXPECT_EQ(signer.decryptHex(data.value("secret").toString().toStdString()), R"({"k":"v"})");

  QFile bad(dir.filePath("demo/broken.json"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("{");
  bad.close();
  // The broken file was added after the first server had started. A second server on the same
  // directory has to read it, refuse to start and name the file.
  LocalBackend broken(options);
  EXPECT_FALSE(broken.start());
  EXPECT_NE(broken.lastError().find("broken.json"), std::string::npos) << broken.lastError();
}

// --- holding, dropping and streaming ---------------------------------------------------

TEST_F(LocalBackendTest, HeldRepliesWaitForTheirGateAndStopReleasesThem) {
  backend.setTokenCheck(false);
  // Shared ownership keeps the gate alive for both the registered handler and the thread that
  // opens it.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/test/gated", [gate](const localbackend::Request&) {
    Reply r = Reply::ok(QJsonObject{{"n", 1}});
    r.gate = gate;
    return r;
  });
  // A second thread is needed because post() blocks this one until the gate opens. It first waits
  // until the server has recorded the request, since opening the gate earlier would prove nothing.
  std::thread opener([&] {
    while (backend.requestCount("/test/gated") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Gives a reply that ignores its gate time to go out, so that the status check below would
    // catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(backend.lastRequest("/test/gated")->answeredStatus, 0) << "still held";
    gate->open();
  });
  auto released = post("/test/gated", Call{});
  // Joined before any ASSERT can return from the test; destroying a thread that is still joinable
  // would end the program.
  opener.join();
  ASSERT_TRUE(released);
  EXPECT_EQ(parse(released->body).value("code").toInt(), 10000);

  backend.on("/test/held", [](const localbackend::Request&) {
    Reply r = Reply::ok();
    r.delayMs = Reply::kHoldUntilStop;
    return r;
  });
  // 200 * 1000 microseconds, or 200 ms: long enough to send the request, short enough not to slow
  // the test down.
  client->set_read_timeout(0, 200 * 1000);
  EXPECT_FALSE(post("/test/held", Call{})) << "the client's receive time-out fires";
  const auto before = std::chrono::steady_clock::now();
  // The handler is still holding its reply at this point, although the client has given up. stop()
  // has to release it, which the two-second limit checks.
  backend.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

TEST_F(LocalBackendTest, DroppedConnectionsGiveNoCompleteReply) {
  backend.setTokenCheck(false);
  struct Case {
    const char* name;
    // The replies are built by lambdas called on the spot, because a field has to be set after the
    // factory function returns. In the stream case the last piece is also taken off, so the stream
    // ends before its closing part.
    Reply reply;
  } cases[] = {
      {"before the reply", [] { Reply r = Reply::ok(); r.drop = Reply::Drop::BeforeReply; return r; }()},
      {"mid reply", [] { Reply r = Reply::ok(QJsonObject{{"long", QString(400, 'x')}}); r.drop = Reply::Drop::MidReply; return r; }()},
      {"mid stream", [] { Reply r = Reply::eventStream({"部分"}, Reply::ok()); r.stream.pop_back(); r.drop = Reply::Drop::MidReply; return r; }()},
  };
  for (const Case& c : cases) {
    backend.on("/test/drop", [&](const localbackend::Request&) { return c.reply; });
    auto res = post("/test/drop", Call{});
    // The client reports no result at all for a cut reply, not a shortened body.
    EXPECT_FALSE(res) << c.name;
  }
  // The same path and client are used again, so this also shows that a new connection is accepted
  // after the drops.
  Reply fine = Reply::ok();
  backend.on("/test/drop", [&](const localbackend::Request&) { return fine; });
  EXPECT_TRUE(post("/test/drop", Call{})) << "the server goes on after a drop";
}

TEST_F(LocalBackendTest, EventStreamPiecesAreSeparateWrites) {
  backend.setTokenCheck(false);
  // Orders the two sides: the server may not send its second piece until the client has opened
  // this gate on receiving the first.
  auto secondPiece = std::make_shared<localbackend::Gate>();
  backend.on("/chatV2/send", [secondPiece](const localbackend::Request&) {
    Reply r = Reply::eventStream({"你好", "，世界"}, Reply::ok(QJsonObject{{"answer", "你好，世界"}}));
    // If the server collected the pieces before writing, the first would never arrive, the gate
    // would stay shut and the request would run into the client's read time-out.
    r.stream[1].gate = secondPiece;
    return r;
  });

  // Built by hand instead of through post(), because a content receiver is needed to see the
  // pieces as they arrive.
  TestSigner::Form form = signer.sign("{}");
  httplib::Request req;
  req.method = "POST";
  req.path = "/chatV2/send";
  req.headers = {{"Api-Security", form.signature}, {"Api-HaHa", "1"},
                 {"Accept-Encoding", "gzip, deflate, br"},
                 {"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = form.body;
  std::vector<std::string> pieces;
  req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
    pieces.emplace_back(data, length);
    if (pieces.size() == 1) secondPiece->open();  // the server waits until we have the first
    return true;
  };
  auto res = client->send(req);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/event-stream");
  // The code is sent as a header as well, since a stream's body opens with text and not with an
  // envelope.
  EXPECT_EQ(res->get_header_value("api-code"), "10000");
  EXPECT_TRUE(res->has_header("api-haha"));
  EXPECT_FALSE(res->has_header("Content-Encoding")) << "a compressed stream would merge pieces";
  // Later pieces may arrive split or joined, so a lower bound is checked here. The first one is
  // exact, because nothing else can be sent before the gate opens.
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "你好");

  std::string all;
  for (const auto& p : pieces) all += p;
  const size_t marker = all.find("[DONE]");
  ASSERT_NE(marker, std::string::npos);
  EXPECT_EQ(all.substr(0, marker), "你好，世界");
  EXPECT_EQ(all.back(), '}') << "the final object's brace is the last character";
  // "[DONE]" is 6 characters long, so the envelope starts directly behind it.
  const QJsonObject final = parse(all.substr(marker + 6));
  EXPECT_EQ(final.value("code").toInt(), 10000);
  // dataOf() expects the whole body to be an envelope, so the data of this last object is
  // deciphered by hand.
  EXPECT_EQ(parse(signer.decryptHex(final.value("data").toString().toStdString())).value("answer").toString(),
            "你好，世界");
}

// --- uploads ------------------------------------------------------------------------------

TEST_F(LocalBackendTest, PreSignedPutsAreCheckedAndAnsweredWithTheirMd5) {
  const std::string token = login();
  // In milliseconds. The same number goes into the pre-sign request and into the upload token, and
  // the token would not match if the two differed.
  const long long timestamp = 1767225600123;
  auto preSign = [&](const char* filename) {
    auto res = post("/upload/preSign",
                    QJsonObject{{"scene", "lips_video"}, {"type", "image"},
                                {"timestamp", timestamp}, {"filename", filename}},
                    token);
    EXPECT_EQ(parse(res->body).value("code").toInt(), 10000) << res->body;
    return dataOf(res).toObject();
  };
  // The name mixes Chinese characters, a space and an upper-case ending. The object's address must
  // still end in a lower-case ".png".
  const QJsonObject signedUpload = preSign("头像 1.PNG");
  const std::string uploadUrl = signedUpload.value("upload_url").toString().toStdString();
  const std::string submitUrl = signedUpload.value("submit_url").toString().toStdString();
  const std::string cosPrefix = backend.baseUrl() + "cos/";
  ASSERT_EQ(uploadUrl.rfind(cosPrefix, 0), 0u) << uploadUrl;
  // Prefix test: the upload address has to be the object's address, a question mark and then the
  // signature.
  ASSERT_EQ(uploadUrl.rfind(submitUrl + "?", 0), 0u) << "the upload address is the object plus its signature";
  EXPECT_EQ(submitUrl.substr(submitUrl.size() - 4), ".png");
  // The base address ends with a slash, and size() - 1 keeps it as the start of the path. With a
  // base of 22 characters the cut is at 21, which gives "/cos/...".
  const std::string target = uploadUrl.substr(backend.baseUrl().size() - 1);
  const std::string key = submitUrl.substr(cosPrefix.size());

  // The parts are joined without separators in the order prefix, scene, type, timestamp, salt.
  // Scene and type repeat what preSign() sent.
  const std::string uploadToken = TestSigner::md5(backend.config().uploadTokenPrefix + "lips_video" + "image" +
                                                  std::to_string(timestamp) + backend.config().signSalt);
  // The 8 bytes of the PNG signature followed by 3000 filler bytes. The picture need not decode,
  // because the server is asked to return the bytes as they came.
  const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\7');
  // The quotes belong to the ETag value, so they are part of the comparison.
  const std::string etag = "\"" + TestSigner::md5(bytes) + "\"";
  auto put = [&](const std::string& path, const std::string& tokenHeader) {
    return client->Put(path.c_str(), httplib::Headers{{"x-cos-upload-token", tokenHeader}}, bytes, "image/png");
  };

  auto stored = put(target, uploadToken);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200);
  EXPECT_EQ(stored->get_header_value("ETag"), etag);
  ASSERT_TRUE(backend.storedObject(key));
  // The upload is checked in two places: in the server's store and through a plain GET of the
  // address a client would submit.
  EXPECT_EQ(backend.storedObject(key)->bytes, bytes);
  auto fetched = client->Get(submitUrl.substr(backend.baseUrl().size() - 1).c_str());
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->body, bytes);
  EXPECT_EQ(fetched->get_header_value("Content-Type"), "image/png");

  EXPECT_EQ(put(target, uploadToken + "0")->status, 403) << "wrong upload token";
  // Cutting at the question mark removes the signature while the token stays right, so the refusal
  // must come from the address alone.
  EXPECT_EQ(put(target.substr(0, target.find('?')), uploadToken)->status, 403) << "unsigned address";

  using Mode = LocalBackend::UploadMode;
  struct Case {
    const char* name;
    Mode mode;
    // False means that no response arrives at all. For such a row the loop stops before status and
    // ETag, so those columns are just fillers.
    bool answered;
    int status;
    bool etagMatches;
  } cases[] = {
      {"refuse", Mode::Refuse, true, 403, false},
      {"wrong etag", Mode::WrongEtag, true, 200, false},
      {"no etag", Mode::NoEtag, true, 200, false},
      {"drop", Mode::Drop, false, 0, false},
  };
  for (const Case& c : cases) {
    backend.setUploadMode(c.mode);
    auto res = put(target, uploadToken);
    ASSERT_EQ(static_cast<bool>(res), c.answered) << c.name;
    if (!res) continue;
    EXPECT_EQ(res->status, c.status) << c.name;
    // Compares two booleans, so a missing ETag and a wrong one both count as not matching.
    EXPECT_EQ(res->get_header_value("ETag") == etag, c.etagMatches) << c.name;
  }

  backend.setUploadMode(Mode::Stall);
  // Taken before the upload starts; the thread below recognises the stalled PUT by the count
  // moving away from this value.
  const size_t before = backend.requestCount();
  std::thread release([&] {
    while (backend.requestCount() == before) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(backend.requests().back().answeredStatus, 0) << "held";
    // Changing the mode is what lets the stalled PUT go on, and the request is then answered as an
    // accepted one.
    backend.setUploadMode(Mode::Accept);
  });
  auto stalled = put(target, uploadToken);
  release.join();
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->get_header_value("ETag"), etag) << "a stalled PUT completes once released";
}

// --- works ------------------------------------------------------------------------------

// What a finished work's result is, as a client checks it.
enum class Made { Nothing, Picture, Video, Audio };

// The stream kinds ffprobe finds in `bytes` ("video", "audio"), in file order.
QStringList probedStreams(const std::string& bytes) {
  // Needs ffprobe on the PATH. Any failure gives an empty list, and the caller then fails because
  // it looks for an audio stream.
  QTemporaryDir dir;
  QFile file(dir.filePath("result"));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  // Closed first, so that the other process sees the complete file.
  file.close();
  // popen, not QProcess: the test has no Qt event loop.
  const std::string command = "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                              file.fileName().toStdString() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  // A non-zero exit discards the output, even if some stream names were already printed.
  if (pclose(pipe) != 0) return {};
  return QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
}

class WorksTest : public LocalBackendTest {
 protected:
  void SetUp() override {
    // The base fixture has to run first, because login() needs the started server, the signer and
    // the client.
    LocalBackendTest::SetUp();
    token = login();
  }

  // Looks at page 1 only. The empty object for an absent id serves both ways: tests use it to show
  // that a work is listed and that a deleted one is gone.
  QJsonObject listed(const char* listPath, const QString& id) {
    for (const QJsonValue& w : dataOf(post(listPath, QJsonObject{{"page", "1"}}, token)).toObject().value("list").toArray())
      if (w.toObject().value("works_id").toString() == id) return w.toObject();
    return {};
  }

  std::string download(const QString& url) {
    const std::string base = backend.baseUrl();
    // An address outside this server gives an empty string, as does a status other than 200, so a
    // result pointing elsewhere counts as a failed download.
    if (!url.startsWith(QString::fromStdString(base))) return {};
    auto res = client->Get(url.mid(static_cast<int>(base.size()) - 1).toStdString().c_str());
    return res && res->status == 200 ? res->body : std::string();
  }

  std::string token;
};

TEST_F(WorksTest, EveryKindOfWorkIsListedMadeOverThreePollsAndDownloads) {
  struct Case {
    const char* name;
    const char* submitPath;  // "" for a canned work
    QJsonObject body;        // what is submitted
    const char* cannedId;
    const char* listPath;
    const char* infoPath;
    // The polls move a new work through "0", "1" and "2". A canned work that starts at "1" shows
    // "1" once more before "2", and one that already failed or was refused does not change.
    QStringList statuses;    // after each poll
    const char* resultField;
    Made made;
  } cases[] = {
      {"text to image", "/draw/text2imageSubmit",
       {{"prompt", "湖边的小木屋"}, {"style_id", "art3"}, {"size_id", "2"}, {"model", "model_sd"}}, "",
       "/draw/works", "/draw/worksInfo", {"0", "1", "2"}, "works_original_url", Made::Picture},
      {"image to image", "/draw/image2imageSubmit",
       {{"prompt", "变成油画"}, {"image_url", "http://127.0.0.1/in.png"}, {"crop", "1:1"}}, "",
       "/draw/works", "/draw/worksInfo", {"0", "1", "2"}, "works_original_url", Made::Picture},
      {"submission missing every field", "/draw/text2imageSubmit", {}, "",
       "/draw/works", "/draw/worksInfo", {"0", "1", "2"}, "works_original_url", Made::Picture},
      {"submission with fields of other kinds", "/draw/image2imageSubmit",
       {{"prompt", "猫"}, {"width", 512}, {"works_id", "forged"}, {"status", "2"}}, "",
       "/draw/works", "/draw/worksInfo", {"0", "1", "2"}, "works_original_url", Made::Picture},
      {"failed on demand", "/draw/text2imageSubmit", {{"prompt", "[fail] 雪山"}}, "",
       "/draw/works", "/draw/worksInfo", {"0", "1", "3"}, "", Made::Nothing},
      {"refused on demand", "/draw/image2imageSubmit", {{"prompt", "[refuse] 人像"}}, "",
       "/draw/works", "/draw/worksInfo", {"0", "1", "4"}, "", Made::Nothing},
      {"canned queued painting", "", {}, "p103",
       "/draw/works", "/draw/worksInfo", {"0", "1", "2"}, "works_original_url", Made::Picture},
      {"canned video being made", "", {}, "v202",
       "/tweet/works", "/tweet/worksInfo", {"1", "1", "2"}, "video_url", Made::Video},
      {"canned queued music", "", {}, "m302",
       "/music/history", "/music/works", {"0", "1", "2"}, "music_url", Made::Audio},
      {"canned tool being made", "", {}, "t402",
       "/play/history", "/play/works", {"1", "1", "2"}, "works_url", Made::Picture},
      {"canned failed video", "", {}, "v203",
       "/tweet/works", "/tweet/worksInfo", {"3", "3", "3"}, "", Made::Nothing},
      {"canned refused tool", "", {}, "t403",
       "/play/history", "/play/works", {"4", "4", "4"}, "", Made::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Canned works bring their id along; for a submission it is replaced by the one the server
    // returned.
    QString id = c.cannedId;
    if (*c.submitPath) {
      auto res = post(c.submitPath, c.body, token);
      ASSERT_TRUE(res);
      ASSERT_EQ(parse(res->body).value("code").toInt(), 10000) << res->body;
      id = dataOf(res).toObject().value("works_id").toString();
      ASSERT_FALSE(id.isEmpty());
    }
    // Read before the first poll, which must still say "0" for a queued work. Listing therefore
    // may not advance a work; only polling does.
    const QJsonObject before = listed(c.listPath, id);
    ASSERT_FALSE(before.isEmpty()) << "the work is in its list";
    if (*c.submitPath) {
      EXPECT_EQ(before.value("status").toString(), "0");
      for (auto it = c.body.begin(); it != c.body.end(); ++it) {
        // Text fields have to come back in the list. works_id and status are left out because the
        // server sets them itself: the row that sends a "forged" id and status "2" must still
        // start at "0". Fields of other kinds are not compared.
        if (it.value().isString() && it.key() != "works_id" && it.key() != "status") {
          EXPECT_EQ(before.value(it.key()), it.value()) << "kept " << it.key().toStdString();
        }
      }
    }

    QStringList seen;
    QJsonObject info;
    for (int poll = 0; poll < 3; ++poll) {
      auto res = post(c.infoPath, QJsonObject{{"works_id", id}}, token);
      ASSERT_TRUE(res);
      ASSERT_EQ(parse(res->body).value("code").toInt(), 10000) << res->body;
      info = dataOf(res).toObject().value("info").toObject();
      EXPECT_EQ(info.value("works_id").toString(), id);
      seen << info.value("status").toString();
    }
    EXPECT_EQ(seen.join(',').toStdString(), c.statuses.join(',').toStdString());
    // The list and the info path are separate requests, so this catches a poll that changed one
    // without the other.
    EXPECT_EQ(listed(c.listPath, id).value("status").toString(), c.statuses.last()) << "the list agrees";
    if (c.statuses.last() != "2") {
      // Anything that did not finish has to explain itself with a text.
      EXPECT_FALSE(info.value("status_desc").toString().isEmpty());
    }

    if (c.made == Made::Nothing) continue;
    const std::string bytes = download(info.value(c.resultField).toString());
    ASSERT_FALSE(bytes.empty()) << info.value(c.resultField).toString().toStdString();
    if (c.made == Made::Picture) {
      EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(bytes)).isNull()) << "decodes";
    } else {
      const QStringList streams = probedStreams(bytes);
      // Compares booleans so that a video must have a picture stream and a song must not have one;
      // sound is required of both.
      EXPECT_EQ(streams.contains("video"), c.made == Made::Video) << streams.join(',').toStdString();
      EXPECT_TRUE(streams.contains("audio")) << streams.join(',').toStdString();
    }
  }
}

TEST_F(WorksTest, EachSubmissionIsANewWorkAndUnknownWorksGetTheCannedInfo) {
  auto submit = [&](const char* prompt) {
    return dataOf(post("/draw/text2imageSubmit", QJsonObject{{"prompt", prompt}}, token))
        .toObject().value("works_id").toString();
  };
  const QString first = submit("一");
  const QString second = submit("二");
  // The first submission takes the id in the canned answer, and later ones must get ids of their
  // own.
  EXPECT_EQ(first, backend.cannedData("/draw/text2imageSubmit").toObject().value("works_id").toString());
  EXPECT_NE(second, first);
  const QJsonArray list = dataOf(post("/draw/works", QJsonObject{{"page", "1"}}, token)).toObject().value("list").toArray();
  ASSERT_GE(list.size(), 2);
  EXPECT_EQ(list.at(0).toObject().value("works_id").toString(), second) << "the newest leads";
  EXPECT_EQ(list.at(1).toObject().value("works_id").toString(), first);
  EXPECT_TRUE(dataOf(post("/draw/works", QJsonObject{{"page", "2"}}, token)).toObject().value("list").toArray().isEmpty());

  for (const char* infoPath : {"/draw/worksInfo", "/tweet/worksInfo", "/music/works", "/play/works"}) {
    // An id nobody knows and a body without an id are treated alike: both get the path's canned
    // info with a success code.
    for (const QJsonObject& body : {QJsonObject{{"works_id", "no-such-work"}}, QJsonObject{}}) {
      auto res = post(infoPath, body, token);
      ASSERT_TRUE(res) << infoPath;
      EXPECT_EQ(parse(res->body).value("code").toInt(), 10000) << infoPath;
      EXPECT_EQ(dataOf(res), backend.cannedData(infoPath)) << infoPath;
    }
  }
}

// The songs: page 2 of its own, whether a song may be made again, polls that fail on demand,
// the WAV the finished song plays, and deletion.
TEST_F(WorksTest, MusicPagesAgainFlagsFailingPollsAndDeletion) {
  // -1 stands for no response at all, so a lost connection is not mistaken for a code of the
  // server.
  auto codeOf = [&](const httplib::Result& res) { return res ? parse(res->body).value("code").toInt() : -1; };
  auto list = [&](const char* page) {
    return dataOf(post("/music/history", QJsonObject{{"page", page}}, token)).toObject();
  };
  const QJsonObject second = list("2");
  // The two marks enclose the `#value#` placeholder that a client replaces with the coloured
  // number.
  EXPECT_EQ(second.value("tips").toObject().value("content").toString().count(u'#'), 2);
  QStringList statuses;
  for (const QJsonValue& v : second.value("list").toArray()) statuses << v.toObject().value("status").toString();
  // In page order: a song still being made, one with an empty status, and a finished one.
  EXPECT_EQ(statuses, QStringList({"1", "", "2"}));
  EXPECT_TRUE(list("3").value("list").toArray().isEmpty());

  struct Row {
    const char* id;
    // Kept as a JSON value because the flag arrives as the number 1 for one song and as the text
    // "1" for another, and the comparison is meant to tell them apart.
    QJsonValue again;
  };
  const Row rows[] = {{"m301", 1}, {"m302", 0}, {"m303", "1"}};
  for (const Row& row : rows) {
    const QJsonObject data =
        dataOf(post("/music/works", QJsonObject{{"works_id", row.id}, {"detail_id", "d"}}, token)).toObject();
    EXPECT_EQ(data.value("allow_again_submit"), row.again) << row.id;
  }
  EXPECT_EQ(codeOf(post("/music/works", QJsonObject{{"works_id", "m9-pollfail"}}, token)), 10500);

  const QString song = list("1").value("list").toArray().at(0).toObject().value("music_url").toString();
  // A separate client for the file, which hides the fixture's member of the same name; post() goes
  // on using the member.
  httplib::Client client("127.0.0.1", backend.port());
  // path() drops the scheme, host and port, since the client is already bound to the server.
  auto wav = client.Get(QUrl(song).path().toStdString());
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->status, 200);
  // A WAV file begins with these four bytes.
  EXPECT_EQ(wav->body.substr(0, 4), "RIFF");

  // Has to come after the checks above, which still poll this song and read the list's first
  // entry.
  EXPECT_EQ(codeOf(post("/music/delete", QJsonObject{{"works_id", "m301"}, {"detail_id", "md301"}}, token)), 10000);
  for (const QJsonValue& v : list("1").value("list").toArray())
    EXPECT_NE(v.toObject().value("works_id").toString(), "m301") << "the deleted song is still listed";
  // A deleted work is answered as not found, unlike an id the server never knew, which gets the
  // canned info.
  EXPECT_EQ(codeOf(post("/music/works", QJsonObject{{"works_id", "m301"}}, token)), 12002);
}

TEST(WorksLogTest, OneLinePerRequestAndNoToken) {
  std::vector<std::string> lines;
  // Log lines may come from the server's threads, so both the writer and the reader below take
  // this lock.
  std::mutex linesMutex;
  LocalBackend::Options options;
  options.logger = [&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  };
  // Declared after the vector and the mutex that its logger refers to, so it is destroyed before
  // them.
  LocalBackend backend(options);
  ASSERT_TRUE(backend.start()) << backend.lastError();
  TestSigner signer{backend.config().bodyKey, backend.config().signSalt};
  httplib::Client client("127.0.0.1", backend.port());
  const std::string token = backend.issueTokens().accessToken;
  TestSigner::Form form = signer.sign(TestSigner::json(QJsonObject{{"prompt", "日出"}}), "1");
  auto res = client.Post("/draw/text2imageSubmit",
                         httplib::Headers{{"Api-Security", form.signature}, {"Api-HaHa", "1"},
                                          {"Authorization", "Bearer " + token}},
                         form.body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  ASSERT_TRUE(client.Get("/made/work.mp4"));
  // Stopping the server first means that no line is still on its way when the lines are counted.
  backend.stop();
  std::lock_guard lock(linesMutex);
  ASSERT_EQ(lines.size(), 2u);
  // Checks the beginning only, because the rest of a POST line is not fixed here; the GET line is
  // compared whole.
  EXPECT_EQ(lines[0].rfind("POST /draw/text2imageSubmit 200 code 10000 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "GET /made/work.mp4 200");
  for (const std::string& line : lines) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

}  // namespace

namespace {

TEST_F(LocalBackendTest, OutpaintJobsNeedTheirFiveTextsAndRefuseOnTheirMarkers) {
  const std::string token = login();
  const QJsonObject job{{"type", "play_outpaint"},     {"image_url", "http://127.0.0.1/cos/a.jpg"},
                        {"image_width", "1024"},       {"image_height", "768"},
                        {"outpaint_ratio", "150"}};
  // Returns a changed copy, so the valid job stays as it is for the other rows. An undefined value
  // removes the field; any other value replaces it.
  auto with = [&](const char* key, QJsonValue v) {
    QJsonObject o = job;
    if (v.isUndefined()) o.remove(QLatin1String(key));
    else o.insert(QLatin1String(key), v);
    return o;
  };
  struct Case {
    const char* what;
    QJsonObject body;
    int code;
  };
  // The rows differ from the whole job in a single field, so the code can be traced to it. A width
  // of 1024 sent as a number is refused where the text "1024" is taken, and 99 is the first ratio
  // below the limit.
  const Case cases[] = {
      {"a whole job", job, 10000},
      {"no picture", with("image_url", QJsonValue::Undefined), 10003},
      {"a width as a number", with("image_width", 1024), 10003},
      {"a ratio under 100", with("outpaint_ratio", "99"), 10003},
      {"11005 on its marker", with("type", "play_outpaint_11005"), 11005},
      {"a refusal on its marker", with("type", "play_outpaint_deny"), 10010},
  };
  for (const Case& c : cases) {
    auto res = post("/playSpecial/outpaintSubmit", c.body, token);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(parse(res->body).value("code").toInt(), c.code) << c.what << ": " << res->body;
    if (c.code == 10000) {
      EXPECT_FALSE(dataOf(res).toObject().value("works_id").toString().isEmpty()) << c.what;
    }
  }
}

}  // namespace

TEST_F(WorksTest, ImageToVideoConfigurationSubmissionAndPaintingStates) {
  const QJsonObject config = dataOf(post("/tweetImage2Video/config", QJsonObject{{"from", "create"}}, token)).toObject();
  EXPECT_EQ(config.value("switch_time_config").toArray(), (QJsonArray{3, 5, 8}));
  const QJsonArray music = config.value("bgm_config").toArray();
  ASSERT_EQ(music.size(), 3);
  EXPECT_EQ(music.at(2).toObject().value("bgm_url").toString(), "") << "one music without a sound";

  // `images` is a JSON array written as a text, not a nested array, and is sent in that form.
  const QString id = dataOf(post("/tweetImage2Video/submit",
                                 QJsonObject{{"images", R"([{"works_id":"p101","works_url":"u"}])"}, {"bgm_id", "ib1"},
                                             {"switch_time", "5"}, {"from", "create"}},
                                 token))
                         .toObject().value("works_id").toString();
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(dataOf(post("/tweet/works", QJsonObject{{"page", "1"}}, token)).toObject().value("list").toArray()
                .at(0).toObject().value("works_id").toString(),
            id)
      << "the slideshow heads the video works";

  // The paintings carry their state under two names, and a client may read either one.
  for (const QJsonValue& w : dataOf(post("/draw/works", QJsonObject{{"page", "1"}}, token)).toObject().value("list").toArray())
    EXPECT_EQ(w.toObject().value("works_status"), w.toObject().value("status")) << w.toObject().value("works_id").toString().toStdString();

  // Asks the page builder directly instead of over HTTP, so these pages can be checked whatever
  // this server's options say about them.
  auto statuses = [](int page) {
    QStringList out;
    for (const QJsonValue& w : localbackend::DrawStudio::paintingsPage(page, "http://h/")) out << w.toObject().value("works_status").toString();
    return out;
  };
  EXPECT_FALSE(statuses(2).isEmpty());
  EXPECT_FALSE(statuses(2).contains("2")) << "unfinished paintings only";
  // The third page mixes finished and unfinished paintings, and the fourth is past the end.
  EXPECT_TRUE(statuses(3).contains("2") && statuses(3).contains("1"));
  EXPECT_TRUE(statuses(4).isEmpty());
}

// --- every creation path, the account, the service's limits and texts -------------------

// What a finished work of a list shows as its result.
const char* resultFieldOf(const std::string& listPath) {
  if (listPath == "/draw/works") return "works_original_url";
  if (listPath == "/tweet/works") return "video_url";
  if (listPath == "/music/history") return "music_url";
  // The fallback covers the tools' history; a new list whose result sits in another field needs a
  // line of its own.
  return "works_url";
}

class CreationPathsTest : public WorksTest {
 protected:
  // Gives -1 when no response came, so the checks report a wrong code instead of dereferencing
  // nothing.
  int codeOf(const httplib::Result& res) { return res ? parse(res->body).value("code").toInt() : -1; }

  // A storyboard cut the server signed, as the segment editor sends it back.
  QString signedCut() {
    const QJsonObject segments = dataOf(post("/tweetText2Video/textCutting",
                                             QJsonObject{{"title", "春天"}, {"text", "春天来了。花开了。"}, {"type", "text2video"}},
                                             token))
                                     .toObject().value("segments").toObject();
    // The submissions take the storyboard as a text in their `text` field, so the whole object,
    // with whatever the server added, is turned into compact JSON and not rebuilt by hand.
    return QString::fromUtf8(QJsonDocument(segments).toJson(QJsonDocument::Compact));
  }

  // A body each creation path takes: what its page sends, as far as the server checks it.
  std::map<std::string, QJsonObject> bodies() {
    // The pictures and the clip point to this server's own files, so no outside address is used by
    // these bodies.
    const QString base = QString::fromStdString(backend.baseUrl());
    const QString picture = base + "drawn/input.png";
    const QString clip = base + "made/work.mp4";
    // Sends a request of its own, so bodies() works only after the fixture has logged in.
    const QString cut = signedCut();
    return {
        {"/draw/text2imageSubmit", {{"prompt", "湖边的小木屋"}}},
        {"/draw/image2imageSubmit", {{"prompt", "变成油画"}, {"image_url", picture}}},
        {"/music/submit", {{"type", "music_lyrics"}, {"title", "春天"}, {"lyrics", "春风吹过山岗"}}},
        {"/play/submit", {{"type", "play_photo_repair"}, {"image_url", picture}}},
        {"/playSpecial/outpaintSubmit",
         {{"type", "play_outpaint"}, {"image_url", picture}, {"image_width", "512"}, {"image_height", "512"}, {"outpaint_ratio", "150"}}},
        {"/playSpecial/inpaintSubmit", {{"type", "play_remove_people"}, {"image_url", picture}, {"mask_url", base + "cos/mask.png"}}},
        {"/tweetImage2Video/submit", {{"images", R"([{"works_id":"p101","works_url":"u"}])"}, {"bgm_id", "ib1"}, {"switch_time", "5"}}},
        {"/tweetSora/commonSubmit", {{"type", "sora_daihuo"}, {"prompt", "新品上市"}, {"image_url", picture}}},
        {"/tweetSora/image2effectSubmit", {{"type", "sora_image2effect"}, {"image_url", picture}, {"gen_method", "effect"}}},
        {"/tweetSora/text2videoSubmit", {{"type", "sora_text2video"}, {"prompt", "海边日落"}}},
        {"/tweetSora/image2videoSubmit", {{"type", "sora"}, {"image_url", picture}, {"prompt", "动起来"}}},
        {"/tweetSora/image2frameSubmit", {{"type", "sora_image2frame"}, {"image_url", picture}, {"image_num", "2"}}},
        {"/tweetLipsSync/submit", {{"template_id", "ls1"}, {"image_url", picture}}},
        {"/tweetText2Video/submitRepaintText2video", {{"works_id", "v201"}}},
        {"/tweetVideoDance/submitVideoDance",
         {{"type", "video_dance"}, {"template_id", "d00"}, {"image_url", picture}, {"image_size", "540*960"}}},
        {"/tweetText2Video/submitText2Video", {{"type", "text2video"}, {"title", "春天"}, {"text", cut}}},
        {"/tweetText2Video/submitVideoMix", {{"type", "videomix"}, {"title", "春天"}, {"text", cut}}},
        {"/tweetVideoDance/submitVideoDancePro",
         {{"type", "video_dance_pro"}, {"video_url", clip}, {"video_size", "360*640"}, {"image_url", picture}, {"image_size", "540*960"}}},
        {"/tweetLipsVideo/submitImageTranslation", {{"type", "lips_image"}, {"image_url", picture}, {"audio_id", "au1"}}},
        {"/tweetLipsVideo/submitVideoTranslation", {{"type", "lips_video"}, {"video_url", clip}, {"audio_id", "au1"}}},
    };
  }

  QJsonObject deleteBody(const std::string& listPath, const QString& id) {
    // Songs are deleted by a single works_id together with a detail_id, the other kinds by
    // works_ids.
    if (listPath == "/music/history") return {{"works_id", id}, {"detail_id", "d-" + id}};
    return {{"works_ids", id}};
  }
};

TEST_F(CreationPathsTest, EveryCreationPathMakesAWorkThatFinishesAndDeletes) {
  const std::map<std::string, QJsonObject> bodyOf = bodies();
  // Walks the server's own route table. A route added there without a body above fails at the
  // lookup, so the two have to be extended together.
  for (const localbackend::WorksStudio::Route& route : localbackend::WorksStudio::creationRoutes()) {
    SCOPED_TRACE(route.creation);
    const auto body = bodyOf.find(route.creation);
    ASSERT_NE(body, bodyOf.end()) << "a creation path without a case here";
    auto res = post(route.creation, body->second, token);
    ASSERT_EQ(codeOf(res), 10000) << (res ? res->body : "no answer");
    const QString id = dataOf(res).toObject().value("works_id").toString();
    ASSERT_FALSE(id.isEmpty());
    // The route names the list its kind belongs to; a work filed under the wrong kind would not be
    // found here.
    ASSERT_EQ(listed(route.list.c_str(), id).value("status").toString(), "0") << "queued in its kind's list";

    QStringList seen;
    QJsonObject info;
    for (int poll = 0; poll < 3; ++poll) {
      auto polled = post(route.info, QJsonObject{{"works_id", id}}, token);
      ASSERT_EQ(codeOf(polled), 10000);
      info = dataOf(polled).toObject().value("info").toObject();
      seen << info.value("status").toString();
    }
    EXPECT_EQ(seen.join(','), "0,1,2");
    const QJsonObject done = listed(route.list.c_str(), id);
    EXPECT_EQ(done.value("status").toString(), "2") << "the list agrees";
    // The result is taken from the list entry and not from the poll, so the list must carry the
    // finished address too.
    EXPECT_FALSE(download(done.value(resultFieldOf(route.list)).toString()).empty()) << "the server made its result";

    ASSERT_FALSE(route.remove.empty()) << "every kind can be deleted";
    EXPECT_EQ(codeOf(post(route.remove, deleteBody(route.list, id), token)), 10000);
    // The same lookup found the work before, so an empty answer can only come from the deletion.
    EXPECT_TRUE(listed(route.list.c_str(), id).isEmpty()) << "deleted works leave their list";
  }
}

TEST_F(CreationPathsTest, TheDeletePathsTakeCannedWorksOut) {
  struct Row {
    const char* remove;
    const char* list;
    const char* id;
  };
  // These ids come from the canned lists, so the deletion must also reach works that no submission
  // made.
  const Row rows[] = {{"/draw/delWorks", "/draw/works", "p101"},
                      {"/tweet/delWorks", "/tweet/works", "v201"},
                      {"/music/delete", "/music/history", "m301"},
                      {"/play/delete", "/play/history", "t401"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.remove);
    // Makes sure the work was there at first; otherwise its absence afterwards would mean nothing.
    ASSERT_FALSE(listed(row.list, row.id).isEmpty());
    EXPECT_EQ(codeOf(post(row.remove, deleteBody(row.list, row.id), token)), 10000);
    EXPECT_TRUE(listed(row.list, row.id).isEmpty());
  }
  EXPECT_EQ(codeOf(post("/play/delete", QJsonObject{}, token)), 10003) << "no ids";
}

// A preview's continuation: only an audio_url a preview gave goes through, and "[busy]"
// refuses the first one of its preview.
TEST_F(CreationPathsTest, APreviewIsContinuedOnlyWithItsOwnAudio) {
  const QString cut = signedCut();
  auto previewOf = [&](const QString& title) {
    return dataOf(post("/tweetText2Video/submitPreview", QJsonObject{{"title", title}}, token))
        .toObject().value("audio_url").toString();
  };
  const QString first = previewOf("春天");
  // The marker is put in the preview's title, but its refusal comes later, when that preview is
  // continued.
  const QString busy = previewOf("[busy]春天");
  EXPECT_NE(first, busy) << "an address of each preview's own";
  EXPECT_FALSE(download(first).empty()) << "the preview's audio is served";
  auto continueWith = [&](const QJsonValue& audio) {
    QJsonObject body{{"type", "text2video"}, {"title", "春天"}, {"text", cut}};
    // An undefined value leaves the field out, which the server accepts, whereas an empty text is
    // sent and refused.
    if (!audio.isUndefined()) body.insert("audio_url", audio);
    return codeOf(post("/tweetText2Video/submitText2Video", body, token));
  };
  const struct {
    const char* name;
    QJsonValue audio;
    // The rows depend on their order: the busy preview is refused the first time and goes through
    // the second.
    int code;
  } cases[] = {
      {"its own audio", first, 10000},
      {"again", first, 10000},
      {"no audio: the editor's own submission", QJsonValue::Undefined, 10000},
      {"an address no preview gave", QString(first).replace("preview=", "preview=9"), 10003},
      {"empty", "", 10003},
      {"not a text", 5, 10003},
      {"busy, first", busy, 10010},
      {"busy, then", busy, 10000},
  };
  for (const auto& c : cases) EXPECT_EQ(continueWith(c.audio), c.code) << c.name;
}

// The texts a client shows: Chinese success messages, a storyboard's text as the user wrote
// it, a tool work named after its tool before and after it is done.
TEST_F(CreationPathsTest, AnswersReadAsTheServiceWrites) {
  auto res = post("/tweet/fixed", QJsonObject{}, token);
  ASSERT_TRUE(res);
  EXPECT_EQ(parse(res->body).value("msg").toString(), "操作成功");

  const std::map<std::string, QJsonObject> bodyOf = bodies();
  const QString video =
      dataOf(post("/tweetText2Video/submitText2Video", bodyOf.at("/tweetText2Video/submitText2Video"), token))
          .toObject().value("works_id").toString();
  // The submission carried the signed storyboard as JSON, yet the list has to show the sentences
  // as they were typed.
  EXPECT_EQ(listed("/tweet/works", video).value("text").toString(), "春天来了。花开了。");

  struct Tool {
    const char* type;
    const char* title;
  };
  // The last row is a type the server does not know, which gets the general name instead of an
  // error.
  const Tool tools[] = {{"play_photo_repair", "老照片修复"}, {"play_common_4", "AI换装"}, {"play_common_5", "多图合成"},
                        {"play_remove_watermark", "去水印"}, {"play_unknown", "AI工具"}};
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.type);
    const QString id = dataOf(post("/play/submit", QJsonObject{{"type", tool.type}, {"image_url", "http://127.0.0.1/p.png"}}, token))
                           .toObject().value("works_id").toString();
    // Three polls bring the work from queued to finished, so the title is checked in each state,
    // in both places where the answer carries it.
    for (int poll = 0; poll < 3; ++poll) {
      const QJsonObject data = dataOf(post("/play/works", QJsonObject{{"works_id", id}}, token)).toObject();
      EXPECT_EQ(data.value("tweet").toObject().value("title").toString(), tool.title);
      EXPECT_EQ(data.value("info").toObject().value("tweet_title").toString(), tool.title);
    }
    EXPECT_EQ(listed("/play/history", id).value("tweet_title").toString(), tool.title);
  }
}

TEST_F(CreationPathsTest, OneBalanceThatEachCreationLowersByItsCost) {
  auto balanceShown = [&] {
    return dataOf(post("/account/profile", QJsonObject{}, token)).toObject().value("account_info").toObject().value("credits").toString();
  };
  const QString start = balanceShown();
  // The profile gives the balance as a text while the server object gives a number, hence the
  // conversion.
  ASSERT_EQ(start, QString::number(backend.creditsBalance()));
  // Kept by the test itself, so the server's sum is checked against an independent one and not
  // just against its own display.
  int64_t expected = backend.creditsBalance();
  struct Row {
    const char* creditsType;
    const char* creation;
  };
  // Pairs a price question with the creation it belongs to. A wrong pair would subtract the wrong
  // price below.
  const Row rows[] = {{"lips_sync_credits", "/tweetLipsSync/submit"},
                      {"video_dance_credits", "/tweetVideoDance/submitVideoDance"},
                      {"lips_image_credits", "/tweetLipsVideo/submitImageTranslation"},
                      {"play_photo_repair", "/play/submit"}};
  const std::map<std::string, QJsonObject> bodyOf = bodies();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.creditsType);
    const QJsonObject cost = dataOf(post("/credits/check", QJsonObject{{"credits_type", row.creditsType}}, token)).toObject();
    // The price answer shows the balance twice, and both must already reflect the creations of the
    // earlier rows.
    EXPECT_EQ(cost.value("check").toObject().value("total_credits").toString(), QString::number(expected));
    EXPECT_EQ(cost.value("credits").toString(), QString::number(expected));
    const int price = cost.value("check").toObject().value("credits").toInt();
    EXPECT_GT(price, 0);
    ASSERT_EQ(codeOf(post(row.creation, bodyOf.at(row.creation), token)), 10000);
    // For example, a balance of 520 and a price of 40 leave 480, which the next row must then see
    // as its starting balance.
    expected -= price;
    EXPECT_EQ(backend.creditsBalance(), expected);
    EXPECT_EQ(balanceShown(), QString::number(expected));
  }
  // The template id "warn" makes the server refuse with the warning code, so the balance must stay
  // where it was.
  EXPECT_EQ(codeOf(post("/tweetLipsSync/submit", QJsonObject{{"template_id", "warn"}, {"image_url", "http://h/p.png"}}, token)), 11005);
  EXPECT_EQ(backend.creditsBalance(), expected) << "a refused creation costs nothing";
}

// Long forms: the service takes bodies up to the client's reply cap and refuses a text over
// the form's own limit with its code and message.
TEST_F(CreationPathsTest, LongFormsAreTakenAndOverLongTextsRefused) {
  auto answerOf = [&](const char* path, const QJsonObject& body) { return post(path, body, token); };
  // Eight characters, the full stop included, repeated 250 times give exactly the 2000 that are
  // allowed.
  const QString cut2000 = QString(QStringLiteral("春风拂面花自开。")).repeated(250);
  ASSERT_EQ(cut2000.size(), 2000);
  auto cut = answerOf("/tweetText2Video/textCutting", {{"title", "春天"}, {"text", cut2000}, {"type", "text2video"}});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 200);
  ASSERT_EQ(codeOf(cut), 10000) << cut->body.substr(0, 200);
  QString joined;
  for (const QJsonValue& p : dataOf(cut).toObject().value("segments").toObject().value("text").toArray())
    joined += p.toObject().value("text").toString();
  // Joining the pieces must restore the text exactly, so the cutting may neither lose nor repeat a
  // character at a boundary.
  EXPECT_EQ(joined, cut2000);

  // One more full stop makes 2001 characters, the smallest text that is too long.
  auto tooLong = answerOf("/tweetText2Video/textCutting", {{"title", "春天"}, {"text", cut2000 + "。"}, {"type", "text2video"}});
  EXPECT_EQ(codeOf(tooLong), 10003);
  EXPECT_EQ(parse(tooLong->body).value("msg").toString(), "文案不能超过2000个字");
  EXPECT_EQ(codeOf(answerOf("/tweetText2Video/textCutting", {{"title", QString(13, u'题')}, {"text", "短文。"}})), 10003);

  // Within the limit of 9999 characters, but at three UTF-8 bytes each it is 18,000 bytes and
  // twice that as hex, so the form is a long one.
  const QString question6000(6000, u'问');
  auto chat = answerOf("/chatV2/send", {{"bot_id", "21"}, {"model_sort", 1}, {"question", question6000}, {"stream", 1}});
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->status, 200);
  // A stream's body does not parse as one envelope, so its end marker is searched in the raw text.
  EXPECT_NE(chat->body.find("[DONE]"), std::string::npos) << "answered in full";
  // 10,000 characters are one over the limit, and the refusal comes as an ordinary envelope
  // instead of a stream.
  auto overLong = answerOf("/chatV2/send", {{"bot_id", "21"}, {"model_sort", 1}, {"question", QString(10000, u'问')}});
  EXPECT_EQ(codeOf(overLong), 10003);
  EXPECT_EQ(parse(overLong->body).value("msg").toString(), "问题不能超过9999个字");

  // A form of some 12 MB is taken; one over 16 MB is not (the enciphered body is hex: twice
  // the text).
  auto big = answerOf("/track/event", {{"page_id", "p"}, {"event_id", "e"}, {"extra", QString(6 << 20, u'a')}});
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 200);
  EXPECT_EQ(codeOf(big), 10000);
  // 9 << 20 is 9,437,184 characters and about 18.9 million hex digits, over the limit of 16 MB.
  auto huge = answerOf("/track/event", {{"page_id", "p"}, {"event_id", "e"}, {"extra", QString(9 << 20, u'a')}});
  ASSERT_TRUE(huge);
  // Turned away by HTTP status, unlike the over-long texts above, which get a code inside a normal
  // reply.
  EXPECT_EQ(huge->status, 413);
}

TEST(LoggedOutTest, AVisitorIsAskedToLogInAndAPhoneLoginMakesAnAccount) {
  LocalBackend::Options options;
  // The option has to be set before the server is constructed, which is why this test does not use
  // the shared fixture.
  options.loggedOut = true;
  LocalBackend backend(options);
  ASSERT_TRUE(backend.start()) << backend.lastError();
  TestSigner signer{backend.config().bodyKey, backend.config().signSalt};
  httplib::Client client("127.0.0.1", backend.port());
  auto post = [&](const char* path, const QJsonObject& body, const std::string& token) {
    // Sends "0" for Api-HaHa, in the signature and in the header alike. The data then comes back
    // plain and is read without deciphering.
    TestSigner::Form form = signer.sign(TestSigner::json(body), "0");
    httplib::Headers headers{{"Api-Security", form.signature}, {"Api-HaHa", "0"}};
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto res = client.Post(path, headers, form.body, "application/x-www-form-urlencoded");
    // No response becomes an empty object, whose code reads as 0 and fails the comparison.
    return res ? parse(res->body) : QJsonObject();
  };
  const std::string token = post("/client/loginByDevice", kDeviceLogin, "")
                                .value("data").toObject().value("token").toObject().value("access_token").toString().toStdString();
  // Even a visitor gets a token from the device login; it identifies the device but is not enough
  // to create anything.
  ASSERT_FALSE(token.empty());
  // Always asks with the device's token, also after the phone login further down.
  auto profile = [&] { return post("/account/profile", {}, token).value("data").toObject(); };
  EXPECT_EQ(profile().value("account_info").toObject().value("account_id").toString(), "") << "a visitor";
  EXPECT_EQ(profile().value("account_manage").toObject().value("verify_phone").toInt(), 1);

  const QJsonObject painting{{"prompt", "湖边"}};
  const QJsonObject refused = post("/draw/text2imageSubmit", painting, token);
  EXPECT_EQ(refused.value("code").toInt(), 11002) << "the client opens the login sheet";
  EXPECT_EQ(refused.value("msg").toString(), "请先登录");

  EXPECT_EQ(post("/account/sendSms", {{"phone", "13812345678"}, {"scene", 0}}, token).value("code").toInt(), 10000);
  // A wrong code is refused with 12001 and must leave the visitor a visitor, as the next painting
  // shows.
  EXPECT_EQ(post("/account/verifyPhone", {{"phone", "13812345678"}, {"code", "000000"}, {"scene", 0}}, token).value("code").toInt(), 12001);
  EXPECT_EQ(post("/draw/text2imageSubmit", painting, token).value("code").toInt(), 11002) << "still a visitor";
  const QJsonObject login = post("/account/verifyPhone", {{"phone", "13812345678"}, {"code", "246810"}, {"scene", 0}}, token);
  ASSERT_EQ(login.value("code").toInt(), 10000);
  const std::string account = login.value("data").toObject().value("token").toObject().value("access_token").toString().toStdString();
  // Still read with the device's token, yet it now shows the account: the phone login changed the
  // server's state and did not merely hand out a new token.
  const QJsonObject manage = profile().value("account_manage").toObject();
  EXPECT_EQ(manage.value("verify_phone").toInt(), 0);
  EXPECT_EQ(manage.value("modify_phone").toInt(), 1);
  EXPECT_EQ(manage.value("switch_account").toInt(), 1);
  // The first three and the last four digits stay readable; the four between them are masked.
  EXPECT_EQ(manage.value("show_phone").toString(), "138****5678");
  EXPECT_FALSE(profile().value("account_info").toObject().value("account_id").toString().isEmpty());
  // The body that was refused twice above now goes through with the token from the phone login.
  EXPECT_EQ(post("/draw/text2imageSubmit", painting, account).value("code").toInt(), 10000);
}
