// One detail page: the detail fetch, the 800 ms start, video and song playback, collect, the
// media size and bad input.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWidgets/QAbstractButton>

#include "app/core/event_bus.h"
#include "app/core/registry.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/features/inspiration/inspire_detail_logic.h"
#include "app/features/inspiration/inspire_home_logic.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include "app/media/audio_player_client.h"
#include "app/media/video_player_client.h"
#include "app/state/events.h"
#include "tests/inspire_pager/pager_fixture.h"

namespace {

// Builds detail pages directly, without a pager around them. The pages of one test share player_,
// so a song page can find its player already taken over by another page.
class InspireDetail : public PagerFixture {
 protected:
  // Answers the detail fetch with `explore` (a success) or a refusal.
  void answerInfo(QJsonValue explore, bool ok = true) {
    // The handler runs later, when the request arrives, so it captures copies and not references
    // to the arguments.
    backend_.on(kInfo, [explore, ok](const localbackend::Request&) {
      return ok ? localbackend::Reply::ok(QJsonObject{{"explore", explore}})
                : localbackend::Reply::failure(10001, "出错了");
    });
  }
  // The page has window_ as its Qt parent but belongs to the unique_ptr. Destroying it first is
  // fine, as a QWidget takes itself out of its parent; it must not outlive window_, which would
  // delete it too.
  std::unique_ptr<InspirePagerItem> page(ExploreItemPtr item) {
    auto p = std::make_unique<InspirePagerItem>(item, player_, false, nullptr, window_.get());
    p->resize(1200, 800);
    p->show();
    return p;
  }
  // An item's params travel as JSON text inside the JSON reply, so the inner object is turned into
  // a string first.
  static QString text(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

  std::shared_ptr<AudioPlayer> player_ = std::make_shared<AudioPlayer>();
};

// Two questions in one table: whether a request goes out, decided by the load state and the force
// flag, and which field becomes the description, decided by the media and the params.
TEST_F(InspireDetail, LoadInfoTable) {
  struct Row {
    const char* name;
    // Load state code before the call: 0 is idle, 2 is loading, 3 is loaded.
    qint64 startState;
    bool force;
    QString media;
    QJsonObject params;
    bool ok;
    size_t requests;
    QString desc;
    // Whether the reply's fields end up on the item; label2 is used as the sign of it.
    bool merged;
  };
  const QJsonObject prompt{{"prompt", "提示"}};
  const QJsonObject both{{"prompt", "提示"}, {"text", "文案"}};
  const QJsonObject song{{"inspiration", "灵感"}, {"lyrics", "歌词"}};
  // The inspiration is present but empty, so an empty value has to fall through to the lyrics just
  // like a missing one.
  const QJsonObject lyricsOnly{{"inspiration", ""}, {"lyrics", "歌词"}};
  // Force only matters while a load is running: code 2 sends nothing without it and one request
  // with it. Code 3 sends nothing either way.
  const std::vector<Row> rows{
      {"idle fetches and merges", 0, false, "image", prompt, true, 1, "提示", true},
      {"text wins over prompt", 0, false, "image", both, true, 1, "文案", true},
      {"a song takes its inspiration", 0, false, "audio", song, true, 1, "灵感", true},
      {"else its lyrics", 0, false, "audio", lyricsOnly, true, 1, "歌词", true},
      {"loading, not forced", 2, false, "image", prompt, true, 0, "原描述", false},
      {"loading, forced", 2, true, "image", prompt, true, 1, "提示", true},
      {"loaded, even forced", 3, true, "image", prompt, true, 0, "原描述", false},
      {"a failure ends loaded, unchanged", 0, true, "image", prompt, false, 1, "原描述", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both the count and the last request checked below must belong to this row alone.
    backend_.clearRequests();
    answerInfo(QJsonObject{{"explore_id", "d1"}, {"label2", "模块"}, {"params", text(row.params)},
                           {"use_params", "0"}, {"is_collect", "1"}, {"unable", "1"}, {"activity", "0"},
                           {"page", "sora"}},
               row.ok);
    auto item = std::make_shared<ExploreItem>();
    item->explore_id = "d1";
    item->media = row.media;
    // Differs from every description a reply could give, so an untouched item can be told from a
    // merged one.
    item->desc = "原描述";
    item->loadState = ViewStateCode{row.startState};
    // Rows that send nothing have to finish as well; a load that is skipped must not leave its
    // caller waiting.
    waitFor(loadExploreInfo(item, row.force));
    EXPECT_EQ(backend_.requestCount(kInfo), row.requests);
    EXPECT_EQ(item->desc, row.desc);
    EXPECT_EQ(item->label2 == "模块", row.merged);
    if (row.merged) {
      EXPECT_EQ(item->use_params, "0");
      EXPECT_EQ(item->is_collect, "1");
      EXPECT_EQ(item->unable, "1");
      EXPECT_EQ(item->page, "sora");
    }
    // The state is finished even after a refusal. Together with the "loaded, even forced" row this
    // means that an item whose fetch failed is not asked for again.
    if (row.requests) {
      EXPECT_EQ(item->loadState, ViewStateCode::finished());
      EXPECT_EQ(backend_.requestsTo(kInfo).back().bodyObject().value("explore_id"), "d1");
    }
  }
}

// Feeds replies that are malformed at different depths through a real page, which must still end
// loaded with its make-same button and a usable media size.
TEST_F(InspireDetail, BadInputTableCrashesNothing) {
  struct Row {
    const char* name;
    QJsonValue explore;
  };
  const std::vector<Row> rows{
      {"explore is a list", QJsonArray{1, 2}},
      {"params not JSON", QJsonObject{{"params", "{oops"}, {"media", "audio"}}},
      {"params an array", QJsonObject{{"params", "[1,2]"}}},
      {"wrong-typed music fields", QJsonObject{{"params", R"({"inspiration":5,"lyrics":[1],"music_style":{}})"}}},
      {"wrong-typed explore fields", QJsonObject{{"label2", 7}, {"params", 3}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    answerInfo(row.explore);
    auto item = std::make_shared<ExploreItem>();
    item->explore_id = "b1";
    // "audio" selects the inspiration and lyrics for the description, so the wrong-typed music
    // fields are really read.
    item->media = "audio";
    item->type = "sora";
    // A zero width and a height that is not a number, so no ratio can be computed and the fallback
    // 1.56 checked below applies.
    item->image_size = "[0,\"x\"]";
    auto p = page(item);
    settle(InspirePagerItem::kStartDelayMs + 16);
    ASSERT_TRUE(pumpUntil([&] { return item->loadState == ViewStateCode::finished(); }));
    settle(32);
    EXPECT_TRUE(p->makeSameButton()->isVisible());
    EXPECT_DOUBLE_EQ(p->mediaSize().height() / p->mediaSize().width(), 1.56);
  }
  // Wrong-typed pager arguments are ignored one by one.
  RouteArgs args;
  // QVariant would happily convert "3" to the number 3 and 1 to true. The expected index 0 and
  // false therefore require readArgs to check the stored type before it reads a value.
  args.insert("list_data", QVariantList{1, 2});
  args.insert("initial_page", "3");
  args.insert("is_back", 1);
  args.insert("load_more", 5);
  InspirePagerLogic logic;
  logic.readArgs(args);
  EXPECT_TRUE(logic.state.items.isEmpty());
  EXPECT_EQ(logic.state.currentIndex, 0);
  EXPECT_FALSE(logic.state.isBack);
  EXPECT_FALSE(bool(logic.state.loadMore));
}

TEST_F(InspireDetail, APrefetchedItemShowsItsBlockAtOnceWithoutARequest) {
  auto item = makeItems(1).first();
  // Marks the item as loaded, so the label and description that a fetch would have brought are set
  // by hand below.
  item->loadState = ViewStateCode::finished();
  item->label2 = "AI绘画";
  item->desc = "描述";
  auto p = page(item);
  // Far less than the start delay, so whatever is visible now did not wait for the page's start.
  settle(16);
  EXPECT_TRUE(p->makeSameButton()->isVisible());
  EXPECT_TRUE(p->moduleChip()->isVisible());
  EXPECT_TRUE(p->descRow()->isVisible());
  EXPECT_FALSE(p->actionLoading()->isVisible());
  // Passes the start delay too: the start itself must not ask for an item that is already loaded.
  settle(InspirePagerItem::kStartDelayMs + 100);
  pumpFor(50);
  EXPECT_EQ(backend_.requestCount(kInfo), 0u);
}

// Covers fast scrolling: a page that goes away before its start delay ends must leave neither a
// fetch nor a player behind.
TEST_F(InspireDetail, APagePassedWithinTheStartDelayStartsNothing) {
  auto item = makeItems(1, "video").first();
  {
    // The inner scope destroys the page 100 ms before its start is due.
    auto p = page(item);
    settle(InspirePagerItem::kStartDelayMs - 100);
  }
  // Runs well past the moment the start would have come, so a timer that outlived its page would
  // be noticed.
  settle(InspirePagerItem::kStartDelayMs);
  pumpFor(50);
  EXPECT_EQ(backend_.requestCount(kInfo), 0u);
  EXPECT_TRUE(video_.named("create").isEmpty());
}

TEST_F(InspireDetail, TheVideoLoadingIndicatorShowsOnlyAfterHalfASecond) {
  for (bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow" : "quick");
    // In the slow pass the fake player does not report itself ready; the test sends that event
    // when it chooses.
    video_.autoInitialize = !slow;
    auto item = makeItems(1, "video").first();
    auto p = page(item);
    settle(InspirePagerItem::kStartDelayMs + 16);
    // A non-empty sink list means that the page listens to its player. The quick pass may already
    // be finished by then, which code 3 also accepts.
    ASSERT_TRUE(pumpUntil([&] { return !video_.sinks.isEmpty() || (!slow && p->viewState().get().code == 3); }));
    if (!slow) {
      ASSERT_TRUE(pumpUntil([&] { return p->viewState().get() == ViewStateCode::finished(); }));
      // Waits past the indicator's delay after the video is ready, so a timer left running must
      // not bring the indicator up over it.
      settle(InspirePagerItem::kLoadingDelayMs + 16);
      EXPECT_FALSE(p->loadingView()->isVisible());
      EXPECT_EQ(p->viewState().get(), ViewStateCode::finished());
    } else {
      settle(InspirePagerItem::kLoadingDelayMs + 16);
      EXPECT_TRUE(p->loadingView()->isVisible());
      // The late ready event goes to the player created last, which is this page's.
      video_.send(video_.lastId, video_.initialized);
      ASSERT_TRUE(pumpUntil([&] { return p->viewState().get() == ViewStateCode::finished(); }));
      EXPECT_FALSE(p->loadingView()->isVisible());
    }
    // The page goes before the sinks are cleared. A sink left over from the quick pass would end
    // the slow pass's wait before its own player exists.
    p.reset();
    settle(16);
    video_.sinks.clear();
  }
}

TEST_F(InspireDetail, VideoPlayTable) {
  auto item = makeItems(1, "video").first();
  auto p = page(item);
  settle(InspirePagerItem::kStartDelayMs + 16);
  // No visibility was reported by the test yet: the page plays on its own once its video is ready.
  ASSERT_TRUE(pumpUntil([&] { return p->viewState().get() == ViewStateCode::finished() && p->isPlaying(); }));
  // Counts all calls so far. The start has already made one, so the checks below compare
  // differences and not totals.
  auto plays = [&] { return video_.named("play").size(); };
  auto pauses = [&] { return video_.named("pause").size(); };
  // Visibility: above 0.8 plays, at or below pauses.
  p->onVisibilityChanged(0.8);
  // Exactly 0.8 still pauses, and 0.81 below plays; the pair pins the limit to a strict
  // comparison.
  ASSERT_TRUE(pumpUntil([&] { return !p->isPlaying(); }));
  const auto before = plays();
  p->onVisibilityChanged(0.81);
  ASSERT_TRUE(pumpUntil([&] { return p->isPlaying(); }));
  EXPECT_EQ(plays(), before + 1);
  // A tap pause holds against visibility until the next tap.
  p->togglePlay();
  ASSERT_TRUE(pumpUntil([&] { return !p->isPlaying(); }));
  EXPECT_TRUE(p->holdFlag());
  const auto held = plays();
  p->onVisibilityChanged(1.0);
  // Full visibility must not lift the hold, and a missing call can only be checked after some time
  // has passed.
  pumpFor(30);
  EXPECT_EQ(plays(), held);
  p->togglePlay();
  ASSERT_TRUE(pumpUntil([&] { return p->isPlaying(); }));
  // The tap that resumes also clears the hold, so visibility steers the page again.
  EXPECT_FALSE(p->holdFlag());
  // Disposal pauses and releases the player.
  const auto paused = pauses();
  // Waits for the disposal to end; by then both the pause and the release must have reached the
  // player.
  waitFor(p->dispose());
  EXPECT_GT(pauses(), paused);
  EXPECT_FALSE(video_.named("dispose").isEmpty());
}

// The order matters here: the page is paused while its video is still loading, and the ready event
// that arrives later must not start it behind another page.
TEST_F(InspireDetail, AStartEndingAfterALeavingPauseDoesNotPlay) {
  video_.autoInitialize = false;
  auto item = makeItems(1, "video").first();
  auto p = page(item);
  settle(InspirePagerItem::kStartDelayMs + 16);
  // Without a listener the ready event sent below would reach nobody.
  ASSERT_TRUE(pumpUntil([&] { return !video_.sinks.isEmpty(); }));
  waitFor(p->pause(true));  // make-same or the picture viewer
  video_.send(video_.lastId, video_.initialized);
  // The late event still completes the load; only the playing is held back.
  ASSERT_TRUE(pumpUntil([&] { return p->viewState().get() == ViewStateCode::finished(); }));
  EXPECT_TRUE(video_.named("play").isEmpty());
  EXPECT_FALSE(p->isPlaying());
}

TEST_F(InspireDetail, SongsShareThePagersPlayer) {
  audio_.duration = 4000;
  auto songs = makeItems(2, "audio");
  for (int i = 0; i < 2; ++i) {
    songs[i]->video_url = QStringLiteral("https://example.invalid/song_%1.m4a").arg(i);
    // Sets the items back to not loaded, so the fetch runs and brings each song's settings.
    songs[i]->loadState = ViewStateCode::none();
  }
  // In the raw string this is two backslashes and an "n". Parsing the params reduces them to one
  // backslash and an "n", the escaped line break that lyrics use.
  answerInfo(QJsonObject{{"params", R"({"inspiration":"海边","lyrics":"a\\nb"})"}});
  auto a = page(songs[0]);
  settle(InspirePagerItem::kStartDelayMs + 16);
  ASSERT_TRUE(pumpUntil([&] { return player_->source() == songs[0]->video_url && a->isPlaying(); }));
  // Gives the disc time to turn, so the angle kept below is above zero and a jump back to the
  // start would show.
  settle(100);
  EXPECT_TRUE(a->isRotating());
  // The disc stops where it stands.
  a->togglePlay();
  ASSERT_TRUE(pumpUntil([&] { return !audio_.named("pause").isEmpty(); }));
  // The paused state reaches the page as an event from the player, sent by hand once the pause
  // call has been seen.
  audio_.sendState(player_->playerId(), "paused");
  ASSERT_TRUE(pumpUntil([&] { return !a->isPlaying(); }));
  const double stood = a->rotationTurn();
  settle(500);
  EXPECT_GT(stood, 0);
  // The same angle after 500 ms: the disc neither turns on nor resets.
  EXPECT_DOUBLE_EQ(a->rotationTurn(), stood);

  auto b = page(songs[1]);
  settle(InspirePagerItem::kStartDelayMs + 16);
  ASSERT_TRUE(pumpUntil([&] { return player_->source() == songs[1]->video_url; }));
  // Counted after the second song has taken over, so a stop made while switching is not held
  // against the disposals.
  const auto stops = audio_.named("stop").size();
  waitFor(a->dispose());  // A's song is no longer the source: left playing
  EXPECT_EQ(audio_.named("stop").size(), stops);
  // This page's song is still the source, so its disposal does stop the player, once.
  waitFor(b->dispose());
  EXPECT_EQ(audio_.named("stop").size(), stops + 1);
}

TEST_F(InspireDetail, CollectFlipsEveryCopyAndARefusalChangesNothing) {
  auto home = std::make_shared<InspireHomeLogic>();
  // The logic under test gets no pointer to the home lists; it has to find them through the
  // registry.
  registry().put<InspireHomeLogic>(home);
  auto other = std::make_shared<ExploreItem>();
  other->explore_id = "c1-6";
  auto copy = std::make_shared<ExploreItem>();
  copy->explore_id = "c1-2";
  home->state.tabs.items.insert("1", {other, copy});
  // A separate object with the same explore_id, so the copies have to be matched by id and not by
  // pointer.
  auto copyElsewhere = std::make_shared<ExploreItem>(*copy);
  home->state.tabs.items.insert("2", {copyElsewhere});
  int events = 0;
  // Declared after `events` and so destroyed before it, which matters because the handler holds
  // `events` by reference.
  Lifetime subs;
  appEventBus().on<MineWorksTabEvent>(subs, [&](const MineWorksTabEvent& e) {
    if (e.tab == MineWorksTab::favourites) ++events;
  });

  auto owned = std::make_shared<InspireDetailLogic>();
  InspireDetailLogic& logic = *owned;
  // A third object that is in neither tab, as the detail page's own item may be.
  auto item = std::make_shared<ExploreItem>(*copy);
  item->is_collect = "0";
  logic.state.item = item;
  waitFor(logic.toggleCollect());
  EXPECT_EQ(item->is_collect, "1");
  EXPECT_EQ(copy->is_collect, "1");
  EXPECT_EQ(copyElsewhere->is_collect, "1");
  EXPECT_EQ(events, 1);
  // The request carries the new state, not the one the item had before.
  EXPECT_EQ(backend_.requestsTo(kCollect).back().bodyObject().value("status"), "1");

  auto refused = std::make_shared<ExploreItem>(*other);
  refused->is_collect = "0";
  logic.state.item = refused;
  waitFor(logic.toggleCollect());  // the local back end refuses "-6"
  // After a refusal the flag is as it was and no event went out, so the count stays at the 1 from
  // the first toggle.
  EXPECT_EQ(refused->is_collect, "0");
  EXPECT_EQ(events, 1);
  // The registry is shared state, so the home logic must not stay in it for the next test.
  registry().remove<InspireHomeLogic>();
}

TEST_F(InspireDetail, MediaSizeTable) {
  struct Row {
    const char* size;
    int width;
    double ratio;
    // Expected width in su units; 0 means that the media fills the page's width.
    double mediaWidthSu;
  };
  // Sizes are [width, height] and the ratio is height over width: 1280 / 720 is about 1.78, 720 /
  // 1280 is 0.5625. A zero on either side or an empty text falls back to 1.56. The last row is a
  // wide page, where the media stops at su(1024) and does not fill all 1200.
  const std::vector<Row> rows{
      {"[0,100]", 300, 1.56, 0}, {"", 300, 1.56, 0}, {"[720,1280]", 300, 1280.0 / 720, 0},
      {"[100,0]", 300, 1.56, 0}, {"[1280,720]", 1200, 720.0 / 1280, 1024},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    auto item = makeItems(1).first();
    item->image_size = row.size;
    auto p = page(item);
    p->resize(row.width, 800);
    // Read right after the resize without letting events run, so the size must follow the current
    // width and not the last layout.
    const QSizeF m = p->mediaSize();
    EXPECT_NEAR(m.height() / m.width(), row.ratio, 1e-9);
    EXPECT_DOUBLE_EQ(m.width(), row.mediaWidthSu ? su(row.mediaWidthSu) : row.width);
  }
}

}  // namespace
