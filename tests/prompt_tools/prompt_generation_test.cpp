// A writing tool's answer: consent, the 200 ms wait and what is sent, the stop button, the
// finished answer with tip, regenerate and use, stop and the stop report, an empty answer, one
// cut at the stream's size cap, and taps or a tab change that must send nothing.
#include <QtTest/QTest>

#include <string>
#include <vector>

#include "app/backend/backend_hooks.h"
#include "app/backend/writer_stream.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "app/widgets/lists/tab_page_view.h"
#include "app/widgets/text/markdown_view.h"
#include "app/widgets/text/writer_answer_view.h"
#include "tests/prompt_tools/prompt_tools_fixture.h"

namespace prompttest {
namespace {

class PromptGenerationTest : public PromptToolsFixture {
 protected:
  // Fills tool 15's two text fields with their examples.
  static void fillExamples(AiVideoTextPromptPage* page) {
    // The examples are enough to make the form sendable, because the tool's third item, a choice,
    // starts on its default.
    for (QAbstractButton* b : page->formArea()->findChildren<QAbstractButton*>("tool_detail_try_btn")) b->click();
  }
};

TEST_F(PromptGenerationTest, ConsentRefusedSendsNothing) {
  consent = false;
  AppLogic::ensureRegistered()->state.isAudit = true;  // the configuration asks for consent
  AiVideoTextPromptPage* page = openTool("1208");
  ASSERT_TRUE(page);
  // This form is sendable as soon as it opens, so the click really goes through and the refused
  // consent is the only thing that holds the request back.
  page->submitButton()->click();
  settle(500);
  // Asked exactly once: the refusal neither repeats the question nor starts the generating state.
  EXPECT_EQ(consentAsked, 1);
  EXPECT_EQ(requestsTo("/toolCollection/send"), 0u);
  EXPECT_TRUE(page->formArea()->isVisible()) << "the form stays";
  EXPECT_FALSE(page->logic()->state.generating.get());
}

TEST_F(PromptGenerationTest, SubmitWaitsThenSendsTheFormWithTheWatermarkFlag) {
  struct Row {
    const char* name;
    std::optional<bool> watermark;  // none: never stored
    int imageOriginal;
  };
  // The flag is the reverse of the stored setting: only a stored "false" asks for the original
  // picture with 1. A setting that was never stored counts as watermark on and sends 0, like
  // "true".
  const Row rows[] = {{"watermark off", false, 1}, {"watermark on", true, 0}, {"never stored", std::nullopt, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.watermark)
      prefs().setBool("PAINT_SAVE_WATERMARK", *r.watermark);
    else
      prefs().remove("PAINT_SAVE_WATERMARK");
    // Without this, the previous row's request would satisfy the wait for a count above zero at
    // once.
    backend.clearRequests();
    AiVideoTextPromptPage* page = openTool("15");
    ASSERT_TRUE(page);
    fillExamples(page);
    ASSERT_TRUE(page->submitButton()->isEnabled());
    LogCapture logs;
    page->submitButton()->click();
    EXPECT_TRUE(page->logic()->state.generating.get());
    EXPECT_FALSE(page->formArea()->isVisible()) << "the answer area replaces the form";
    EXPECT_TRUE(page->answerView()->isVisible());
    EXPECT_FALSE(page->stopButton()->isVisible()) << "no stop before any text";
    // The test clock is moved by hand: at 190 ms nothing may have been submitted, and the 10 ms
    // that follow complete the wait of 200.
    clock.advance(190);
    EXPECT_FALSE(logs.contains("AiVideoTextPrompt logic submit 1 ")) << "still waiting";
    clock.advance(10);
    EXPECT_TRUE(logs.contains("AiVideoTextPrompt logic submit 1 "));
    // The wait is over, but the request still has to travel to the back end, so its arrival is
    // waited for separately.
    ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/toolCollection/send") > 0; }));
    const auto sent = backend.lastRequest("/toolCollection/send");
    ASSERT_TRUE(sent);
    const QJsonObject body = sent->bodyObject();
    EXPECT_EQ(body.value("tool_id").toString(), "15");
    EXPECT_EQ(body.value("image_original").toInt(), r.imageOriginal);
    EXPECT_EQ(body.value("stream").toInt(), 1);
    EXPECT_FALSE(body.value("request_id").toString().isEmpty());
    const QJsonArray form = sentForm();
    // Three values although the test filled only two: "style" goes along with its default, and the
    // order is that of the form.
    ASSERT_EQ(form.size(), 3);
    EXPECT_EQ(form[0].toObject(), QJsonObject({{"item_id", "subject"}, {"value", "海边的灯塔"}}));
    EXPECT_EQ(form[1].toObject(), QJsonObject({{"item_id", "detail"}, {"value", "黄昏，海浪拍岸"}}));
    EXPECT_EQ(form[2].toObject(), QJsonObject({{"item_id", "style"}, {"value", "real"}}));
    MiSheet::close(page);
    ASSERT_TRUE(sheetClosed());
    // Anything still under way from the closed sheet gets time to arrive before the next row
    // clears the record.
    settle(400);
  }
}

TEST_F(PromptGenerationTest, StreamedAnswerThenTipRegenerateAndUse) {
  AiVideoTextPromptPage* page = openTool("15");
  ASSERT_TRUE(page);
  fillExamples(page);
  page->submitButton()->click();
  ASSERT_TRUE(settleUntil([&] { return page->stopButton()->isVisible(); })) << "stop once text arrives";
  // Generating starts with the tap, streaming with the first text; the stop button goes with the
  // second.
  EXPECT_TRUE(page->logic()->state.streaming.get());
  EXPECT_FALSE(page->submitButton()->isVisible());
  EXPECT_FALSE(page->tip()->isVisible());
  // A second tap while generating sends nothing.
  page->logic()->submit();
  // The limit is raised because the whole answer has to stream through before generating ends.
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.generating.get(); }, 20000));
  EXPECT_EQ(requestsTo("/toolCollection/send"), 1u);
  // Kept as a copy, since the page is closed by the time the sheet's result is compared with it.
  const QString answer = page->logic()->state.answer.msg;
  EXPECT_EQ(answer, "## 雨夜归途\n\n小猫🐱踮着脚，穿过湿漉漉的街道。路灯把它的影子拉得很长很长，远处的窗口亮着一盏暖黄的灯。\n\n——那就是家。");
  EXPECT_EQ(page->logic()->state.answer.type, "text");
  EXPECT_EQ(page->logic()->state.answer.app_id, 15);
  EXPECT_FALSE(page->stopButton()->isVisible());
  EXPECT_TRUE(page->tip()->isVisible());
  EXPECT_TRUE(page->regenerateButton()->isVisible());
  EXPECT_TRUE(page->useButton()->isVisible());
  ASSERT_TRUE(page->answerView()->markdown());

  // Regenerate: the form again, with its values.
  page->regenerateButton()->click();
  EXPECT_TRUE(page->formArea()->isVisible());
  EXPECT_EQ(page->textFields()[0]->text(), "海边的灯塔");
  EXPECT_TRUE(page->submitButton()->isVisible());
  EXPECT_TRUE(page->submitButton()->isEnabled());
  // The form is sent again unchanged, so the count of two below proves that regenerate leads to a
  // new request and does not show the old answer again.
  page->submitButton()->click();
  ASSERT_TRUE(settleUntil([&] { return page->useButton()->isVisible(); }, 20000));
  EXPECT_EQ(requestsTo("/toolCollection/send"), 2u);
  page->useButton()->click();
  ASSERT_TRUE(sheetClosed());
  // The sheet returns the second run's answer, which equals the first because the back end gives
  // the same text both times.
  EXPECT_EQ(sheet->result(), answer);
}

