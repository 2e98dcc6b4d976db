// A nervous user in the chat, the writing tools, the speech-text extraction and a tool's work
// page, on a real X display against the in-process local back end: a double click, or Enter
// or Space pressed twice, does what one press does. After each double the case waits for the
// first press's consequences and for the routes at rest, and only then counts what the back
// end received, so a late second request would be seen.

#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <memory>
#include <vector>

#include "app/core/router.h"
#include "app/features/chat/bots_page.h"
#include "app/state/chat_db.h"
#include "app/features/chat/chat_home_page.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/chat_page.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/forms/create_button.h"
#include "tests/backend/chat_studio.h"
#include "tests/chat_records/chat_db_support.h"
#include "tests/chat_page/studio/chat_studio_harness.h"
#include "tests/support/studio_harness.h"

namespace double_press_chat {
namespace {

using namespace studio_e2e;
using localbackend::ChatStudio;
using localbackend::Gate;

constexpr int kChatTab = 0;

ChatStudio::SendScript script(std::vector<std::string> pieces, std::shared_ptr<Gate> hold = nullptr) {
  ChatStudio::SendScript s;
  s.pieces = std::move(pieces);
  s.gapMs = 20;
  s.holdAfterPieces = std::move(hold);
  return s;
}

class ChatDoublePress : public ChatStudioHarness {
 protected:
  // Every model's answer follows `s`.
  void scriptSend(const ChatStudio::SendScript& s) {
    backend.on("/chatV2/send", [s](const localbackend::Request&) { return ChatStudio::sendReply(s); });
  }
  ChatPage* mainChat() const {
    auto* h = nav() ? dynamic_cast<ChatHomePage*>(nav()->tabBody(kChatTab)) : nullptr;
    auto* c = h ? dynamic_cast<ChatPage*>(h->mainChatPage()) : nullptr;
    return c && nav()->shownIndex() == kChatTab && c->isOpened() ? c : nullptr;
  }
};

TEST_F(ChatDoublePress, SendStopAndEnterEachActOnce) {
  startStudio();
  click(root->frame()->sideItem(kChatTab));
  ChatPage* chat = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (chat = mainChat()) != nullptr; }));
  ChatState& s = chat->logic()->state;
  ChatInputField* field = chat->inputBar()->field();
  auto sends = [&] { return backend.requestCount("/chatV2/send"); };
  auto stops = [&] { return backend.requestCount("/chatV2/stop"); };
  auto typeQuestion = [&](const QString& text) {
    click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    type(text);
    ASSERT_TRUE(waitUntil([&] { return chat->shownTile() == ChatPage::Tile::send; })) << text.toStdString();
  };
  auto answered = [&] { return !s.generating.get() && !s.answering.get(); };

  // Send, double-clicked: one question; its double neither stops the answer nor opens "+".
  auto gate = std::make_shared<Gate>();
  scriptSend(script({"第一段，", "第二段。"}, gate));
  typeQuestion(QStringLiteral("你好"));
  doubleClick(chat->tileButton());
  ASSERT_TRUE(waitUntil([&] { return s.answering.get() && sends() > 0; }));
  waitForRoutesAtRest();
  ASSERT_TRUE(waitUntil([&] {
    return s.sessions.size() >= 2 && !s.sessions.last()->msg_List.isEmpty() &&
           s.sessions.last()->msg_List[0].displayText->get().contains(QStringLiteral("第二段"));
  })) << "the answer streams up to the gate";
  const size_t models = size_t(s.sessions.last()->msg_List.size());
  ASSERT_GE(models, 1u);
  EXPECT_EQ(sends(), models) << "one question, one request per model";
  EXPECT_EQ(stops(), 0u) << "the double of send stopped the answer";
  EXPECT_TRUE(s.answering.get());
  EXPECT_FALSE(s.panelOpen) << "the double of send opened the picture panel";
  EXPECT_EQ(chat->shownTile(), ChatPage::Tile::stop);

  // Stop, double-clicked: stopped once; its double sends nothing and opens no panel.
  doubleClick(chat->tileButton());
  ASSERT_TRUE(waitUntil([&] { return !s.generating.get() && stops() >= models; }));
  gate->open();
  waitForRoutesAtRest();
  ASSERT_TRUE(waitUntil(answered));
  EXPECT_EQ(stops(), models) << "one stop per answer";
  EXPECT_EQ(sends(), models);
  EXPECT_FALSE(s.panelOpen) << "the double of stop opened the picture panel";
  if (s.panelOpen) chat->logic()->closeExtraPanel();

  // Enter twice in the field: one question.
  scriptSend(script({"好的。"}));
  chat->logic()->resetInput(QString());  // a stopped question may come back to the field
  typeQuestion(QStringLiteral("再问一次"));
  pressTwice(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return sends() >= 2 * models; }));
  ASSERT_TRUE(waitUntil(answered, 15000));
  waitForRoutesAtRest();
  EXPECT_EQ(sends(), 2 * models) << "Enter twice asked twice";
  EXPECT_EQ(stops(), models);
  EXPECT_FALSE(s.panelOpen);

  // Space twice on the focused send: one question, no stop, no panel.
  typeQuestion(QStringLiteral("第三个问题"));
  chat->tileButton()->setFocus();
  ASSERT_TRUE(waitUntil([&] { return chat->tileButton()->hasFocus(); }));
  pressTwice(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return sends() >= 3 * models; }));
  ASSERT_TRUE(waitUntil(answered, 15000));
  waitForRoutesAtRest();
  EXPECT_EQ(sends(), 3 * models) << "Space twice asked twice";
  EXPECT_EQ(stops(), models) << "the second Space stopped the answer";
  EXPECT_FALSE(s.panelOpen) << "the second Space opened the picture panel";
}

}  // namespace
}  // namespace double_press_chat
