// The erasure page in process against the local back end, on a FakeClock: the inpaint road
// with its answers and polls, results chained on the canvas, the whole-picture tools, the tool
// tabs, the mode buttons, saving and leaving, and the compare layer.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtWidgets/QPushButton>
#include <deque>
#include <mutex>

#include "app/core/overlay_host.h"
#include "app/features/image_tools/canvas_tool_bar.h"
#include "app/features/image_tools/erasure_logic.h"
#include "app/features/image_tools/erasure_page.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "tavrin/channels.h"
#include "tests/canvas_tools/canvas_tool_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Answers of a path in order, the last one repeated; thread-safe (the server's threads call it).
class ScriptedAnswers {
 public:
  // Needs at least one reply, because next() reads the front without checking.
  explicit ScriptedAnswers(std::vector<Reply> replies) : replies_(replies.begin(), replies.end()) {}
  // Hands out a copy of the front and drops it only while others remain. Replies A, B, C are thus
  // given as A, B, C, C, C, and the queue never runs empty.
  Reply next() {
    std::lock_guard lock(mutex_);
    Reply r = replies_.front();
    if (replies_.size() > 1) replies_.pop_front();
    return r;
  }

 private:
  std::mutex mutex_;
  std::deque<Reply> replies_;
};

// The submit answer carries the status and address directly in its data, while the poll answer
// below nests the same fields under "info".
Reply inpaintData(const char* status, const QString& url = {}) {
  return Reply::ok(QJsonObject{{"status", status}, {"works_id", "ip1"}, {"works_url", url}});
}
Reply pollInfo(const char* status, const QString& url = {}) {
  return Reply::ok(QJsonObject{{"info", QJsonObject{{"status", status}, {"works_id", "ip1"}, {"works_url", url}}}});
}

// Adds to the canvas fixture what an erasure job needs: a picture ready to submit, scripted
// answers for the submit and poll routes, and a way to step the poll timer without outrunning the
// replies.
class ErasureTest : public CanvasToolFixture {
 protected:
  // A picture the local back end draws.
  QString drawn(const char* name) const { return QString::fromStdString(backend.baseUrl()) + "drawn/" + name + ".png"; }
  // Waits for the configuration of the module's kind, not the kind named in the renew data; the
  // two may differ.
  AiToolErasurePage* openErasure(const char* type = "play_inpaint", QVariant renew = {}) {
    auto* page = open<AiToolErasurePage>("/aiToolErasure", module(type), renew);
    if (page) EXPECT_TRUE(settleUntil([&] { return page->logic()->state.configsByKind.count(type) > 0; }));
    return page;
  }
  // A picture and one brush stroke: the create button is enabled.
  void pictureAndStroke(AiToolErasurePage* page) {
    ASSERT_TRUE(loadPicture(page->canvas()));
    // The mode can be chosen only once a picture is there. The page opens in lasso mode, so the
    // brush has to be selected explicitly before the drag.
    page->logic()->selectMode(BrushMode::brush);
    drag(page->canvas(), {{0.2, 0.2}, {0.35, 0.3}, {0.45, 0.4}});
    ASSERT_TRUE(page->logic()->state.submitEnabled.get());
  }
  void scriptInpaint(std::vector<Reply> submit, std::vector<Reply> polls) {
    // The handlers stay registered after this function returns, so they share ownership of the
    // scripts. The mutex also makes a script impossible to copy into a lambda.
    auto s = std::make_shared<ScriptedAnswers>(std::move(submit));
    auto p = std::make_shared<ScriptedAnswers>(std::move(polls));
    backend.on("/playSpecial/inpaintSubmit", [s](const Request&) { return s->next(); });
    backend.on("/play/works", [p](const Request&) { return p->next(); });
  }
  // Steps the poll timer; after each step, waits until its poll was answered (the timer armed
  // again) or the job ended, so the clock never runs while a reply is in flight.
  void stepPolls(AiToolErasureLogic& logic, int ticks) {
    for (int i = 0; i < ticks; ++i) {
      // Each step moves the clock by exactly one poll interval, so the polls can be counted
      // against the steps.
      clock->advance(AiToolErasureLogic::kPollIntervalMs);
      pumpUntil([&] { return logic.isPolling() || !loadingOpen(); }, 5000);
    }
  }
};