TEST_F(PromptGenerationTest, StopSendsTheReportAndUseTakesItsAnswer) {
  AiVideoTextPromptPage* page = openTool("1211");
  ASSERT_TRUE(page);
  page->submitButton()->click();
  // Waiting for exactly "ab" fixes the moment of the stop, so the text in the report is known.
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.writer->answer.get() == "ab"; }));
  ASSERT_TRUE(page->stopButton()->isVisible());
  // The text on screen shows that a request has arrived, so the result can be dereferenced
  // unchecked. The id is read here to prove that the stop report names the same run.
  const QString requestId = backend.lastRequest("/toolCollection/send")->bodyObject().value("request_id").toString();
  page->stopButton()->click();
  ASSERT_TRUE(settleUntil([&] { return page->useButton()->isVisible(); }));
  const auto stop = backend.lastRequest("/toolCollection/stop");
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->bodyObject().value("answer").toString(), "ab");
  EXPECT_EQ(stop->bodyObject().value("request_id").toString(), requestId);
  EXPECT_EQ(stop->bodyObject().value("tool_id").toString(), "1211");
  page->useButton()->click();
  ASSERT_TRUE(sheetClosed());
  // The report carries "ab" and its reply "ab。", so the added full stop shows that the server's
  // version replaced the text held on the page.
  EXPECT_EQ(sheet->result(), "ab。") << "the stop reply's answer";
}

