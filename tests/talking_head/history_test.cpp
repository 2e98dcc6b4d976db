// The dubbing history against the local back end with a fake player: the chosen audio first
// and framed, the tips, unreadable items, the page number across a failed load-more, one
// load-more at a time and one a refresh overtook, the optimistic delete, choosing, the tile
// texts and colours, and the single player's playback.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include "app/backend/api_result.h"
#include "app/core/log.h"
#include "app/features/talking_head/dubbing_audio_tile.h"
#include "app/features/talking_head/oral_history_logic.h"
#include "app/features/talking_head/oral_history_page.h"
#include "app/features/talking_head/voice_playback.h"
#include "app/media/audio_player_client.h"
#include "app/paint/colors.h"
#include "app/shell/theme.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/swipe_delete_row.h"
#include "tests/backend/held_pages.h"
#include "tests/talking_head/voice_fixture.h"

using localbackend::Reply;

namespace {

QStringList tileIds(OralHistoryPage* page) {
  QStringList ids;
  for (DubbingAudioTile* t : page->tiles()) ids << t->audio().audio_id;
  return ids;
}

DubbingAudio historyAudio(const QString& id) {
  DubbingAudio a;
  a.audio_id = id;
  a.type = QStringLiteral("recording");
  a.audio_name = QStringLiteral("选中的配音");
  a.audio_url = QStringLiteral("http://127.0.0.1:1/voice/sample/") + id + QStringLiteral(".wav");
  return a;
}

ApiResult historyAnswer(QJsonValue data, bool success = true) {
  ApiResult r;
  r.success = success;
  r.code = success ? 10000 : 10500;
  r.data = data;
  return r;
}

}  // namespace

