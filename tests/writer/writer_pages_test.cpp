// The tool form and the generation page through their widgets: field limits, the chosen chip's
// value, the watermark and consent on submit; the page's loading and generating flags for a
// new, stored and stopped answer, an empty answer and one cut at the stream's size cap
// returning to the form, the stored answer's actions, back mid-stream and leaving by the side
// bar; wrongly typed route arguments.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/backend_hooks.h"
#include "app/backend/writer_stream.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/features/tools/ai_writer_entry_logic.h"
#include "app/features/tools/tools_generate_logic.h"
#include "app/shell/dex_logic.h"
#include "app/state/paint_detail_state.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "app/widgets/text/writer_answer_view.h"
#include "tests/backend/tools_studio.h"
#include "tests/writer/writer_pages_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

using writertest::WriterPagesFixture;

ToolInfo toolOf(const char* id) {
  ToolInfo t;
  t.tool_id = QString::fromLatin1(id);
  t.title = QStringLiteral("作文");
  return t;
}

// Has no log id and no answer. The handlers that play a stored record fill those in, while a new
// answer is started from it as it is.
ToolHistoryItem recordOf(const char* toolId) {
  ToolHistoryItem r;
  r.tool_id = QString::fromLatin1(toolId);
  r.title = QStringLiteral("作文");
  r.form_info = {{{"item_id", "topic"}, {"name", "主题"}, {"value", "春天"}}};
  return r;
}

// Without a "log_id" the generation page starts a new stream; tests of a stored answer pass that
// key instead. The module is inserted when given, so its absence is a missing key and not an empty
// value.
RouteArgs newAnswerArgs(const char* toolId, std::optional<ModuleInfo> module = std::nullopt) {
  RouteArgs a{{"page_info", QVariant::fromValue(recordOf(toolId))},
              {"form", QStringLiteral(R"([{"item_id":"topic","value":"春天"}])")},
              {"image_original", 0}};
  if (module) a.insert("module_info", QVariant::fromValue(*module));
  return a;
}

ModuleInfo videoModule() {
  ModuleInfo m;
  m.type = QStringLiteral("ai_video_text");
  m.title = QStringLiteral("文字成片");
  m.tool_id = QStringLiteral("104");
  return m;
}

// A key event per character, as a keyboard or an input method sends them (any script).
void typeInto(QWidget* target, const QString& text) {
  // Goes by UTF-16 units, so a character outside the basic plane would arrive as two half events.
  // The texts typed here have none.
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &release);
  }
}

// Matches the label the user sees, not the value the form sends: the chip found by "正式" sends
// "formal". Null when no chip carries the label.
QAbstractButton* chipLabelled(ToolChoiceChips* chips, const QString& label) {
  for (QAbstractButton* c : chips->chips())
    if (c->text() == label) return c;
  return nullptr;
}

class WriterPagesTest : public WriterPagesFixture {
 protected:
  // An open page is not yet a usable form: its fields come from the back end, so the helper also
  // waits for formLoaded and for the submit button to exist.
  AiWriterEntryPage* openForm(const char* toolId = "101") {
    auto* page = open<AiWriterEntryPage>(QStringLiteral("/toolEntry"), {{"tool_info", QVariant::fromValue(toolOf(toolId))}});
    EXPECT_TRUE(page && settleUntil([&] { return page->logic()->state.formLoaded && page->submitButton(); }));
    return page;
  }
  ToolsGeneratePage* openGenerate(const RouteArgs& args) {
    return open<ToolsGeneratePage>(QStringLiteral("/toolGenerate"), args);
  }
  // A send whose pieces after the first wait for `gate`.
  void gatedSend(const std::shared_ptr<localbackend::Gate>& gate, QJsonObject end = {{"answer_type", "text"}}) {
    // The gate sits on piece 1, so piece 0 arrives at once and the stream then stands still until
    // the test opens it. Both values are captured by copy, because the handler is called after
    // this function has returned.
    backend.on("/toolCollection/send", [gate, end](const Request&) {
      Reply r = Reply::eventStream({"第一段", "第二段"}, Reply::ok(end));
      r.stream.at(1).gate = gate;
      return r;
    });
  }
};

