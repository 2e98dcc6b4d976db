// The chat as a user goes through it in the whole studio, on a real X display against the
// in-process local back end: the chat tab from the frame's side bar shows the main chat with
// the quick strip right above its input; a question typed over two lines (Shift+Enter) and
// sent with Enter; two answers streaming side by side with code and a table, held so the
// stop tile shows; stop; a finished answer copied; the bots tab (the main chat's field loses
// its focus); a bot's chat pushed; back. Each step is checked on the screen's own picture,
// kept in E2E_SHOT_DIR, with probes of the question bubble and the answer cards.

#include <algorithm>
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <iostream>

#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/features/chat/bots_logic.h"
#include "app/features/chat/bots_page.h"
#include "app/features/chat/chat_heads.h"
#include "app/features/chat/chat_home_logic.h"
#include "app/features/chat/chat_home_page.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/features/chat/chat_list_widget.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/chat_page.h"
#include "app/features/chat/message_parts.h"
#include "app/shell/app_root.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/shell/theme.h"
#include "app/state/chat_db.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/quick_access.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/tab_page_view.h"
#include "app/widgets/text/markdown_view.h"
#include "tests/backend/chat_studio.h"
#include "tests/chat_page/studio/chat_studio_harness.h"
#include "tests/chat_records/chat_db_support.h"
#include "tests/support/pump.h"
#include "tests/support/studio_harness.h"

namespace chat_studio_e2e {
namespace {

using namespace studio_e2e;
using localbackend::ChatStudio;
using localbackend::Gate;

constexpr int kChatTab = 0;

ChatStudio::SendScript script(std::vector<std::string> pieces, int gapMs = 0, std::shared_ptr<Gate> hold = nullptr) {
  ChatStudio::SendScript s;
  s.pieces = std::move(pieces);
  s.gapMs = gapMs;
  s.holdAfterPieces = std::move(hold);
  return s;
}

bool closeTo(const QColor& a, const QColor& b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

class ChatStudioE2e : public ChatStudioHarness {
 protected:

  void scriptSend(std::vector<ChatStudio::SendScript> scripts) {
    backend.on("/chatV2/send", [scripts](const localbackend::Request& r) {
      const size_t sort = size_t(r.bodyObject().value(QStringLiteral("model_sort")).toInteger());
      return ChatStudio::sendReply(scripts.at(std::clamp<size_t>(sort, 1, scripts.size()) - 1));
    });
  }
  ChatHomePage* home() const { return nav() ? dynamic_cast<ChatHomePage*>(nav()->tabBody(kChatTab)) : nullptr; }
  static QWidget* sessionItem(ChatPage* page, int i) {
    return page->list()->itemWidget(i >= page->logic()->state.demoPosition ? i + 1 : i);
  }
  QColor at(const QImage& shot, QWidget* w, QPoint inside) const {
    return shot.pixelColor(inWindow(w).topLeft() + inside);
  }
};

TEST_F(ChatStudioE2e, MainChatStreamStopCopyBotsAndABotsChat) {
  startStudio();

  // The chat tab from the side bar: the main chat with the quick strip over its input.
  click(root->frame()->sideItem(kChatTab));
  ChatHomePage* h = nullptr;
  ChatPage* chat = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    h = home();
    chat = h ? dynamic_cast<ChatPage*>(h->mainChatPage()) : nullptr;
    return chat && nav()->shownIndex() == kChatTab && chat->isOpened() && h->quickStrip()->buttons().size() == 4;
  })) << "the chat tab, its main chat and the strip's four buttons";
  ASSERT_TRUE(chat->isMainChat());
  QuickAccess* strip = h->quickStrip();
  ASSERT_TRUE(strip->isVisible());
  const QRect stripArea = inWindow(strip);
  const QRect barArea = inWindow(chat->inputBar());
  EXPECT_LE(stripArea.bottom(), barArea.top());
  EXPECT_LT(barArea.top() - stripArea.bottom(), 30) << "right above the input";
  const QImage homeShot = screenshot(QStringLiteral("chat_studio_1_home"),
                                     [&](const QImage& s) { return inked(s, stripArea) > 200; });
  std::cout << "strip " << stripArea.width() << "x" << stripArea.height() << ", inked " << inked(homeShot, stripArea)
            << "\n";
  EXPECT_GT(inked(homeShot, stripArea), 200) << "the strip's icons and titles show";

