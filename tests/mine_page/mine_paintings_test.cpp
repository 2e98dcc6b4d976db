// The mine page's paintings sub-tab end to end: a grid of six works where one gives a size no
// picture has still shows its cards, the odd one included or alone left out.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <memory>
#include <string>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/text_cut.h"
#include "app/features/account/mine_page.h"
#include "app/features/painting/paint_list_page.h"
#include "app/shell/app_logic.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/mine_page/mine_window.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace {

// Each test scripts the local back end's answer to /draw/works, opens a new page on the paintings
// sub-tab and waits until enough cards lie inside the list's view. The fixture connects the
// client, saves a token and makes the window and router before a page exists, and takes the page
// down first. openPaintings() replaces the page, so a case registers its answer before calling it.
// Frames come from the fake clock while answers take real time, so the tests mix frame steps with
// real waits.
constexpr int kPaintingsSubTab = 1;

// Deletes at once what was handed to deleteLater(); left queued, such objects could live on into
// the next page or past the window.
void flushPaintingDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Six finished paintings on page 1 and none after, so a list that fills its view stops at six;
// the fourth one has the given size.
localbackend::Reply sixPaintings(const localbackend::Request& r, const std::string& base, const char* width,
                                 const char* height, const QJsonObject& tips = {}) {
  QJsonArray list;
  // The page number is compared as text: sent as a JSON number it would read as "" and get an
  // empty list.
  const bool first = r.bodyObject().value(QStringLiteral("page")).toString() == QLatin1String("1");
  for (int i = 1; first && i <= 6; ++i) {
    const QString id = QStringLiteral("m%1").arg(i);
    const bool odd = i == 4;
    list.append(QJsonObject{{"works_id", id},
                            {"title", QStringLiteral("作品%1").arg(i)},
                            {"works_url", QString::fromStdString(base) + "drawn/" + id + ".png"},
                            {"width", odd ? QString::fromLatin1(width) : QStringLiteral("1024")},
                            {"height", odd ? QString::fromLatin1(height) : QStringLiteral("1024")},
                            {"create_time", "2026-12-16 20:11"},
                            {"status", "2"}});
  }
  return localbackend::Reply::ok(QJsonObject{{"list", list}, {"tips", tips}});
}

class MinePaintingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    installPaintListPage();
    makeMineWindow(window_, router_);
    router_->toNamed(QStringLiteral("/home"));
    testsupport::stepFrames(clock_, 100);
    // Six columns: the whole grid is one row in view.
    AppLogic::ensureRegistered()->state.isWideLayout = true;
  }

  // The page has no parent widget, so it is released by hand, ahead of the router and of the
  // window the router was built over. Deferred deletes are delivered before the window goes and
  // again after, for those its destruction posts.
  void TearDown() override {
    AppLogic::ensureRegistered()->state.isWideLayout = false;
    page_.reset();
    router_.reset();
    flushPaintingDeletes();
    window_.reset();
    flushPaintingDeletes();
    setRouter(nullptr);
    testsupport::disconnectClient(backend_);
  }

  // The cards of the paintings sub-tab that show inside the list's view.
  int cardsInView() const {
    auto* list = dynamic_cast<AiPaintListPage*>(page_->subTabBody(kPaintingsSubTab));
    // -1 fails both waits, >= 5 as well as == 6.
    if (!list) return -1;
    MasonryGrid* grid = list->grid();
    const QRect view = list->list()->rect();
    int n = 0;
    for (int i : grid->builtIndexes()) {
      QWidget* card = grid->itemWidget(i);
      const QRect shown(card->mapTo(list->list(), QPoint(0, 0)), card->size());
      // A card partly in view counts: in a view 600 high, a card 100 high at y = 550 is counted
      // and one at y = 600 is not.
      if (card->isVisibleTo(list) && !card->size().isEmpty() && shown.intersects(view)) ++n;
    }
    return n;
  }

  // Drops the page of the case before, deferred deletes included, before the new one is made. The
  // result belongs to page_, so it must not be used after the next call; it is null if the sub-tab
  // holds another type.
  AiPaintListPage* openPaintings() {
    page_.reset();
    flushPaintingDeletes();
    page_.reset(new MinePage(kPaintingsSubTab));
    page_->resize(1000, 800);
    page_->show();
    return dynamic_cast<AiPaintListPage*>(page_->subTabBody(kPaintingsSubTab));
  }

  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<MinePage> page_;
};

TEST_F(MinePaintingsTest, OneWorkOfAnExtremeSizeLeavesTheGridInView) {
  const struct {
    const char* name;
    const char* width;
    const char* height;
  } cases[] = {
      {"a height of 1e308", "1024", "1e308"},
      {"a hair-thin, very tall side pair", "0.0000001", "1000000000"},
      {"not a number", "1024", "nan"},
      {"a negative side", "-1024", "1024"},
      {"a zero side", "0", "1024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = backend_.baseUrl();
    // Captured by value, as the handler stays registered after this pass of the loop; the pointers
    // in c lead to string literals, which outlive it.
    backend_.on("/draw/works", [base, c](const localbackend::Request& r) {
      return sixPaintings(r, base, c.width, c.height);
    });
    AiPaintListPage* list = openPaintings();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(testsupport::settleInRealTime(clock_, [&] {
      // The grid must hold all six items, but five cards in view are enough: the odd one may stay
      // unseen.
      return list->grid()->itemCount() == 6 && cardsInView() >= 5;
    }, 5000)) << "cards in view: " << cardsInView() << " of " << list->grid()->itemCount();
  }
}

// The tip line is one line: a tip of megabytes shows its first part.
TEST_F(MinePaintingsTest, AHugeTipIsCutBeforeItIsLaidOut) {
  // Two million UTF-16 units at three UTF-8 bytes each, about 6 MB.
  const QString huge(2'000'000, u'存');
  const struct {
    const char* name;
    QJsonObject tips;
  } cases[] = {
      {"content", QJsonObject{{"content", huge}, {"value", ""}, {"value_color", "#1973F9"}}},
      {"value", QJsonObject{{"content", "剩余#value#次"}, {"value", huge}, {"value_color", "#1973F9"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = backend_.baseUrl();
    const QJsonObject tips = c.tips;
    backend_.on("/draw/works", [base, tips](const localbackend::Request& r) {
      return sixPaintings(r, base, "1024", "1024", tips);
    });
    // Forgets the requests of the case before, so the one answer awaited below is this page's own.
    backend_.clearRequests();
    AiPaintListPage* list = openPaintings();
    ASSERT_NE(list, nullptr);
    testsupport::stepFrames(clock_, 2 * Clock::kFrameMs);  // the list's first load
    // Real time for the long answer; the fake clock stands still, so no time-out runs out.
    ASSERT_TRUE(testsupport::waitAnswered(backend_, "/draw/works", 1));
    ASSERT_TRUE(pumpUntil([&] { return !list->tipLine()->pieces().isEmpty(); }));
    qsizetype longest = 0;
    for (const works_tips::TipPiece& piece : list->tipLine()->pieces())
      longest = std::max(longest, piece.text.size());
    // Equality, not an upper bound: an uncut text would give at least 2,000,000, a lost one too
    // little.
    EXPECT_EQ(longest, kMaxShownChars + 1) << "its first part and the ellipsis";
    EXPECT_TRUE(testsupport::settleInRealTime(clock_, [&] {
      return cardsInView() == 6;
    }, 5000)) << "the grid below the tip shows";
  }
}

}  // namespace