TEST_F(WriterPagesTest, FieldsKeepToTheirLimitsAndAChipSendsItsValue) {
  AiWriterEntryPage* page = openForm();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->textFields().size(), 2);
  ToolTextField* topic = page->textFields()[0];  // max_length "20"
  ToolTextField* detail = page->textFields()[1];  // max_length "0": 510
  ASSERT_TRUE(topic->lineEdit());
  ASSERT_TRUE(detail->textEdit());
  // The field is emptied first, so that the limit is counted from the typed letters alone: 30 are
  // typed and 20 stay.
  topic->clearButton()->click();
  topic->lineEdit()->setFocus();
  QTest::keyClicks(topic->lineEdit(), QString(30, QLatin1Char('a')));
  EXPECT_EQ(topic->text(), QString(20, QLatin1Char('a')));
  detail->clearButton()->click();
  detail->textEdit()->insertPlainText(QString(600, QChar(0x5B57)));  // a paste past the limit
  settle();
  EXPECT_EQ(detail->text().size(), 510);

  ASSERT_EQ(page->chipFields().size(), 1);
  QAbstractButton* formal = chipLabelled(page->chipFields()[0], QStringLiteral("正式"));
  ASSERT_TRUE(formal);
  formal->click();
  settle();
  ASSERT_TRUE(page->submitButton()->isEnabled());
  page->submitButton()->click();
  ASSERT_TRUE(settleUntil([&] { return !pushesTo("/toolGenerate").empty(); }));
  const RouteArgs sent = pushesTo("/toolGenerate").back().args;
  const QJsonArray form = QJsonDocument::fromJson(sent.value("form").toString().toUtf8()).array();
  QStringList values;
  // Values are cut to six characters to keep the comparison short, and the two lines after it
  // check the full lengths of 20 and 510. "length=500" belongs to a field this test leaves
  // untouched.
  for (const QJsonValue& v : form) values << v.toObject().value("item_id").toString() + "=" + v.toObject().value("value").toString().left(6);
  EXPECT_EQ(values, (QStringList{"topic=aaaaaa", "detail=字字字字字字", "style=formal", "length=500"}));
  EXPECT_EQ(form.at(0).toObject().value("value").toString().size(), 20);
  EXPECT_EQ(form.at(1).toObject().value("value").toString().size(), 510);
  // The summary above the answer shows what the user chose, the back end gets the value.
  const ToolHistoryItem record = sent.value("page_info").value<ToolHistoryItem>();
  // The entries follow the order of the sent form, so index 2 is the style. It keeps the sent
  // value and the shown label apart, while a typed text has just the one.
  ASSERT_EQ(record.form_info.size(), 4);
  const ToolHistoryItem::FormEntry& style = record.form_info.at(2);
  EXPECT_EQ(style.value("value"), "formal");
  EXPECT_EQ(ToolHistoryItem::shownValue(style), QStringLiteral("正式"));
  EXPECT_EQ(ToolHistoryItem::shownValue(record.form_info.at(0)), QString(20, QLatin1Char('a'))) << "a typed text as it stands";
}