TEST_F(PromptGenerationTest, EmptyAnswerBringsTheFormBackWithItsValues) {
  AiVideoTextPromptPage* page = openTool("1209");
  ASSERT_TRUE(page);
  // The choice is made by a tap and its value remembered, so the form that comes back can be
  // compared with what was chosen and not only with its defaults.
  page->chipFields()[0]->chips()[1]->click();
  const QString chosen = page->logic()->field("mood")->value->get();
  page->submitButton()->click();
  // The request count makes sure that generating has ended after something was sent, not because
  // nothing ever started.
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/toolCollection/send") == 1 && !page->logic()->state.generating.get(); }));
  EXPECT_TRUE(page->formArea()->isVisible());
  EXPECT_FALSE(page->logic()->state.resultShown.get());
  EXPECT_EQ(page->logic()->field("mood")->value->get(), chosen);
  EXPECT_TRUE(page->submitButton()->isVisible());
  EXPECT_FALSE(page->tip()->isVisible());
}

// Text shown, then the stream cut at its size cap: no answer to use, the form back with its
// values, and the failure told.
TEST_F(PromptGenerationTest, AnAnswerCutAtTheStreamCapBringsTheFormBack) {
  // The recorder is installed before the page opens, so it catches the toast that tells of the
  // failure.
  HookRecorder hooks;
  hooks.install();
  // The default hooks come back before the recorder goes, ahead of the fixture's tear-down.
  struct HooksBack {
    ~HooksBack() { resetBackendHooks(); }
  } hooksBack;
  // Shared by the test, the handler and the reply, so it lives as long as a stream may be waiting
  // on it.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/toolCollection/send", [gate](const localbackend::Request&) {
    using localbackend::Reply;
    std::vector<std::string> pieces{"第一段"};
    // Nine pieces of 1 MiB follow the short first text, 9,437,184 bytes in all, which takes the
    // stream past its cap.
    pieces.insert(pieces.end(), 9, std::string(1024 * 1024, 'a'));
    Reply r = Reply::eventStream(pieces, Reply::ok(QJsonObject{{"answer_type", "text"}}));
    // Piece 0 is the readable text, so a gate on piece 1 holds the stream right after it. The test
    // can then see the text on screen before it lets the large pieces through.
    r.stream.at(1).gate = gate;
    return r;
  });
  AiVideoTextPromptPage* page = openTool("1209");
  ASSERT_TRUE(page);
  page->chipFields()[0]->chips()[1]->click();
  const QString chosen = page->logic()->field("mood")->value->get();
  page->submitButton()->click();
  ASSERT_TRUE(settleUntil([&] { return page->answerView()->markdown() && page->stopButton()->isVisible(); }))
      << "the first text is shown";
  // Earlier toasts are dropped, so the exact comparison below covers only what the cut itself
  // caused.
  hooks.toasts.clear();
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.generating.get(); }, 30000));
  EXPECT_TRUE(page->logic()->state.answer.msg.isEmpty());
  EXPECT_EQ(page->answerView()->markdown(), nullptr);
  EXPECT_TRUE(page->formArea()->isVisible());
  EXPECT_FALSE(page->logic()->state.resultShown.get());
  EXPECT_EQ(page->logic()->field("mood")->value->get(), chosen);
  EXPECT_TRUE(page->submitButton()->isVisible());
  EXPECT_FALSE(page->useButton()->isVisible());
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
  // The stream ended by itself and not by the user or by leaving the page, so there is nothing to
  // report as stopped.
  EXPECT_EQ(requestsTo("/toolCollection/stop"), 0u);
}

