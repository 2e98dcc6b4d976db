// The message list: where the intro and the dividers stand, the answer cards with their
// action bars, the tip under the last item, and cards of one question keeping one height.

#include <gtest/gtest.h>

#include <QtGui/QTextDocument>
#include <QtWidgets/QLabel>

#include "app/features/chat/message_parts.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/text/markdown_view.h"
#include "tests/chat_page/chat_page_fixture.h"
#include "tests/support/find_widget.h"

namespace {

using chatpage::bot;
using chatpage::mainArgs;
using chatpage::pushedArgs;

std::shared_ptr<ChatSession> session(qint64 id, const QString& type, QList<ChatMessage> messages = {ChatMessage{}}) {
  auto s = std::make_shared<ChatSession>();
  s->id = id;
  s->type = type;
  s->msg_List = std::move(messages);
  return s;
}

ChatMessage answer(qint64 id, qint64 status, const QString& text, const QString& type = {}) {
  ChatMessage m;
  m.id = id;
  m.status = status;
  m.msg = text;
  m.msg_type = type;
  m.displayText->set(text);
  m.model_info = chatctl::model(QStringLiteral("m%1").arg(id));
  return m;
}

TEST(ChatListItems, IndexTable) {
  struct Case {
    const char* name;
    int sessions;
    int demoPosition;
    qint64 divider;
    // per item: "i" intro, "I" intro under a divider, "s<n>" session n, "S<n>" under a divider, "-" none
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"no history", 0, 0, 0, {"i"}},
      {"one session, main", 1, 0, 0, {"i", "s0"}},
      {"intro after one", 1, 1, 0, {"s0", "i"}},
      {"5 stored sessions", 5, 5, 0, {"s0", "s1", "s2", "s3", "s4", "I"}},
      {"divider at session id 13", 4, 0, 13, {"i", "s0", "s1", "S2", "s3"}},
      {"divider id of no session", 2, 0, 99, {"i", "s0", "s1"}},
  };
  for (const Case& c : cases) {
    ChatState st;
    for (int i = 0; i < c.sessions; ++i) st.sessions << session(11 + i, QStringLiteral("user"));
    st.demoPosition = c.demoPosition;
    st.dividerSession = c.divider;
    ASSERT_EQ(chatListItemCount(st), int(c.items.size())) << c.name;
    for (int i = 0; i < chatListItemCount(st); ++i) {
      const ChatListItem item = chatListItem(st, i);
      std::string got = item.intro ? (item.dividerAbove ? "I" : "i")
                        : item.session >= 0 ? (item.dividerAbove ? "S" : "s") + std::to_string(item.session)
                                            : "-";
      EXPECT_EQ(got, c.items[size_t(i)]) << c.name << " item " << i;
      EXPECT_EQ(item.last, i == chatListItemCount(st) - 1) << c.name << " item " << i;
    }
    // Outside the list: nothing.
    EXPECT_EQ(chatListItem(st, chatListItemCount(st) + 3).session, -1) << c.name;
  }
}

class MessageListTest : public chatpage::PageFixture {
 protected:
  static QList<QWidget*> cards(QWidget* item) {
    return item ? item->findChildren<QWidget*>(QStringLiteral("chat_card")) : QList<QWidget*>();
  }
  ChatPage* showSessions(QList<std::shared_ptr<ChatSession>> sessions) {
    ChatPage* page = open(mainArgs(bot("1")));
    page->logic()->state.sessions = std::move(sessions);
    page->logic()->update();
    settle();
    return page;
  }
};

TEST_F(MessageListTest, ABotChatWithHistoryShowsItsIntroUnderADivider) {
  chatpage::storeExchanges(QStringLiteral("b5"), 3);  // 6 sessions, the last one is an answer
  ChatPage* page = open(pushedArgs(bot("b5")));
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/chat/clear", 1));
  ASSERT_EQ(page->logic()->state.demoPosition, 6);
  // Resting at its end: the intro (under its divider) is in view.
  ASSERT_TRUE(settleUntil([&] { return page->list()->itemWidget(6) != nullptr; }));
  QWidget* intro = page->list()->itemWidget(6);
  EXPECT_TRUE(intro->findChild<QWidget*>(QStringLiteral("chat_divider")));
  EXPECT_TRUE(intro->findChild<QWidget*>(QStringLiteral("chat_intro")));

  // The main chat without history: the intro first, no divider.
  ChatPage* home = open(mainArgs(bot("empty")));
  QWidget* first = home->list()->itemWidget(0);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->findChild<QWidget*>(QStringLiteral("chat_intro")));
  EXPECT_FALSE(first->findChild<QWidget*>(QStringLiteral("chat_divider")));
}