TEST_F(WriterPagesTest, SubmitCarriesTheWatermarkChoiceAndNeedsConsent) {
  struct Case {
    const char* name;
    // Unset is a case of its own: it behaves like true and gives image_original 0, while an
    // explicit false gives 1.
    std::optional<bool> watermark;
    bool consent;
    std::optional<int> imageOriginal;  // none: nothing opens
  };
  const Case cases[] = {
      {"watermark unset", std::nullopt, true, 0},
      {"watermark on", true, true, 0},
      {"watermark off", false, true, 1},
      {"consent refused", false, false, std::nullopt},
  };
  // An audited build asks before the first generation.
  AppLogic::ensureRegistered()->state.isAudit = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the watermark choice of the case before, without which "watermark unset" would
    // depend on the order of the cases.
    prefs().clear();
    if (c.watermark) prefs().setBool(QString::fromLatin1(PAINT_SAVE_WATERMARK), *c.watermark);
    consent = c.consent;
    const int asked = consentAsked;
    const size_t before = pushesTo("/toolGenerate").size();
    AiWriterEntryPage* page = openForm();
    ASSERT_TRUE(page);
    page->submitButton()->click();
    // Waits for the question and not for the new page, because a refusal opens none. The frames
    // stepped afterwards leave time for a page to appear, so the unchanged count in the refused
    // case means something.
    ASSERT_TRUE(settleUntil([&] { return consentAsked > asked; }));
    settle();
    const auto opened = pushesTo("/toolGenerate");
    if (!c.imageOriginal) {
      EXPECT_EQ(opened.size(), before);
      EXPECT_EQ(router->currentRouteName(), "/toolEntry");
    } else {
      ASSERT_EQ(opened.size(), before + 1);
      EXPECT_EQ(opened.back().args.value("image_original").toInt(), *c.imageOriginal);
    }
    home();
  }
  // The flag lives in the registered AppLogic and not in the fixture, and SetUp does not reset it,
  // so it would carry over into the next test.
  AppLogic::ensureRegistered()->state.isAudit = false;
}