TEST_F(PromptGenerationTest, LeavingTheTabMidAnswerEndsTheStream) {
  LogCapture logs;
  // Two tools, so there is a second tab to leave for while the first is still answering.
  AVPSwitchPage* sw = openSheet({tool("1211", "甲"), tool("1208", "乙")});
  ASSERT_TRUE(sw && sw->shownPage());
  AiVideoTextPromptPage* page = sw->shownPage();
  ASSERT_TRUE(settleUntil([&] { return page->chipFields().size() == 1; }));
  // A weak pointer watches the stream without keeping it alive; a shared one would itself stop it
  // from expiring in the last check. It also avoids reaching through `page`, which may be gone
  // after the tab change.
  std::weak_ptr<WriterStream> writer = page->logic()->state.writer;
  page->submitButton()->click();
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.writer->answer.get() == "ab"; }));
  QTest::mouseClick(sw->tabBar(), Qt::LeftButton, {}, sw->tabBar()->tabRect(1).center());
  ASSERT_TRUE(settleUntil([&] { return sw->shownIndex() == 1; }));
  // The stream ends at the client, and the stop report still goes out.
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/toolCollection/stop") == 1; }));
  // The report holds the text received up to the moment of leaving, just as with the stop button.
  EXPECT_EQ(backend.lastRequest("/toolCollection/stop")->bodyObject().value("answer").toString(), "ab");
  EXPECT_FALSE(logs.contains("AiVideoTextPrompt logic genrateComplate ")) << "nothing reaches the left tab";
  EXPECT_TRUE(settleUntil([&] { return writer.expired(); })) << "nothing of the left tab lives on";
}

TEST_F(PromptGenerationTest, ClosedWithinTheWaitSendsNothing) {
  LogCapture logs;
  AiVideoTextPromptPage* page = openTool("1208");
  ASSERT_TRUE(page);
  page->submitButton()->click();
  // Halfway through the wait of 200 ms: submit has been accepted, but nothing has been sent yet.
  clock.advance(100);
  MiSheet::close(page);
  ASSERT_TRUE(sheetClosed());
  // Gives a wait that had survived the closing the time to show itself in the log or at the back
  // end.
  settle(600);
  EXPECT_FALSE(logs.contains("AiVideoTextPrompt logic submit 1 ")) << "the wait was dropped";
  EXPECT_FALSE(logs.contains("WriterGenerateWidget postdata "));
  EXPECT_EQ(requestsTo("/toolCollection/send"), 0u);
}

TEST_F(PromptGenerationTest, ClosingTheSheetMidAnswerEndsTheStream) {
  AiVideoTextPromptPage* page = openTool("1211");
  ASSERT_TRUE(page);
  page->submitButton()->click();
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.writer->answer.get() == "ab"; }));
  // The test lets go of its own handle on the sheet and then leaves through the router, so this
  // covers the way back and not MiSheet::close.
  sheet.reset();
  router->back();
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/toolCollection/stop") == 1; }));
  // The logic is registered under a tag made from the tool's id; it must be gone with the sheet,
  // or reopening the tool could find the old state.
  EXPECT_FALSE(registry().isRegistered<AiVideoTextPromptLogic>(promptToolTag("1211")));
}

TEST_F(PromptGenerationTest, PictureAnswerShowsOnlyFromAWebAddress) {
  struct Row {
    const char* id;
    bool picture;
  };
  // Both answers have the type "image", so it is the address alone that decides between a picture
  // and plain text.
  const Row rows[] = {{"1212", true}, {"1213", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    AiVideoTextPromptPage* page = openTool(r.id);
    ASSERT_TRUE(page);
    page->submitButton()->click();
    ASSERT_TRUE(settleUntil([&] { return page->useButton()->isVisible(); }));
    EXPECT_EQ(page->logic()->state.answer.type, "image");
    // The comparison with null works for both rows: 1212 must have a picture view and 1213 must
    // have none.
    EXPECT_EQ(page->answerView()->picture() != nullptr, r.picture);
    if (!r.picture) {
      ASSERT_TRUE(page->answerView()->markdown()) << "shown as text, never loaded";
    }
    MiSheet::close(page);
    ASSERT_TRUE(sheetClosed());
  }
}

}  // namespace
}  // namespace prompttest