TEST(DubbingTileTexts, DurationDateAndKind) {
  const std::pair<const char*, const char*> durations[] = {
      {"12.6", "12秒·"}, {"12.7", "12秒·"}, {"0.4", "0秒·"}, {"0", ""}, {"", ""}, {"x", ""}, {"-3", ""}, {"inf", ""}};
  for (const auto& [in, out] : durations) EXPECT_EQ(audioDurationText(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  const std::pair<const char*, const char*> dates[] = {{"2024-05-01 10:20:30", "2024年05月01日 10:20"},
                                                       {"2024-05-01 08:03:00", "2024年05月01日 08:03"},
                                                       {"2024-05-01", "2024-05-01"},
                                                       {"昨天", "昨天"},
                                                       {"", ""}};
  for (const auto& [in, out] : dates) EXPECT_EQ(formatCreateTime(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  const std::tuple<const char*, const char*, QRgb> kinds[] = {{"clone", "aivideo_oral_remake", 0xFF29C77B},
                                                              {"recording", "aivideo_oral_record", 0xFF9673FF},
                                                              {"extract", "aivideo_oral_extract", 0xFFFBA238},
                                                              {"system", "aivideo_oral_system", 0xFF1973F9},
                                                              {"", "aivideo_oral_system", 0xFF1973F9},
                                                              {"other", "aivideo_oral_system", 0xFF1973F9}};
  for (const auto& [type, key, rgb] : kinds) {
    const DubbingKind k = dubbingKindOf(QString::fromLatin1(type));
    EXPECT_EQ(k.labelKey, QString::fromLatin1(key)) << type;
    EXPECT_EQ(k.color.rgba(), rgb) << type;
  }
}

// Answers read without the page: what is kept, skipped and where the page number goes.
TEST(OralHistoryAnswers, ReadingPagesAndBadInput) {
  OralHistoryLogic logic;
  logic.state.selected = historyAudio(QStringLiteral("s1"));
  const QJsonObject good{{"audio_id", "a1"}, {"type", "clone"}, {"audio_name", "一"}};
  const QJsonObject copy{{"audio_id", "s1"}, {"type", "recording"}};
  const QJsonObject bad{{"audio_id", "a2"}, {"audio_duration", 15}};
  const QJsonObject tips{{"content", "留#value#"}, {"value", "30天"}, {"value_color", "#FF0000"}};

  // Page 1: the chosen one first, its copy left out, the unreadable item skipped, the rest kept.
  OralHistoryLogic::AudioPage p = logic.onListLoaded(
      historyAnswer(QJsonObject{{"tips", tips}, {"list", QJsonArray{copy, bad, 7, good, QJsonArray{}}}}), 1);
  ASSERT_EQ(p.items.size(), 2);
  EXPECT_EQ(p.items[0].audio_id, "s1");
  EXPECT_EQ(p.items[1].audio_id, "a1");
  EXPECT_EQ(logic.state.page, 2);
  EXPECT_EQ(logic.state.tips.value, "30天");
  EXPECT_FALSE(logic.state.loading);

  // A later page leaves the copy out and does not put the chosen one first again.
  p = logic.onListLoaded(historyAnswer(QJsonObject{{"list", QJsonArray{copy, good}}}), 2);
  ASSERT_EQ(p.items.size(), 1);
  EXPECT_EQ(p.items[0].audio_id, "a1");
  EXPECT_EQ(logic.state.page, 3);

  // A failed answer keeps the page number; it is asked again.
  p = logic.onListLoaded(historyAnswer(QJsonObject(), false), 3);
  EXPECT_FALSE(p.answered);
  EXPECT_EQ(logic.state.page, 3);

  // `list` as a map, `tips` as a list or with a number: an answered empty page, tips kept.
  p = logic.onListLoaded(historyAnswer(QJsonObject{{"list", QJsonObject{{"a", 1}}}, {"tips", QJsonArray{1}}}), 3);
  EXPECT_TRUE(p.answered);
  EXPECT_TRUE(p.items.isEmpty());
  EXPECT_EQ(logic.state.page, 4);
  logic.onListLoaded(historyAnswer(QJsonObject{{"tips", QJsonObject{{"content", 5}}}}), 4);
  EXPECT_EQ(logic.state.tips.value, "30天");

  // Nothing chosen: id-less items equal the empty id and are left out.
  OralHistoryLogic none;
  p = none.onListLoaded(historyAnswer(QJsonObject{{"list", QJsonArray{QJsonObject{{"audio_name", "无"}}, good}}}), 1);
  ASSERT_EQ(p.items.size(), 1);
  EXPECT_EQ(p.items[0].audio_id, "a1");
}

class HistoryTest : public VoiceFixture {
 public:
  OralHistoryPage* openHistory(std::optional<DubbingAudio> chosen = std::nullopt) {
    RouteArgs args;
    if (chosen) args.insert(QStringLiteral("audio_data"), QVariant::fromValue(*chosen));
    [](HistoryTest* f, RouteArgs a) -> Task<> {
      const QVariant v = co_await f->router->toNamed(QStringLiteral("/aiVideoOralHistory"), a);
      f->results << v;
    }(this, args);
    OralHistoryPage* page = nullptr;
    until([&] {
      page = shown<OralHistoryPage>();
      return page != nullptr;
    });
    // The list asks for no page of its own (a page does not fill the window): these tests ask
    // for the pages themselves.
    if (page) page->list()->setLoadMoreEnabled(false);
    return page;
  }
  bool answered(OralHistoryPage* page, int n) {
    return until([&] { return page->logic()->answersHandled() >= n; });
  }
  void swipe(SwipeDeleteRow* row) {
    const QPoint from(row->width() * 3 / 4, row->height() / 2);
    QTest::mousePress(row, Qt::LeftButton, {}, from);
    for (int dx = 10; dx <= row->width() / 2; dx += 10) {
      QMouseEvent move(QEvent::MouseMove, QPointF(from.x() - dx, from.y()), row->mapToGlobal(QPointF(from.x() - dx, from.y())),
                       Qt::NoButton, Qt::LeftButton, {});
      QCoreApplication::sendEvent(row, &move);
    }
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(from.x() - row->width() / 2, from.y()));
  }
};

TEST_F(HistoryTest, ChosenAudioFirstTipsAndALoadMoreThatFailsOnce) {
  DubbingAudio chosen = historyAudio(QStringLiteral("h3"));
  LogCapture logs;
  OralHistoryPage* page = openHistory(chosen);
  ASSERT_TRUE(page);
  ASSERT_TRUE(answered(page, 1));
  step(50);
  // h3 once, first, framed and not swipeable; the unreadable hx skipped (logged).
  const QStringList page1 = tileIds(page);
  EXPECT_EQ(page1.first(), "h3");
  EXPECT_EQ(page1.count("h3"), 1);
  EXPECT_FALSE(page1.contains("hx"));
  EXPECT_TRUE(logs.contains("AiVideoListLogic _fetchData error item "));
  EXPECT_TRUE(page->selectedCard());
  EXPECT_EQ(page->rows().first(), nullptr);
  EXPECT_EQ(page->tiles().first()->audio().audio_name, "选中的配音");
  // The tip: grey, the value in its colour, grey.
  const QString tip = page->tipsLine()->text();
  EXPECT_TRUE(page->tipsLine()->isVisible());
  EXPECT_TRUE(tip.contains("<span style=\"color:#888888\">配音记录保留</span><span style=\"color:#ff5a36\">30天</span>"
                           "<span style=\"color:#888888\">，请及时使用</span>"))
      << tip.toStdString();
  // The texts and kind of the extract audio h1.
  DubbingAudioTile* h1 = page->tiles()[page1.indexOf("h1")];
  EXPECT_EQ(h1->lineLabel()->text(), "12秒·2024年05月01日 10:20");
  EXPECT_EQ(h1->kindChip()->text(), "提取音频");
  EXPECT_TRUE(h1->kindChip()->styleSheet().contains("#fba238"));

  // Page 2 fails once: nothing added, the footer idle, the same page asked again.
  auto& refresher = *page->logic()->state.refresher;
  page->logic()->loadMore();
  ASSERT_TRUE(answered(page, 2));
  EXPECT_EQ(tileIds(page), page1);
  EXPECT_EQ(refresher.footerState(), LoadFooterState::idle);
  EXPECT_EQ(page->logic()->state.page, 2);
  page->logic()->loadMore();
  ASSERT_TRUE(answered(page, 3));
  EXPECT_EQ(tileIds(page).mid(page1.size()), (QStringList{"h6", "h7", "h8", "h9"}));
  const auto asked = backend.requestsTo("/tweetLipsVideo/getAudioList");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].bodyObject().value("page").toString(), "2");
  EXPECT_EQ(asked[2].bodyObject().value("page").toString(), "2");
  // Page 3, then an empty page marks the end.
  page->logic()->loadMore();
  ASSERT_TRUE(answered(page, 4));
  page->logic()->loadMore();
  ASSERT_TRUE(answered(page, 5));
  EXPECT_EQ(refresher.footerState(), LoadFooterState::noMore);
  EXPECT_EQ(tileIds(page).count("h3"), 1);
}

// A second load-more while a page is on its way asks and adds nothing; a refresh that
// overtakes one keeps the old list's page out and the paging on the refreshed list.
TEST_F(HistoryTest, OneLoadMoreAtATimeAndARefreshOvertakesOne) {
  auto held = std::make_shared<localbackend::HeldPages>();
  backend.on("/tweetLipsVideo/getAudioList", [held](const localbackend::Request& r) {
    const int asked = localbackend::HeldPages::pageOf(r);
    QJsonArray list;
    for (int i = 0; asked <= 3 && i < 2; ++i)
      list.append(QJsonObject{{"audio_id", QStringLiteral("p%1-%2").arg(asked).arg(i)}, {"type", "recording"}});
    Reply reply = Reply::ok(QJsonObject{{"list", list}});
    held->apply(asked, reply);
    return reply;
  });
  OralHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  ASSERT_TRUE(answered(page, 1));
  OralHistoryLogic& logic = *page->logic();
  const auto ids = [&] {
    QStringList out;
    for (const DubbingAudio& a : logic.state.list) out << a.audio_id;
    return out;
  };
  const auto pagesAsked = [&] {
    QStringList out;
    for (const auto& r : backend.requestsTo("/tweetLipsVideo/getAudioList")) out << r.bodyObject().value("page").toString();
    return out;
  };

  std::shared_ptr<localbackend::Gate> gate = held->hold(2);
  Task<> first = logic.loadMore();
  Task<> second = logic.loadMore();
  ASSERT_TRUE(until([&] { return pagesAsked().size() >= 2; }));
  gate->open();
  ASSERT_TRUE(until([&] { return first.isDone() && second.isDone(); }));
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2"})) << "page 2 asked once";
  EXPECT_EQ(ids(), (QStringList{"p1-0", "p1-1", "p2-0", "p2-1"})) << "and added once";
  EXPECT_EQ(logic.state.page, 3);

  gate = held->hold(3);
  Task<> stale = logic.loadMore();
  ASSERT_TRUE(until([&] { return pagesAsked().size() >= 3; }));
  Task<> refresh = logic.refreshList();
  ASSERT_TRUE(until([&] { return refresh.isDone(); }));
  gate->open();
  ASSERT_TRUE(until([&] { return stale.isDone(); }));
  EXPECT_EQ(ids(), (QStringList{"p1-0", "p1-1"})) << "the old list's page stays out";
  EXPECT_EQ(logic.state.page, 2);
  EXPECT_EQ(logic.state.refresher->footerState(), LoadFooterState::idle);
  Task<> next = logic.loadMore();
  ASSERT_TRUE(until([&] { return next.isDone(); }));
  EXPECT_EQ(pagesAsked().last(), "2") << "the paging goes on from the refreshed list";
  EXPECT_TRUE(until([&] { return tileIds(page) == QStringList{"p1-0", "p1-1", "p2-0", "p2-1"}; })) << "the tiles follow";
}

TEST_F(HistoryTest, EmptyViewTextsBeforeAndAfterTheFirstAnswer) {
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/tweetLipsVideo/getAudioList", [gate](const localbackend::Request&) {
    Reply r = Reply::ok(QJsonObject{{"list", QJsonArray{}}});
    r.gate = gate;
    return r;
  });
  OralHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  ASSERT_TRUE(until([&] { return backend.requestsTo("/tweetLipsVideo/getAudioList").size() == 1; }));
  ASSERT_TRUE(page->emptyView());
  EXPECT_EQ(page->emptyView()->title().value_or(""), "数据加载中...");
  EXPECT_FALSE(page->tipsLine()->isVisible());
  gate->open();
  ASSERT_TRUE(answered(page, 1));
  ASSERT_TRUE(page->emptyView());
  EXPECT_EQ(page->emptyView()->title().value_or(""), "暂无配音记录～");
}