TEST_F(MessageListTest, ActionBarsOnlyUnderFinalStoredAnswers) {
  ChatPage* page = showSessions({
      session(1, QStringLiteral("user")),
      session(2, QStringLiteral("bot"),
              {answer(-1, -1, ""), answer(-1, 0, "未存"), answer(7, 0, "存好的回答"),
               answer(8, 0, "https://example.invalid/a.png", QStringLiteral("image"))}),
  });
  QWidget* row = page->list()->itemWidget(2);
  ASSERT_TRUE(row);
  const QList<QWidget*> shown = cards(row);
  ASSERT_EQ(shown.size(), 4);
  std::vector<QStringList> bars;
  for (QWidget* card : shown) {
    QStringList names;
    if (QWidget* bar = card->findChild<QWidget*>(QStringLiteral("chat_actions")))
      for (QWidget* b : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) names << b->objectName();
    bars.push_back(names);
  }
  EXPECT_EQ(bars[0], QStringList());  // awaited
  EXPECT_EQ(bars[1], QStringList());  // final, not stored yet
  EXPECT_EQ(bars[2], (QStringList{"chat_action_copy", "chat_action_share", "chat_action_read"}));
  EXPECT_EQ(bars[3], (QStringList{"chat_action_save", "chat_action_share"}));  // a picture
  // The AI tag on final answers only.
  EXPECT_FALSE(shown[0]->findChild<QWidget*>(QStringLiteral("chat_ai_tag")));
  EXPECT_TRUE(shown[2]->findChild<QWidget*>(QStringLiteral("chat_ai_tag")));
}

TEST_F(MessageListTest, AQuestionBubbleShowsTheQuestionAsTyped) {
  auto question = [](qint64 id, const QString& text) {
    ChatMessage m;
    m.msg = text;
    m.displayText->set(text);
    return session(id, QStringLiteral("user"), {m});
  };
  const QString typed = QStringLiteral("第一行\n第二行");
  const QString marked = QStringLiteral("两个  空格 **不加粗** # 不是标题");
  ChatPage* page = showSessions({question(1, QStringLiteral("单行")), question(3, typed), question(5, marked)});
  // The body of each bubble, and what its labels read as plain text.
  auto body = [&](int item) -> QWidget* {
    QWidget* row = page->list()->itemWidget(item);
    const QList<UserMessageColumn*> columns = row ? findWidgets<UserMessageColumn>(row) : QList<UserMessageColumn*>();
    if (columns.isEmpty() || columns[0]->bubbles().isEmpty()) return nullptr;
    const QList<QWidget*> inside =
        columns[0]->bubbles()[0]->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return inside.isEmpty() ? nullptr : inside[0];
  };
  auto shownText = [](QWidget* w) {
    QStringList out;
    QList<QLabel*> labels = w->findChildren<QLabel*>();
    if (auto* self = qobject_cast<QLabel*>(w)) labels.prepend(self);
    for (QLabel* l : labels) {
      QTextDocument doc;
      if (l->textFormat() == Qt::PlainText) doc.setPlainText(l->text());
      else doc.setHtml(l->text());
      QString text = doc.toRawText();
      out << text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    return out.join(QLatin1Char('\n'));
  };
  ASSERT_TRUE(settleUntil([&] { return body(1) && body(2) && body(3); }));
  settle();
  EXPECT_GE(body(2)->height(), body(1)->height() * 18 / 10) << "two typed lines take two lines";
  EXPECT_EQ(shownText(body(2)), typed);
  EXPECT_EQ(shownText(body(3)), marked) << "no markdown: marks and blanks show as typed";
  EXPECT_TRUE(findWidgets<MarkdownView>(page->list()->itemWidget(2)).isEmpty());
}

TEST_F(MessageListTest, TheTipHidesWhileAnswering) {
  ChatPage* page = showSessions({session(1, QStringLiteral("user"))});
  auto tip = [&] {
    QWidget* last = page->list()->itemWidget(1);
    return last && last->findChild<QWidget*>(QStringLiteral("chat_ai_tips"));
  };
  ASSERT_TRUE(settleUntil([&] { return tip(); }));
  page->logic()->state.answering = true;
  ASSERT_TRUE(settleUntil([&] { return !tip() && page->list()->itemWidget(1); }));
  page->logic()->state.answering = false;
  ASSERT_TRUE(settleUntil([&] { return tip(); }));
}

TEST_F(MessageListTest, ThreeAnswersKeepOneHeight) {
  const QString longText = QStringLiteral("很长的回答。").repeated(60);
  auto bots = session(2, QStringLiteral("bot"),
                      {answer(5, 0, "短"), answer(6, 0, longText), answer(7, 0, QStringLiteral("中等长度的回答。").repeated(8))});
  ChatPage* page = showSessions({session(1, QStringLiteral("user")), bots});
  auto heights = [&] {
    std::vector<int> out;
    for (QWidget* card : cards(page->list()->itemWidget(2)))
      if (QWidget* panel = card->findChild<QWidget*>(QStringLiteral("chat_card_panel"))) out.push_back(panel->height());
    return out;
  };
  ASSERT_TRUE(settleUntil([&] {
    const std::vector<int> h = heights();
    return h.size() == 3 && h[0] == h[1] && h[1] == h[2] && h[0] > 0;
  })) << ::testing::PrintToString(heights());
  // Each stored answer kept a measured height.
  for (const ChatMessage& m : bots->msg_List) EXPECT_GT(m.msg_height, 0);
  // Rebuilt, the row keeps that one height.
  const int before = heights()[0];
  page->logic()->update();
  settle();
  ASSERT_TRUE(settleUntil([&] {
    const std::vector<int> h = heights();
    return h.size() == 3 && h[0] == before && h[1] == before && h[2] == before;
  })) << ::testing::PrintToString(heights());
}

}  // namespace

