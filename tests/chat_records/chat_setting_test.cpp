// The chat settings' controller over the local back end: what each model change sends and
// stores, changes made while one is on its way, and the sheet's state as it is loaded.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/token_store.h"
#include "app/core/prefs.h"
#include "app/features/chat/chat_setting.h"
#include "app/shell/app_logic.h"
#include "app/state/chat_db.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"

namespace {

// The category is the id's first character, so "101" lands in category "1" and "201" in "2". The
// sort is left alone here; a save and a read through ChatDb number it by position.
ChatModel settingModel(const QString& id) {
  ChatModel m;
  m.model_id = id;
  m.name = id;
  m.category_id = id.left(1);
  return m;
}

// Order and duplicates survive, so comparing the result with a literal list checks the sequence as
// well as the membership.
QStringList settingIds(const QList<ChatModel>& models) {
  QStringList out;
  for (const ChatModel& m : models) out << m.model_id;
  return out;
}

// The preferences outlive a single test, so they are cleared on both sides of it. The controller
// is built last in SetUp, once the client is connected and the token saved, because its changes
// send requests through both.
class ChatSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    hooks_.install();
    prefs().clear();
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    AppLogic::ensureRegistered()->state.isWideLayout = true;
    setting_ = std::make_shared<ChatSetting>();
    setting_->state.botId = QStringLiteral("1");
  }
  // The controller is released first, while the back end it sends to is still connected.
  void TearDown() override {
    setting_.reset();
    testsupport::disconnectClient(backend_);
    prefs().clear();
  }

  // The (model_id1, model_id2) pairs "/chatV2/useModel" received.
  QList<QStringList> sentPairs() const {
    QList<QStringList> out;
    for (const localbackend::Request& r : backend_.requestsTo("/chatV2/useModel")) {
      // QJsonValue::toString gives an empty string for a missing key or a number, so an id sent as
      // a number would show up here as "" and fail the comparison.
      const QJsonObject body = r.bodyObject();
      out << QStringList{body.value("model_id1").toString(), body.value("model_id2").toString()};
    }
    return out;
  }
  // The wait ends as soon as the controller reports no send under way. It covers a change only if
  // that flag is already up when the change returns.
  bool waitSettled() {
    return pumpUntil([&] { return !setting_->isSendingModels(); });
  }

  localbackend::LocalBackend backend_;
  HookRecorder hooks_;
  std::shared_ptr<ChatSetting> setting_;
};

