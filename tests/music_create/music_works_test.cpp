// The music works list and the music detail page over the in-process local back end and a
// fake audio plugin: squares by status, the tip line, the empty texts, coming back from a
// detail, the load-more guard, shared card controllers, polled records after a reorder, the
// detail's bottom bar, save, delete, renew and lyrics, and bad back-end values.

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <mutex>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/music/music_create_logic.h"
#include "app/features/music/music_create_page.h"
#include "app/features/music/music_detail_logic.h"
#include "app/features/music/music_detail_page.h"
#include "app/features/music/music_list_item.h"
#include "app/features/music/music_list_logic.h"
#include "app/features/music/music_list_page.h"
#include "app/features/music/music_player_card.h"
#include "app/media/audio_player_client.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/music_create/music_fixture.h"
#include "tests/support/fake_audio_plugin.h"

namespace {

using localbackend::Reply;
using localbackend::Request;

// A reply the test changes while the page runs.
struct Answer {
  // Guards the reply, since a handler may read it while the test replaces it. get() returns a
  // copy, so nothing refers to the stored reply once the lock is released.
  std::mutex mutex;
  Reply reply = Reply::failure(10500, "busy");
  void set(Reply r) {
    std::lock_guard lock(mutex);
    reply = std::move(r);
  }
  Reply get() {
    std::lock_guard lock(mutex);
    return reply;
  }
};

// Builds a work as the back end sends it, with every value a text. The id runs through the other
// fields: "m9" gives detail_id "dm9" and title "歌m9". Only a running work (status "1") has a
// waiting time, and only a finished one (status "2") with a base gets its addresses and duration.
QJsonObject songJson(const QString& id, const QString& status, const QString& base = {}) {
  QJsonObject o{{"works_id", id}, {"detail_id", "d" + id}, {"title", "歌" + id},
                {"create_time", "2026-12-16 10:00"}, {"status", status}, {"waiting_time", ""}};
  if (status == "1") o.insert("waiting_time", "90");
  if (status == "2" && !base.isEmpty()) {
    o.insert("music_url", base + "static/music/song.wav");
    o.insert("cover_url", base + "static/music/cover_0.png");
    o.insert("music_duration", "4");
  }
  return o;
}

class MusicWorksTest : public MusicFixture {
 protected:
  void SetUp() override {
    MusicFixture::SetUp();
    // Paths such as "static/music/song.wav" are appended to it directly, so it has to end in a
    // slash.
    base = QString::fromStdString(backend.baseUrl());
  }
  void TearDown() override {
    // The saving test installs a handler that refers to its local variables; removing it here
    // keeps a later call from reaching them after the test has ended.
    tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("file_selector"), {});
    MusicFixture::TearDown();
  }
  // Waits for a live page of type P and returns it, or null when the time runs out. The search
  // goes by C++ type through the whole window, so with two live pages of one type the later in
  // child order wins.
  template <class P>
  P* top() {
    P* found = nullptr;
    settleUntil([&] {
      for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<P*>(w); p && !p->isDisposed()) found = p;
      return found != nullptr;
    });
    return found;
  }
  // Keeps the route's task in detailResult, where a test can read what the page closed with.
  // Without a demo value the "is_demo" key is left out rather than set to false.
  AiMusicDetailPage* openDetail(const MusicWorksInfo& info, std::optional<bool> demo = std::nullopt) {
    RouteArgs args;
    args.insert(QStringLiteral("music_info"), QVariant::fromValue(info));
    if (demo) args.insert(QStringLiteral("is_demo"), *demo);
    detailResult = router->toNamed(QStringLiteral("/aiMusicDetail"), args);
    return top<AiMusicDetailPage>();
  }
  AiMusicListPage* openList() {
    router->toNamed(QStringLiteral("/aiMusicList"));
    AiMusicListPage* page = top<AiMusicListPage>();
    // Waits for the first answer to be handled, so tests can read items straight away.
    if (page) settleUntil([&] { return !page->logic()->state.cursor.firstLoad; });
    return page;
  }
  // The handler shares ownership of the answer because the back end belongs to the fixture and
  // outlives the test body's locals.
  void onWorks(std::shared_ptr<Answer> a) {
    backend.on("/music/works", [a](const Request&) { return a->get(); });
  }

  FakeAudioPlugin plugin;
  QString base;
  std::optional<Task<QVariant>> detailResult;
};

