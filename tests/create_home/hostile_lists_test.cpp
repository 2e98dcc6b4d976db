// The create home against a back end that sends lists without a bound: 100,000 banners, or
// one section of 100,000 cards, open the page with the process's memory bounded and the
// window answering clicks. Each runs in a process of its own (see CMakeLists.txt), so what
// an earlier test left on the heap does not count.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtWidgets/QPushButton>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "app/features/inspiration/create_home_page.h"
#include "app/media/image_provider.h"
#include "app/widgets/lists/carousel.h"
#include "tests/create_home/create_home_fixture.h"
#include "tests/support/memory.h"
#include "tests/support/pump.h"

namespace {

constexpr int kHostileEntries = 100'000;
constexpr long long kHomeMemoryBound = 400LL * 1024 * 1024;
constexpr qint64 kHomeClickBoundMs = 1000;

class CreateHomeHostileTest : public CreateHomeFixture {
 protected:
  void TearDown() override {
    page_.reset();
    flushDeletes();
    CreateHomeFixture::TearDown();
  }

  // Lean entries with one picture for all: what is bounded is what the page builds per entry.
  QJsonArray entries(const QJsonObject& entry) const {
    QJsonArray list;
    for (int i = 0; i < kHostileEntries; ++i) list.append(entry);
    return list;
  }
  QString picture() const {
    return QString::fromStdString(backend_.baseUrl()) + "static/create/cover_paint.png";
  }

  // Opens the page with `answer` served for `path`, and checks that it shows `expected`
  // entries, answers a click within a second and keeps the process under 400 MB.
  void openWithinBounds(const char* path, QJsonObject answer, const std::function<int()>& shown,
                        int expected) {
    // In the clear: enciphered, 100,000 entries would pass the client's reply limit and read
    // as unreadable, which is not what this test is about.
    backend_.on(path, [answer = std::move(answer)](const localbackend::Request&) {
      localbackend::Reply reply = localbackend::Reply::ok(answer);
      reply.cipher = localbackend::Reply::Cipher::Never;
      return reply;
    });
    auto* probe = new QPushButton(QStringLiteral("probe"), window_.get());
    window_->show();
    ASSERT_TRUE(resetPeakResident() || memoryFiguresSkewed());

    page_ = std::make_unique<CreateHomePage>();
    page_->resize(1000, 800);
    page_->show();
    // Real time for the long answer; the fake clock stands still, so no time-out runs out.
    ASSERT_TRUE(testsupport::waitAnswered(backend_, path, 1, 60000));
    ASSERT_TRUE(pumpUntil([&] { return shown() > 0; }, 60000));
    EXPECT_EQ(shown(), expected);

    const std::optional<qint64> clickMs = msToAnswerAClick(probe);
    ASSERT_TRUE(clickMs) << "the window never answered the click";
    std::printf("[ bound ] click answered in %lld ms\n", static_cast<long long>(*clickMs));
    EXPECT_LT(*clickMs, kHomeClickBoundMs);

    // The pictures come in: nothing more is asked or decoded after them.
    EXPECT_TRUE(pumpUntil([] {
      const PictureDecodeCounts now = pictureDecodeCounts();
      return now.running == 0 && now.waiting == 0;
    }, 60000));
    const std::optional<long long> peak = peakResidentBytes();
    ASSERT_TRUE(peak);
    std::printf("[ bound ] peak resident %lld MB\n", *peak / (1024 * 1024));
    if (!memoryFiguresSkewed()) EXPECT_LT(*peak, kHomeMemoryBound);
  }

  std::unique_ptr<CreateHomePage> page_;
};

TEST_F(CreateHomeHostileTest, AHundredThousandBannersOpenThePageWithinBounds) {
  openWithinBounds(
      "/tweet/fixed",
      QJsonObject{{"banner", entries({{"banner_url", picture()}, {"type", "text2image"}})}},
      [this] { return page_->carousel() ? page_->carousel()->count() : 0; }, Carousel::kMaxPages);
}

TEST_F(CreateHomeHostileTest, ASectionOfAHundredThousandCardsOpensThePageWithinBounds) {
  const QJsonObject card{{"image_url", picture()}, {"display_style", "2"}, {"type", "text2image"}};
  const QJsonObject section{{"class", QJsonObject{{"title", "全部"}}}, {"list", entries(card)}};
  openWithinBounds(
      "/tweet/displayed", QJsonObject{{"display", QJsonArray{section}}},
      [this] { return int(page_->cards().size()); }, CreateHomePage::kMaxCards);
}

}  // namespace
