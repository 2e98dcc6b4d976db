// The local back end's paintings, as the studio meets them through its own client: a
// submitted work heads the list, is made over three polls and ends with a picture the server
// drew; deleting it takes it out.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtGui/QImage>

#include "app/backend/dio_api.h"
#include "app/media/download.h"
#include "tests/painting_detail/paint_fixture.h"

using namespace paint_test;

namespace {

class DrawStudioTest : public PaintFixture {
 protected:
  // Turns an awaited request into a plain call by pumping events until the result is in. If the
  // wait runs out, a default ApiResult comes back, so callers see missing data rather than a hang.
  ApiResult call(const QString& path, QJsonObject body) {
    std::optional<ApiResult> out;
    // The coroutine reaches its captures through this lambda object, so the lambda is a named
    // local that stays alive while the request is running.
    auto run = [&]() -> Task<> {
      ApiResult r = co_await DioApi::instance()->request(path, body);
      out = r;
    };
    Task<> t = run();
    pumpUntil([&] { return out.has_value(); });
    return out.value_or(ApiResult{});
  }
  // Asking has an effect: each call moves a work in progress one step on, so the number and order
  // of polls matter to a test. An unknown key along the way gives an empty object.
  QJsonObject poll(const QString& id) {
    QJsonObject body;
    body.insert(QStringLiteral("works_id"), id);
    return call(QStringLiteral("/draw/worksInfo"), body).data.toObject().value("info").toObject();
  }
  QJsonArray list(int page = 1) {
    QJsonObject body;
    body.insert(QStringLiteral("page"), QString::number(page));
    return call(QStringLiteral("/draw/works"), body).data.toObject().value("list").toArray();
  }
};

TEST_F(DrawStudioTest, SubmittedWorkIsMadeOverThreePollsWithADrawnPicture) {
  QJsonObject submit;
  submit.insert(QStringLiteral("prompt"), QStringLiteral("湖边的小木屋"));
  const ApiResult submitted = call(QStringLiteral("/draw/text2imageSubmit"), submit);
  ASSERT_TRUE(submitted.success);
  const QString id = submitted.data.toObject().value("works_id").toString();
  ASSERT_FALSE(id.isEmpty());

  // Listed before the first poll, while the work still has status "0". Listing does not move it
  // on, as the first poll below still answers "0".
  const QJsonArray first = list();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(first.at(0).toObject().value("works_id").toString(), id) << "the new work leads";
  EXPECT_EQ(first.at(0).toObject().value("status").toString(), "0");
  EXPECT_TRUE(list(2).isEmpty()) << "one page of works";

  // Three polls walk the status through "0", "1" and "2"; an extra poll in between would shift the
  // later expectations.
  EXPECT_EQ(poll(id).value("status").toString(), "0");
  EXPECT_EQ(poll(id).value("status").toString(), "1");
  const QJsonObject done = poll(id);
  EXPECT_EQ(done.value("status").toString(), "2");
  EXPECT_EQ(done.value("prompt").toString(), "湖边的小木屋");
  const QString url = done.value("works_original_url").toString();
  ASSERT_TRUE(url.startsWith("http://127.0.0.1:")) << url.toStdString();

  // the picture is a real PNG the server drew
  std::optional<QByteArray> bytes;
  // Bytes stay unset when the download or the opening of the file fails, so the wait below times
  // out instead of passing on an empty picture.
  auto fetch = [&]() -> Task<> {
    auto file = co_await downloadFile(url);
    if (file) {
      QFile f(file->path());
      if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
  };
  Task<> t = fetch();
  ASSERT_TRUE(pumpUntil([&] { return bytes.has_value(); }, 60000)) << "a bound a sanitizer build on a crowded machine meets";
  // Cleared so that the second wait can't be met by the bytes of the first download.
  bytes.reset();
  Task<> again = fetch();  // from the cache now
  ASSERT_TRUE(pumpUntil([&] { return bytes.has_value(); }, 60000)) << "the cached copy";
  const QImage picture = QImage::fromData(*bytes, "PNG");
  EXPECT_EQ(picture.size(), QSize(768, 1024));

  EXPECT_EQ(list().at(0).toObject().value("status").toString(), "2") << "the list shows it done";

  QJsonObject del;
  del.insert(QStringLiteral("works_ids"), id);
  EXPECT_TRUE(call(QStringLiteral("/draw/delWorks"), del).success);
  // The work has to be gone both from the list and from a direct request by its id.
  for (const QJsonValue& w : list()) EXPECT_NE(w.toObject().value("works_id").toString(), id);
  EXPECT_FALSE(call(QStringLiteral("/draw/worksInfo"), QJsonObject{{"works_id", id}}).success);
}

}  // namespace
