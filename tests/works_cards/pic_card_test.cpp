// The picture card drawn offscreen: pixel probes of the picture area for each status, the
// failure texts, the area's size and the poll flag from the visible share.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QScrollArea>

#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/works/pic_card.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/works_cards/works_fixture.h"

using namespace works_test;

namespace {

// Works here are 1024 x 1536 and cards 330 wide, so the picture area is 330 * 1536 / 1024 = 495
// high. The fixed probe positions in the tests rest on these numbers; a change of either size
// moves the area under them.
class PicCardTest : public WorksFixture {
 protected:
  void SetUp() override {
    WorksFixture::SetUp();
    // Set after the base fixture and before a test builds its card, because the probes use fixed
    // pixel positions while parts of a card may scale.
    Units::setScale(0.5);
  }
  PaintWorksInfo work(const QString& status, const QString& url = {}, const QString& desc = {}) {
    PaintWorksInfo w;
    w.works_id = QStringLiteral("p1");
    w.status = status;
    w.works_url = url;
    w.status_desc = desc;
    w.width = QStringLiteral("1024");
    w.height = QStringLiteral("1536");
    w.title = QStringLiteral("雪山日出");
    w.create_time = QStringLiteral("2026-12-16 20:11");
    // For a work being made, 65 seconds reads as 1 minute 5 seconds, and one tick of the clock
    // later as 1 minute 4.
    w.waiting_time = QStringLiteral("65");
    return w;
  }
  // Each channel may differ by up to 5; a difference of 6 already counts as another colour. Alpha
  // is not compared.
  static bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 6 && std::abs(a.green() - b.green()) < 6 &&
           std::abs(a.blue() - b.blue()) < 6;
  }
  // Pixels of the area's middle band that differ from the area's top (the fill, or the
  // background when there is none).
  static int marks(const QImage& img) {
    // The reference is taken from the picture itself, at the middle of the width and above the
    // band, so the count works with a fill, without one and in either theme.
    const QColor fill = img.pixelColor(165, 20);
    int n = 0;
    // 495 / 2 is 247 in whole numbers, so the band covers rows 207 to 286 and columns 100 to 229:
    // 80 * 130 = 10400 pixels.
    for (int y = 495 / 2 - 40; y < 495 / 2 + 40; ++y)
      for (int x = 100; x < 230; ++x)
        if (!near(img.pixelColor(x, y), fill)) ++n;
    return n;
  }
};

TEST_F(PicCardTest, PictureAreaByStatus) {
  const QColor fill = colorPicCardFill.light;
  struct Row {
    const char* name;
    QString status;
    QString desc;
    bool filled;
    bool marked;
    QString failure;
  };
  const Row rows[] = {
      {"waiting", "0", {}, true, true, {}},
      {"making", "1", {}, true, true, {}},
      {"failed", "3", {}, true, true, tr_("aivideo_create_fail_desc")},
      {"failed with desc", "3", QStringLiteral("生成超时"), true, true, QStringLiteral("生成超时")},
      {"refused", "4", {}, true, true, tr_("aivideo_create_fail_violations")},
      {"refused with desc", "4", QStringLiteral("图片涉嫌违规"), true, true, QStringLiteral("图片涉嫌违规")},
      {"done without picture", "2", {}, false, false, {}},
      {"unknown status", "9", {}, true, false, {}},
  };
  QMap<QString, QImage> pictures;
  for (const Row& row : rows) {
    // All rows use the id p1, and "failed" and "failed with desc" also share status and url, so
    // their tags are equal. Clearing the registry keeps a controller of one row from serving the
    // next.
    registry().clear();
    PicCard card(work(row.status, {}, row.desc), 330, QStringLiteral("list"), {}, {});
    card.resize(card.sizeHint());
    EXPECT_EQ(card.sizeHint().width(), 330) << row.name;
    const QImage img = card.grab().toImage();
    pictures.insert(QString::fromLatin1(row.name), img);
    EXPECT_EQ(near(img.pixelColor(165, 20), fill), row.filled) << row.name;
    // More than 30 of the 10400 band pixels must differ to count as an icon or text, so a few
    // stray pixels do not make a mark.
    EXPECT_EQ(marks(img) > 30, row.marked) << row.name;
    if (!row.failure.isEmpty()) {
      EXPECT_EQ(PicCard::failureText(card.work()), row.failure) << row.name;
    }
    if (row.status == "1") {
      EXPECT_EQ(card.logic()->state.leftTime.get(), "预计剩余 1 分 5 秒");
    }
    // the title sits below the area
    EXPECT_GT(card.height(), 495) << row.name;
  }
  // Pictures are written only when WORKS_SHOTS names a folder, which has to exist, as save() makes
  // none. Spaces turn into underscores: "failed with desc" is saved as
  // pic_card_failed_with_desc.png.
  if (const QByteArray dir = qgetenv("WORKS_SHOTS"); !dir.isEmpty())
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
      it.value().save(QString::fromLocal8Bit(dir) + "/pic_card_" + QString(it.key()).replace(' ', '_') + ".png");
  // the failure text drawn is the work's own description when it has one
  EXPECT_NE(pictures.value("failed"), pictures.value("failed with desc"));
  EXPECT_NE(pictures.value("refused"), pictures.value("refused with desc"));
  // Without a description statuses 3 and 4 fall back to different texts, so their pictures must
  // differ too.
  EXPECT_NE(pictures.value("failed"), pictures.value("refused"));
}

