// The segment editor offscreen against the local back end under FakeClock: the marks and the
// check dialog, the replace-all, typing rules, the re-cut and the submission with its route
// changes, and the answers of the wrong kind.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_cut_logic.h"
#include "app/features/storyboard/ai_video_cut_page.h"
#include "app/features/storyboard/ai_video_cut_replace.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/keyboard_hook.h"
#include "app/shell/theme.h"
#include "app/widgets/dialogs/replace_check_dialog.h"
#include "tests/backend/storyboard_studio.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// The re-cut runs first on every next, and a submission follows only when its answer has no
// flagged words. The type picks the path: text2video goes to submitText2Video and videomix to
// submitVideoMix. The same strings serve to script replies and to count requests.
const QString kRecut = QStringLiteral("/tweetText2Video/textCutting");
const QString kSubmitT2v = QStringLiteral("/tweetText2Video/submitText2Video");
const QString kSubmitMix = QStringLiteral("/tweetText2Video/submitVideoMix");

ModuleInfo cutModule(const QString& type) {
  ModuleInfo m;
  m.type = type;
  m.from = QStringLiteral("create");
  m.title = QStringLiteral("AI文字成片");
  return m;
}

// Fills the fields of both types at once, style_id as well as material_id and bgt_params. A
// submission body that lacks one of them has therefore had it left out on purpose, not for want of
// a value.
AVTCPostDataPtr cutPostData(const QString& type) {
  auto p = std::make_shared<AVTCPostData>();
  p->title = QStringLiteral("原标题");
  p->text = QStringLiteral("原文");
  p->bgm_id = QStringLiteral("b2");
  p->bgm_volumex = QStringLiteral("0.8");
  p->commentator_id = QStringLiteral("c2");
  p->voice_speed = QStringLiteral("1.0");
  p->style_id = QStringLiteral("st1");
  p->size_id = QStringLiteral("s1");
  p->material_id = QStringLiteral("m1");
  p->bgt_params = QStringLiteral("{\"bgt_id\":\"g1\"}");
  p->title_params = QStringLiteral("{}");
  p->subtitle_params = QStringLiteral("{}");
  p->type = type;
  p->from = QStringLiteral("create");
  p->xiaoshuo_id = QStringLiteral("x9");
  return p;
}

// Runs the real editor page in a real router, with the time, the server and the look of the
// overlays replaced. Time moves only through clock->advance(), except in the helpers that pump or
// wait in real time, so delays can be tested to the millisecond.
class AiVideoCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made before the router and the window and released after them in TearDown, so that whatever
    // they time still has its clock.
    clock = std::make_unique<FakeClock>();
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    AppLogic::ensureRegistered();
    window = std::make_unique<QWidget>();
    window->resize(1000, 800);
    Units::setScale(0.5);
    OverlayHost::install(window.get());
    OverlayLook look;
    look.toast = [this](const QString& text) -> QWidget* {
      // Toasts are collected as text; the widget handed back is only a blank stand for the overlay
      // host to show.
      toasts << text;
      return new QWidget;
    };
    look.loading = [this]() -> QWidget* {
      auto* w = new QWidget;
      ++loadingShown;
      // Counted when the widget is destroyed rather than when closing is asked for, so equal
      // counters mean the overlay is really gone. The lambda refers to the fixture, so these
      // widgets must die before it does.
      QObject::connect(w, &QObject::destroyed, [this] { ++loadingGone; });
      return w;
    };
    setOverlayLook(look);
    RouteTable table;
    // /nav is the floor of the stack; tests that loop go back to depth 1 between rows. The editor
    // itself is built by the application's own route entry, so its handling of the arguments is
    // tested too.
    table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none)
        .add("/aiVideoCut", appRoutes().find("/aiVideoCut")->build, Transition::none);
    // Routes the flow passes through or ends on. Each build is noted with its arguments in opened
    // and gives a plain Page, so none of the real pages is needed.
    for (const char* name : {"/aiVideoDetail", "/toolHistory", "/toolGenerate", "/aiVideoTextCreate"}) {
      const QString route = QString::fromLatin1(name);
      // route is captured by copy because the builder runs long after this loop variable is gone.
      table.add(route, [this, route](const RouteArgs& a) -> Page* {
        opened.append({route, a});
        return new Page(a);
      }, Transition::none);
    }
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/nav"));
    window->show();
  }
  void TearDown() override {
    // Overlays go first, while the router and the window they lie over still exist.
    if (overlayHost()) overlayHost()->closeAll();
    router.reset();
    // Widgets given to deleteLater() would otherwise wait for an event loop. Sending their
    // deletion now lets the destroyed handlers run while the counters are still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    setRouter(nullptr);
    // The look's functions hold this fixture's address, so they must not stay installed for the
    // next test.
    setOverlayLook({});
    testsupport::disconnectClient(backend);
    clock.reset();
  }
  // A cut as the local back end signs it.
  static CutSegmentsPtr serverCut(const QString& title, const QString& text) {
    // Taken from the back end's own signer because the re-cut refuses a cut with a wrong sign.
    // Going through fromJson gives the page the same kind of object as a real answer would.
    return std::make_shared<CutSegments>(CutSegments::fromJson(localbackend::StoryboardStudio::signedCut(title, text)));
  }
  struct Opened {
    CutSegmentsPtr cut;
    AVTCPostDataPtr post;
    std::shared_ptr<VideoWorksInfo> local;
  };
  // Opens the editor with the arguments of its route and returns it ready, or null when it never
  // came up, so callers assert on the result. Passing nullopt for title leaves out titleModel, and
  // withModule false leaves out module_info; the page then falls back to its own handling of a
  // missing argument.
  AiVideoCutPage* openEditor(CutSegmentsPtr cut, const QString& type = QStringLiteral("text2video"),
                             std::optional<TextConfig> title = TextConfig{12, {}, 40, 90}, bool withModule = true) {
    post = cutPostData(type);
    local = std::make_shared<VideoWorksInfo>();
    // Cover and sizes are handed over here only to be found again in the artinfo given to the
    // detail page.
    local->video_cover_url = QStringLiteral("http://127.0.0.1/cover.png");
    local->video_width = local->img_width = QStringLiteral("1080");
    local->video_height = local->img_height = QStringLiteral("1920");
    RouteArgs args;
    if (title) args.insert("titleModel", QVariant::fromValue(*title));
    args.insert("postData", QVariant::fromValue(post));
    args.insert("segments", QVariant::fromValue(cut));
    if (withModule) args.insert("module_info", QVariant::fromValue(cutModule(type)));
    args.insert("local_artInfo", QVariant::fromValue(local));
    router->toNamed(QStringLiteral("/aiVideoCut"), args);
    AiVideoCutPage* page = nullptr;
    pumpUntil([&] {
      // The cast also fails while another page is still on top, which keeps the pump waiting for
      // the editor.
      page = dynamic_cast<AiVideoCutPage*>(router->top().widget);
      return page != nullptr;
    });
    if (page) clock->advance(Clock::kFrameMs);  // the controller is ready after the first frame
    return page;
  }
  int openOf(const QString& group) {
    int n = 0;
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.group() == group) ++n;
    return n;
  }
  // Waits until the page is at rest: not busy, no loading overlay.
  bool settled(AiVideoCutPage* page) {
    // The two counters are also equal before any overlay was shown, so isBusy() has to be asked as
    // well.
    return pumpUntil([&] { return !page->logic()->isBusy() && loadingShown == loadingGone; });
  }
  // nextButton() is a wrapper; the part that takes the click is the button inside it.
  void tapNext(AiVideoCutPage* page) { page->nextButton()->findChild<QAbstractButton*>()->click(); }

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QStringList toasts;
  int loadingShown = 0, loadingGone = 0;
  QList<std::pair<QString, RouteArgs>> opened;
  AVTCPostDataPtr post;
  std::shared_ptr<VideoWorksInfo> local;
};

