// The tool work card drawn offscreen: pixel probes of the picture area for each status, the
// failure texts, the smaller working face of a Xingtu task list, and the sixth-tick poll that
// waits while the card is half hidden.

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtTest/QTest>

#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/works/tool_card.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/tool_works/tool_fixture.h"

using namespace tool_test;

using tool_works::ToolCard;

namespace {

// Builds works that share one id and reads the grabbed card pixel by pixel, so the tests depend on
// layout positions such as row 20 lying above the caption.
class ToolCardTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    Units::setScale(0.5);
  }
  ToolWorksInfo work(const QString& status, const QString& url = {}, const QString& desc = {}) {
    ToolWorksInfo w;
    w.works_id = QStringLiteral("t1");
    w.status = status;
    w.works_url = url;
    w.status_desc = desc;
    w.tweet_title = QStringLiteral("AI抠图");
    w.create_time = QStringLiteral("2026-12-17 10:00");
    // 65 seconds is what the working rows expect to read as 1 minute 5 seconds.
    w.waiting_time = QStringLiteral("65");
    return w;
  }
  // Each channel may be off by up to 5, and alpha is not compared.
  static bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 6 && std::abs(a.green() - b.green()) < 6 &&
           std::abs(a.blue() - b.blue()) < 6;
  }
  // Pixels of the area's middle band that differ from the area's top.
  static int marks(const QImage& img, int areaHeight) {
    const QColor top = img.pixelColor(img.width() / 2, 20);
    int n = 0;
    // The band is 120 rows high around the middle and leaves out 40 columns at each side, so
    // `areaHeight` must be at least 120 to keep the rows inside the image.
    for (int y = areaHeight / 2 - 60; y < areaHeight / 2 + 60; ++y)
      for (int x = 40; x < img.width() - 40; ++x)
        if (!near(img.pixelColor(x, y), top)) ++n;
    return n;
  }
};

TEST_F(ToolCardTest, PictureAreaByStatus) {
  // The signature in the query is there for the cache key check below: a picture signed anew
  // should still be found under its old key.
  const QString picture = QString::fromStdString(backend.baseUrl()) + "drawn/t1.png?sign=1";
  struct Row {
    const char* name;
    QString status;
    QString url;
    QString desc;
    ToolCard::Face face;
    // `filled` expects the card's fill colour near the top of the area, and `marked` expects
    // something drawn in its middle band.
    bool filled;
    bool marked;
    QString text;  // left time or failure text
  };
  // The status is tested against the address: a running work with a picture still shows the
  // working face, and a finished one without a picture shows a blank face.
  const Row rows[] = {
      {"queued", "0", {}, {}, ToolCard::Face::working, true, true, "预计剩余 1 分 5 秒"},
      {"running", "1", {}, {}, ToolCard::Face::working, true, true, "预计剩余 1 分 5 秒"},
      {"running with a picture", "1", picture, {}, ToolCard::Face::working, true, true, "预计剩余 1 分 5 秒"},
      {"done", "2", picture, {}, ToolCard::Face::picture, false, true, {}},
      {"done without picture", "2", {}, {}, ToolCard::Face::blank, false, false, {}},
      {"failed", "3", {}, {}, ToolCard::Face::failure, true, true, tr_("aivideo_create_fail_desc")},
      {"failed with a reason", "3", {}, QStringLiteral("图片不清晰"), ToolCard::Face::failure, true,
       true, QStringLiteral("图片不清晰")},
  };
  QMap<QString, QImage> shots;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share a works id, so whatever an earlier card registered is dropped before the next
    // one is built.
    registry().clear();
    ToolCard card(work(row.status, row.url, row.desc), 330, QStringLiteral("list"), {}, {});
    card.resize(card.sizeHint());
    EXPECT_EQ(card.face(), row.face);
    const int area = int(330 * ToolCard::kPictureRatio);
    if (row.face == ToolCard::Face::picture) {
      // The picture arrives asynchronously; grabbing before it has loaded would show an area
      // without it.
      ASSERT_TRUE(pumpUntil([&] { return card.pictureView()->state() == PictureState::loaded; }));
      EXPECT_FALSE(card.pictureView()->cacheKey().contains(QStringLiteral("sign=")));
    }
    const QImage img = card.grab().toImage();
    shots.insert(QString::fromLatin1(row.name), img);
    EXPECT_EQ(near(img.pixelColor(165, 20), colorToolCardFill.light), row.filled);
    // The band of a card 330 wide holds 250 * 120 = 30000 pixels at a pixel ratio of 1, so 30
    // allows for slight noise while a caption or picture goes well beyond it.
    EXPECT_EQ(marks(img, area) > 30, row.marked);
    if (row.face == ToolCard::Face::working) {
      EXPECT_EQ(card.logic()->state.leftTime.get(), row.text);
    }
    if (row.face == ToolCard::Face::failure) {
      EXPECT_EQ(ToolCard::failureText(card.work()), row.text);
    }
    EXPECT_GT(card.height(), area) << "the title and time sit below the area";
    img.save(grabTo(&card, QStringLiteral("card_") + QString::fromLatin1(row.name).replace(' ', '_')));
  }
  // failureText is checked by value in the loop; this shows that the reason also reaches the
  // painted card.
  EXPECT_NE(shots.value("failed"), shots.value("failed with a reason"));

  // A video result shows its cover.
  ToolWorksInfo video = work("2", QStringLiteral("https://cdn.example/t1.mp4"));
  EXPECT_EQ(ToolCard::pictureUrl(video), video.works_url) << "no cover: the address as it is";
  video.video_cover_url = QStringLiteral("https://cdn.example/t1.png");
  EXPECT_EQ(ToolCard::pictureUrl(video), video.video_cover_url);
}