  // The main chat's example groups head its list with the follow-up switch off (the default).
  ExampleQuestionGroups* groups = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    const auto heads = findWidgets<ExampleQuestionGroups>(chat->list());
    groups = heads.isEmpty() ? nullptr : heads[0];
    return groups && !groups->isEmpty() && groups->isVisible();
  })) << "the example groups";
  EXPECT_FALSE(chat->logic()->state.qaEnabled);
  const QImage examples = screenshot(QStringLiteral("chat_studio_1_examples"));
  EXPECT_GT(inked(examples, inWindow(groups)), 500) << "titles and questions drawn";

  // Typed over two lines: Shift+Enter puts a line feed in, sends nothing.
  ChatInputField* field = chat->inputBar()->field();
  click(field);
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  type(QStringLiteral("Write some code"));
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  type(QStringLiteral("and a table"));
  ASSERT_TRUE(waitUntil([&] { return field->toPlainText() == QStringLiteral("Write some code\nand a table"); }))
      << field->toPlainText().toStdString();
  EXPECT_EQ(chat->logic()->state.inputLines.get(), 2);
  EXPECT_TRUE(backend.requestsTo("/chatV2/send").empty());
  const QImage typed = screenshot(QStringLiteral("chat_studio_2_typed"));
  EXPECT_GT(inked(typed, inWindow(field)), 100) << "the typed lines are readable";

  // Enter sends; both answers stream, held before their end so the stop tile stays.
  auto gate = std::make_shared<Gate>();
  const std::vector<std::string> code = {"下面是代码：\n\n", "```python\n", "def add(a, b):\n", "    return a + b\n", "```\n"};
  const std::vector<std::string> table = {"对比如下：\n\n", "| 模型 | 速度 |\n", "| --- | --- |\n", "| 轻言 | 快 |\n",
                                          "| 文心 | 稳 |\n"};
  scriptSend({script(code, 30, gate), script(table, 30, gate)});
  QTest::keyClick(field, Qt::Key_Return);
  auto& sessions = chat->logic()->state.sessions;
  ASSERT_TRUE(waitUntil([&] {
    const qsizetype n = sessions.size();
    return n >= 2 && sessions[n - 1]->msg_List.size() == 2 &&
           sessions[n - 1]->msg_List[0].displayText->get().contains(QStringLiteral("return a + b")) &&
           sessions[n - 1]->msg_List[1].displayText->get().contains(QStringLiteral("文心"));
  }, 15000));
  EXPECT_TRUE(chat->logic()->state.answering.get());
  EXPECT_EQ(chat->shownTile(), ChatPage::Tile::stop);
  EXPECT_TRUE(field->toPlainText().isEmpty());
  EXPECT_TRUE(field->hasFocus()) << "the next question is typed without a click";
  const int answer = int(sessions.size()) - 1;
  QWidget* answerRow = nullptr;
  QList<QWidget*> cards;
  ASSERT_TRUE(waitUntil([&] {
    answerRow = sessionItem(chat, answer);
    cards = answerRow ? answerRow->findChildren<QWidget*>(QStringLiteral("chat_card_panel")) : QList<QWidget*>();
    if (cards.size() != 2) return false;
    const auto first = findWidgets<MarkdownView>(cards[0]);
    const auto second = findWidgets<MarkdownView>(cards[1]);
    return !first.isEmpty() && !first[0]->codeBlocks().isEmpty() && !second.isEmpty() && !second[0]->tables().isEmpty();
  })) << "a code block in the first card, a table in the second";
  EXPECT_LT(inWindow(cards[0]).right(), inWindow(cards[1]).left()) << "side by side";
  EXPECT_EQ(inWindow(cards[0]).top(), inWindow(cards[1]).top());
  bringIntoView(cards[0]);
  const QImage streaming = screenshot(QStringLiteral("chat_studio_3_streaming"));
  const QColor card = at(streaming, cards[0], QPoint(6, cards[0]->height() / 2));
  EXPECT_TRUE(closeTo(card, QColor(0xF4, 0xF6, 0xFA))) << card.name().toStdString();
  QWidget* question = sessionItem(chat, answer - 1);
  ASSERT_TRUE(question);
  QList<QWidget*> bubbles;
  for (UserMessageColumn* c : findWidgets<UserMessageColumn>(question)) bubbles += c->bubbles();
  ASSERT_FALSE(bubbles.isEmpty());
  const QColor bubble = at(streaming, bubbles.last(), QPoint(4, bubbles.last()->height() / 2));
  EXPECT_TRUE(closeTo(bubble, QColor(0x19, 0x73, 0xF9))) << bubble.name().toStdString();
  std::cout << "probes: card " << card.name().toStdString() << ", bubble " << bubble.name().toStdString() << "\n";

  // Stop: the tile as the user sees it.
  click(chat->tileButton());
  ASSERT_TRUE(waitUntil([&] { return !chat->logic()->state.generating.get(); }));
  ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("/chatV2/stop").size() == 2; }));
  gate->open();
  screenshot(QStringLiteral("chat_studio_4_stopped"));
  EXPECT_NE(chat->shownTile(), ChatPage::Tile::stop);

  // A second question answered in full; copy puts the plain answer on the clipboard.
  scriptSend({script({"第一个模型的**回答**"}), script({"第二个模型的回答"})});
  click(field);
  type(QStringLiteral("Once more"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] {
    return !chat->logic()->state.generating.get() && sessions.size() >= 4 && sessions.last()->id > 0;
  }, 15000));
  const int last = int(sessions.size()) - 1;
  // A finished row may build itself again once its cards are measured: the button is looked
  // up again right before the click.
  auto copyButton = [&]() -> QAbstractButton* {
    QWidget* row = sessionItem(chat, last);
    auto* b = row ? row->findChild<QAbstractButton*>(QStringLiteral("chat_action_copy")) : nullptr;
    return b && b->isVisible() ? b : nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return copyButton() != nullptr; }));
  bringIntoView(copyButton());
  QPointer<QAbstractButton> copy;
  ASSERT_TRUE(waitUntil([&] {
    QAbstractButton* now = copyButton();
    const bool steady = now && now == copy.data();
    copy = now;
    if (!steady) pause(100);
    return steady;
  }));
  QGuiApplication::clipboard()->clear();
  click(copy);
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("第一个模型的回答"); }))
      << QGuiApplication::clipboard()->text().toStdString();
  screenshot(QStringLiteral("chat_studio_5_copied"));

  // The bots tab: the main chat's field gives up its focus; the cards of the first category.
  click(field);
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  QTest::mouseClick(h->tabBar(), Qt::LeftButton, {}, h->tabBar()->tabRect(AiLiaotianLogic::kBotsTab).center());
  BotCard* botCard = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    botCard = h->botsPage() ? h->botsPage()->cardOf(QStringLiteral("1"), 0) : nullptr;
    return h->shownBody() == AiLiaotianLogic::kBotsTab && botCard && botCard->isVisible();
  }));
  EXPECT_FALSE(field->hasFocus()) << "leaving the chat drops the input's focus";
  EXPECT_FALSE(h->settingsButton()->isVisible());
  const QImage bots = screenshot(QStringLiteral("chat_studio_6_bots"));
  EXPECT_GT(inked(bots, inWindow(botCard)), 100);

  // A bot's chat pushed over the frame, with its own bar; back returns to the bots tab.
  const QString botId = botCard->bot().bot_id;
  const ChatBot opened = botCard->bot();
  click(botCard);
  ChatPage* pushed = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    pushed = topPage<ChatPage>();
    return pushed && pushed->isOpened();
  }));
  EXPECT_FALSE(pushed->isMainChat());
  EXPECT_EQ(pushed->logic()->botId(), botId);
  ASSERT_TRUE(pushed->appBar());
  ASSERT_FALSE(opened.show_prompt.isEmpty()) << "the first bot comes with a prompt";
  ASSERT_TRUE(waitUntil([&] {
    QWidget* intro = pushed->list()->itemWidget(0);
    return intro && intro->findChild<QWidget*>(QStringLiteral("chat_show_prompt"));
  })) << "the bot's prompt heads its chat";
  waitForRoutesAtRest();
  screenshot(QStringLiteral("chat_studio_7_bot_chat"));
  click(findWidget<AppBarBackButton>(pushed->appBar()));
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/nav"); }));
  waitForRoutesAtRest();
  EXPECT_EQ(h->shownBody(), AiLiaotianLogic::kBotsTab);
  EXPECT_TRUE(registry().tryFind<ChatLogic>(chatHeroTag(QStringLiteral("1")))) << "the main chat's controller stays";
  screenshot(QStringLiteral("chat_studio_8_back"));
}