namespace {

// The scroll button shows exactly while the list is away from its end, whether the list
// moved by a scroll or its end moved to it (a failed question's entries going).
TEST_F(MessageListTest, TheScrollButtonShowsOnlyWhileTheListIsAwayFromItsEnd) {
  ChatPage* page = open(mainArgs(bot("1")), QSize(1000, 1600));
  auto sessions = [](int n) {
    QList<std::shared_ptr<ChatSession>> out;
    for (int i = 0; i < n; ++i) {
      ChatMessage m = answer(200 + i, 1, QStringLiteral("第%1个回答").arg(i));
      out << session(100 + i, QStringLiteral("user"), {m});
    }
    return out;
  };
  auto buttonShown = [&] { return page->scrollButton()->bottomGap() >= su(ScrollToEndButton::kShownGap) - 0.5; };
  auto buttonHidden = [&] { return page->scrollButton()->bottomGap() <= su(ScrollToEndButton::kHiddenGap) + 0.5; };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool away;
  };
  const Step steps[] = {
      {"a long history at its end", [&] {
         page->logic()->state.sessions = sessions(40);
         page->logic()->update();
         settle();
         page->list()->jumpTo(page->list()->maxScrollExtent());
       }, false},
      {"scrolled to the top", [&] { page->list()->jumpTo(0); }, true},
      {"the entries go: what is left fits the view", [&] {
         page->logic()->state.sessions = sessions(0);
         page->logic()->update();
       }, false},
      {"the history back, at the top again", [&] {
         page->logic()->state.sessions = sessions(40);
         page->logic()->update();
         settle();
         page->list()->jumpTo(0);
       }, true},
      {"scrolled back to the end", [&] { page->list()->jumpTo(page->list()->maxScrollExtent()); }, false},
  };
  for (const Step& step : steps) {
    step.act();
    settle();
    ASSERT_TRUE(settleUntil([&] { return page->logic()->state.farFromEnd.get() == step.away; }))
        << step.name << ": offset " << page->list()->offset() << " of " << page->list()->maxScrollExtent();
    EXPECT_TRUE(settleUntil(step.away ? std::function<bool()>(buttonShown) : std::function<bool()>(buttonHidden)))
        << step.name;
  }
}