TEST_F(AiVideoCutTest, FlaggedWordsAreMarkedAndReported300msAfterReady) {
  AiVideoCutPage* page = openEditor(serverCut(QStringLiteral("最好的标题"), QStringLiteral("这是最好的一天。我们第一次见面。")));
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->titleSection()->isVisibleTo(page));
  EXPECT_EQ(flaggedCount(page->titleBox()->parts()), 1);
  ASSERT_TRUE(page->segmentBox(0));
  // One hit each for 最好 and 第一. Both sentences are in the first segment, so with the title's
  // single hit the dialog's total is 1 + 2 = 3.
  EXPECT_EQ(flaggedCount(page->segmentBox(0)->parts()), 2);
  // Five characters typed out of the 12 that openEditor passes as the title's limit.
  EXPECT_EQ(page->titleCounter()->text(), "5/12");
  EXPECT_EQ(openOf("replace_check"), 0);
  // One millisecond short of the delay, then one more, pins the moment exactly. The delay counts
  // from the frame that openEditor has already advanced.
  clock->advance(AiVideoCutLogic::kForbiddenCheckDelayMs - 1);
  EXPECT_EQ(openOf("replace_check"), 0) << "not before 300 ms";
  clock->advance(1);
  EXPECT_EQ(openOf("replace_check"), 1);
  EXPECT_EQ(replaceCheckCount(), 3) << "title hit first, then the segments";
  // The flagged piece is drawn red.
  const QImage shot = page->segmentBox(0)->grab().toImage();
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // Loose bounds, because glyph edges are blended with the background; asking for more than
      // ten such pixels keeps a stray one from passing.
      if (c.red() > 200 && c.green() < 140 && c.blue() < 110) ++red;
    }
  EXPECT_GT(red, 10);
}

TEST_F(AiVideoCutTest, CleanCutShowsNoDialogAndAnEmptyTitleNoBox) {
  AiVideoCutPage* page = openEditor(serverCut(QString(), QStringLiteral("春天来了。")));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->titleSection()->isVisibleTo(page));
  EXPECT_EQ(flaggedCount(page->segmentBox(0)->parts()), 0);
  // Far beyond the 300 ms of the check, so a dialog that was merely late would show up here.
  clock->advance(1000);
  EXPECT_EQ(openOf("replace_check"), 0);
  EXPECT_FALSE(page->logic()->checkForbiddenWords());
  // The key must be there with an empty string. A missing key would give an undefined value, which
  // does not equal a string.
  EXPECT_EQ(page->logic()->buildSubmitBody().value("title"), QJsonValue(QString()));
}

// Calls the logic without a page, on state filled by hand. Example: the title 最好 has one hit and
// the text 最好最好 two, which gives 3. When words exist but none is found, the number of words is
// given, so two unmatched words report 2.
TEST_F(AiVideoCutTest, CountRulesOfTheCheck) {
  struct Row {
    const char* name;
    QStringList words;
    QString title;
    QStringList texts;
    int want;  // -1: no dialog
  };
  const Row rows[] = {
      {"no words", {}, "最好", {"最好"}, -1},
      {"empty title not searched", {"最好"}, "", {"最好的"}, 1},
      {"title counts first", {"最好"}, "最好", {"最好最好"}, 3},
      {"words found nowhere give their number", {"最好", "第一"}, "标题", {"平常的话"}, 2},
      {"one word three times", {"好"}, "", {"好好好"}, 3},
      {"only empty words", {""}, "", {"平常"}, -1},
  };
  for (const Row& r : rows) {
    auto cut = std::make_shared<CutSegments>();
    cut->words = r.words;
    cut->title = r.title;
    for (const QString& t : r.texts) cut->text.append({t, t.size(), 150});
    AiVideoCutLogic logic;
    logic.state.segments = cut;
    // The title is set in the edited title state as well as in the cut, as the page would hold
    // both.
    logic.state.titleSegment.text = r.title;
    // A dialog left from the row before would be counted in the rows that expect none.
    if (overlayHost()) overlayHost()->closeAll();
    const bool shown = logic.checkForbiddenWords();
    EXPECT_EQ(shown, r.want >= 0) << r.name;
    if (r.want >= 0) EXPECT_EQ(replaceCheckCount(), r.want) << r.name;
    if (r.want < 0) EXPECT_EQ(openOf("replace_check"), 0) << r.name;
  }
}

