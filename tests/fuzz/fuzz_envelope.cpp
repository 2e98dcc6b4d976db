// The reply envelope: a JSON body whose enciphered `data` is deciphered and read as JSON, its
// server time, and the reply code and result every call reads from it.
//
// Input: a mode byte, a server-time header piece, then the body. Mode 0 takes the body as the
// reply's JSON; mode 1 enciphers the body with the body key and sends it as `data` (so the
// deciphered text is what varies); mode 2 sends the body as `data`'s hex text as it stands.

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/backend/app_state_access.h"
#include "app/backend/crypto.h"
#include "app/backend/dio_api.h"
#include "app/backend/http_types.h"
#include "app/backend/reply_code.h"
#include "app/backend/sign_interceptor.h"
#include "app/core/json.h"
#include "app/state/app_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
const QString kEnvelopeKey = QStringLiteral("0123456789abcdef");
}

TAVRIN_FUZZ_STARTS_QT(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Input in(bytes, size);
  const int mode = in.byte() % 3;
  const QByteArray serverTime = in.piece(24);
  const QByteArray body = in.rest();

  auto state = std::make_shared<AppState>();
  state->bodyKey = kEnvelopeKey;

  ApiReply reply;
  reply.status = 200;
  reply.headers.set("api-haha", "1");
  if (!serverTime.isEmpty()) reply.headers.set("server-time", serverTime);
  if (mode == 0) {
    const auto parsed = json::parse(body);
    reply.data = parsed ? *parsed : QJsonValue(QString::fromUtf8(body));
  } else {
    const QString data = mode == 1 ? aesEncryptHexOfBytes(body, kEnvelopeKey.toUtf8()) : QString::fromLatin1(body);
    reply.data = QJsonObject{{"code", 10000}, {"msg", "ok"}, {"data", data}};
  }

  SignInterceptor(state).readReply(reply);
  try {
    (void)readReplyCode(reply);
  } catch (const std::exception&) {
  }
  const ApiResult result = apiResultOf(HttpResult::success(reply));
  (void)result;
  return 0;
}