TEST_F(WriterPagesTest, LoadingAndGeneratingFollowTheAnswer) {
  struct Flags {
    bool loading, generating, stop, video;
  };
  struct Case {
    const char* name;
    RouteArgs args;
    bool stopMidway;
    Flags midway;  // after the first piece (a stored answer: before its record arrives)
    Flags end;
    size_t sends;
  };
  // Loading and generating part ways in two cases. A stopped answer no longer generates but loads
  // until its stop report is answered, and a stored one loads without ever generating. The video
  // button appears at the end, and just where a module came with the arguments.
  const Case cases[] = {
      {"new", newAnswerArgs("101"), false, {true, true, true, false}, {false, false, false, false}, 1},
      {"new with a video module", newAnswerArgs("104", videoModule()), false, {true, true, true, false},
       {false, false, false, true}, 1},
      {"stopped", newAnswerArgs("101"), true, {true, false, false, false}, {false, false, false, false}, 1},
      {"stored", {{"log_id", QStringLiteral("8800")}}, false, {true, false, false, false},
       {false, false, false, false}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto gate = std::make_shared<localbackend::Gate>();
    gatedSend(gate);
    auto infoGate = std::make_shared<localbackend::Gate>();
    // Returns the id it was asked for together with a fixed answer, held so that the page can be
    // looked at before its record arrives.
    backend.on("/toolCollection/historyInfo", [infoGate](const Request& r) {
      ToolHistoryItem stored = recordOf("101");
      stored.log_id = r.bodyObject().value("log_id").toString();
      stored.answer = QStringLiteral("存下的回答");
      Reply reply = Reply::ok(QJsonObject{{"info", stored.toJson()}});
      reply.gate = infoGate;
      return reply;
    });
    // A stopped answer loads until the stop report is answered: held until the test has looked.
    auto stopGate = std::make_shared<localbackend::Gate>();
    // The reply is the one the local tools back end would give anyway; the handler just adds the
    // gate. The base address is captured as a value when the handler is made.
    backend.on("/toolCollection/stop", [stopGate, base = backend.baseUrl()](const Request& r) {
      Reply reply = *localbackend::ToolsStudio::answer(r, base);
      reply.gate = stopGate;
      return reply;
    });
    // The request log runs on through the cases, so the sends of this case are counted as a
    // difference.
    const size_t sendsBefore = requests("/toolCollection/send").size();
    ToolsGeneratePage* page = openGenerate(c.args);
    ASSERT_TRUE(page);
    const ToolsGenerateState& s = page->logic()->state;
    auto flags = [&] {
      return Flags{s.loading.get(), s.generating.get(), page->stopButton()->isVisible(), page->videoButton()->isVisible()};
    };
    auto expectFlags = [&](const Flags& want, const char* when) {
      const Flags got = flags();
      EXPECT_EQ(got.loading, want.loading) << when;
      EXPECT_EQ(got.generating, want.generating) << when;
      EXPECT_EQ(got.stop, want.stop) << when << " (stop button)";
      EXPECT_EQ(got.video, want.video) << when << " (video button)";
    };
    // A stored answer has no stream to wait for. For the others, the first piece on show proves
    // that the stream has begun and now stands at its gate.
    if (c.sends) {
      ASSERT_TRUE(settleUntil([&] { return s.writer->answer.get() == QStringLiteral("第一段"); }));
    }
    if (c.stopMidway) page->stopButton()->click();
    settle();
    expectFlags(c.midway, "midway");
    // Each case uses some of the three gates. Opening them all lets the same lines finish a
    // stream, a stored record or a stop report.
    gate->open();
    infoGate->open();
    stopGate->open();
    ASSERT_TRUE(settleUntil([&] { return !s.loading.get(); }));
    settle();
    expectFlags(c.end, "at the end");
    EXPECT_EQ(requests("/toolCollection/send").size() - sendsBefore, c.sends);
    EXPECT_FALSE(page->answerView()->showsLoading());
    home();
  }
}

TEST_F(WriterPagesTest, AnEmptyAnswerReturnsToTheFormWithItsValues) {
  backend.on("/toolCollection/send", [](const Request&) {
    // A stream without a single piece that still closes with a success: the page has to judge by
    // the missing text and not by an error.
    return Reply::eventStream({}, Reply::ok(QJsonObject{{"answer_type", "text"}}));
  });
  AiWriterEntryPage* form = openForm();
  ASSERT_TRUE(form);
  ToolTextField* topic = form->textFields()[0];
  topic->clearButton()->click();
  topic->lineEdit()->setFocus();
  typeInto(topic->lineEdit(), QStringLiteral("夏天的海"));
  form->submitButton()->click();
  ASSERT_TRUE(settleUntil([&] { return !pushesTo("/toolGenerate").empty(); }));
  // The form is on top before the generation page opens as well as after it closes. Waiting for
  // the push and for the answered send first makes sure that the check below sees the return.
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/toolCollection/send", 1));
  ASSERT_TRUE(settleUntil([&] { return top<AiWriterEntryPage>() == form; }));
  EXPECT_EQ(form->textFields()[0]->text(), QStringLiteral("夏天的海"));
}

// Text shown, then the stream cut at its size cap: the cut answer is no answer, so the page
// goes back to the form with its values, and the failure is told.
TEST_F(WriterPagesTest, AnAnswerCutAtTheStreamCapReturnsToTheForm) {
  HookRecorder hooks;
  hooks.install();
  // The default hooks come back before the recorder goes, ahead of the fixture's tear-down.
  struct HooksBack {
    ~HooksBack() { resetBackendHooks(); }
  } hooksBack;
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/toolCollection/send", [gate](const Request&) {
    std::vector<std::string> pieces{"第一段"};
    // Nine pieces of 1,048,576 bytes make 9,437,184 bytes after the first text, which takes the
    // stream past its cap. They wait behind the gate on piece 1.
    pieces.insert(pieces.end(), 9, std::string(1024 * 1024, 'a'));
    Reply r = Reply::eventStream(pieces, Reply::ok(QJsonObject{{"answer_type", "text"}}));
    r.stream.at(1).gate = gate;
    return r;
  });
  AiWriterEntryPage* form = openForm();
  ASSERT_TRUE(form);
  ToolTextField* topic = form->textFields()[0];
  topic->clearButton()->click();
  topic->lineEdit()->setFocus();
  typeInto(topic->lineEdit(), QStringLiteral("夏天的海"));
  form->submitButton()->click();
  ToolsGeneratePage* page = nullptr;
  // The first text must be on show before the cut, since an answer that never showed would return
  // to the form by the empty-answer way instead.
  ASSERT_TRUE(settleUntil([&] { return (page = top<ToolsGeneratePage>()) && page->answerView()->markdown(); }))
      << "the first text is shown";
  // Cleared while the stream still stands at its gate, so the list compared below holds just the
  // toasts that came after the cut.
  hooks.toasts.clear();
  gate->open();
  // Several megabytes have to pass before the page returns, hence 30 seconds in place of the usual
  // 10. It must be the same form object, still holding what was typed.
  ASSERT_TRUE(settleUntil([&] { return top<AiWriterEntryPage>() == form; }, 30000));
  EXPECT_EQ(form->textFields()[0]->text(), QStringLiteral("夏天的海"));
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
  // The stream ended by itself and nobody stopped it, so no stop is reported.
  EXPECT_TRUE(requests("/toolCollection/stop").empty());
}