TEST_F(AiVideoCutTest, WithoutSegmentsTheSplitIsEmptyAndTheTitleCounterZero) {
  // An empty cut and no titleModel together: no cards are made, and the title limit falls back to
  // 7 in place of the 12 used elsewhere.
  AiVideoCutPage* page = openEditor(std::make_shared<CutSegments>(), "text2video", std::nullopt);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->segmentCardCount(), 0);
  EXPECT_EQ(page->logic()->state.titleSegment.max_length, 7);
  EXPECT_EQ(page->titleCounter()->text(), "0/7");
}

// The count covers title and segments together and is taken before cutting to the limit. Example:
// xaxax with x to yyy makes yyyayyyayyy, which is cut at 6 to yyyayy, yet all 3 replacements
// count. In the pair row, a and two emoji make 1 + 2 + 2 = 5 UTF-16 units; a limit of 3 keeps a
// and one whole emoji.
TEST_F(AiVideoCutTest, ReplaceAll) {
  struct Row {
    const char* name;
    QString title;
    QStringList texts;
    qint64 max;
    QString src, dst;
    int count;
    QString wantTitle;
    QStringList wantTexts;
  };
  const Row rows[] = {
      {"not found", "标题", {"一二三"}, 150, "四", "五", 0, "标题", {"一二三"}},
      {"same text still counts", "好标题", {"好好"}, 150, "好", "好", 3, "好标题", {"好好"}},
      {"empty replacement deletes", "最好标题", {"最好的最好"}, 150, "最好", "", 3, "标题", {"的"}},
      {"no overlap", "", {"aaa"}, 150, "aa", "b", 1, "", {"ba"}},
      {"over-long is cut and still counts", "", {"xaxax"}, 6, "x", "yyy", 3, "", {"yyyayy"}},
      {"cut keeps a pair whole", "", {"ab"}, 3, "b", "😀😀", 1, "", {"a😀"}},
      {"empty title left alone", "", {"abc"}, 150, "b", "B", 1, "", {"aBc"}},
  };
  for (const Row& r : rows) {
    AiVideoCutLogic logic;
    auto cut = std::make_shared<CutSegments>();
    cut->title = r.title;
    // 42 fits none of the texts, so the last check of the row would notice if replaceText
    // recomputed the length.
    for (const QString& t : r.texts) cut->text.append({t, 42, r.max});
    logic.state.segments = cut;
    logic.state.titleSegment.text = r.title;
    logic.state.titleConfig.max_length = 12;
    EXPECT_EQ(logic.replaceText(r.src, r.dst), r.count) << r.name;
    EXPECT_EQ(logic.state.titleSegment.text, r.wantTitle) << r.name;
    QStringList texts;
    for (const CutSegment& s : cut->text) texts << s.text;
    EXPECT_EQ(texts, r.wantTexts) << r.name;
    EXPECT_EQ(cut->text[0].cur_length, 42) << r.name << ": cur_length goes back as it came";
  }
}

TEST_F(AiVideoCutTest, ReplaceDialogFlowAndResult200msLater) {
  AiVideoCutPage* page = openEditor(serverCut(QStringLiteral("标题"), QStringLiteral("这是最好的一天。")));
  ASSERT_TRUE(page);
  // Moves past the 300 ms check that follows opening, so its dialog is already up and gets closed
  // here instead of appearing in the middle of the flow.
  clock->advance(400);
  overlayHost()->closeAll();
  // An empty search: the dialog closes, nothing changes, no result.
  page->replaceButton()->findChild<QAbstractButton*>()->click();
  ASSERT_EQ(openOf("text_replace"), 1);
  MDTextReplace::confirm();
  // Well beyond the 200 ms after which a result would appear, so its absence is meaningful.
  clock->advance(1000);
  EXPECT_EQ(openOf("text_replace"), 0);
  EXPECT_EQ(openOf("text_replace_result"), 0);
  EXPECT_EQ(page->logic()->state.segments->text[0].text, QStringLiteral("这是最好的一天。"));

  page->replaceButton()->findChild<QAbstractButton*>()->click();
  // Looked up after the second opening, by object name under the window, because the dialog's
  // fields exist only while it is being shown.
  auto* src = window->findChild<QLineEdit*>(QStringLiteral("text_replace_src"));
  auto* dst = window->findChild<QLineEdit*>(QStringLiteral("text_replace_dst"));
  ASSERT_TRUE(src && dst);
  src->setText(QStringLiteral("最好"));
  dst->setText(QStringLiteral("很好"));
  window->findChild<QAbstractButton*>(QStringLiteral("text_replace_confirm"))->click();
  // The text changes at once on confirm; only the result dialog waits for the 200 ms.
  EXPECT_EQ(page->logic()->state.segments->text[0].text, QStringLiteral("这是很好的一天。"));
  EXPECT_EQ(flaggedCount(page->segmentBox(0)->parts()), 0) << "the mark follows the text";
  clock->advance(199);
  EXPECT_EQ(openOf("text_replace_result"), 0);
  clock->advance(1);
  EXPECT_EQ(openOf("text_replace_result"), 1);
  EXPECT_EQ(replaceResultCount(), 1);
  overlayHost()->closeAll();

  // Left with Esc after typing: the next opening starts empty.
  page->replaceButton()->findChild<QAbstractButton*>()->click();
  window->findChild<QLineEdit*>(QStringLiteral("text_replace_src"))->setText(QStringLiteral("很好"));
  // Leaves the dialog by the back path, without a confirm, so the typed search text has to be
  // dropped on its own.
  overlayHost()->handleBackRequest();
  page->replaceButton()->findChild<QAbstractButton*>()->click();
  EXPECT_TRUE(MDTextReplace::src().isEmpty());
  MDTextReplace::confirm();
  // Had the old search survived, this confirm would have replaced 很好 with nothing and left 这是的一天。
  EXPECT_EQ(page->logic()->state.segments->text[0].text, QStringLiteral("这是很好的一天。"));
}