TEST_F(ChatSettingTest, ModelChangesSendTheIdsAndStoreTheListInOrder) {
  struct Case {
    const char* name;
    QStringList before;
    std::function<void(ChatSetting&)> change;
    QStringList sent;
    QStringList stored;
  };
  // The request has two fixed places. When a change or removal leaves one model, the second place
  // holds "0", as in {"102", "0"}; adding to an empty list repeats the id instead, giving {"101",
  // "101"}. The store gets the plain list in both situations, without the filler.
  const std::vector<Case> cases = {
      {"add to empty", {}, [](ChatSetting& s) { s.addModel(settingModel("101")); }, {"101", "101"}, {"101"}},
      {"add a second", {"101"}, [](ChatSetting& s) { s.addModel(settingModel("201")); }, {"101", "201"},
       {"101", "201"}},
      {"change the only one", {"101"},
       [](ChatSetting& s) { s.changeModel(settingModel("101"), settingModel("102")); }, {"102", "0"}, {"102"}},
      {"change the second", {"101", "201"},
       [](ChatSetting& s) { s.changeModel(settingModel("201"), settingModel("202")); }, {"101", "202"},
       {"101", "202"}},
      {"remove", {"101", "201"}, [](ChatSetting& s) { s.removeModel(settingModel("101")); }, {"201", "0"},
       {"201"}},
      {"reorder", {"101", "201"}, [](ChatSetting& s) { s.reorderModels(1, 0); }, {"201", "101"},
       {"201", "101"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<ChatModel> before;
    for (const QString& id : c.before) before << settingModel(id);
    // Going through the store gives the controller the same list that is stored, with sorts
    // numbered by position, as it would have after loading.
    ChatDb::saveModels(before);
    setting_->state.models = ChatDb::getModels();
    // The back end keeps its requests for the whole test, so a row looks past those of earlier
    // rows. The third row, for instance, starts with two recorded pairs and reads from index 2.
    const auto sentBefore = sentPairs().size();
    c.change(*setting_);
    ASSERT_TRUE(waitSettled());
    const QList<QStringList> sent = sentPairs().mid(sentBefore);
    // One change must make exactly one request. The check is fatal because first() below needs a
    // non-empty list.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first(), c.sent);
    const QList<ChatModel> stored = ChatDb::getModels();
    EXPECT_EQ(settingIds(stored), c.stored);
    EXPECT_EQ(settingIds(setting_->state.models), c.stored);
    // The list in memory must be renumbered too: after the reorder, "201" has sort 0 and "101"
    // sort 1.
    for (qsizetype i = 0; i < stored.size(); ++i) EXPECT_EQ(setting_->state.models[i].sort, i);
  }
}

// The list holds between one and two models. Adding a third or removing the last is dropped before
// a send begins, which is why the checks follow at once without waiting.
TEST_F(ChatSettingTest, ChangesBeyondTheLimitsSendNothing) {
  ChatDb::saveModels({settingModel("101"), settingModel("201")});
  setting_->state.models = ChatDb::getModels();
  setting_->addModel(settingModel("301"));
  // Only the controller's own list is shortened; nothing here writes the store. The removal is
  // therefore judged by the list in memory.
  setting_->state.models = {settingModel("101")};
  setting_->removeModel(settingModel("101"));
  EXPECT_FALSE(setting_->isSendingModels());
  EXPECT_EQ(backend_.requestCount("/chatV2/useModel"), 0u);
  EXPECT_EQ(settingIds(setting_->state.models), QStringList{"101"});
}

TEST_F(ChatSettingTest, AQuickSecondChangeWaitsForTheFirstAndIsTheOneStored) {
  // The handler copies these shared pointers and belongs to the fixture's back end, which outlives
  // the body's locals, so the values must be able to live as long as the handler does.
  auto gate = std::make_shared<localbackend::Gate>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto secondAfterFirstAnswer = std::make_shared<std::atomic<bool>>(false);
  backend_.on("/chatV2/useModel", [gate, calls, secondAfterFirstAnswer](const localbackend::Request&) {
    localbackend::Reply reply = localbackend::Reply::ok();
    // The count is taken before the increment, so the first request is call 0. Its reply is held
    // until the gate opens, and call 1 records whether the gate was open when it arrived. Two
    // requests sent side by side would leave the flag false.
    const int call = (*calls)++;
    if (call == 0) reply.gate = gate;
    if (call == 1) *secondAfterFirstAnswer = gate->isOpen();
    return reply;
  });
  ChatDb::saveModels({settingModel("101")});
  setting_->state.models = ChatDb::getModels();
  setting_->changeModel(settingModel("101"), settingModel("102"));
  // The first request must have reached the back end before the second change is made; otherwise
  // the test would not show a change arriving while another is on its way.
  ASSERT_TRUE(pumpUntil([&] { return backend_.requestCount("/chatV2/useModel") == 1; }));
  setting_->changeModel(settingModel("102"), settingModel("201"));
  // The newer choice shows in memory at once, although the first request is still unanswered.
  EXPECT_EQ(settingIds(setting_->state.models), QStringList{"201"});
  gate->open();
  ASSERT_TRUE(waitSettled());
  // The second waited for the first answer.
  EXPECT_TRUE(secondAfterFirstAnswer->load());
  // The first pair is neither withdrawn nor merged with the second: both go out, in the order of
  // the changes.
  EXPECT_EQ(sentPairs(), (QList<QStringList>{{"102", "0"}, {"201", "0"}}));
  EXPECT_EQ(settingIds(ChatDb::getModels()), QStringList{"201"});
  EXPECT_EQ(settingIds(setting_->state.models), QStringList{"201"});
}

TEST_F(ChatSettingTest, AnAnswerOfTheWrongShapeStoresTheListAllTheSame) {
  // The body is valid JSON but a list at the top, so what is tried here is the shape of the answer
  // and not its syntax.
  backend_.on("/chatV2/useModel", [](const localbackend::Request&) {
    return localbackend::Reply::raw("[1,2]", "application/json");
  });
  setting_->addModel(settingModel("101"));
  ASSERT_TRUE(waitSettled());
  EXPECT_EQ(settingIds(setting_->state.models), settingIds(ChatDb::getModels()));
}

TEST_F(ChatSettingTest, InitReadsTheStoreAndWaitsForTheConfigWithoutModels) {
  // These are the two settings stored before loading. The disposition is left out on purpose, so
  // its 1 below is the default for an absent key.
  prefs().setBool(QLatin1String(chat_keys::CHAT_SETTING_QA), true);
  prefs().setInt(QLatin1String(chat_keys::CHAT_SETTING_STYLE), 3);
  waitFor(setting_->init());
  EXPECT_EQ(backend_.requestCount("/chatV2/config"), 1u);
  // SetUp left the store empty, so these two models can come only from the configuration reply.
  EXPECT_EQ(setting_->state.models.size(), 2);
  EXPECT_NE(setting_->state.config, ChatConfig());
  EXPECT_FALSE(setting_->state.showVoiceRow);
  EXPECT_TRUE(setting_->state.qaEnabled.get());
  EXPECT_EQ(setting_->state.style.get(), 3);
  EXPECT_EQ(setting_->state.disposition.get(), 1);
  // With models stored the config is not asked for again.
  waitFor(setting_->init());
  EXPECT_EQ(backend_.requestCount("/chatV2/config"), 1u);
}

TEST_F(ChatSettingTest, ABrokenStoredConfigShowsTheDefaultRows) {
  // The first text does not parse at all; the second parses but is a list where a map is due. Both
  // must end in the default configuration.
  for (const char* text : {"{broken", "[1]"}) {
    SCOPED_TRACE(text);
    prefs().setText(QLatin1String(chat_keys::CHAT_SETTING_CONFIG), QString::fromLatin1(text));
    // A stored model keeps init from asking the back end, whose reply would replace the broken
    // configuration and hide how it is handled.
    ChatDb::saveModels({settingModel("101")});
    // The 5 makes the state differ from a default ChatConfig, so the comparison passes only if
    // init resets it.
    setting_->state.config.issues = 5;
    waitFor(setting_->init());
    EXPECT_EQ(setting_->state.config, ChatConfig());
  }
}

TEST_F(ChatSettingTest, EachControlStoresItsKey) {
  setting_->setVoiceEnabled(true);
  setting_->setQaEnabled(true);
  setting_->setVoiceGender(1);
  setting_->setDisposition(3);
  setting_->setStyle(1);
  // Reading afresh from the preferences, not from the controller's state, shows that the values
  // were stored. Each one differs from its default (false, false, 0, 1 and 2 in the order
  // checked), so a setter that stored nothing would be noticed.
  const ChatSettings stored = ChatSettings::read();
  EXPECT_TRUE(stored.voice);
  EXPECT_TRUE(stored.qa);
  EXPECT_EQ(stored.voiceGender, 1);
  EXPECT_EQ(stored.disposition, 3);
  EXPECT_EQ(stored.style, 1);
}

}  // namespace
