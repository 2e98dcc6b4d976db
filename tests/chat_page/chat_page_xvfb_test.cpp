// A bot chat of two models pushed as "/chat" on a real X display against the in-process local
// back end: a question typed over two lines (Shift+Enter), sent with Enter; both answers
// stream side by side with code and a table; stop keeps what came; a finished pair of answers
// gets its action bars and copy puts the plain answer on the clipboard; back closes the page.
// Screenshots go to CHAT_PAGE_XSHOT_DIR; pixel probes check the question bubble and the cards.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include "app/core/translations.h"
#include "app/core/prefs.h"
#include "app/features/chat/chat_heads.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/shell/app_logic.h"
#include "app/shell/profile.h"
#include "app/state/app_state.h"
#include "app/features/chat/message_parts.h"
#include "tests/support/find_widget.h"
#include "tests/chat_page/chat_page_fixture.h"

namespace {

using localbackend::ChatStudio;
using localbackend::Gate;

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

class ChatPageXvfb : public chatpage::PageFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (chat_page_xvfb.sh)";
    chatpage::PageFixture::SetUp();
    window->setWindowTitle(QStringLiteral("chat page"));
    window->resize(1000, 900);
    Units::setScale(Units::scaleFor(1000, 900));
    // The desktop frame's layout: answer cards of two models share the width.
    AppLogic::ensureRegistered()->state.isWideLayout = true;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
  }
  QImage grabScreen() const {
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  void showOnScreen() {
    settle(10);
    QImage onScreen, drawn;
    EXPECT_TRUE(pumpUntil(
        [&] {
          settle(1);
          onScreen = grabScreen();
          drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
          return onScreen == drawn;
        },
        15000))
        << "the screen never showed the window as drawn";
  }
  QImage screenshot(const QString& name) {
    showOnScreen();
    const QImage shot = grabScreen();
    const QByteArray dir = qgetenv("CHAT_PAGE_XSHOT_DIR");
    if (!dir.isEmpty()) shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    return shot;
  }
  // The colour at the centre-left of `w`'s area on screen.
  QColor probe(const QImage& shot, QWidget* w, QPoint inside) const {
    const QPoint at = w->mapTo(window.get(), inside);
    return shot.pixelColor(at);
  }
  ChatPage* top() const { return dynamic_cast<ChatPage*>(router->top().widget); }
  // The list item showing session `i`.
  static QWidget* sessionItem(ChatPage* page, int i) {
    return page->list()->itemWidget(i >= page->logic()->state.demoPosition ? i + 1 : i);
  }
};

TEST_F(ChatPageXvfb, ABotChatOfTwoModels) {
  ChatBot b = chatpage::bot(QStringLiteral("two"));
  b.icon = QStringLiteral("🤖");
  b.background_color = QStringLiteral("#FFD54F");
  b.desc = QStringLiteral("两个模型一起回答");
  b.show_prompt = QStringLiteral("我会用两个模型回答你的问题。");
  router->toNamed(QStringLiteral("/chat"), chatpage::pushedArgs(b));
  ASSERT_TRUE(settleUntil([&] { return top() && top()->isOpened(); }));
  ChatPage* page = top();
  ASSERT_EQ(ChatDb::getModels().size(), 2u) << "the local back end's bot answers with two models";

  // Typed over two lines.
  ChatInputField* field = page->inputBar()->field();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("Write some code"));
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(field, QStringLiteral("and a table"));
  settle();
  EXPECT_EQ(field->toPlainText(), QStringLiteral("Write some code\nand a table"));
  EXPECT_EQ(page->shownTile(), ChatPage::Tile::send);
  screenshot(QStringLiteral("chat_page_typed.png"));

  // Enter sends; both answers stream until the gate opens.
  auto gate = std::make_shared<Gate>();
  const std::vector<std::string> code = {"下面是代码：\n\n", "```python\n", "def add(a, b):\n", "    return a + b\n", "```\n"};
  const std::vector<std::string> table = {"对比如下：\n\n", "| 模型 | 速度 |\n", "| --- | --- |\n", "| 轻言 | 快 |\n",
                                          "| 文心 | 稳 |\n"};
  scriptSend({script(code, 30, gate), script(table, 30, gate)});
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(settleUntil([&] {
    const auto& s = page->logic()->state.sessions;
    return s.size() == 2 && s[1]->msg_List.size() == 2 && s[1]->msg_List[0].msg.contains(QStringLiteral("return a + b")) &&
           s[1]->msg_List[1].msg.contains(QStringLiteral("文心"));
  }));
  EXPECT_TRUE(page->logic()->state.answering.get());
  EXPECT_EQ(page->shownTile(), ChatPage::Tile::stop);
  EXPECT_TRUE(field->toPlainText().isEmpty());
  const QImage streaming = screenshot(QStringLiteral("chat_page_streaming.png"));

  // The question's bubble and the answer cards, side by side.
  QWidget* question = sessionItem(page, 0);
  ASSERT_TRUE(question);
  QList<QWidget*> cards = sessionItem(page, 1) ? sessionItem(page, 1)->findChildren<QWidget*>(QStringLiteral("chat_card_panel"))
                                               : QList<QWidget*>();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_LT(cards[0]->mapTo(window.get(), QPoint()).x() + cards[0]->width(), cards[1]->mapTo(window.get(), QPoint()).x());
  EXPECT_EQ(cards[0]->mapTo(window.get(), QPoint()).y(), cards[1]->mapTo(window.get(), QPoint()).y());
  EXPECT_TRUE(closeTo(probe(streaming, cards[0], QPoint(6, cards[0]->height() / 2)), QColor(0xF4, 0xF6, 0xFA)))
      << probe(streaming, cards[0], QPoint(6, cards[0]->height() / 2)).name().toStdString();
  QWidget* bubble = question->findChild<QWidget*>(QStringLiteral("chat_session_-2"));
  ASSERT_TRUE(bubble) << "the question's row";
  const QList<QWidget*> bubbles = static_cast<UserMessageColumn*>(bubble)->bubbles();
  ASSERT_FALSE(bubbles.isEmpty());
  EXPECT_TRUE(closeTo(probe(streaming, bubbles.last(), QPoint(4, bubbles.last()->height() / 2)), QColor(0x19, 0x73, 0xF9)))
      << probe(streaming, bubbles.last(), QPoint(4, bubbles.last()->height() / 2)).name().toStdString();

  // Stop keeps what came.
  page->tapTile();
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.generating.get(); }));
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/chatV2/stop", 2));
  screenshot(QStringLiteral("chat_page_stopped.png"));
  gate->open();

  // A second question answered in full: its cards get the action bars; copy takes the text.
  scriptSend({script({"第一个模型的**回答**"}), script({"第二个模型的回答"})});
  QTest::keyClicks(field, QStringLiteral("Once more"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(settleUntil([&] {
    const auto& s = page->logic()->state.sessions;
    return !page->logic()->state.generating.get() && !s.isEmpty() && s.last()->id > 0;
  }));
  const int last = int(page->logic()->state.sessions.size()) - 1;
  ASSERT_TRUE(settleUntil([&] {
    QWidget* row = sessionItem(page, last);
    return row && row->findChildren<QWidget*>(QStringLiteral("chat_actions")).size() == 2;
  }));
  QWidget* row = sessionItem(page, last);
  auto* copy = row->findChild<QAbstractButton*>(QStringLiteral("chat_action_copy"));
  ASSERT_TRUE(copy);
  QGuiApplication::clipboard()->clear();
  copy->click();
  ASSERT_TRUE(settleUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("第一个模型的回答"); }))
      << QGuiApplication::clipboard()->text().toStdString();
  screenshot(QStringLiteral("chat_page_answered.png"));

  router->back();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
}