TEST_F(AiVideoCutTest, EditingOneTextAtATimeDropsLineBreaksAndStopsAtTheLimit) {
  auto cut = serverCut(QStringLiteral("标题"), QStringLiteral("第一段。"));
  // A second segment with 3 characters and a limit of 6, small enough for the limit to be reached
  // with a few insertions.
  cut->text.append({QStringLiteral("第二段"), 3, 6});
  AiVideoCutPage* page = openEditor(cut);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->segmentBox(1));
  QTest::mouseClick(page->segmentBox(0), Qt::LeftButton);
  EXPECT_TRUE(page->segmentBox(0)->editing());
  QTest::mouseClick(page->segmentBox(1), Qt::LeftButton);
  EXPECT_FALSE(page->segmentBox(0)->editing()) << "one text in edit mode at a time";
  ASSERT_TRUE(page->segmentBox(1)->editing());
  QTextEdit* field = page->segmentBox(1)->field();
  ASSERT_TRUE(field);
  field->moveCursor(QTextCursor::End);
  // Line breaks before and after one character: only 好 may remain, which takes the length from 3
  // to 4.
  QGuiApplication::clipboard()->setText(QStringLiteral("\n好\r\n"));
  field->paste();
  EXPECT_EQ(page->logic()->state.segments->text[1].text, QStringLiteral("第二段好"));
  EXPECT_EQ(page->segmentCounter(1)->text(), "4/6");
  // Room for two of these four: 4 + 2 reaches the limit of 6, so 一二 stay and 三四 are dropped
  // instead of the whole insertion being refused.
  field->insertPlainText(QStringLiteral("一二三四"));
  EXPECT_EQ(page->logic()->state.segments->text[1].text, QStringLiteral("第二段好一二"));
  EXPECT_EQ(page->segmentCounter(1)->text(), "6/6");
  field->insertPlainText(QStringLiteral("多"));
  EXPECT_EQ(page->logic()->state.segments->text[1].text, QStringLiteral("第二段好一二")) << "past the limit adds nothing";
  // One unit of room left: a character of two units does not fit, and is not cut in half.
  QTextCursor end = field->textCursor();
  end.movePosition(QTextCursor::End);
  end.deletePreviousChar();
  // The field works with its own cursor, so it is moved to the end as well; the next insertion
  // then lands after the remaining five characters.
  field->setTextCursor(end);
  ASSERT_EQ(page->logic()->state.segments->text[1].text, QStringLiteral("第二段好一"));
  // The emoji takes two UTF-16 units, and 5 + 2 would be 7 against a limit of 6.
  field->insertPlainText(QStringLiteral("😀"));
  EXPECT_EQ(page->logic()->state.segments->text[1].text, QStringLiteral("第二段好一"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(page->segmentBox(1)->editing()) << "Enter is done";
  // A tap beside the texts ends editing and takes the focus.
  QTest::mouseClick(page->segmentBox(0), Qt::LeftButton);
  ASSERT_TRUE(page->segmentBox(0)->editing());
  // Five pixels in from the left and up from the bottom of the content lies outside the text
  // boxes.
  QTest::mouseClick(page->body()->widget(), Qt::LeftButton, {}, QPoint(5, page->body()->widget()->height() - 5));
  EXPECT_FALSE(page->segmentBox(0)->editing());
  EXPECT_FALSE(page->segmentBox(0)->field()->hasFocus());
  // The title edit goes under "title"; the cut's own title stays inside "text".
  QTest::mouseClick(page->titleBox(), Qt::LeftButton);
  page->titleBox()->field()->moveCursor(QTextCursor::End);
  page->titleBox()->field()->insertPlainText(QStringLiteral("新第一"));
  QTest::keyClick(page->titleBox()->field(), Qt::Key_Return);
  // 第一 is among the cut's words because the back end flagged it in the first segment; the title is
  // matched against that same list.
  EXPECT_EQ(flaggedCount(page->titleBox()->parts()), 1) << "a flagged word typed is marked once editing ends";
  const QJsonObject body = page->logic()->buildSubmitBody();
  EXPECT_EQ(body.value("title").toString(), QStringLiteral("标题新第一"));
  // The text value is a JSON document held in a string, so it has to be parsed a second time to
  // reach its title.
  EXPECT_EQ(QJsonDocument::fromJson(body.value("text").toString().toUtf8()).object().value("title").toString(),
            QStringLiteral("标题"));
}

TEST_F(AiVideoCutTest, CardsAreBuiltAsTheyScrollInAndKeepTheirEdits) {
  auto cut = std::make_shared<CutSegments>();
  // Long enough texts and enough of them that the list is many times the height of the view;
  // otherwise all the cards would be built at once and the bound below would fail.
  for (int i = 0; i < 60; ++i) cut->text.append({QStringLiteral("第%1段的文字，写得长一点好让卡片有高度。").arg(i), 20, 150});
  AiVideoCutPage* page = openEditor(cut);
  ASSERT_TRUE(page);
  ASSERT_TRUE(pumpUntil([&] { return page->builtCardCount() > 0; }));
  EXPECT_LT(page->builtCardCount(), 60) << "only the cards near the view are built";
  QTest::mouseClick(page->segmentBox(0), Qt::LeftButton);
  page->segmentBox(0)->field()->insertPlainText(QStringLiteral("改"));
  // Only the address is kept, to compare identity after scrolling: a second editor for the same
  // segment would have lost the caret and the edit state.
  const SegmentEditor* first = page->logic()->state.segmentEditors.at(0).get();
  QScrollBar* bar = page->body()->verticalScrollBar();
  // Scrolled through page by page, every card is built on the way.
  ASSERT_TRUE(pumpUntil([&] {
    // Moves one page for each poll. A jump straight to the end would pass over the middle cards
    // without ever bringing them into view.
    bar->setValue(bar->value() + bar->pageStep());
    return page->builtCardCount() == 60;
  }));
  bar->setValue(0);
  EXPECT_EQ(page->logic()->state.segmentEditors.at(0).get(), first) << "an editor is made once";
  // The mouse click decides where the caret stands, so the insertion is accepted at either end of
  // the text.
  EXPECT_TRUE(page->logic()->state.segments->text[0].text.startsWith(QStringLiteral("改")) ||
              page->logic()->state.segments->text[0].text.endsWith(QStringLiteral("改")));
  EXPECT_EQ(page->segmentBox(0)->field()->toPlainText(), page->logic()->state.segments->text[0].text);
}

// A theme switch under the open editor recolours what it had picked: the page, the list and
// the bottom bar behind the buttons, the labels and counters, and the text of a field in use.
TEST_F(AiVideoCutTest, AThemeSwitchWhileOpenRecoloursTheEditor) {
  // A known starting point, so that the first step of the loop, to dark, is a real change and not
  // a repeat.
  applyThemeMode(QStringLiteral("light"));
  AiVideoCutPage* page = openEditor(serverCut(QStringLiteral("标题"), QStringLiteral("春天来了。夏天也来了。")));
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->segmentBox(0));
  // Editing is started before the switch because a field in use holds its own palette, which has
  // to follow too.
  QTest::mouseClick(page->segmentBox(0), Qt::LeftButton);
  ASSERT_TRUE(page->segmentBox(0)->field());
  auto* bar = page->findChild<QWidget*>(QStringLiteral("cut_bar"));
  auto* content = page->findChild<QWidget*>(QStringLiteral("cut_content"));
  auto* label = page->findChild<QLabel*>(QStringLiteral("cut_card_label"));
  ASSERT_TRUE(bar && content && label);
  // Dark, then back to light: colours picked once would fail the first step, and colours that
  // change only in one direction the second. The loop also ends with the light theme it began
  // with.
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "to dark" : "to light");
    applyThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // Gives the widgets a chance to handle their palette and style events before the picture is
    // taken.
    QCoreApplication::processEvents();
    const std::string pageColour = dark ? "#121212" : "#ffffff";
    auto name = [](const QColor& c) { return c.name().toStdString(); };
    const QImage shot = page->grab().toImage();
    // Two pixels from the left edge at half height, away from the buttons, so the bar's own
    // background is read.
    EXPECT_EQ(name(shot.pixelColor(bar->mapTo(page, QPoint(2, bar->height() / 2)))), pageColour) << "the bottom bar";
    EXPECT_EQ(name(shot.pixelColor(content->mapTo(page, QPoint(2, content->height() - 2)) -
                                   QPoint(0, page->body()->verticalScrollBar()->value()))),
              pageColour)
        << "the list";
    EXPECT_EQ(name(shot.pixelColor(2, page->height() / 2)), pageColour) << "the page";
    // Text colours are read from the palette, not the picture, since drawn glyphs are blended at
    // their edges.
    EXPECT_EQ(name(label->palette().color(QPalette::WindowText)), dark ? "#8e8e93" : "#999999");
    EXPECT_EQ(name(page->titleCounter()->palette().color(QPalette::WindowText)), dark ? "#8e8e93" : "#999999");
    EXPECT_EQ(name(page->segmentBox(0)->field()->palette().color(QPalette::Text)), dark ? "#ededed" : "#222222");
  }
}