TEST_F(WriterPagesTest, AStoredAnswerOffersItsActions) {
  struct Case {
    const char* name;
    const char* isAgain;
    bool video;
  };
  const Case cases[] = {{"copy only", "0", false}, {"generate again", "1", false}, {"make a video", "0", true}};
  // Mixes a table with HTML tags so that copying has both kinds of markup to remove: the clipboard
  // must hold the words but neither "<" nor "|".
  const QString answer = QStringLiteral("| 名称 | 说明 |\n|---|---|\n| <b>甲</b> | 第一项 |\n\n正文<i>斜体</i>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("/toolCollection/historyInfo", [c, answer](const Request&) {
      ToolHistoryItem stored = recordOf("12");
      stored.log_id = QStringLiteral("77");
      stored.is_again = QString::fromLatin1(c.isAgain);
      stored.answer = answer;
      QJsonObject data{{"info", stored.toJson()}};
      // The module arrives beside the record and not inside it, and its presence is what makes the
      // video button show.
      if (c.video) data.insert("tweet_module", QJsonObject{{"type", "ai_video_text"}, {"title", "文字成片"}, {"tool_id", "104"}});
      return Reply::ok(data);
    });
    ToolsGeneratePage* page = openGenerate({{"log_id", QStringLiteral("77")}});
    ASSERT_TRUE(page);
    ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.loading.get(); }));
    settle();
    // The record's title, set after the page was built, has the room it needs in the bar.
    auto* bar = dynamic_cast<AppBar*>(page->findChild<AppBarBackButton*>()->parentWidget());
    ASSERT_TRUE(bar);
    auto* title = qobject_cast<ThemedText*>(bar->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("作文"));
    // The title was empty when the bar was laid out. A width below the size hint would mean that
    // the bar kept the old layout and cuts the text off.
    EXPECT_GE(title->width(), title->sizeHint().width());
    EXPECT_TRUE(page->copyButton()->isVisible());
    // One side is made a std::string so that the characters are compared. Two plain C strings
    // would compare their addresses.
    EXPECT_EQ(page->againButton()->isVisible(), c.isAgain == std::string("1"));
    EXPECT_EQ(page->videoButton()->isVisible(), c.video);

    page->copyButton()->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("甲")) && copied.contains(QStringLiteral("第一项")) &&
                copied.contains(QStringLiteral("斜体")))
        << copied.toStdString();
    EXPECT_FALSE(copied.contains('<') || copied.contains('|')) << copied.toStdString();

    if (page->againButton()->isVisible()) {
      page->againButton()->click();
      ASSERT_TRUE(settleUntil([&] { return !pushesTo("/toolEntry").empty(); }));
      const RouteArgs a = pushesTo("/toolEntry").back().args;
      // Generating again hands over the tool and the stored record together, so the form knows
      // which tool to open and which record it comes from.
      EXPECT_EQ(a.value("tool_info").value<ToolInfo>().tool_id, "12");
      EXPECT_EQ(a.value("page_info").value<ToolHistoryItem>().log_id, "77");
    }
    if (c.video) {
      page->videoButton()->click();
      ASSERT_TRUE(settleUntil([&] { return !pushesTo("/aiVideoTextCreate").empty(); }));
      const RouteArgs a = pushesTo("/aiVideoTextCreate").back().args;
      // The video page gets the answer exactly as stored, markup included, unlike the clipboard
      // above.
      EXPECT_EQ(a.value("new_prompt").toString(), answer);
      EXPECT_EQ(a.value("module_info").value<ModuleInfo>().type, "ai_video_text");
    }
    home();
  }
}

