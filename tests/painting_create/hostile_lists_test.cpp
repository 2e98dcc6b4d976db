// The painting form against a back end that sends a list without a bound: 100,000 hot cases
// open the form's strip with the process's memory bounded and the window answering clicks.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtWidgets/QPushButton>
#include <cstdio>
#include <optional>

#include "app/core/units.h"
#include "app/features/painting/paint_create_page.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/features/painting/paint_text2image_logic.h"
#include "app/features/painting/paint_text2image_page.h"
#include "app/media/image_provider.h"
#include "app/state/works_records.h"
#include "app/widgets/forms/hot_case_strip.h"
#include "tests/painting_create/paint_fixture.h"
#include "tests/support/memory.h"
#include "tests/support/pump.h"

namespace {

constexpr int kHostileCount = 100'000;
constexpr long long kMemoryBound = 400LL * 1024 * 1024;
constexpr qint64 kClickBoundMs = 1000;

class HostileListsTest : public PaintFixture {};

TEST_F(HostileListsTest, AHundredThousandHotCasesOpenTheStripWithinBounds) {
  // Lean entries with one cover for all: what is bounded is what the form builds per entry.
  const QString cover = QString::fromStdString(backend.baseUrl()) + "static/create/cover_paint.png";
  QJsonArray cases;
  for (int i = 0; i < kHostileCount; ++i) cases.append(QJsonObject{{"image_url", cover}});
  const QJsonObject answer{{"case", cases}};
  backend.on("/tweet/hotCase",
             [answer](const localbackend::Request&) { return localbackend::Reply::ok(answer); });
  auto* probe = new QPushButton(QStringLiteral("probe"), window.get());
  window->show();
  ASSERT_TRUE(resetPeakResident() || memoryFiguresSkewed());

  ModuleInfo module;
  module.type = QStringLiteral("text2image");
  router->toNamed(QStringLiteral("/paintCreate"), {{"module_info", QVariant::fromValue(module)}});
  settle(250);  // the tab's 200 ms start wait
  // Real time for the long answer while the fake clock stands still, so no time-out runs out.
  ASSERT_TRUE(waitAnswered("/tweet/hotCase", 1, 60000));
  auto* page = dynamic_cast<AiPaintCreatePage*>(router->top().widget);
  ASSERT_TRUE(page && page->textTab());
  HotCaseStrip* strip = page->textTab()->hotCases();
  ASSERT_TRUE(pumpUntil([&] { return strip->cardCount() > 0; }, 60000));
  EXPECT_EQ(page->textTab()->logic()->state.hotCases.size(), kHostileCount);
  EXPECT_EQ(strip->cardCount(), HotCaseStrip::kMaxCards);
  // The strip the video generators use too: the same card size.
  EXPECT_EQ(strip->card(0)->size(), QSize(suRounded(HotCaseStrip::kCardWidth * HotCaseStrip::kCardScale),
                                          suRounded(HotCaseStrip::kCardHeight * HotCaseStrip::kCardScale)));

  const std::optional<qint64> clickMs = msToAnswerAClick(probe);
  ASSERT_TRUE(clickMs) << "the window never answered the click";
  std::printf("[ bound ] click answered %lld ms after the strip showed\n",
              static_cast<long long>(*clickMs));
  EXPECT_LT(*clickMs, kClickBoundMs);

  // The covers come in: nothing more is asked or decoded after them.
  EXPECT_TRUE(pumpUntil([] {
    const PictureDecodeCounts now = pictureDecodeCounts();
    return now.running == 0 && now.waiting == 0;
  }, 60000));
  const std::optional<long long> peak = peakResidentBytes();
  ASSERT_TRUE(peak);
  std::printf("[ bound ] peak resident %lld MB\n", *peak / (1024 * 1024));
  if (!memoryFiguresSkewed()) EXPECT_LT(*peak, kMemoryBound);
}

}  // namespace