TEST_F(AiVideoCutTest, KeyboardInsetLengthensTheEndAndItsClosingEndsEditing) {
  AiVideoCutPage* page = openEditor(serverCut(QString(), QStringLiteral("一段。")));
  ASSERT_TRUE(page);
  setKeyboardInset(300);
  // The page follows the inset with a delay. It must have seen 300 before the later 0, because it
  // is the change from open to closed that ends editing.
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    return page->keyboardInsetSeen() == 300;
  }));
  QTest::mouseClick(page->segmentBox(0), Qt::LeftButton);
  ASSERT_TRUE(page->segmentBox(0)->editing());
  setKeyboardInset(0);
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    return page->keyboardInsetSeen() == 0;
  }));
  // Nothing else touched the box after the click, so the closing keyboard alone has ended the
  // edit.
  EXPECT_FALSE(page->segmentBox(0)->editing());
}

TEST_F(AiVideoCutTest, ARecutWithMoreSegmentsAddsCards) {
  // Scripted answer with three segments and one flagged word, in place of the back end's own cut.
  // The page starts with a single segment, so the cards must grow from one to three.
  backend.on(kRecut.toStdString(), [](const Request&) {
    QJsonArray pieces;
    for (const char* t : {"第一段最好。", "第二段。", "第三段。"})
      pieces.append(QJsonObject{{"text", t}, {"cur_length", 4}, {"max_length", 150}});
    return Reply::ok(QJsonObject{{"segments", QJsonObject{{"words", QJsonArray{"最好"}}, {"text", pieces}, {"title", ""}, {"sign", "s"}}}});
  });
  AiVideoCutPage* page = openEditor(serverCut(QString(), QStringLiteral("一段。")));
  ASSERT_TRUE(page);
  tapNext(page);
  ASSERT_TRUE(pumpUntil([&] { return page->segmentCardCount() == 3 && page->builtCardCount() == 3; }));
  ASSERT_TRUE(settled(page));
  EXPECT_EQ(flaggedCount(page->segmentBox(0)->parts()), 1) << "the new words are marked";
  EXPECT_EQ(openOf("replace_check"), 1);
  // The flagged word in the new cut stops the flow at the dialog, before any submission.
  EXPECT_EQ(backend.requestCount(kSubmitT2v.toStdString()), 0u);
}