TEST_F(HistoryTest, SwipeDeleteOfflineRefusedAndDone) {
  OralHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  ASSERT_TRUE(answered(page, 1));
  step(50);
  // No chosen audio: the id-less item is left out, every card swipes.
  EXPECT_EQ(tileIds(page), (QStringList{"h1", "h2", "h3", "h4", "h5"}));
  EXPECT_FALSE(page->selectedCard());

  // One open at a time; the action is 26 % of the card.
  SwipeDeleteRow* second = page->rows()[1];
  swipe(second);
  ASSERT_TRUE(second->isOpen());
  EXPECT_NEAR(second->deleteButton()->width(), second->width() * 0.26, 1.5);
  swipe(page->rows()[2]);
  EXPECT_FALSE(second->isOpen());
  EXPECT_TRUE(page->rows()[2]->isOpen());
  // A press beside the cards closes it.
  QTest::mouseClick(page->list()->content(), Qt::LeftButton, {}, QPoint(2, page->list()->content()->height() - 2));
  EXPECT_FALSE(page->rows()[2]->isOpen());

  // Offline: the card goes at once and comes back at its place.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/tweetLipsVideo/deleteAudio", [gate](const localbackend::Request&) {
    Reply r = Reply::ok();
    r.gate = gate;
    r.drop = Reply::Drop::BeforeReply;
    return r;
  });
  swipe(page->rows()[1]);
  page->rows()[1]->deleteButton()->click();
  ASSERT_TRUE(until([&] { return backend.requestsTo("/tweetLipsVideo/deleteAudio").size() == 1; }));
  EXPECT_EQ(tileIds(page), (QStringList{"h1", "h3", "h4", "h5"}));
  gate->open();
  ASSERT_TRUE(until([&] { return page->logic()->deletesEnded() == 1; }, 30000));
  EXPECT_EQ(tileIds(page), (QStringList{"h1", "h2", "h3", "h4", "h5"}));
  backend.on("/tweetLipsVideo/deleteAudio", {});
}