TEST_F(MusicWorksTest, TheDetailsBottomBar) {
  struct Row {
    const char* name;
    const char* status;
    QJsonValue allow;  // Undefined: absent
    bool demo;
    bool renew, save, create, active;
  };
  // Only the number 1 allows a renewal; the text "1", an object and a missing value all count as
  // no. Running and failed works still show save, but inactive, and a demo swaps renew and save
  // for the create button.
  const Row rows[] = {
      {"done, allowed", "2", 1, false, true, true, false, true},
      {"done, not allowed", "2", 0, false, false, true, false, true},
      {"done, the text 1 does not count", "2", "1", false, false, true, false, true},
      {"done, no value", "2", QJsonValue(QJsonValue::Undefined), false, false, true, false, true},
      {"done, an object", "2", QJsonObject{{"a", 1}}, false, false, true, false, true},
      {"still running", "1", 1, false, true, true, false, false},
      {"failed", "3", 1, false, true, true, false, false},
      {"a demo", "2", 1, true, false, false, true, true},
  };
  auto a = std::make_shared<Answer>();
  onWorks(a);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QJsonObject data{{"info", songJson("m9", row.status, base)}};
    if (!row.allow.isUndefined()) data.insert("allow_again_submit", row.allow);
    a->set(Reply::ok(data));
    // Request counts add up over the rows, so each row waits for one more than it found.
    const size_t before = backend.requestCount("/music/works");
    AiMusicDetailPage* page = openDetail(MusicWorksInfo::fromJson(songJson("m9", row.status, base)), row.demo);
    ASSERT_TRUE(page);
    // Checked before the loop waits for anything: the record passed in may already be finished,
    // yet save stays off until the back end has confirmed it.
    EXPECT_FALSE(page->saveButton()->isActive()) << "save was enabled before the first answer";
    ASSERT_TRUE(waitAnswered("/music/works", before + 1));
    // An answered request does not mean the page has handled the answer, so this waits for the
    // page's own state. Status and title already match the record passed in, which leaves
    // isReady() as the condition that tells.
    settleUntil([&] { return page->logic()->state.info.status == QLatin1String(row.status) &&
                             !page->logic()->state.info.title.isEmpty() && page->isReady(); });
    settle(50);
    EXPECT_EQ(page->renewButton()->isVisible(), row.renew);
    EXPECT_EQ(page->saveButton()->isVisible(), row.save);
    EXPECT_EQ(page->createButton()->isVisible(), row.create);
    if (row.save) EXPECT_EQ(page->saveButton()->isActive(), row.active);
    // Deleting is offered for failed works as well as finished ones; a running work or a demo
    // hides it.
    EXPECT_EQ(page->deleteAction()->isVisible(), QLatin1String(row.status) != "1" && !row.demo);
    // One pixel of difference is allowed, as an odd width cannot be split into two equal whole
    // numbers.
    if (row.renew && row.save)
      EXPECT_NEAR(page->renewButton()->width(), page->saveButton()->width(), 1) << "side by side at equal width";
    router->back();
    settle(50);
  }
}

TEST_F(MusicWorksTest, AWorkWithoutWorksIdIsNeverFetchedNorDeleted) {
  // songJson() still gives this work detail_id "d", so the missing works_id alone has to stop the
  // requests.
  MusicWorksInfo info = MusicWorksInfo::fromJson(songJson("", "2", base));
  AiMusicDetailPage* page = openDetail(info);
  ASSERT_TRUE(page);
  settle(300);
  EXPECT_EQ(backend.requestCount("/music/works"), 0u);
  EXPECT_FALSE(page->deleteAction()->isVisible());
  // Called directly, since the hidden button gives no way to reach it: the logic must refuse by
  // itself, without sending a request.
  EXPECT_FALSE(waitFor(page->logic()->deleteWork()));
  EXPECT_EQ(backend.requestCount("/music/delete"), 0u);
}

TEST_F(MusicWorksTest, WithoutMusicInfoThePageCloses) {
  router->toNamed(QStringLiteral("/aiMusicDetail"));
  settle(300);
  EXPECT_EQ(router->currentRouteName(), "/nav");
}