TEST_F(AiVideoCutTest, NextWithWordsLeftShowsTheDialogAndSubmitsNothing) {
  AiVideoCutPage* page = openEditor(serverCut(QStringLiteral("标题"), QStringLiteral("这是最好的一天。")));
  ASSERT_TRUE(page);
  clock->advance(400);
  // Removes the dialog that the opening check showed, so the one counted later must come from
  // next.
  overlayHost()->closeAll();
  tapNext(page);
  tapNext(page);  // a double next posts one re-cut
  ASSERT_TRUE(settled(page));
  EXPECT_EQ(backend.requestCount(kRecut.toStdString()), 1u);
  EXPECT_EQ(openOf("replace_check"), 1);
  EXPECT_EQ(backend.requestCount(kSubmitT2v.toStdString()), 0u);
  const QJsonObject sent = backend.requestsTo(kRecut.toStdString()).front().bodyObject();
  // The cut travels as a string, so it is parsed again; a filled sign shows that the page passed
  // on what the back end needs to accept it.
  EXPECT_FALSE(QJsonDocument::fromJson(sent.value("text").toString().toUtf8()).object().value("sign").toString().isEmpty())
      << "the cut goes back as its JSON text";
  EXPECT_EQ(sent.value("type").toString(), "text2video");
}

// Runs both types through the whole way: re-cut, submission, then the route change. Each row
// starts from the same stack and from empty records, which the end of the loop restores.
TEST_F(AiVideoCutTest, CleanCutSubmitsOnceAndOpensTheDetail) {
  struct Row {
    const char* type;
    QString path;
  };
  for (const Row& r : {Row{"text2video", kSubmitT2v}, Row{"videomix", kSubmitMix}}) {
    backend.clearRequests();
    // Cleared before the stack is built, and those three pages append to it again. That is why the
    // wait below looks at the last entry and not just for a non-empty list.
    opened.clear();
    router->toNamed(QStringLiteral("/toolHistory"));
    router->toNamed(QStringLiteral("/toolGenerate"));
    router->toNamed(QStringLiteral("/aiVideoTextCreate"));
    AiVideoCutPage* page = openEditor(serverCut(QStringLiteral("标题"), QStringLiteral("春天来了，花开满城。")), r.type);
    ASSERT_TRUE(page) << r.type;
    // Taken before next, because the answer to the re-cut replaces the segments and their text
    // afterwards.
    const QString cutText = page->logic()->state.segments->toText();
    // Must exist before the tap, as it has to be there when the message is written.
    LogCapture logs;
    tapNext(page);
    ASSERT_TRUE(pumpUntil([&] { return !opened.isEmpty() && opened.last().first == "/aiVideoDetail"; })) << r.type;
    EXPECT_EQ(backend.requestCount(r.path.toStdString()), 1u) << r.type;
    const QJsonObject body = backend.requestsTo(r.path.toStdString()).front().bodyObject();
    const bool mix = QLatin1String(r.type) == QLatin1String("videomix");
    // Each type leaves out the other's keys: text2video sends style_id without material_id and
    // bgt_params, videomix the reverse. The back end refuses a body that mixes them.
    EXPECT_EQ(body.contains("style_id"), !mix) << r.type;
    EXPECT_EQ(body.contains("material_id"), mix) << r.type;
    EXPECT_EQ(body.contains("bgt_params"), mix) << r.type;
    // The re-cut's cut, in the writer's exact text.
    const QJsonObject recut = backend.requestsTo(kRecut.toStdString()).front().bodyObject();
    EXPECT_EQ(recut.value("text").toString(), cutText) << r.type;
    // QJsonObject keeps its keys sorted and would put text before words, so this prefix proves
    // that the cut's own writer set the order. The empty words list is also what let the
    // submission go ahead.
    EXPECT_TRUE(body.value("text").toString().startsWith(QStringLiteral("{\"words\":[],\"text\":[{\"text\":"))) << r.type;
    EXPECT_EQ(body.value("xiaoshuo_id").toString(), "x9");
    // The detail page takes the place of both /aiVideoCut and the /aiVideoTextCreate below it,
    // while the two tool pages stay. Going back from the detail therefore leads to /toolGenerate.
    EXPECT_EQ(router->stackNames(), (QStringList{"/nav", "/toolHistory", "/toolGenerate", "/aiVideoDetail"})) << r.type;
    EXPECT_TRUE(logs.contains(QStringLiteral("跳转到我的页面 0")));
    const RouteArgs& a = opened.last().second;
    const VideoWorksInfo work = a.value("artinfo").value<VideoWorksInfo>();
    // The works_id comes from the submission's answer; the cover and the sizes checked below are
    // carried over from local_artInfo.
    EXPECT_FALSE(work.works_id.isEmpty());
    EXPECT_EQ(work.status, "0");
    EXPECT_EQ(work.xiaoshuo_id, "x9");
    EXPECT_EQ(work.video_cover_url, "http://127.0.0.1/cover.png");
    EXPECT_EQ(work.video_height, "1920");
    EXPECT_EQ(work.img_width, "1080");
    EXPECT_EQ(a.value("from").toString(), "create");
    EXPECT_EQ(a.value("module_info").value<ModuleInfo>().type, QLatin1String(r.type));
    EXPECT_TRUE(pumpUntil([&] { return loadingShown == loadingGone; })) << r.type << ": the loading overlay went";
    while (router->depth() > 1) router->back();
    // Leaving pages may take a few turns of the event loop, so the next row waits until only /nav
    // is left.
    pumpUntil([&] { return router->depth() == 1; });
  }
}