// A chat opening on its history glides to the last exchange: on the way the list is not away
// from its end, so the scroll button stays out of sight instead of flashing in and out.
TEST_F(MessageListTest, OpeningOnAHistoryShowsNoScrollButtonOnTheWayToTheEnd) {
  ChatPage* page = open(mainArgs(bot("1")), QSize(1000, 1600));
  settle();
  ASSERT_FALSE(page->logic()->state.farFromEnd.get());
  QList<ChatSession> newestFirst;
  for (int i = 39; i >= 0; --i)
    newestFirst << *session(100 + i, QStringLiteral("user"), {answer(200 + i, 1, QStringLiteral("第%1个回答").arg(i))});
  bool away = false;
  double highest = page->scrollButton()->bottomGap();
  QObject watcher;
  page->logic()->state.farFromEnd.observe(&watcher, [&] { away |= page->logic()->state.farFromEnd.get(); });
  page->logic()->onHistoryLoaded(newestFirst);
  // The glide and the button's slide both end within a second of fake time.
  for (int frame = 0; frame < 60; ++frame) {
    settle(1);
    highest = std::max(highest, page->scrollButton()->bottomGap());
  }
  EXPECT_FALSE(away) << "the list was told away from its end on its way there";
  EXPECT_LE(highest, su(ScrollToEndButton::kHiddenGap) + 0.5) << "the button came into sight";
  EXPECT_NEAR(page->list()->offset(), page->list()->maxScrollExtent(), 1.0) << "at the end";
}

// A new question goes up towards the top of the list, however short its answer: the last item
// is at least the list floor tall, so the question rises to the floor's height above the
// list's bottom (the top itself when the floor is the list's height).
TEST_F(MessageListTest, ANewQuestionIsLiftedToTheTopOverTheListFloor) {
  ChatDb::saveModels({chatctl::model(QStringLiteral("m1"))});
  localbackend::ChatStudio::SendScript s;
  s.pieces = {"短答。"};
  scriptSend({s});
  chatpage::storeExchanges(QStringLiteral("1"), 3);
  // The page fills the window, as the floor measured from the window expects.
  ChatPage* page = open(mainArgs(bot("1")), window->size());
  ASSERT_TRUE(settleUntil([&] { return page->isReady() && page->logic()->state.listFloor > 0; }));
  ChatListWidget* list = page->list();
  const double floor = page->logic()->state.listFloor;
  ASSERT_GT(floor, list->height() / 2.0);
  // Where the question's top may stand at most: the floor's height above the list's bottom.
  const double highest = list->height() - floor + 1;
  ASSERT_TRUE(settleUntil([&] {
    const int last = list->itemCount() - 1;
    return list->itemWidget(last) && list->itemHeight(last) >= floor - 1;
  })) << "the history's last item stands on the floor";

  Task<> turn = page->logic()->submit(QStringLiteral("新问题"));
  const int question = chatListItemCount(page->logic()->state) - 1;
  auto questionY = [&] { return list->itemTop(question) - list->offset(); };
  ASSERT_TRUE(settleUntil([&] { return list->itemWidget(question) && questionY() <= highest; }))
      << "the question stands " << questionY() << " px down a list of " << list->height();
  ASSERT_TRUE(settleUntil([&] { return turn.isDone(); }));
  settle(20);
  // The short answer below it keeps the question up there.
  const int answer = chatListItemCount(page->logic()->state) - 1;
  ASSERT_EQ(answer, question + 1);
  EXPECT_GE(list->itemHeight(answer), floor - 1);
  EXPECT_LE(questionY(), highest);
  EXPECT_GE(questionY(), -1.0);
}

}  // namespace

// Rows shown before the window grows or shrinks take the new width, as a fresh page lays them out.
TEST_F(MessageListTest, AnswerCardsFollowTheWindowWidth) {
  ChatPage* page = showSessions({session(1, QStringLiteral("user")),
                                 session(2, QStringLiteral("bot"), {answer(5, 0, "甲"), answer(6, 0, "乙")})});
  auto widths = [&] {
    std::vector<int> out;
    for (QWidget* card : cards(page->list()->itemWidget(2))) out.push_back(card->width());
    return out;
  };
  struct Step {
    const char* name;
    QSize window;
    double scale;
  };
  const Step steps[] = {{"wider", {1800, 1000}, 0.5}, {"rescaled", {1800, 1000}, 0.6}, {"narrower", {900, 1000}, 0.5}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    window->resize(step.window);
    Units::setScale(step.scale);
    page->resize(step.window.width() - 100, page->height());
    const int expected = int(messageBubbleMaxWidth(true));
    EXPECT_TRUE(settleUntil([&] { return widths() == std::vector<int>{expected, expected}; }))
        << ::testing::PrintToString(widths()) << " for " << expected;
  }
}