TEST_F(MusicWorksTest, SavingTakesTheDownloadAddressElseThePlayOne) {
  QTemporaryDir out;
  QString chosen;
  // Stands in for the system's save dialog. It holds chosen by reference, so each row's path is
  // read when the dialog is asked for, not when the handler is installed.
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("file_selector"), [&](const QString& method, const QVariant&, tavrin::MethodResult result) {
        result(method == QLatin1String("getSavePath") ? tavrin::ChannelReply::success(chosen)
                                                     : tavrin::ChannelReply::notImplemented());
      });
  QFile wav(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/backend/data/static/music/song.wav"));
  ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
  const QByteArray expected = QCryptographicHash::hash(wav.readAll(), QCryptographicHash::Md5);
  struct Row {
    const char* name;
    const char* download;
    const char* play;
  };
  // The first row's play address names a different file, so using it instead of the download
  // address could not pass as a correct choice. Its query also has to survive the trip to the back
  // end without spoiling the saved file.
  const Row rows[] = {
      {"the download address first", "static/music/song.wav?sign=dl", "static/music/missing.wav"},
      {"no download address: the play one", "", "static/music/song.wav"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MusicWorksInfo info;
    info.works_id = QStringLiteral("m1");
    info.status = QStringLiteral("2");
    info.download_music_url = *row.download ? base + QString::fromLatin1(row.download) : QString();
    info.music_url = base + QString::fromLatin1(row.play);
    // The logic runs without a page here, as saving needs only the record.
    auto logic = std::make_shared<AiMusicDetailLogic>(info, std::nullopt);
    // A new name for each row, song1.wav and then song2.wav, so the first row's file cannot pass
    // for the second's.
    chosen = out.filePath(QStringLiteral("song%1.wav").arg(++n));
    Task<bool> save = logic->saveMusic();
    ASSERT_TRUE(settleUntil([&] { return save.isDone(); }));
    EXPECT_TRUE(save.result());
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Md5), expected);
  }
}

TEST_F(MusicWorksTest, DeleteRunsFromTheLeadingButtonAndReturnsDelete) {
  auto a = std::make_shared<Answer>();
  a->set(Reply::ok(QJsonObject{{"info", songJson("m9", "2", base)}}));
  onWorks(a);
  // Atomic because the handler may read it while the test changes it; the handler copies the
  // pointer, so the flag lives as long as either needs it.
  auto refuse = std::make_shared<std::atomic<bool>>(true);
  backend.on("/music/delete", [refuse](const Request&) {
    return *refuse ? Reply::failure(12002, "作品不存在") : Reply::ok();
  });
  AiMusicDetailPage* page = openDetail(MusicWorksInfo::fromJson(songJson("m9", "2", base)));
  ASSERT_TRUE(page);
  // Goes through the confirmation dialog as a user would: it opens the dialog, finds the confirm
  // button by its translated text and clicks it. The click starts a delay of 300 ms before the
  // request is sent.
  auto pressDelete = [&] {
    page->confirmDelete();
    settle(250);
    QAbstractButton* del = nullptr;
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.content())
        for (auto* b : o.content()->findChildren<QAbstractButton*>())
          if (b->text() == tr_("paint_detail_toast_del_ok")) del = b;
    ASSERT_TRUE(del);
    del->click();
    // Stops one millisecond short of the delay; the advance(1) at the end completes it, 299 + 1 =
    // 300.
    clock->advance(299);
    QCoreApplication::processEvents();
    // The second press already finds one request, the refused one from the first press, so the
    // expected count is 0 and then 1.
    EXPECT_EQ(backend.requestCount("/music/delete"), size_t(*refuse ? 0 : 1)) << "deleted before 300 ms";
    clock->advance(1);
  };
  pressDelete();
  ASSERT_TRUE(waitAnswered("/music/delete", 1));
  // A refusal shows the back end's own message as a toast.
  ASSERT_TRUE(settleUntil([&] { return toasts.contains(QStringLiteral("作品不存在")); }));
  EXPECT_EQ(router->currentRouteName(), "/aiMusicDetail") << "a refusal closed the page";

  *refuse = false;
  pressDelete();
  ASSERT_TRUE(waitAnswered("/music/delete", 2));
  const auto body = backend.lastRequest("/music/delete")->bodyObject();
  EXPECT_EQ(body.value("works_id"), "m9");
  EXPECT_EQ(body.value("detail_id"), "dm9");
  // The route's task finishes when the page closes, and "delete" is the value by which the works
  // list knows to drop the row.
  ASSERT_TRUE(settleUntil([&] { return detailResult->isDone(); }));
  EXPECT_EQ(detailResult->result().toString(), "delete");
}