TEST_F(PicCardTest, DarkThemeFillAndCountdownRedraw) {
  setDarkTheme(true);
  PicCard card(work("1"), 330, QStringLiteral("list"), {}, {});
  card.resize(card.sizeHint());
  QImage before = card.grab().toImage();
  EXPECT_TRUE(near(before.pixelColor(165, 20), colorPicCardFill.dark));
  // One second takes 65 down to 64. The earlier grab was made before this step, so a difference
  // between the two pictures comes from the countdown.
  clock->advance(1000);
  EXPECT_EQ(card.logic()->state.leftTime.get(), "预计剩余 1 分 4 秒");
  EXPECT_NE(card.grab().toImage(), before);  // the remaining time redrew
}

TEST_F(PicCardTest, DonePictureLoadsFromTheBackEnd) {
  const QString url = QString::fromStdString(backend.baseUrl()) + "static/popup/promo.png?sig=1";
  PicCard card(work("2", url), 330, QStringLiteral("list"), {}, {});
  card.resize(card.sizeHint());
  ASSERT_NE(card.pictureView(), nullptr);
  // The cache key has to leave out the sig parameter, while the tag checked at the end keeps the
  // whole url with its query.
  EXPECT_FALSE(card.pictureView()->cacheKey().contains(QStringLiteral("sig=")));
  // The picture arrives over the local back end in real time, so the test pumps events here
  // instead of advancing the fake clock.
  ASSERT_TRUE(pumpUntil([&] { return card.pictureView()->state() == PictureState::loaded; }))
      << int(card.pictureView()->state());
  const QImage img = card.grab().toImage();
  const QColor c = img.pixelColor(165, 100);
  // Blue has to lead red by more than 50. This loose check recognises the loaded picture without
  // depending on the exact value of a scaled pixel.
  EXPECT_GT(c.blue(), c.red() + 50) << c.name().toStdString();
  EXPECT_EQ(card.tag(), "art-p1-2-list-" + url);
}

TEST_F(PicCardTest, RebuiltWithAFinishedWorkStopsAndClearsTheFill) {
  PicCard card(work("1"), 330, QStringLiteral("list"), {}, {});
  card.resize(card.sizeHint());
  ASSERT_TRUE(card.logic()->isCounting());
  card.setWork(work("1"));  // the same tag: nothing happens
  EXPECT_TRUE(card.logic()->isCounting());
  // Status 2 changes the tag from art-p1-1-list- to art-p1-2-list-, so this call does rebuild the
  // card. With no url there is then neither a remaining time nor a fill.
  card.setWork(work("2"));
  EXPECT_EQ(card.logic()->state.leftTime.get(), QString());
  const QImage img = card.grab().toImage();
  EXPECT_FALSE(near(img.pixelColor(165, 20), colorPicCardFill.light));
}

TEST_F(PicCardTest, AreaSizeAndTap) {
  PaintWorksInfo w = work("2");
  EXPECT_DOUBLE_EQ(PicCard::pictureHeight(w, 330), 495);
  // A width of zero, like the empty one below, gives no usable ratio, so the height comes from the
  // default ratio.
  w.width = QStringLiteral("0");
  EXPECT_DOUBLE_EQ(PicCard::pictureHeight(w, 330), 330 * PicCard::kDefaultRatio);
  w.width = QString();
  EXPECT_DOUBLE_EQ(PicCard::pictureHeight(w, 330), 330 * PicCard::kDefaultRatio);
  // Sizes no picture has change only their own card, within a sane range.
  const struct {
    const char* width;
    const char* height;
    // Heights for a width of 330. The ratios 1e308 / 500 = 2e305 and 1e9 / 1e-7 = 1e16 are cut to
    // the largest allowed, and 1e-7 / 1e9 = 1e-16 is raised to the smallest. A side that is
    // negative or not finite gives a square, 330 high.
    double expected;
  } extremes[] = {
      {"500", "1e308", 330 * PicCard::kMaxPictureRatio},
      {"0.0000001", "1000000000", 330 * PicCard::kMaxPictureRatio},
      {"1000000000", "0.0000001", 330 * PicCard::kMinPictureRatio},
      {"nan", "500", 330},
      {"500", "inf", 330},
      {"-500", "500", 330},
  };
  for (const auto& e : extremes) {
    w.width = QString::fromLatin1(e.width);
    w.height = QString::fromLatin1(e.height);
    EXPECT_DOUBLE_EQ(PicCard::pictureHeight(w, 330), e.expected) << e.width << " x " << e.height;
  }

  int taps = 0;
  PicCard card(work("3"), 330, QStringLiteral("list"), [&] { ++taps; }, {});
  card.resize(card.sizeHint());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers the press before it returns, so the count can be read at once. No release
  // is sent: the press alone has to run the tap callback.
  QCoreApplication::sendEvent(&card, &press);
  EXPECT_EQ(taps, 1);
}