// The uncovered delete action is the history's own red in either theme; the window's picture
// goes to TAVRIN_SHOT_DIR when it is set.
TEST_F(HistoryTest, TheDeleteActionIsRedF5422AInBothThemes) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDarkTheme(dark);
    QApplication::setPalette(dark ? buildDarkTheme() : buildLightTheme());
    OralHistoryPage* page = openHistory();
    ASSERT_TRUE(page);
    ASSERT_TRUE(answered(page, 1));
    step(50);
    SwipeDeleteRow* row = page->rows()[1];
    swipe(row);
    ASSERT_TRUE(row->isOpen());
    step(50);
    const QImage image = window->grab().toImage();
    const QByteArray dir = qgetenv("TAVRIN_SHOT_DIR");
    if (!dir.isEmpty())
      image.save(QDir(QString::fromLocal8Bit(dir)).filePath(dark ? "oral_history_swiped_dark.png" : "oral_history_swiped_light.png"));
    QWidget* action = row->deleteButton();
    const QPoint corner = action->mapTo(window.get(), QPoint(2, 2));
    EXPECT_EQ(image.pixelColor(corner), QColor(0xF5, 0x42, 0x2A));
    router->back();
    step(400);
  }
  setDarkTheme(false);
  QApplication::setPalette(buildLightTheme());
}