TEST_F(MusicWorksTest, RenewOpensTheTabOfTheWorksModeFilledAndStopsThePlayer) {
  struct Row {
    const char* type;
    QString moduleType;
    int tab;
  };
  const Row rows[] = {
      {"lyrics", QStringLiteral("music_lyrics"), kMusicLyricsTab},
      {"inspiration", QStringLiteral("music_inspiration"), kMusicPromptTab},
  };
  // Only the two known modes are translated; another type comes back unchanged.
  EXPECT_EQ(musicModuleType(QStringLiteral("other")), "other");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    QJsonObject json = songJson("m9", "2", base);
    json.insert("type", row.type);
    json.insert("lyrics", "第一行\\n第二行");
    json.insert("inspiration", "清晨");
    auto a = std::make_shared<Answer>();
    a->set(Reply::ok(QJsonObject{{"info", json}, {"allow_again_submit", 1}}));
    onWorks(a);
    AiMusicDetailPage* page = openDetail(MusicWorksInfo::fromJson(json));
    ASSERT_TRUE(page);
    // Renewing is possible only after an answer with allow_again_submit 1 has been handled; the
    // record passed in does not carry that permission.
    ASSERT_TRUE(settleUntil([&] { return page->logic()->state.done && page->renewButton()->isVisible(); }));
    // The plugin keeps the calls of earlier rows, so the number of stops must grow from here
    // rather than just be above zero.
    const qsizetype stops = plugin.named("stop").size();
    page->renewButton()->click();
    AiMusicCreatePage* create = top<AiMusicCreatePage>();
    ASSERT_TRUE(create);
    ASSERT_TRUE(create->logic()->state.moduleInfo.has_value());
    EXPECT_EQ(create->logic()->state.moduleInfo->type, row.moduleType);
    EXPECT_EQ(create->logic()->state.selectedTab, row.tab);
    ASSERT_TRUE(create->logic()->state.renewData.has_value());
    EXPECT_EQ(create->logic()->state.renewData->title, "歌m9");
    EXPECT_GT(plugin.named("stop").size(), stops) << "the player kept playing";
    // Two steps back: the first closes the create page, the second the detail page under it.
    router->back();
    settle(50);
    router->back();
    settle(50);
  }
}

TEST_F(MusicWorksTest, LyricsShowAndCopyAsLines) {
  // With an empty works_id the page fetches nothing, so no answer can replace these lyrics.
  QJsonObject json = songJson("", "2", base);
  // The C++ text "\\n" is a backslash followed by the letter n, not a line break. The page has to
  // turn the pair into a real line break both on screen and in the clipboard.
  json.insert("lyrics", "第一行\\n第二行");
  AiMusicDetailPage* page = openDetail(MusicWorksInfo::fromJson(json));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->sectionText(2)->text(), "第一行\n第二行");
  // isVisibleTo() asks whether the section itself is hidden, whatever the state of the windows
  // above it.
  EXPECT_FALSE(page->section(0)->isVisibleTo(page)) << "an empty style took room";
  page->copyLyrics();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "第一行\n第二行");
  EXPECT_TRUE(toasts.contains(tr_("global_action_success_copy")));
}