TEST_F(PicCardTest, PollFlagFollowsTheVisibleShare) {
  QWidget viewport;
  viewport.resize(330, 400);
  // The viewport owns the card as its parent and deletes it at the end of the test.
  auto* card = new PicCard(work("1"), 330, QStringLiteral("list"), {}, {}, &viewport);
  card->resize(card->sizeHint());
  viewport.show();
  const int h = card->height();
  struct Row {
    const char* name;
    int top;
    bool polling;
  };
  // The viewport is 400 high, so a card at top shows 400 - top of its rows. At 400 - h / 2 that is
  // h / 2, which is not enough, since the share must exceed one half; 10 pixels higher it is h / 2
  // + 10. A top of 500 lies below the viewport.
  const Row rows[] = {
      {"exactly half", 400 - h / 2, false},
      {"a little more", 400 - h / 2 - 10, true},
      {"out of view", 500, false},
  };
  for (const Row& row : rows) {
    card->move(0, row.top);
    // The share is measured at once, because the clock stands still here and no next frame would
    // bring the detector to look.
    card->visibility()->recheck();
    EXPECT_EQ(card->logic()->state.polling, row.polling) << row.name;
  }
}

TEST_F(PicCardTest, OnlyVisibleCardsPollQuietly) {
  // Polls answer that the work is still being made with 600 seconds left, so a poll does not end a
  // card's countdown.
  backend.on("/draw/worksInfo", [](const localbackend::Request&) {
    QJsonObject o;
    o.insert(QStringLiteral("status"), QStringLiteral("1"));
    o.insert(QStringLiteral("waiting_time"), QStringLiteral("600"));
    return infoReply(o);
  });
  QWidget viewport;
  viewport.resize(340, 1200);
  auto* column = new QWidget(&viewport);
  const int n = 500;
  std::vector<PicCard*> cards;
  int y = 0;
  for (int i = 0; i < n; ++i) {
    PaintWorksInfo w = work("1");
    // A separate id gives each card its own tag and so its own controller; with one shared id the
    // requests could not be counted per card.
    w.works_id = QStringLiteral("p%1").arg(i);
    w.waiting_time = QStringLiteral("600");
    auto* card = new PicCard(w, 330, QStringLiteral("list"), {}, {}, column);
    card->resize(card->sizeHint());
    card->move(0, y);
    y += card->height();
    cards.push_back(card);
  }
  column->resize(340, y);
  viewport.show();
  clock->advance(40);  // the detectors look after the next frame
  int visible = 0;
  for (PicCard* c : cards) visible += VisibilityDetector::visibleFractionOf(c) > 0.5 ? 1 : 0;
  // With no visible card the expected count would be 0 and the checks below would prove nothing.
  ASSERT_GT(visible, 0);
  ASSERT_LT(visible, 5);
  clock->advance(6000);
  ASSERT_TRUE(waitRequests("/draw/worksInfo", size_t(visible)));
  // waitRequests ends once the expected number is reached. The extra 100 ms let a request from a
  // hidden card turn up before the exact count is compared.
  pumpFor(100);
  EXPECT_EQ(backend.requestCount("/draw/worksInfo"), size_t(visible));

  // scrolled down by one screen: the next cards poll on their own sixth tick
  backend.clearRequests();
  // The viewport is 1200 high, so the move puts the strip from 1200 to 2400 of the column on
  // screen.
  column->move(0, -1200);
  clock->advance(40);
  int now = 0;
  for (PicCard* c : cards) now += VisibilityDetector::visibleFractionOf(c) > 0.5 ? 1 : 0;
  clock->advance(6000);
  ASSERT_TRUE(waitRequests("/draw/worksInfo", size_t(now)));
  pumpFor(100);
  EXPECT_EQ(backend.requestCount("/draw/worksInfo"), size_t(now));
}

}  // namespace