TEST_F(ToolCardTest, AXingtuTaskCardHasTheSmallerWorkingFace) {
  EXPECT_EQ(ToolCard::captionUnits(QStringLiteral("list")), 50);
  EXPECT_EQ(ToolCard::timeUnits(QStringLiteral("list")), 24);
  EXPECT_EQ(ToolCard::captionUnits(QStringLiteral("xingtu_task")), 40);
  EXPECT_EQ(ToolCard::timeUnits(QStringLiteral("xingtu_task")), 18);
  ToolCard list(work("1"), 330, QStringLiteral("list"), {}, {});
  registry().clear();
  ToolCard task(work("1"), 330, QStringLiteral("xingtu_task"), {}, {});
  list.resize(list.sizeHint());
  task.resize(task.sizeHint());
  EXPECT_NE(list.tag(), task.tag());
  EXPECT_TRUE(task.tag().endsWith(QStringLiteral("-xingtu_task")));
  // The unit values above could differ without effect, so the two renders are compared as well.
  EXPECT_NE(list.grab().toImage(), task.grab().toImage());
}

TEST_F(ToolCardTest, AHalfHiddenCardSkipsItsSixthTickPoll) {
  script("/play/works", {infoReply(toolWork("t1", "1", "65"))});
  QWidget viewport;
  viewport.resize(330, 400);
  // The viewport is the parent and deletes the card when it leaves scope.
  auto* card = new ToolCard(work("1"), 330, QStringLiteral("list"), {}, {}, &viewport);
  card->resize(card->sizeHint());
  viewport.show();
  const int h = card->height();
  // Integer division rounds the visible part down, so an odd height shows slightly less than half,
  // never more.
  card->move(0, 400 - h / 2);  // exactly half shown
  card->visibility()->recheck();
  ASSERT_FALSE(card->logic()->state.polling);
  // Eight seconds reach past the sixth tick, so a card that ignored its visibility would have sent
  // a request by now.
  seconds(8);
  EXPECT_EQ(requests("/play/works"), 0u);
  card->move(0, 0);
  card->visibility()->recheck();
  ASSERT_TRUE(card->logic()->state.polling);
  // The poll missed while hidden is made up at second 9. Seconds 10 to 14 stay quiet and second 15
  // polls again, which puts six ticks between the two.
  seconds(1);
  EXPECT_TRUE(waitAnswered("/play/works", 1)) << "the first tick in view polls";
  seconds(5);
  EXPECT_EQ(requests("/play/works"), 1u);
  seconds(1);
  EXPECT_TRUE(waitAnswered("/play/works", 2));
}

}  // namespace