TEST_F(MusicWorksTest, BadDetailAnswersKeepWhatThePageShows) {
  struct Row {
    const char* name;
    QJsonObject data;
  };
  QJsonObject numericStatus = songJson("m9", "2", base);
  numericStatus.insert("status", 2);
  QJsonObject badDuration = songJson("m9", "2", base);
  badDuration.insert("music_duration", "abc");
  // In the first three rows info itself cannot be used, so the whole record is kept as it was. In
  // the last only the permission is wrong: it reads as not allowed, while info is taken over, with
  // its duration "abc" kept as plain text.
  const Row rows[] = {
      {"info a list", QJsonObject{{"info", QJsonArray{1}}}},
      {"info a text", QJsonObject{{"info", "m9"}}},
      {"a numeric status", QJsonObject{{"info", numericStatus}}},
      {"allow_again_submit an object", QJsonObject{{"info", badDuration}, {"allow_again_submit", QJsonObject{}}}},
  };
  auto a = std::make_shared<Answer>();
  onWorks(a);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    a->set(Reply::ok(row.data));
    const size_t before = backend.requestCount("/music/works");
    // The page starts from a running work while the two full records in the table describe a
    // finished one, so an answer that was wrongly taken over would show in the state.
    const MusicWorksInfo info = MusicWorksInfo::fromJson(songJson("m9", "1", base));
    AiMusicDetailPage* page = openDetail(info);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitAnswered("/music/works", before + 1));
    settle(100);
    EXPECT_FALSE(page->logic()->state.allowAgain);
    // The row is recognised by its name, so renaming it in the table means changing this text too.
    if (QLatin1String(row.name) == QLatin1String("allow_again_submit an object")) {
      EXPECT_EQ(page->logic()->state.info.music_duration, "abc");
      EXPECT_TRUE(page->logic()->state.done);
    } else {
      EXPECT_EQ(page->logic()->state.info, info);
      EXPECT_FALSE(page->logic()->state.done);
    }
    router->back();
    settle(50);
  }
}

// --- the list ---

TEST_F(MusicWorksTest, SquaresByStatus) {
  struct Row {
    const char* status;
    bool cover;
  };
  // Only a finished work shows its cover; an unknown status such as "0" or an empty one gets the
  // plain fill, like a running or failed work.
  const Row rows[] = {{"2", true}, {"1", false}, {"0", false}, {"3", false}, {"", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    const MusicWorksInfo info = MusicWorksInfo::fromJson(songJson("sq", row.status, base));
    AiMusicListItem item(info, 200, QStringLiteral("list"), [] {}, [](const MusicWorksInfo&) {});
    item.resize(item.sizeHint());
    const QImage shot = item.grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // The point lies near the lower left of the 200 wide square, away from the badge. Widget
    // coordinates are multiplied by the pixel ratio to reach image pixels: at a ratio of 2, (30,
    // 170) becomes (60, 340).
    const QColor corner = shot.pixelColor(QPoint(int(30 * dpr), int(170 * dpr)));
    const QColor plain(0xF2, 0xF3, 0xF5);
    EXPECT_EQ(corner != plain, row.cover) << "the square's fill " << corner.name().toStdString();
    if (row.cover) {
      // Works out where the badge lies: a circle of diameter d, inset su(16) from the top and
      // right edges. If su() returned its argument unchanged, d would be 56 and the centre (200 -
      // 16 - 28, 16 + 28) = (156, 44). The sample is taken 0.4 d, about 22 pixels, below the
      // centre: still inside the radius of 28, but off the middle where the play sign is drawn.
      const double d = std::max(16.0, su(56));
      const QPointF centre(200 - su(16) - d / 2, su(16) + d / 2);
      const QColor badge = shot.pixelColor((centre * dpr).toPoint() + QPoint(0, int(d * 0.4 * dpr)));
      EXPECT_LT(badge.lightness(), corner.lightness()) << "no dark play badge near the top right";
    }
    if (QLatin1String(row.status) == "3") EXPECT_EQ(AiMusicListItem::failureText(info), tr_("aivideo_create_fail_desc"));
  }
}

TEST_F(MusicWorksTest, TheTipLineSplitsAtHashAndAnEmptyTipTakesNoRoom) {
  auto tips = std::make_shared<Answer>();
  tips->set(Reply::ok(QJsonObject{
      {"tips", QJsonObject{{"content", "本月#value#首"}, {"value", "12"}, {"value_color", "#FF0000"}}},
      {"list", QJsonArray{}}}));
  backend.on("/music/history", [tips](const Request&) { return tips->get(); });
  AiMusicListPage* page = openList();
  ASSERT_TRUE(page);
  const auto pieces = page->tipLine()->pieces();
  // The content "本月#value#首" is cut at each hash into three pieces, and the middle one is replaced
  // by the value "12".
  ASSERT_EQ(pieces.size(), 3);
  EXPECT_EQ(pieces[1].text, "12");
  EXPECT_EQ(pieces[0].color, works_tips::kTipGrey);
  const QImage shot = page->tipLine()->grab().toImage();
  // Smoothed glyph edges mix the text colour with the background, so the search accepts any
  // strongly red pixel and stops at the first.
  bool red = false;
  for (int y = 0; y < shot.height() && !red; ++y)
    for (int x = 0; x < shot.width() && !red; ++x) {
      const QColor c = shot.pixelColor(x, y);
      red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
    }
  EXPECT_TRUE(red) << "the value is not drawn in its colour";

  // The same page is kept and reloaded, which shows that a tip line already on screen gives its
  // room back.
  tips->set(Reply::ok(QJsonObject{{"tips", QJsonObject{{"content", ""}}}, {"list", QJsonArray{}}}));
  waitFor(page->logic()->reloadFirstPage());
  settle(50);
  EXPECT_FALSE(page->tipLine()->isVisible());
  EXPECT_EQ(page->list()->geometry().top(), 0) << "an empty tip took room";
}

TEST_F(MusicWorksTest, TheEmptyTextBeforeAndAfterTheFirstAnswer) {
  // Holds the answer back so that the page can be examined while its first load is still pending.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/music/history", [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"list", QJsonArray{}}});
    r.gate = gate;
    return r;
  });
  // openList() would not do here: it waits for the first load to end, which the closed gate
  // prevents.
  router->toNamed(QStringLiteral("/aiMusicList"));
  AiMusicListPage* page = top<AiMusicListPage>();
  ASSERT_TRUE(page);
  auto emptyText = [&] {
    auto* empty = dynamic_cast<EmptyView*>(page->emptyView());
    return empty && empty->title() ? *empty->title() : QString();
  };
  EXPECT_TRUE(emptyText().contains(tr_("global_empty_title")));
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.cursor.firstLoad; }));
  settle(50);
  EXPECT_TRUE(emptyText().contains(tr_("global_empty_image_title")));
}