TEST_F(ErasureTest, InpaintAnswersAndPollsEndTheJobAsTheyShould) {
  // One job from start to end: what the submit and the polls answer, how far the clock is stepped,
  // and what must have happened by then. The steps exceed the expected polls, so a timer that kept
  // running after the job would be noticed.
  struct Row {
    const char* name;
    std::vector<Reply> submit;
    std::vector<Reply> polls;
    int ticks;              // poll timer steps taken
    size_t pollsSent;       // "/play/works" requests
    int newSteps;           // result steps appended
    const char* toast;      // "" for none
  };
  const QString done = drawn("ip1");
  // In the second row the third poll brings the result, so five steps send three polls and append
  // one step. In the first row nothing ever finishes: 45 steps send only 39 polls, so the job must
  // give up by itself.
  const std::vector<Row> rows = {
      {"queued for ever", {inpaintData("0")}, {pollInfo("0")}, 45, 39, 0, "网络异常，请重试"},
      {"queued, running, done", {inpaintData("0")}, {pollInfo("0"), pollInfo("1"), pollInfo("2", done)}, 5, 3, 1, ""},
      {"done at once", {inpaintData("2", done)}, {pollInfo("0")}, 3, 0, 1, ""},
      {"running in the answer", {inpaintData("1")}, {pollInfo("2", done)}, 3, 1, 1, ""},
      {"failed in the answer", {Reply::ok(QJsonObject{{"status", "3"}})}, {pollInfo("0")}, 3, 0, 0, "操作成功"},
      {"unknown status", {inpaintData("7")}, {pollInfo("0")}, 3, 0, 0, "网络异常，请重试"},
      {"status a number", {Reply::ok(QJsonObject{{"status", 2}, {"works_url", done}})}, {pollInfo("0")}, 3, 0, 1, ""},
      {"data as text", {Reply::ok(QJsonValue("done"))}, {pollInfo("0")}, 3, 0, 0, "网络异常，请重试"},
      {"refused", {Reply::failure(10010, "内容违规")}, {pollInfo("0")}, 3, 0, 0, "内容违规"},
      {"poll refused", {inpaintData("0")}, {pollInfo("0"), Reply::failure(10010, "查询失败")}, 5, 2, 0, "查询失败"},
      {"poll without info", {inpaintData("0")}, {Reply::ok(QJsonObject())}, 4, 1, 0, "网络异常，请重试"},
      {"poll failed", {inpaintData("0")}, {pollInfo("1"), pollInfo("3")}, 5, 2, 0, "操作成功"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* page = openErasure();
    ASSERT_NE(page, nullptr);
    auto logic = page->logic();
    pictureAndStroke(page);
    scriptInpaint(row.submit, row.polls);
    // Clears what opening the page and uploading the picture left behind, so the counts and toasts
    // below belong to this job alone.
    backend.clearRequests();
    toasts.clear();
    const size_t steps = logic->state.steps.size();
    Task<> confirm = logic->confirmErase();
    // The clock must not move before the submit was answered and the task ended, since the poll
    // timer is only armed from that answer.
    ASSERT_TRUE(settleUntil([&] { return answered("/playSpecial/inpaintSubmit") == 1 && confirm.isDone(); }));
    settle(32);
    stepPolls(*logic, row.ticks);
    EXPECT_EQ(backend.requestCount("/play/works"), row.pollsSent);
    EXPECT_EQ(int(logic->state.steps.size() - steps), row.newSteps);
    EXPECT_FALSE(logic->isPolling()) << "the timer ends with the job";
    EXPECT_TRUE(settleUntil([&] { return !loadingOpen(); }, 2000)) << "the overlay closes";
    // An empty text in the row means that no toast at all may have appeared.
    if (*row.toast) EXPECT_TRUE(toasts.contains(QString::fromUtf8(row.toast))) << toasts.join('|').toStdString();
    else EXPECT_TRUE(toasts.isEmpty()) << toasts.join('|').toStdString();
    if (row.newSteps) {
      // A result becomes the current step, with the index on the last entry.
      EXPECT_EQ(logic->state.stepIndex.get(), int(logic->state.steps.size()) - 1);
      EXPECT_FALSE(logic->state.resultBase.works_url.isEmpty());
      EXPECT_FALSE(logic->state.submitEnabled.get()) << "the new step has no strokes yet";
    }
    const QJsonObject sent = backend.lastRequest("/playSpecial/inpaintSubmit")->bodyObject();
    EXPECT_EQ(sent.value("type").toString(), "play_inpaint");
    // No result precedes the first erasure, so the picked picture's own address is what goes out.
    EXPECT_EQ(sent.value("image_url").toString(), logic->state.picture.get().image);
    EXPECT_TRUE(sent.value("mask_url").toString().startsWith("http"));
    // The page is left and both scripts are removed, so the next row gets a fresh page; otherwise
    // open() could find this one again.
    router->back();
    settle(50);
    backend.off("/playSpecial/inpaintSubmit");
    backend.off("/play/works");
  }
}

TEST_F(ErasureTest, AResultAfterAnUndoReplacesTheUndoneStepsAndTheNextErasureStartsFromIt) {
  auto* page = openErasure();
  auto logic = page->logic();
  pictureAndStroke(page);
  // A second stroke gives the undo something to take back: the steps are the picture and two
  // strokes, and one undo moves the index from 2 to 1.
  drag(page->canvas(), {{0.6, 0.6}, {0.7, 0.65}});
  ASSERT_EQ(logic->state.steps.size(), 3u);
  logic->undo();
  ASSERT_EQ(logic->state.stepIndex.get(), 1);
  const QString done = drawn("ip1");
  // Status "2" in the submit answer ends the job at once, so this test never has to step the
  // clock.
  scriptInpaint({inpaintData("2", done)}, {pollInfo("0")});
  Task<> confirm = logic->confirmErase();
  ASSERT_TRUE(settleUntil([&] { return confirm.isDone() && !loadingOpen(); }));
  // The three steps are now the picture, the first stroke and the result. Without dropping the
  // undone stroke there would be four.
  ASSERT_EQ(logic->state.steps.size(), 3u) << "the undone stroke went before the result was appended";
  EXPECT_EQ(logic->state.stepIndex.get(), 2);
  EXPECT_EQ(logic->state.currentStep()->base.works_url, done);
  EXPECT_EQ(page->canvas()->state().step->base.works_url, done) << "the canvas shows the result";
  // isVisibleTo asks whether the button would show along with the page, so the answer does not
  // depend on the window's own state.
  EXPECT_TRUE(page->saveButton()->isVisibleTo(page));
  // The next erasure starts from the result; the compare layer keeps the one before.
  drag(page->canvas(), {{0.25, 0.25}, {0.35, 0.3}});
  Task<> again = logic->confirmErase();
  ASSERT_TRUE(settleUntil([&] { return again.isDone() && !loadingOpen(); }));
  // The second job must send the result's address, not that of the picked picture, or the first
  // erasure would be lost.
  EXPECT_EQ(backend.lastRequest("/playSpecial/inpaintSubmit")->bodyObject().value("image_url").toString(), done);
  ASSERT_TRUE(logic->state.lastSubmitBase);
  EXPECT_EQ(logic->state.lastSubmitBase->works_url, done);
}

TEST_F(ErasureTest, AFailedMaskPreSignShowsTheWarningAndPutsNothing) {
  auto* page = openErasure();
  auto logic = page->logic();
  pictureAndStroke(page);
  // Installed after the picture was uploaded, so the refusal meets only the mask.
  backend.on("/upload/preSign", [](const Request&) { return Reply::failure(10010, "no"); });
  // The picture's own upload has already been counted, so the check compares against this number
  // instead of zero.
  const size_t putsBefore = puts();
  Task<> confirm = logic->confirmErase();
  ASSERT_TRUE(settleUntil([&] { return confirm.isDone(); }));
  EXPECT_EQ(puts(), putsBefore);
  EXPECT_EQ(backend.requestCount("/playSpecial/inpaintSubmit"), 0u);
  EXPECT_FALSE(loadingOpen());
}

TEST_F(ErasureTest, TheWholePictureToolsTakeThePictureWithoutStrokes) {
  auto* page = openErasure();
  auto logic = page->logic();
  pictureAndStroke(page);
  const QString done = drawn("ip1");
  // Finishes one erasure first, so the test can tell whether the other tools start from the result
  // or from the picked picture.
  scriptInpaint({inpaintData("2", done)}, {pollInfo("0")});
  Task<> confirm = logic->confirmErase();
  ASSERT_TRUE(settleUntil([&] { return confirm.isDone() && !loadingOpen(); }));
  backend.off("/play/works");

  for (const char* kind : {"play_remove_people", "play_remove_watermark"}) {
    SCOPED_TRACE(kind);
    // Tab 0 is the erasure, 1 removes people and 2 removes watermarks. The std::string makes this
    // a comparison of text, as two char pointers would compare their addresses.
    page->selectTab(kind == std::string("play_remove_people") ? 1 : 2);
    // Both the configuration and the cost must have arrived for this kind, since the test later
    // expects a revisit to ask for neither.
    ASSERT_TRUE(settleUntil([&] { return logic->state.configsByKind.count(kind) > 0 && logic->state.costsByKind.count(kind); }));
    EXPECT_FALSE(page->canvas()->state().inputs().drawingEnabled);
    EXPECT_TRUE(logic->state.submitEnabled.get()) << "the picture alone is enough";
    for (int i = 0; i < 4; ++i) EXPECT_LT(page->modeButton(i)->drawnOpacity(), 1.0);
    const BrushMode mode = logic->state.brushMode;
    const size_t steps = logic->state.steps.size();
    // These kinds use no strokes, so the calls must be ignored. A reset that took effect would cut
    // the history, which the step count would show.
    logic->selectMode(BrushMode::erase);
    logic->selectMode(BrushMode::reset);
    EXPECT_EQ(logic->state.brushMode, mode);
    EXPECT_EQ(logic->state.steps.size(), steps);
    logic->undo();
    EXPECT_EQ(logic->state.stepIndex.get(), int(steps) - 1) << "undo does nothing here";
  }
  // A revisited tab asks nothing again.
  backend.clearRequests();
  // The three kinds are loaded by now. The round ends on tab 2, which is the tool submitted below.
  page->selectTab(1);
  page->selectTab(0);
  page->selectTab(2);
  // There is nothing to wait for when no request is expected, so a fixed pause gives a stray one
  // time to arrive.
  settle(300);
  EXPECT_EQ(backend.requestCount("/play/tweet") + backend.requestCount("/play/template") +
                backend.requestCount("/credits/check"),
            0u);

  const PickedImage picked = logic->state.picture.get();
  Task<> submit = logic->confirmErase();
  // It ends on the work page, which the task waits for.
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
  const QJsonObject body = backend.lastRequest("/play/submit")->bodyObject();
  EXPECT_EQ(body.value("type").toString(), "play_remove_watermark");
  EXPECT_EQ(body.value("image_url").toString(), done) << "the result is the start picture";
  // The address is the result's, but the size still comes from the picked picture.
  EXPECT_EQ(body.value("image_size").toString(), QStringLiteral("%1,%2").arg(picked.image_width).arg(picked.image_height));
  // Checked before the value, because a missing key would also read as an empty string.
  ASSERT_TRUE(body.contains("input_prompt"));
  EXPECT_EQ(body.value("input_prompt").toString(), "");
  EXPECT_EQ(body.value("template_id").toString(), "0");
  ASSERT_EQ(detailArgs.size(), 1u);
  EXPECT_EQ(router->currentRouteName(), "/aiToolDetail");
}

TEST_F(ErasureTest, ATabSwitchResetsTheZoomButTheCurrentTabDoesNot) {
  auto* page = openErasure();
  ASSERT_TRUE(loadPicture(page->canvas()));
  SelectionCanvasState& canvas = page->canvas()->state();
  // Sets the zoom directly on the canvas state, without a gesture. The page opened on tab 0, so
  // the first selection below changes nothing and must leave the zoom alone.
  canvas.zoom = 2;
  page->selectTab(0);
  EXPECT_EQ(canvas.zoom, 2);
  page->selectTab(1);
  EXPECT_EQ(canvas.zoom, 1);
  EXPECT_EQ(canvas.pan, QPointF());
}

TEST_F(ErasureTest, ResetKeepsThePictureAndItsFirstStep) {
  auto* page = openErasure();
  auto logic = page->logic();
  pictureAndStroke(page);
  drag(page->canvas(), {{0.6, 0.6}, {0.7, 0.65}});
  // Copied before the reset, so that the remaining first step can be compared with the one from
  // before.
  const QString first = logic->state.steps.front()->base.works_url;
  // Picks a mode other than the brush, so the check at the end shows that reset acts once and does
  // not become the current mode.
  logic->selectMode(BrushMode::erase);
  logic->selectMode(BrushMode::reset);
  ASSERT_EQ(logic->state.steps.size(), 1u);
  EXPECT_EQ(logic->state.steps.front()->base.works_url, first);
  EXPECT_TRUE(logic->state.steps.front()->strokes.empty());
  EXPECT_EQ(logic->state.stepIndex.get(), 0);
  EXPECT_EQ(logic->state.brushMode, BrushMode::erase);
  EXPECT_FALSE(logic->state.submitEnabled.get());
  EXPECT_FALSE(logic->state.picture.get().path.isEmpty());
}

TEST_F(ErasureTest, TheModesAskForAPictureFirst) {
  auto* page = openErasure();
  auto logic = page->logic();
  logic->selectMode(BrushMode::brush);
  // Lasso is the mode the page opens with, and a refused choice leaves it in place.
  EXPECT_EQ(logic->state.brushMode, BrushMode::lasso);
  EXPECT_TRUE(toasts.contains("请先上传图片"));
  // Either way of being out of reach satisfies this: the button is disabled, or it is fully
  // transparent.
  EXPECT_FALSE(page->changePhotoButton()->isEnabled() && page->changePhotoButton()->opacity() > 0);
}

TEST_F(ErasureTest, LeavingAsksOnlyWhileAResultIsUnsaved) {
  auto* page = openErasure();
  auto logic = page->logic();
  pictureAndStroke(page);
  scriptInpaint({inpaintData("2", drawn("ip1"))}, {pollInfo("0")});
  Task<> confirm = logic->confirmErase();
  ASSERT_TRUE(settleUntil([&] { return confirm.isDone() && !loadingOpen(); }));
  // Counts the open overlays that have content and belong to no group, which is how the leave
  // question is told from the others.
  auto dialogs = [] {
    int n = 0;
    for (const Overlay& o : overlayHost()->openOverlays()) n += o.group().isEmpty() && o.content() != nullptr;
    return n;
  };
  // A cancelled save leaves the result unsaved: the question comes again.
  Task<> cancelled = logic->saveResult();
  ASSERT_TRUE(settleUntil([&] { return cancelled.isDone(); }));
  EXPECT_TRUE(logic->hasUnsavedResult());
  page->confirmExit();
  EXPECT_EQ(dialogs(), 1);
  EXPECT_EQ(router->currentRouteName(), "/aiToolErasure");
  // Closes the question without answering it, so the page stays open for the second half of the
  // test.
  closeAllOverlays();
  settle(300);
  // A written file counts as saved: the back arrow leaves at once.
  const QString target = dir.filePath("saved.png");
  // Answers the request for a save path with the target and any other method with an empty value.
  // The path is captured by copy, because the registry holds the handler independently of this
  // function's locals.
  tavrin::ChannelRegistry::instance().setMethodHandler(
      "file_selector", [target](const QString& method, const QVariant&, tavrin::MethodResult result) {
        result(tavrin::ChannelReply::success(method == QLatin1String("getSavePath") ? QVariant(target) : QVariant()));
      });
  Task<> saved = logic->saveResult();
  ASSERT_TRUE(settleUntil([&] { return saved.isDone(); }));
  EXPECT_FALSE(logic->hasUnsavedResult());
  page->confirmExit();
  // With the result saved, no question may stand in the way, so the route changes without any
  // dialog being answered.
  EXPECT_TRUE(settleUntil([&] { return router->currentRouteName() == "/home"; }));
}

TEST_F(ErasureTest, RenewDataLoadsItsPictureAsTheFirstStep) {
  backend.setUploadMode(localbackend::LocalBackend::UploadMode::Accept);
  PlayPostData renew;
  renew.type = "play_inpaint";
  renew.image_url = QString::fromStdString(backend.baseUrl()) + "drawn/renew.png";
  // The module and the renew data name different kinds on purpose: the module must choose the tab,
  // while the renew data supplies only the picture.
  auto* page = openErasure("play_remove_people", QVariant::fromValue(renew));
  auto logic = page->logic();
  // openErasure waits only for the configuration, so the picture's download and its layout are
  // awaited here.
  ASSERT_TRUE(settleUntil([&] { return !logic->state.picture.get().path.isEmpty() && page->canvas()->state().laidOut; }));
  EXPECT_EQ(logic->state.currentKind.get(), "play_remove_people") << "the tab follows the module";
  ASSERT_EQ(logic->state.steps.size(), 1u);
  EXPECT_EQ(logic->state.steps[0]->base.works_url, renew.image_url);
  // Enabled without a single stroke, since this kind needs only the picture.
  EXPECT_TRUE(logic->state.submitEnabled.get());

  // A renew address that is no web address is not read.
  router->back();
  settle(50);
  // This is the path of the file that the next line creates. The picture therefore exists and
  // could be read, so only the kind of address can be the reason for refusing it.
  renew.image_url = dir.filePath("pick_800x600.jpg");
  pictureFile(800, 600);
  auto* second = openErasure("play_inpaint", QVariant::fromValue(renew));
  // A refused picture gives no event to wait for, so the test lets a fixed time pass before
  // checking that nothing was loaded.
  settle(1000);
  EXPECT_TRUE(second->logic()->state.picture.get().path.isEmpty());
  EXPECT_TRUE(second->logic()->state.steps.empty());
}

TEST_F(ErasureTest, CompareShowsThePictureBeforeTheResult) {
  auto* page = openErasure();
  auto logic = page->logic();
  pictureAndStroke(page);
  scriptInpaint({inpaintData("2", drawn("ip1"))}, {pollInfo("0")});
  Task<> confirm = logic->confirmErase();
  ASSERT_TRUE(settleUntil([&] { return confirm.isDone() && !loadingOpen(); }));
  SelectionCanvas* canvas = page->canvas();
  const QPoint probe = spot(canvas, {0.5, 0.5});
  const QColor picked(0x33, 0x88, 0xcc);
  // Adds up the differences of the three channels, so small encoding errors pass: 9 off in each
  // gives 27 and counts as near, 10 in each gives 30 and does not.
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
  };
  // The result is drawn once its picture arrived.
  ASSERT_TRUE(settleUntil([&] { return !near(canvas->grab().toImage().pixelColor(probe), picked); }));
  EXPECT_TRUE(page->compareButton()->drawnOpacity() == 1.0);
  // Emits the button's signals directly, so the length of the press is set by the fake clock
  // alone.
  emit page->compareButton()->pressed();
  // One millisecond short of the delay nothing may show yet; the next advance reaches it and puts
  // up the earlier picture.
  clock->advance(AiToolErasureLogic::kCompareDelayMs - 1);
  EXPECT_FALSE(canvas->state().beforePicture);
  clock->advance(1);
  EXPECT_TRUE(canvas->state().beforePicture);
  EXPECT_TRUE(near(canvas->grab().toImage().pixelColor(probe), picked)) << "the picked picture shows";
  emit page->compareButton()->released();
  // Checked one full delay after the release, when the result must be visible again.
  clock->advance(AiToolErasureLogic::kCompareDelayMs);
  EXPECT_FALSE(near(canvas->grab().toImage().pixelColor(probe), picked));
}

}  // namespace
