// The music player card over a fake audio plugin and the in-process local back end, under
// FakeClock: playing at once, stop and resume, the unavailable notice, the countdown with its
// full and quiet polls, retries, a card built over a playing player, and disposal.

#include <QtCore/QJsonArray>
#include <mutex>

#include "app/core/translations.h"
#include "app/features/music/music_player_card.h"
#include "app/media/audio_player_client.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/audio_progress_bar.h"
#include "tests/music_create/music_fixture.h"
#include "tests/support/fake_audio_plugin.h"

namespace {

// What "/music/works" answers; the test changes it between polls.
struct PollAnswers {
  // Held by set() and by the handler that copies the reply, so a poll gets either the old answer
  // or the new one whole.
  std::mutex mutex;
  // Empty until the first set(); the handler then answers failure 10500, so a test that expects a
  // useful poll must call set() before its tick.
  std::optional<localbackend::Reply> reply;
  void set(localbackend::Reply r) {
    std::lock_guard lock(mutex);
    reply = std::move(r);
  }
};

localbackend::Reply songInfo(QJsonObject info) { return localbackend::Reply::ok(QJsonObject{{"info", info}}); }

// Each test sets the answer, builds a card with make(), moves time with tick() and reads polls()
// or the plugin's call log to see what the card did.
class MusicPlayerCardTest : public MusicFixture {
 protected:
  void SetUp() override {
    MusicFixture::SetUp();
    answers = std::make_shared<PollAnswers>();
    // The handler captures this shared pointer by value and not the fixture, so the answers stay
    // alive for as long as the handler does.
    auto a = answers;
    backend.on("/music/works", [a](const localbackend::Request&) {
      std::lock_guard lock(a->mutex);
      return a->reply.value_or(localbackend::Reply::failure(10500, "busy"));
    });
    // The media paths are appended without a leading slash, so this has to end in one.
    base = QString::fromStdString(backend.baseUrl());
  }
  void TearDown() override {
    // The card goes while the fixture's back end and window still stand, and the settling lets its
    // last events run before MusicFixture takes them down.
    card.reset();
    settle(50);
    MusicFixture::TearDown();
  }

  // Status "2" alone gets a song address, a cover and a length; with any other status these stay
  // empty. The ids match those in the poll answers.
  MusicWorksInfo song(const QString& status, const QString& waiting = {}) const {
    MusicWorksInfo w;
    w.works_id = QStringLiteral("m1");
    w.detail_id = QStringLiteral("md1");
    w.title = QStringLiteral("晚风");
    w.status = status;
    w.waiting_time = waiting;
    if (status == QLatin1String("2")) {
      w.music_url = base + QStringLiteral("static/music/song.wav");
      w.cover_url = base + QStringLiteral("static/music/cover_0.png");
      w.music_duration = QStringLiteral("187.9");
    }
    return w;
  }
  // The fixture owns the card, so the returned pointer dies with card.reset(). A new card is built
  // before the assignment destroys the old one; loops therefore reset at the end of a row, or two
  // cards would briefly exist together.
  MusicPlayerCard* make(const MusicWorksInfo& w, std::shared_ptr<AudioPlayer> p = nullptr) {
    player = p ? p : std::make_shared<AudioPlayer>();
    card = std::make_unique<MusicPlayerCard>(w, player);
    card->resize(700, 400);
    return card.get();
  }
  // Counts since the start of the test, not since the last card, which is why the table tests
  // compare with a count taken before the tick.
  size_t polls() const { return backend.requestCount("/music/works"); }
  // One tick of the countdown; waits for every poll it started to be answered.
  void tick(int ms = 1000) {
    // Advancing the fake clock starts the due polls, but their answers arrive through the real
    // event loop, so it is pumped until none is in flight. Without a card there is nothing to wait
    // for.
    clock->advance(ms);
    EXPECT_TRUE(pumpUntil([&] { return !card || card->pollsInFlight() == 0; }));
  }
  // Builds the expected text from the same translation the card uses. Minutes are not carried into
  // hours: 3725 s is countdown(62, 5).
  static QString countdown(int minutes, int seconds) {
    return tr_("aimusic_create_creating")
        .replace(QStringLiteral("####"), QString::number(minutes))
        .replace(QStringLiteral("##2##"), QString::number(seconds));
  }