TEST_F(ChatStudioE2e, ATwoLineQuestionReadBackAfterARestartKeepsItsAnswerUnderTheDivider) {
  // Yesterday's exchange, stored the old way: the question's message without its time. The
  // profile's sessions last 30 minutes.
  const qint64 yesterday = chatNowMs() - 24 * 3600'000;
  // One entry of the main bot with one message; the message's time is 0 unless given.
  auto stored = [&](const char* type, const QString& text, qint64 messageTime) {
    ChatSession s;
    s.bot = QStringLiteral("1");
    s.type = QString::fromLatin1(type);
    s.create_time = yesterday;
    ChatMessage m;
    m.msg = text;
    m.create_time = messageTime;
    s.msg_List << m;
    return waitFor(ChatDb::instance().addEntry(s));
  };
  ASSERT_GT(stored("user", QStringLiteral("昨天的问题"), 0), 0);
  ASSERT_GT(stored("bot", QStringLiteral("昨天的回答"), yesterday), 0);
  startStudio();
  auto mainChat = [&]() -> ChatPage* {
    ChatHomePage* h = home();
    auto* c = h ? dynamic_cast<ChatPage*>(h->mainChatPage()) : nullptr;
    return c && nav()->shownIndex() == kChatTab && c->isOpened() ? c : nullptr;
  };
  click(root->frame()->sideItem(kChatTab));
  ChatPage* chat = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (chat = mainChat()) && chat->logic()->state.sessions.size() == 2; }));

  // Two lines typed and sent; both answers stored.
  scriptSend({script({"第一个模型的回答"}), script({"第二个模型的回答"})});
  ChatInputField* field = chat->inputBar()->field();
  click(field);
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  type(QStringLiteral("今天的第一行"));
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  type(QStringLiteral("今天的第二行"));
  QTest::keyClick(field, Qt::Key_Return);
  auto* sessions = &chat->logic()->state.sessions;
  ASSERT_TRUE(waitUntil([&] {
    return !chat->logic()->state.generating.get() && sessions->size() == 4 && sessions->last()->id > 0;
  }, 15000));
  const qint64 question = (*sessions)[2]->id;
  EXPECT_EQ((*sessions)[2]->msg_List.last().msg, QStringLiteral("今天的第一行\n今天的第二行"));
  EXPECT_EQ(chat->logic()->state.dividerSession, question);
  screenshot(QStringLiteral("chat_restart_1_asked"));

  // Quit and start again: the conversation comes back from the file.
  ChatDb::instance().close();
  restartStudio();
  click(root->frame()->sideItem(kChatTab));
  ASSERT_TRUE(waitUntil([&] { return (chat = mainChat()) && chat->logic()->state.sessions.size() == 4; }, 10000));
  sessions = &chat->logic()->state.sessions;
  EXPECT_EQ((*sessions)[2]->id, question);
  EXPECT_EQ(chat->logic()->state.dividerSession, question) << "above today's question, not inside its exchange";
  // The items, looked up afresh each time: a row builds itself again once it is measured.
  struct Items {
    QWidget* question = nullptr;
    QWidget* answer = nullptr;
    QWidget* divider = nullptr;
    QWidget* bubble = nullptr;
    QWidget* text = nullptr;
  };
  auto items = [&] {
    Items it;
    it.question = sessionItem(chat, 2);
    it.answer = sessionItem(chat, 3);
    if (!it.question || !it.answer) return it;
    it.divider = it.question->findChild<QWidget*>(QStringLiteral("chat_divider"));
    QList<QWidget*> bubbles;
    for (UserMessageColumn* c : findWidgets<UserMessageColumn>(it.question)) bubbles += c->bubbles();
    if (bubbles.size() == 1) it.bubble = bubbles[0];
    if (it.bubble) it.text = it.bubble->findChild<QWidget*>(QStringLiteral("chat_question_text"));
    return it;
  };
  ASSERT_TRUE(waitUntil([&] { return items().text != nullptr; })) << "the question as typed under its divider";
  bringIntoView(items().divider);
  // The picture once the list has painted the divider and the bubble in view; a list that
  // re-laid out its rows (a theme switch, a wider window) after the scroll is scrolled again.
  const auto drawn = [&](const QImage& s) {
    const Items now = items();
    const bool shown = now.divider && now.bubble && inked(s, inWindow(now.divider)) > 40 &&
                       closeTo(at(s, now.bubble, QPoint(4, now.bubble->height() / 2)), QColor(0x19, 0x73, 0xF9));
    if (!shown) {
      // The chat list scrolls by offset: its question row at the top of the view.
      const int row = 2 >= chat->logic()->state.demoPosition ? 3 : 2;
      chat->list()->jumpTo(std::max(0.0, chat->list()->itemTop(row) - 8));
    }
    return shown;
  };
  const QImage shot = screenshot(QStringLiteral("chat_restart_2_read_back"), drawn);
  const Items it = items();
  ASSERT_TRUE(it.divider && it.text) << "the divider heads the question's item";
  EXPECT_FALSE(it.answer->findChild<QWidget*>(QStringLiteral("chat_divider")));
  EXPECT_FALSE(sessionItem(chat, 0)->findChild<QWidget*>(QStringLiteral("chat_divider")));
  // In the picture: the divider's line and text, then the bubble, two lines high, below it.
  EXPECT_GT(inked(shot, inWindow(it.divider)), 40);
  EXPECT_LT(inWindow(it.divider).bottom(), inWindow(it.bubble).top());
  EXPECT_LT(inWindow(it.bubble).bottom(), inWindow(it.answer).top() + 1);
  EXPECT_GE(it.text->height(), 2 * QFontMetrics(it.text->font()).height());
  const QColor bubble = at(shot, it.bubble, QPoint(4, it.bubble->height() / 2));
  EXPECT_TRUE(closeTo(bubble, QColor(0x19, 0x73, 0xF9))) << bubble.name().toStdString();
  std::cout << "divider " << inWindow(it.divider).y() << ", bubble " << inWindow(it.bubble).y() << "-"
            << inWindow(it.bubble).bottom() << ", answers from " << inWindow(it.answer).y() << "\n";
  // Maximised: the bubble keeps to the right edge, the divider and the question together.
  window->showMaximized();
  ASSERT_TRUE(waitUntil([&] { return window->width() > 1200; }));
  root->setGeometry(window->rect());  // the program's root follows its window the same way
  ASSERT_TRUE(waitUntil([&] {
    const Items now = items();
    return now.bubble && inWindow(now.bubble).right() > window->width() - 100;
  }));
  bringIntoView(items().divider);
  const QImage wide = screenshot(QStringLiteral("chat_restart_4_maximised"), drawn);
  const Items wideItems = items();
  ASSERT_TRUE(wideItems.divider && wideItems.bubble);
  EXPECT_LT(inWindow(wideItems.divider).bottom(), inWindow(wideItems.bubble).top());
  EXPECT_GT(inked(wide, inWindow(wideItems.divider)), 40);
  window->showNormal();
  ASSERT_TRUE(waitUntil([&] { return window->width() == 1200; }));
  root->setGeometry(window->rect());

  // The same conversation in the dark theme, switched as the settings switch it.
  applyThemeMode(QStringLiteral("dark"));
  ASSERT_TRUE(waitUntil([&] { return items().text != nullptr; }));
  bringIntoView(items().divider);
  const QImage dark = screenshot(QStringLiteral("chat_restart_3_dark"), drawn);
  const Items darkItems = items();
  ASSERT_TRUE(darkItems.bubble && darkItems.divider);
  EXPECT_TRUE(closeTo(at(dark, darkItems.bubble, QPoint(4, darkItems.bubble->height() / 2)), QColor(0x19, 0x73, 0xF9)));
  EXPECT_GT(inked(dark, inWindow(darkItems.divider)), 40);
  applyThemeMode(QStringLiteral("light"));
}

}  // namespace
}  // namespace chat_studio_e2e