TEST_F(HistoryTest, RefusedDeleteToastsAndADoneOneStaysGone) {
  OralHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  ASSERT_TRUE(answered(page, 1));
  step(50);
  // h5 is refused: toast, back at its place.
  swipe(page->rows()[4]);
  page->rows()[4]->deleteButton()->click();
  ASSERT_TRUE(until([&] { return page->logic()->deletesEnded() == 1; }));
  EXPECT_EQ(tileIds(page), (QStringList{"h1", "h2", "h3", "h4", "h5"}));
  EXPECT_TRUE(toasts.contains("该配音正在使用中，无法删除"));
  // h2 goes, also after a refresh.
  swipe(page->rows()[1]);
  page->rows()[1]->deleteButton()->click();
  ASSERT_TRUE(until([&] { return page->logic()->deletesEnded() == 2; }));
  EXPECT_EQ(tileIds(page), (QStringList{"h1", "h3", "h4", "h5"}));
  page->logic()->refreshList();
  ASSERT_TRUE(answered(page, 2));
  EXPECT_EQ(tileIds(page), (QStringList{"h1", "h3", "h4", "h5"}));
}

TEST_F(HistoryTest, AudioDataOfAnotherTypeChoosesNothing) {
  RouteArgs args;
  args.insert(QStringLiteral("audio_data"), QStringLiteral("h3"));
  [](HistoryTest* f, RouteArgs a) -> Task<> { co_await f->router->toNamed(QStringLiteral("/aiVideoOralHistory"), a); }(this, args);
  OralHistoryPage* page = nullptr;
  ASSERT_TRUE(until([&] { return (page = shown<OralHistoryPage>()) && page->logic()->answersHandled() == 1; }));
  EXPECT_FALSE(page->logic()->state.selected);
  EXPECT_FALSE(page->selectedCard());
  EXPECT_EQ(tileIds(page).first(), "h1");
}