  // Declared before the player and the card because members are destroyed in reverse order: the
  // plugin must outlive both.
  FakeAudioPlugin plugin;
  std::shared_ptr<PollAnswers> answers;
  QString base;
  std::shared_ptr<AudioPlayer> player;
  std::unique_ptr<MusicPlayerCard> card;
};

TEST_F(MusicPlayerCardTest, AFinishedSongPlaysAtOnceAndTapsStopAndResume) {
  MusicPlayerCard* c = make(song("2"));
  EXPECT_EQ(c->cardStatus(), MusicCardStatus::ready);
  EXPECT_EQ(c->durationMs(), 187000) << "187.9 s keeps whole seconds";
  ASSERT_TRUE(settleUntil([&] { return c->isPlaying(); }));
  EXPECT_EQ(plugin.named("setSourceUrl").size(), 1);
  EXPECT_TRUE(plugin.named("getDuration").isEmpty()) << "the work told its length";
  EXPECT_TRUE(c->isPanelOpen());

  c->tapCover();
  ASSERT_TRUE(settleUntil([&] { return !c->isPlaying(); }));
  EXPECT_FALSE(c->isPanelOpen());
  c->tapCover();
  ASSERT_TRUE(settleUntil([&] { return c->isPlaying(); }));
  EXPECT_EQ(plugin.named("setSourceUrl").size(), 1) << "a resume set the source again";
  // One resume started the song when the card was built, the second came from the tap after the
  // stop.
  EXPECT_EQ(plugin.named("resume").size(), 2);

  // Positions reach the bar.
  plugin.sendPosition(player->playerId(), 93500);
  // 93500 ms is 93.5 s; the half second is dropped, leaving 1 min 33 s. The length of 187 s reads
  // 3 min 7 s.
  ASSERT_TRUE(settleUntil([&] { return c->progressBar()->positionText() == "01:33"; }));
  EXPECT_EQ(c->progressBar()->durationText(), "03:07");
}

TEST_F(MusicPlayerCardTest, TheLengthWhenTheWorkGivesNone) {
  struct Row {
    const char* name;
    const char* duration;
    std::optional<qint64> playerSays;
    qint64 expected;
  };
  // A readable length in the work wins over the player's, here 187.9 over 5000 ms. The work's
  // value is cut to whole seconds, while the player's 4200 ms is kept as it is.
  const Row rows[] = {
      {"a decimal number", "187.9", 5000, 187000},
      {"empty: the player's length", "", 5000, 5000},
      {"not a number: the player's length", "abc", 4200, 4200},
      {"empty and the player cannot tell: 1 s", "", std::nullopt, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set before make(), since the card starts playing at once and asks for the length on the way.
    plugin.duration = row.playerSays;
    MusicWorksInfo w = song("2");
    w.music_duration = QString::fromLatin1(row.duration);
    MusicPlayerCard* c = make(w);
    ASSERT_TRUE(settleUntil([&] { return c->isPlaying(); }));
    EXPECT_EQ(c->durationMs(), row.expected);
    card.reset();
  }
}

// Title and description come from the back end: shown as the plain text they are, two lines
// at most however long.
TEST_F(MusicPlayerCardTest, TitleAndDescriptionArePlainTextOfTwoLinesAtMost) {
  MusicWorksInfo w = song(QStringLiteral("2"));
  w.title = QStringLiteral("<b>晚风</b>");
  w.desc = QString(400, QChar(0x98CE));
  MusicPlayerCard* c = make(w);
  // The test takes the first text as the title and the second as the description, so it depends on
  // the order of the card's children.
  const QList<ThemedText*> texts = c->findChildren<ThemedText*>();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0]->linesFor(400), QStringList{QStringLiteral("<b>晚风</b>")});
  const QStringList desc = texts[1]->linesFor(300);
  ASSERT_EQ(desc.size(), 2);
  EXPECT_TRUE(desc.last().endsWith(QChar(0x2026)));
}