TEST_F(MusicWorksTest, ComingBackFromADetailDropsADeletedWorkOrReloads) {
  AiMusicListPage* page = openList();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->logic()->state.items.size(), 3);
  // A copy, because the deletion below removes the entry from the list it comes from.
  const MusicWorksInfo second = page->logic()->state.items.at(1);
  const size_t loads = backend.requestCount("/music/history");

  page->openDetail(second);
  ASSERT_TRUE(top<AiMusicDetailPage>());
  // Closes the detail with the value a real deletion returns. Nothing is deleted at the back end,
  // so the row can vanish only by the list dropping it itself.
  router->back(QStringLiteral("delete"));
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.items.size() == 2; }));
  EXPECT_FALSE(page->logic()->state.items.contains(second));
  EXPECT_EQ(backend.requestCount("/music/history"), loads) << "a deletion asked the list again";

  page->openDetail(page->logic()->state.items.at(0));
  ASSERT_TRUE(top<AiMusicDetailPage>());
  // Closing without a result tells the list nothing about what changed, so it loads again from
  // page 1.
  router->back();
  ASSERT_TRUE(waitAnswered("/music/history", loads + 1));
  EXPECT_EQ(backend.lastRequest("/music/history")->bodyObject().value("page"), "1");
}

TEST_F(MusicWorksTest, TheEndReachedWhileLoadingStartsNoSecondLoad) {
  QJsonArray many;
  // Twelve works, meant to make the list taller than the window so that it has an end to scroll
  // to.
  for (int i = 0; i < 12; ++i) many.append(songJson(QString::number(i), "2", base));
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/music/history", [many, gate](const Request& r) {
    Reply reply = Reply::ok(QJsonObject{{"list", many}});
    // The first page is answered at once; only the second waits at the gate, which keeps the load
    // running while the end is reached again.
    if (r.bodyObject().value("page") == "2") reply.gate = gate;
    return reply;
  });
  AiMusicListPage* page = openList();
  ASSERT_TRUE(page);
  settle(100);
  page->list()->jumpTo(page->list()->maxScrollOffset());
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/music/history") == 2; }));
  // Moves away from the end and back, so that the end is reached a second time during the pending
  // load.
  page->list()->jumpTo(page->list()->maxScrollOffset() - 50);
  page->list()->jumpTo(page->list()->maxScrollOffset());
  // Gives a mistaken extra request time to arrive before the count is checked.
  settle(200);
  EXPECT_EQ(backend.requestCount("/music/history"), 2u);
  // Lets the held request finish before the fixture is taken down.
  gate->open();
  ASSERT_TRUE(waitAnswered("/music/history", 2));
}