TEST_F(WriterPagesTest, BackMidStreamReportsTheStop) {
  auto gate = std::make_shared<localbackend::Gate>();
  gatedSend(gate);
  ToolsGeneratePage* page = openGenerate(newAnswerArgs("101"));
  ASSERT_TRUE(page);
  // Holding the stream by shared pointer keeps its request id readable after the page has been
  // left.
  const std::shared_ptr<WriterStream> stream = page->logic()->state.writer;
  ASSERT_TRUE(settleUntil([&] { return stream->answer.get() == QStringLiteral("第一段"); }));
  auto* back = page->findChild<AppBarBackButton*>();
  ASSERT_TRUE(back);
  back->click();
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/toolCollection/stop", 1));
  EXPECT_EQ(router->currentRouteName(), "/home");
  const QJsonObject stop = requests("/toolCollection/stop").at(0).bodyObject();
  // The report carries the text received up to the moment of leaving: the first piece, as the
  // second is still behind the gate.
  EXPECT_EQ(stop.value("answer").toString(), QStringLiteral("第一段"));
  EXPECT_EQ(stop.value("request_id").toString(), stream->requestId);
  // The late pieces are let through on purpose after the page has gone, and the frames stepped
  // here give them time to arrive while the test still runs.
  gate->open();
  settle(300);  // the rest of the stream finds no page
}

// The texts of the toasts on screen.
QStringList toastsShown() {
  QStringList out;
  OverlayHost* host = overlayHost();
  if (!host) return out;
  for (const Overlay& o : host->openOverlays()) {
    if (o.group() != QLatin1String("toast") || !o.content()) continue;
    // findChildren() lists descendants and not the widget itself, so content that is itself a
    // label needs its own check.
    if (auto* label = qobject_cast<QLabel*>(o.content())) out << label->text();
    for (QLabel* label : o.content()->findChildren<QLabel*>()) out << label->text();
  }
  return out;
}