TEST_F(HistoryTest, ChoosingClosesWithTheAudio) {
  OralHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  ASSERT_TRUE(answered(page, 1));
  step(50);
  // A tap on the card's texts (the row takes the press).
  SwipeDeleteRow* row = page->rows()[2];
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
  ASSERT_TRUE(until([&] { return !results.isEmpty(); }));
  ASSERT_TRUE(results.last().canConvert<DubbingAudio>());
  EXPECT_EQ(results.last().value<DubbingAudio>().audio_id, "h3");
}

TEST_F(HistoryTest, OnePlayerForAllTiles) {
  OralHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  ASSERT_TRUE(answered(page, 1));
  step(50);
  auto tileOf = [&](const QString& id) { return page->tiles()[tileIds(page).indexOf(id)]; };
  auto marks = [&] {
    QStringList m;
    for (DubbingAudioTile* t : page->tiles())
      if (t->mark() != DubbingAudioTile::Mark::play) m << t->audio().audio_id + (t->mark() == DubbingAudioTile::Mark::pause ? "=pause" : "=load");
    return m;
  };
  const QString playerId = page->playback().player()->playerId();
  // The control inside a swipe row: a tap on it plays, not chooses.
  SwipeDeleteRow* row = page->rows()[0];
  const QPoint control = tileOf("h1")->playControl()->mapTo(row, tileOf("h1")->playControl()->rect().center());
  QTest::mouseClick(row, Qt::LeftButton, {}, control);
  ASSERT_TRUE(until([&] { return marks() == QStringList{"h1=pause"}; }));
  EXPECT_TRUE(results.isEmpty());
  ASSERT_EQ(player->named("setSourceUrl").size(), 1);
  EXPECT_TRUE(player->named("setSourceUrl")[0].args.value("url").toString().endsWith("/voice/sample/h1.wav"));

  // The playing tile again: paused, the source kept.
  tileOf("h1")->playControl()->click();
  ASSERT_TRUE(until([&] { return player->named("pause").size() == 1; }));
  player->sendState(playerId, "paused");
  ASSERT_TRUE(until([&] { return marks().isEmpty(); }));
  EXPECT_EQ(player->named("setSourceUrl").size(), 1);

  // Another tile: its address replaces the first, loading until it is set.
  player->holdSources = true;
  tileOf("h2")->playControl()->click();
  ASSERT_TRUE(until([&] { return player->heldSources.size() == 1; }));
  EXPECT_EQ(marks(), QStringList{"h2=load"});
  player->holdSources = false;
  player->heldSources.takeFirst()(tavrin::ChannelReply::success());
  ASSERT_TRUE(until([&] { return marks() == QStringList{"h2=pause"}; }));
  EXPECT_TRUE(player->named("setSourceUrl").last().args.value("url").toString().endsWith("/voice/sample/h2.wav"));
}

TEST_F(HistoryTest, TileScrolledNearlyOutOfViewCallsOnHidden) {
  auto* box = new QWidget(window.get());
  box->setGeometry(0, 0, 600, 400);
  box->show();
  int hidden = 0;
  DubbingAudioTile::Callbacks cb;
  cb.onHidden = [&] { ++hidden; };
  DubbingAudio a = historyAudio(QStringLiteral("v1"));
  auto* tile = new DubbingAudioTile(a, true, cb, box);
  tile->setGeometry(0, 0, 600, 200);
  tile->show();
  ASSERT_TRUE(until([&] { return tile->nameLabel()->isVisible(); }));
  step(100);
  EXPECT_EQ(hidden, 0);
  EXPECT_TRUE(tile->changeChip());
  // Slide it up until a fifth of the name or less is left inside the box.
  const QLabel* name = tile->nameLabel();
  const int nameTop = name->mapTo(box, QPoint(0, 0)).y();
  tile->move(0, -(nameTop + name->height() * 82 / 100));
  ASSERT_TRUE(until([&] { return hidden >= 1; }));
  delete box;
}