TEST_F(AiVideoCutTest, WithoutModuleInfoNextOnlyLogs) {
  AiVideoCutPage* page = openEditor(serverCut(QString(), QStringLiteral("春天来了。")), "text2video", TextConfig{12, {}, 0, 0}, false);
  ASSERT_TRUE(page);
  // Set up after opening, so only what the tap writes is captured.
  LogCapture logs;
  tapNext(page);
  // request() is called at once when it is called at all.
  EXPECT_EQ(DioApi::requestsUnderWay(kRecut), 0);
  EXPECT_EQ(backend.requestCount(kRecut.toStdString()), 0u);
  EXPECT_TRUE(logs.contains("AiVideoCutLogic _checkData without module_info"));
  EXPECT_FALSE(page->logic()->isBusy());
}

TEST_F(AiVideoCutTest, AnswersOfTheWrongKind) {
  // A valid answer that with() changes in exactly one key, so each row made with it is wrong in a
  // single place.
  const QJsonObject good{{"words", QJsonArray()},
                         {"text", QJsonArray{QJsonObject{{"text", "新的一段"}, {"cur_length", 4}, {"max_length", 150}}}},
                         {"title", "标题"},
                         {"sign", "s"}};
  auto with = [&](const char* key, QJsonValue v) {
    QJsonObject o = good;
    o.insert(QLatin1String(key), v);
    return QJsonObject{{"segments", o}};
  };
  struct Row {
    const char* name;
    QString path;  // the path whose answer is bad
    QJsonValue data;
    bool logged;  // a logged failure
  };
  const Row rows[] = {
      {"segments as a list", kRecut, QJsonObject{{"segments", QJsonArray{1}}}, true},
      {"a number among words", kRecut, with("words", QJsonArray{"最好", 3}), true},
      {"a numeric title", kRecut, with("title", 5), true},
      {"cur_length as text", kRecut,
       with("text", QJsonArray{QJsonObject{{"text", "a"}, {"cur_length", "1"}, {"max_length", 150}}}), true},
      {"data as a list", kRecut, QJsonArray{1, 2}, false},
      {"works_id a number", kSubmitT2v, QJsonObject{{"works_id", 17}}, true},
  };
  for (const Row& r : rows) {
    const std::string path = r.path.toStdString();
    // The row's data is copied into the handler, so it does not depend on the loop's reference.
    backend.on(path, [data = r.data](const Request&) { return Reply::ok(data); });
    // When the submission is the bad answer, the re-cut has to succeed with no flagged words, or
    // the flow would never get that far. Setting sign to s leaves the valid answer as it was.
    if (r.path != kRecut)
      backend.on(kRecut.toStdString(), [with, this](const Request&) { return Reply::ok(with("sign", "s")); });
    opened.clear();
    AiVideoCutPage* page = openEditor(serverCut(QStringLiteral("标题"), QStringLiteral("旧的一段。")));
    ASSERT_TRUE(page) << r.name;
    clock->advance(400);
    // An edit that differs from the opened cut and from the scripted answers. It shows whether a
    // bad answer was partly taken over.
    page->logic()->setSegmentText(0, QStringLiteral("编辑过的"));
    LogCapture logs;
    tapNext(page);
    // The waits go in order: the request has arrived, none is under way, and the page is at rest.
    // With only the last one, the checks could pass before the answer was handled.
    ASSERT_TRUE(pumpUntil([&] { return backend.requestCount(path) >= 1; })) << r.name;
    ASSERT_TRUE(pumpUntil([&] { return DioApi::requestsUnderWay(r.path) == 0; })) << r.name;
    ASSERT_TRUE(settled(page)) << r.name;
    EXPECT_FALSE(page->logic()->isBusy()) << r.name;
    EXPECT_EQ(loadingShown, loadingGone) << r.name;
    // Wrong kinds inside the data are logged as failures; data that is a list as a whole ends the
    // flow without this log line.
    EXPECT_EQ(logs.contains("AiVideoCutLogic submitData error "), r.logged) << r.name;
    // Skipped for the submission row, where the good re-cut has rightly replaced the edit with its
    // own segment.
    if (r.path == kRecut) EXPECT_EQ(page->logic()->state.segments->text[0].text, QStringLiteral("编辑过的")) << r.name;
    EXPECT_TRUE(opened.isEmpty()) << r.name;
    backend.off(path);
    backend.off(kRecut.toStdString());
    backend.clearRequests();
    router->back();
    pumpUntil([&] { return router->depth() == 1; });
  }
}