// Leaving mid-stream stops the answer whichever way the page goes; the user is told when the
// page went by the side bar rather than by its own back button, and never once it has ended.
TEST_F(WriterPagesTest, LeavingByTheSideBarMidStreamSaysTheAnswerStopped) {
  struct Case {
    const char* name;
    bool sideBar;  // else the page's back button
    bool ended;    // the answer had finished before leaving
    bool told;
    size_t stops;  // stop reports sent
  };
  const std::vector<Case> cases = {
      {"side bar mid-stream", true, false, true, 1},
      {"back button mid-stream", false, false, false, 1},
      {"side bar after the end", true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stop reports are compared with a plain total below, so the requests of the case before
    // must not count.
    backend.clearRequests();
    auto gate = std::make_shared<localbackend::Gate>();
    gatedSend(gate);
    ToolsGeneratePage* page = openGenerate(newAnswerArgs("101"));
    ASSERT_TRUE(page);
    // The logic is held past the page's life, because its generating flag is checked after the
    // page has been left.
    const std::shared_ptr<ToolsGenerateLogic> logic = page->logic();
    const std::shared_ptr<WriterStream> stream = logic->state.writer;
    ASSERT_TRUE(settleUntil([&] { return stream->answer.get() == QStringLiteral("第一段"); }));
    if (c.ended) {
      // In the ended case the rest of the stream is let in and loading has to finish before
      // leaving; otherwise this would be another mid-stream case.
      gate->open();
      ASSERT_TRUE(settleUntil([&] { return !logic->state.loading.get(); }));
    }
    // The toast of a case before has gone.
    ASSERT_TRUE(settleUntil([&] { return !toastsShown().contains(tr_("tool_generate_toast_left")); }));
    if (c.sideBar) {
      // The tools tab's item of the side bar, from another tab.
      DexLogic frame;
      // Starting from index 0 makes the step to the tools item a real change of tab.
      frame.state.currentIndex.set(0);
      const NavItem tools = frame.state.navItems.at(3);
      frame.changePage(tools);
    } else {
      auto* back = page->findChild<AppBarBackButton*>();
      ASSERT_TRUE(back);
      back->click();
    }
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
    EXPECT_EQ(toastsShown().contains(tr_("tool_generate_toast_left")), c.told);
    if (c.stops > 0) {
      // The wait is skipped when no report is expected, as there is nothing to wait for. The exact
      // count that follows then catches a report too many as well as one missing.
      ASSERT_TRUE(testsupport::waitAnswered(backend, "/toolCollection/stop", c.stops));
    }
    EXPECT_EQ(requests("/toolCollection/stop").size(), c.stops);
    EXPECT_FALSE(logic->state.generating.get());
    gate->open();
    home();
  }
}

TEST_F(WriterPagesTest, WronglyTypedRouteArgumentsAreLoggedAndThePageGoesOn) {
  struct Case {
    const char* name;
    const char* route;
    RouteArgs args;
    const char* logged;
    bool streams;    // the generation page starts an answer
    bool formLoads;  // the form page asks for its form
  };
  // Each case gives one argument a type the page does not expect and leaves the rest usable. The
  // error must be logged, and the page must still do its work: start a stream, or ask for its
  // form.
  const Case cases[] = {
      {"log id as a number", "/toolGenerate",
       RouteArgs{{"page_info", QVariant::fromValue(recordOf("101"))}, {"log_id", 88}}, "ToolsGenerate page error",
       true, false},
      {"image_original as text", "/toolGenerate",
       RouteArgs{{"page_info", QVariant::fromValue(recordOf("101"))}, {"image_original", QStringLiteral("1")}},
       "ToolsGenerate page error", true, false},
      {"page_info as text on the form", "/toolEntry",
       RouteArgs{{"tool_info", QVariant::fromValue(toolOf("101"))}, {"page_info", QStringLiteral("x")}},
       "ToolsEntryLogic error", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, because two of the cases expect the same log text and an older
    // entry would satisfy the second.
    LogCapture logs;
    // Both counts are taken before the push, so the waits below ask for one request more than
    // there were.
    const size_t sends = requests("/toolCollection/send").size();
    const size_t infos = requests("/toolCollection/info").size();
    router->toNamed(QString::fromLatin1(c.route), c.args);
    settle();
    EXPECT_TRUE(logs.contains(QString::fromLatin1(c.logged)));
    EXPECT_EQ(router->currentRouteName(), QString::fromLatin1(c.route));
    if (c.streams) {
      EXPECT_TRUE(testsupport::waitAnswered(backend, "/toolCollection/send", sends + 1));
    }
    if (c.formLoads) {
      EXPECT_TRUE(testsupport::waitAnswered(backend, "/toolCollection/info", infos + 1));
    }
    // The form case is passed over by the cast. On the generation page the mistyped value is
    // dropped and not converted: the text "1" is sent as 0, and the number 88 leaves log_id
    // without a value.
    if (auto* g = top<ToolsGeneratePage>()) {
      EXPECT_EQ(requests("/toolCollection/send").back().bodyObject().value("image_original").toInt(), 0);
      EXPECT_FALSE(g->logic()->state.log_id.has_value());
    }
    home();
  }
}

}  // namespace