// The home tab's main chat: example groups on their card, the activity banner along the
// list's bottom, and the scroll button once the list is away from its end.
TEST_F(ChatPageXvfb, TheMainChatWithExamplesAndTheBanner) {
  prefs().setBool(QStringLiteral("CHAT_SETTING_QA"), true);
  prefs().remove(QString::fromLatin1(kActivityRevelCloseTimeKey));
  AppState& app = AppLogic::ensureRegistered()->state;
  ActivityBanner banner;
  banner.text = QStringLiteral("新用户限时活动：邀请好友得积分");
  banner.url = QStringLiteral("https://example.com/act");
  banner.background_color = QStringLiteral("#1973F9");
  banner.text_color = QStringLiteral("#1973F9");
  banner.close_interval = 24;
  app.activityBanner.set(banner);
  checkRevel(app);
  ASSERT_TRUE(app.bannerVisible.get());
  ChatPage* page = open(chatpage::mainArgs(chatpage::bot(QStringLiteral("1"))), QSize(1000, 900));
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.exampleGroups.isEmpty(); }));
  ASSERT_TRUE(settleUntil([&] {
    QWidget* intro = page->list()->itemWidget(0);
    auto* head = intro ? findWidget<ExampleQuestionGroups>(intro, QStringLiteral("chat_intro")) : nullptr;
    return head && !head->isEmpty();
  }));
  EXPECT_TRUE(page->banner()->isVisible());
  const QImage shot = screenshot(QStringLiteral("chat_page_main.png"));
  // The band: the banner's colour at 76/255 over the page colour.
  const QColor band = probe(shot, page->banner(), QPoint(4, page->banner()->height() / 2));
  EXPECT_TRUE(closeTo(band, QColor(0xBC, 0xD3, 0xF5), 10)) << band.name().toStdString();

  // Away from the end, the scroll button shows.
  for (int i = 0; i < 8; ++i) {
    auto s = std::make_shared<ChatSession>();
    s->id = 100 + i;
    s->type = QStringLiteral("user");
    ChatMessage m;
    m.msg = QStringLiteral("第%1个问题").arg(i);
    m.displayText->set(m.msg);
    s->msg_List << m;
    page->logic()->state.sessions << s;
  }
  page->logic()->update();
  settle(5);
  page->list()->jumpTo(0);
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.farFromEnd.get(); }));
  ASSERT_TRUE(settleUntil([&] { return page->scrollButton()->bottomGap() >= su(ScrollToEndButton::kShownGap) - 0.5; }));
  screenshot(QStringLiteral("chat_page_scroll_button.png"));
  page->banner()->closeActivityBanner();
  EXPECT_FALSE(page->banner()->isVisible());
}

}  // namespace