TEST_F(AiVideoCutTest, FailedAnswersToastAndLeaveThePage) {
  // The first of two failures on the same page. The second tap works only if the first failure has
  // left the page free again.
  backend.on(kRecut.toStdString(), [](const Request&) { return Reply::failure(10010, "切分失败"); });
  AiVideoCutPage* page = openEditor(serverCut(QStringLiteral("标题"), QStringLiteral("一段。")));
  ASSERT_TRUE(page);
  tapNext(page);
  ASSERT_TRUE(pumpUntil([&] { return toasts.contains(QStringLiteral("切分失败")); }));
  ASSERT_TRUE(settled(page));
  // Takes the scripted failure away, so the back end's own re-cut answers and the flow reaches the
  // submission, which then fails in its turn.
  backend.off(kRecut.toStdString());
  backend.on(kSubmitT2v.toStdString(), [](const Request&) { return Reply::failure(10010, "提交失败"); });
  tapNext(page);
  ASSERT_TRUE(pumpUntil([&] { return toasts.contains(QStringLiteral("提交失败")); }));
  ASSERT_TRUE(settled(page));
  EXPECT_EQ(router->currentRouteName(), "/aiVideoCut");
}

}  // namespace

namespace {

// The local back end's side of the flow: what the re-cut checks and what a submission makes.
class CutBackendTest : public AiVideoCutTest {
 protected:
  // Sends straight through the client and waits for the answer, with no page involved. Inside this
  // class the name hides the fixture's post field.
  ApiResult post(const QString& path, const QJsonObject& body) {
    return waitFor(DioApi::instance()->request(path, body));
  }
};

TEST_F(CutBackendTest, RecutNeedsTheSignAndFlagsTheJoinedTexts) {
  CutSegmentsPtr cut = serverCut(QStringLiteral("标题"), QStringLiteral("平常的一段。"));
  // Edited after signing, as a user would do in the editor. The sign goes back unchanged and the
  // re-cut accepts it with the new text.
  cut->text[0].text = QStringLiteral("改成最好的一段。");
  // The request's title differs from the one inside the cut; the answer must carry the request's.
  ApiResult r = post(kRecut, {{"title", "新标题"}, {"text", cut->toText()}, {"type", "text2video"}});
  ASSERT_TRUE(r.success) << r.message.toStdString();
  const CutSegments again = CutSegments::fromJson(r.data.toObject().value("segments").toObject());
  // The cut was signed with no flagged word in its text, so this list comes from searching the
  // edited text anew.
  EXPECT_EQ(again.words, QStringList{QStringLiteral("最好")});
  EXPECT_EQ(again.text[0].text, QStringLiteral("改成最好的一段。"));
  EXPECT_EQ(again.title, QStringLiteral("新标题"));
  // Only the sign differs from a cut that was just accepted, so the refusal with 10003 can be put
  // down to it.
  cut->sign = QStringLiteral("forged");
  r = post(kRecut, {{"title", "标题"}, {"text", cut->toText()}, {"type", "text2video"}});
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.code, 10003);
}

TEST_F(CutBackendTest, SubmissionsCheckTheirKeysAndMakeAModifiableWork) {
  const QString signedCut = serverCut(QStringLiteral("标题"), QStringLiteral("一段。"))->toText();
  // toJson() gives the fields of both types; the keys that do not belong to the path are taken out
  // to make a valid body, and the same is done for the mix below.
  QJsonObject t2v = cutPostData("text2video")->toJson();
  t2v.insert("text", signedCut);
  t2v.remove("material_id");
  t2v.remove("bgt_params");
  QJsonObject mix = cutPostData("videomix")->toJson();
  mix.insert("text", signedCut);
  mix.remove("style_id");
  struct Row {
    const char* name;
    QString path;
    QJsonObject body;
    bool ok;
  };
  // Each refused body is a copy of a valid one with a single change, so the refusal has one
  // possible cause.
  QJsonObject t2vWithMixKeys = t2v;
  t2vWithMixKeys.insert("bgt_params", "{}");
  QJsonObject mixWithStyle = mix;
  mixWithStyle.insert("style_id", "st1");
  QJsonObject plainText = t2v;
  // Readable text in place of the cut's JSON: the key is present, but its value is not a cut.
  plainText.insert("text", "一段。");
  const Row rows[] = {
      {"text to video", kSubmitT2v, t2v, true},
      {"video mix", kSubmitMix, mix, true},
      {"text to video with a mix key", kSubmitT2v, t2vWithMixKeys, false},
      {"video mix with a style", kSubmitMix, mixWithStyle, false},
      {"plain text under text", kSubmitT2v, plainText, false},
  };
  for (const Row& r : rows) {
    const ApiResult a = post(r.path, r.body);
    EXPECT_EQ(a.success, r.ok) << r.name;
    if (!r.ok) {
      EXPECT_EQ(a.code, 10003) << r.name;
      // A refused body has made no work, so there is nothing to look up.
      continue;
    }
    const QString id = a.data.toObject().value("works_id").toString();
    ASSERT_FALSE(id.isEmpty()) << r.name;
    const ApiResult list = post(QStringLiteral("/tweet/works"), {{"page", 1}});
    ASSERT_TRUE(list.success) << r.name;
    // The new work must stand first in the list. The second row runs with the first row's work
    // already there, so it shows that newer works come before older ones.
    EXPECT_EQ(list.data.toObject().value("list").toArray().first().toObject().value("works_id").toString(), id) << r.name;
    QString status;
    // allow_modify must be 1 in each of the three answers, whatever the status is then; of the
    // status only the last value is kept and must have reached 2.
    for (int poll = 0; poll < 3; ++poll) {
      const ApiResult info = post(QStringLiteral("/tweet/worksInfo"), {{"works_id", id}});
      ASSERT_TRUE(info.success) << r.name;
      EXPECT_EQ(info.data.toObject().value("allow_modify").toInt(), 1) << r.name;
      status = info.data.toObject().value("info").toObject().value("status").toString();
    }
    EXPECT_EQ(status, "2") << r.name;
  }
}

}  // namespace