TEST_F(MusicWorksTest, RowsOfOneWorkShareOneControllerAndUpdatesLandOnTheirWork) {
  const MusicWorksInfo running = MusicWorksInfo::fromJson(songJson("r1", "1", base));
  AiMusicListItem a(running, 200, QStringLiteral("list"), [] {}, [](const MusicWorksInfo&) {});
  AiMusicListItem b(running, 200, QStringLiteral("list"), [] {}, [](const MusicWorksInfo&) {});
  // Two rows with the same tag use one controller, so the same work is not polled twice.
  EXPECT_EQ(a.logic(), b.logic());
  // The tag is put together from the works id, the status, the waiting time and the place given to
  // the constructor: r1, 1, 90 and list. A change of status therefore gives a different tag.
  EXPECT_EQ(a.tag(), "music-r1-1-90-list");

  auto logic = std::make_shared<AiMusicListLogic>();
  const MusicWorksInfo other = MusicWorksInfo::fromJson(songJson("o1", "2", base));
  logic->state.items = {running, other};
  // The row's callback holds the list logic weakly, so a row or its controller cannot keep the
  // logic of a closed list alive.
  std::weak_ptr<AiMusicListLogic> weak = logic;
  // A different id from the rows above, so this item gets a controller of its own with its own
  // callback.
  const MusicWorksInfo fresh = MusicWorksInfo::fromJson(songJson("u1", "1", base));
  AiMusicListItem item(fresh, 200, QStringLiteral("list"), [] {}, [weak](const MusicWorksInfo& w) {
    if (auto l = weak.lock()) l->replaceItem(w);
  });
  logic->state.items = {other, fresh, running};  // reloaded in another order
  auto a2 = std::make_shared<Answer>();
  a2->set(Reply::ok(QJsonObject{{"info", songJson("u1", "2", base)}}));
  onWorks(a2);
  // The answer changes u1 to finished, and the callback must find its entry by work, now at index
  // 1, not by a remembered position. The entries on both sides have to stay as they were.
  waitFor(item.logic()->fetchData());
  EXPECT_EQ(logic->state.items.at(1).status, "2");
  EXPECT_EQ(logic->state.items.at(0), other);
  EXPECT_EQ(logic->state.items.at(2), running);
}

TEST_F(MusicWorksTest, ACardsStartLogShowsNoSignedQuery) {
  MusicWorksInfo info = MusicWorksInfo::fromJson(songJson("s1", "1", base));
  info.download_music_url = base + "static/music/song.wav?sign=secret";
  // Has to exist before the item, since the start message is logged while the item is being built.
  LogCapture capture;
  AiMusicListItem item(info, 200, QStringLiteral("list"), [] {}, [](const MusicWorksInfo&) {});
  // Shows first that the message was captured at all; without it the absence check below would
  // also pass on an empty log.
  ASSERT_TRUE(capture.contains(QStringLiteral("MusicCardLogic init")));
  EXPECT_FALSE(capture.contains(QStringLiteral("sign=secret")));
}

TEST_F(MusicWorksTest, LeavingTheListStopsAndReleasesItsPlayer) {
  AiMusicListPage* page = openList();
  ASSERT_TRUE(page);
  // Read before leaving, as the page and its logic may be gone afterwards.
  const QString id = page->logic()->player()->playerId();
  router->back();
  ASSERT_TRUE(settleUntil([&] {
    bool stopped = false, disposed = false;
    for (const auto& c : plugin.calls) {
      // Calls for other players are skipped, so both the stop and the dispose must belong to this
      // list's own player. Their order is not checked.
      if (c.args.value("playerId").toString() != id) continue;
      stopped = stopped || c.method == "stop";
      disposed = disposed || c.method == "dispose";
    }
    return stopped && disposed;
  }));
}

}  // namespace
