// The streamed answer reader: the body's bytes in pieces through the UTF-8 decoder into the
// event-stream reader (the end marker, the final envelope, its enciphered data) or the plain
// reply's typing out.
//
// Input: a flag byte (bit 0 event stream, bit 1 enciphered final data, bit 2 end the body,
// bit 3 cancel after the pieces), then pieces of up to 64 bytes, each led by its length.
// Checked: the pieces decode to what the whole body decodes to; the answer finishes exactly
// once, as its last callback, once the body has ended.

#include <QtCore/QJsonValue>
#include <cstdlib>

#include "app/backend/app_state_access.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/stream_reply.h"
#include "app/backend/utf8_stream_decoder.h"
#include "app/core/cancel_token.h"
#include "app/core/clock.h"
#include "app/state/app_state.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startQt(false);
  auto state = std::make_shared<AppState>();
  state->bodyKey = QStringLiteral("0123456789abcdef");
  setAppStateLookup([state] { return state; });
  backendHooks().showToast = [](const QString&, int, QPointF) {};
  return 0;
}

namespace {

struct StreamCounts {
  int finishes = 0;
  bool afterFinish = false;
  QString text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Input in(bytes, size);
  const uint8_t flags = in.byte();
  const bool eventStream = flags & 1, encrypted = flags & 2, endBody = flags & 4, cancelAfter = flags & 8;
  QList<QByteArray> pieces;
  while (!in.atEnd()) pieces.append(in.piece(64));

  // The decoder across the same cuts gives what it gives for the body in one piece.
  QByteArray whole;
  for (const QByteArray& p : pieces) whole += p;
  {
    Utf8StreamDecoder once, cut;
    const auto all = once.feed(whole);
    QString joined;
    bool failed = false;
    for (const QByteArray& p : pieces) {
      const auto t = cut.feed(p);
      if (!t) {
        failed = true;
        break;
      }
      joined += *t;
    }
    fuzz::require(failed == !all.has_value(), "cut input fails differently from the whole");
    if (all) {
      fuzz::require(joined == *all, "cut input decodes differently from the whole");
      fuzz::require(cut.finish() == once.finish(), "cut input ends differently from the whole");
      if (once.finish()) fuzz::require(*all == QString::fromUtf8(whole), "valid UTF-8 decodes unlike Qt");
    }
  }

  FakeClock clock;
  CancelToken token;
  auto counts = std::make_shared<StreamCounts>();
  StreamReply::Callbacks cb;
  cb.onText = [counts](const QString& t) {
    if (counts->finishes) counts->afterFinish = true;
    counts->text += t;
  };
  cb.onDone = [counts](const QJsonValue&, bool) {
    if (counts->finishes) counts->afterFinish = true;
  };
  cb.onFinish = [counts](const StreamResult&, bool, bool) { ++counts->finishes; };
  auto reply = std::make_shared<StreamReply>(cb, token, encrypted);
  {
    StreamBodyReader reader(reply, eventStream);
    bool fed = true;
    for (const QByteArray& p : pieces)
      if (!(fed = reader.feed(p))) break;
    if (cancelAfter) token.cancel();
    if (fed && endBody) reader.end();
    if (fed && !endBody && !reply->isFinished()) reader.fail(QStringLiteral("cut off"));
  }
  // A plain reply types its answer out on the clock.
  for (int i = 0; !reply->isFinished() && i < 1 << 20; ++i) clock.advance(reply->typeIntervalMs);
  fuzz::require(reply->isFinished(), "the answer never finished");
  fuzz::require(counts->finishes == 1, "the answer finished more than once");
  fuzz::require(!counts->afterFinish, "a callback came after the finish");
  return 0;
}