TEST_F(MusicPlayerCardTest, WithoutASongTheCardShowsTheFailureAndIgnoresTaps) {
  struct Row {
    const char* name;
    const char* status;
    const char* statusDesc;
    QString expected;
  };
  // The reason sent with the work is shown when there is one; otherwise the general error text
  // stands in.
  const Row rows[] = {
      {"done without music_url, with a reason", "2", "文件已失效", QStringLiteral("文件已失效")},
      {"done without music_url", "2", "", tr_("aimusic_create_error")},
      {"failed", "3", "", tr_("aimusic_create_error")},
      {"unknown status", "", "", tr_("aimusic_create_error")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MusicWorksInfo w = song(QString::fromLatin1(row.status));
    // song("2") fills in an address, which would make the first two rows playable.
    w.music_url.clear();
    w.status_desc = QString::fromUtf8(row.statusDesc);
    MusicPlayerCard* c = make(w);
    EXPECT_EQ(c->cardStatus(), MusicCardStatus::unavailable);
    EXPECT_EQ(c->noticeText(), row.expected);
    c->tapCover();
    // Gives a wrongly started playback or poll time to show up before the checks that nothing
    // happened.
    settle(100);
    EXPECT_TRUE(plugin.named("setSourceUrl").isEmpty());
    EXPECT_EQ(polls(), 0u);
    card.reset();
  }
}

TEST_F(MusicPlayerCardTest, AGeneratingSongCountsDownPollsAndBecomesReadyWithoutPlaying) {
  answers->set(songInfo({{"works_id", "m1"}, {"status", "1"}, {"waiting_time", "90"}}));
  MusicPlayerCard* c = make(song("1", "90"));
  EXPECT_EQ(c->cardStatus(), MusicCardStatus::generating);
  EXPECT_EQ(c->countdownText().get(), countdown(0, 0)) << "the end time is 0 at first";
  EXPECT_EQ(polls(), 0u);
  tick();
  ASSERT_EQ(polls(), 1u) << "the first tick polls fully";
  EXPECT_EQ(backend.lastRequest("/music/works")->bodyObject().value("detail_id"), "md1");
  tick();
  // The full poll at second 1 put the end at 1 + 90 = 91; at second 2 there are 89 s left, shown
  // as 1 min 29 s.
  EXPECT_EQ(c->countdownText().get(), countdown(1, 29));
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(polls(), 1u);
  tick();
  EXPECT_EQ(polls(), 2u) << "the quiet poll comes on the sixth tick";
  EXPECT_TRUE(c->isCounting()) << "a quiet poll that still reads generating keeps the countdown";

  // 3725 s show 62 minutes and 5 seconds.
  answers->set(songInfo({{"works_id", "m1"}, {"status", "1"}, {"waiting_time", "3725"}}));
  for (int i = 0; i < 6; ++i) tick();
  // Rebuilds the text from the held end time after the quiet poll at second 13 was answered. The
  // end is still 91, so 91 - 13 = 78 s remain; taking over the 3725 would show about 62 minutes.
  c->updateCountdownText();
  EXPECT_EQ(c->countdownText().get(), countdown(1, 18)) << "a quiet poll changed the end time";

  QJsonObject done{{"works_id", "m1"}, {"status", "2"}, {"waiting_time", ""},
                   {"music_url", base + "static/music/song.wav"}, {"cover_url", base + "static/music/cover_0.png"}};
  answers->set(songInfo(done));
  // Six more ticks reach the next quiet poll, the one that reads status "2".
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_EQ(c->cardStatus(), MusicCardStatus::ready);
  EXPECT_FALSE(c->isCounting());
  EXPECT_TRUE(c->countdownText().get().isEmpty());
  // Unlike a card built over a finished song, this one must wait for a tap, so real time passes
  // before the log is checked.
  settle(200);
  EXPECT_TRUE(plugin.named("setSourceUrl").isEmpty()) << "a song that became ready played by itself";
}

TEST_F(MusicPlayerCardTest, TheEndTimeOfAFullPoll) {
  struct Row {
    const char* name;
    const char* answered;
    double heldEnd;   // seconds from now; 0: none
    double expected;  // seconds from now
    QString shown;
  };
  // The poll runs one second after the start. An unchanged 90 keeps a held end of 500, leaving 499
  // s or 8 min 19 s; with no held end, or a changed waiting time, the end becomes poll time plus
  // the answered seconds.
  const Row rows[] = {
      {"same waiting time: the held end time", "90", 500, 500, countdown(8, 19)},
      {"same waiting time, no held end time", "90", 0, 1 + 90, countdown(1, 30)},
      {"another waiting time; no hours", "3725", 500, 1 + 3725, countdown(62, 5)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const double now = worksNow();
    answers->set(songInfo({{"works_id", "m1"}, {"status", "1"}, {"waiting_time", row.answered}}));
    MusicWorksInfo w = song("1", "90");
    // Zero has to stay a plain zero, as it marks a missing end time; adding now would turn it into
    // one that has just passed.
    w.waiting_end_time = row.heldEnd == 0 ? 0 : now + row.heldEnd;
    MusicPlayerCard* c = make(w);
    const size_t before = polls();
    tick();
    ASSERT_EQ(polls(), before + 1);
    EXPECT_NEAR(c->endTime(), now + row.expected, 0.01);
    EXPECT_EQ(c->countdownText().get(), row.shown);
    card.reset();
  }
}

TEST_F(MusicPlayerCardTest, AFailedTimeUpPollOrAnUnreadableWaitAsksAgainTenSecondsLater) {
  struct Row {
    const char* name;
    std::optional<localbackend::Reply> answer;
  };
  // Three ways to get no usable waiting time: a refusal, a reply without info, and a number that
  // is not whole. All three end the countdown and leave a retry pending.
  const Row rows[] = {
      {"refused", localbackend::Reply::failure(10500, "busy")},
      {"no info", localbackend::Reply::ok(QJsonObject{{"allow_again_submit", 1}})},
      {"waiting time 12.5", songInfo({{"works_id", "m1"}, {"status", "1"}, {"waiting_time", "12.5"}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    answers->set(*row.answer);
    MusicPlayerCard* c = make(song("1", "90"));
    const size_t before = polls();
    tick();
    ASSERT_EQ(polls(), before + 1);
    EXPECT_FALSE(c->isCounting());
    EXPECT_TRUE(c->isRetryPending());
    // Stops one millisecond short of the retry, so together with the next tick it pins the delay
    // exactly. The countdown has stopped, so no quiet poll can blur the count.
    tick(MusicPlayerCard::kRetrySeconds * 1000 - 1);
    EXPECT_EQ(polls(), before + 1);
    tick(1);
    EXPECT_EQ(polls(), before + 2) << "no poll 10 s after the failed one";
    card.reset();
  }
}

TEST_F(MusicPlayerCardTest, ADisposedCardNeverPollsAgain) {
  answers->set(songInfo({{"works_id", "m1"}, {"status", "1"}, {"waiting_time", "3"}}));
  MusicPlayerCard* c = make(song("1", "3"));
  tick();
  ASSERT_EQ(polls(), 1u);
  // The card object itself stays alive, so its state can still be read below.
  c->dispose();
  // Fifteen seconds run past the end of the 3 s wait, the sixth-tick quiet poll and the ten-second
  // retry, so a timer left running would show as a second poll.
  for (int i = 0; i < 15; ++i) tick();
  EXPECT_EQ(polls(), 1u);
  EXPECT_FALSE(c->isCounting());
  EXPECT_FALSE(c->isRetryPending());
  // The fixture still holds the player, so this call comes from the card's dispose() and not from
  // the player's destruction.
  EXPECT_FALSE(plugin.named("dispose").isEmpty()) << "the card did not release its player";
}

TEST_F(MusicPlayerCardTest, BuiltOverAPlayingPlayerAndSwitchedAway) {
  auto p = std::make_shared<AudioPlayer>();
  const MusicWorksInfo w = song("2");
  ASSERT_TRUE(waitFor(p->setSourceUrl(w.music_url)));
  waitFor(p->resume());
  // The player must already be playing this work's address when the card is built; otherwise the
  // card would start it itself and open the panel by the other path.
  ASSERT_TRUE(settleUntil([&] { return p->state().get() == PlayerState::playing; }));
  MusicPlayerCard* c = make(w, p);
  EXPECT_TRUE(c->isPlaying()) << "the pause icon shows at once";
  EXPECT_FALSE(c->isPanelOpen());
  clock->advance(MusicPlayerCard::kPanelOpenDelayMs - 1);
  EXPECT_FALSE(c->isPanelOpen());
  clock->advance(1);
  EXPECT_TRUE(c->isPanelOpen()) << "the panel opens 300 ms later";
  settle(100);
  // The one call is the test's own, made before the card existed.
  EXPECT_EQ(plugin.named("setSourceUrl").size(), 1) << "the card set the source again";

  ASSERT_TRUE(waitFor(p->setSourceUrl(base + "static/music/other.wav")));
  waitFor(p->resume());
  // The player is playing again, but another address, so the card must not count that as its own
  // song.
  ASSERT_TRUE(settleUntil([&] { return !c->isPlaying(); }));
  EXPECT_FALSE(c->isPanelOpen());
}

TEST_F(MusicPlayerCardTest, ASourceThatCannotBeSetLeavesTheCardReady) {
  MusicWorksInfo w = song("2");
  // Refused before make(), because the card tries the source as soon as it is built.
  plugin.refusedUrls.insert(w.music_url);
  MusicPlayerCard* c = make(w);
  ASSERT_TRUE(settleUntil([&] { return toasts.contains(tr_("global_network_error")); }));
  EXPECT_FALSE(c->isLoading());
  EXPECT_EQ(c->cardStatus(), MusicCardStatus::ready);
  plugin.refusedUrls.clear();
  c->tapCover();
  ASSERT_TRUE(settleUntil([&] { return c->isPlaying(); }));
  // The refused attempt is logged too: one call from building the card, one from the tap.
  EXPECT_EQ(plugin.named("setSourceUrl").size(), 2) << "the tap did not try the source again";
}

// What the back end may send wrongly: the card keeps what it shows and counts on.
TEST_F(MusicPlayerCardTest, BadPollAnswersChangeNothing) {
  struct Row {
    const char* name;
    // A plain JSON value, as info is not an object in the first two rows and songInfo() takes
    // objects only.
    QJsonValue info;
  };
  const Row rows[] = {
      {"info a list", QJsonArray{1, 2}},
      {"info a text", QStringLiteral("m1")},
      {"a numeric status", QJsonObject{{"works_id", "m1"}, {"status", 2}}},
      {"a numeric title", QJsonObject{{"works_id", "m1"}, {"status", "2"}, {"title", 7}}},
  };
  // A number 2 is not the text "2", so it does not finish the song. In the last row the status is
  // valid but the title is not, and the whole answer is dropped: the card stays generating and
  // keeps its title.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    answers->set(localbackend::Reply::ok(QJsonObject{{"info", row.info}}));
    MusicPlayerCard* c = make(song("1", "90"));
    tick();
    EXPECT_EQ(c->cardStatus(), MusicCardStatus::generating);
    EXPECT_EQ(c->info().title, QStringLiteral("晚风"));
    // The first tick makes a full poll, so an unusable answer is handled like a failed one and
    // asked for again later.
    EXPECT_TRUE(c->isRetryPending());
    card.reset();
  }
}

}  // namespace
