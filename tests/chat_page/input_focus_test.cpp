// Where the keyboard is after a question: the field keeps it (or gets it back) after a send by
// Enter or by the send tile, after the empty-question toast and after a failed exchange, so
// the next typing lands in it; in voice mode nothing takes it.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "app/core/translations.h"
#include "app/features/chat/chat_input_bar.h"
#include "tests/chat_page/chat_page_fixture.h"

namespace {

using chatpage::bot;
using chatpage::mainArgs;

class InputFocusTest : public chatpage::PageFixture {
 protected:
  ChatPage* openFocused() {
    ChatPage* page = open(mainArgs(bot("1")));
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    settle();
    return page;
  }
  static ChatInputField* fieldOf(ChatPage* page) { return page->inputBar()->field(); }
};

TEST_F(InputFocusTest, TheFieldKeepsTheKeyboardAfterASendAndAfterTheEmptyToast) {
  struct Case {
    const char* name;
    QString text;
    bool byEnter;           // else the send tile
    bool focusedBefore;     // the field had the keyboard when the question went
    bool asked;             // a question reaches the back end (else the empty toast)
  };
  const std::vector<Case> cases = {
      {"Enter", QStringLiteral("hello"), true, true, true},
      {"send tile", QStringLiteral("hello"), false, true, true},
      {"send tile after a click elsewhere", QStringLiteral("hello"), false, false, true},
      {"Enter on blanks", QStringLiteral("   "), true, true, false},
      {"send tile on blanks", QStringLiteral("   "), false, true, false},
      {"send tile on blanks after a click elsewhere", QStringLiteral("   "), false, false, false},
  };
  ChatPage* page = openFocused();
  ChatInputField* field = fieldOf(page);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t sentBefore = backend.requestCount("/chatV2/send");
    hooks.toasts.clear();
    field->setFocus();
    ASSERT_TRUE(settleUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, c.text);
    ASSERT_EQ(page->logic()->state.inputText.get(), c.text);
    if (!c.focusedBefore) {
      // A click on the page's background takes the keyboard away.
      QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(2, 2));
      ASSERT_FALSE(field->hasFocus());
    }
    if (c.byEnter) {
      QTest::keyClick(field, Qt::Key_Return);
    } else {
      ASSERT_EQ(page->shownTile(), ChatPage::Tile::send);
      page->tapTile();
    }
    if (c.asked) {
      ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/chatV2/send") > sentBefore; }));
      EXPECT_TRUE(field->hasFocus()) << "while the answer comes";
      ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.generating.get(); }));
    } else {
      ASSERT_TRUE(settleUntil([&] { return hooks.toasts.contains(tr_("chat_toast_empty")); }));
      EXPECT_EQ(backend.requestCount("/chatV2/send"), sentBefore);
    }
    EXPECT_TRUE(field->hasFocus());
    // What is typed next lands in the field.
    page->logic()->resetInput(QString());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("again"));
    EXPECT_EQ(page->logic()->state.inputText.get(), QStringLiteral("again"));
    page->logic()->resetInput(QString());
  }
}

TEST_F(InputFocusTest, AFailedExchangePutsTheTextBackWithTheKeyboardAndVoiceModeTakesNone) {
  backend.on("/chatV2/send", [](const localbackend::Request&) {
    return localbackend::Reply::failure(10001, "服务繁忙");
  });
  ChatPage* page = openFocused();
  ChatInputField* field = fieldOf(page);
  field->setFocus();
  ASSERT_TRUE(settleUntil([&] { return field->hasFocus(); }));
  QTest::keyClicks(field, QStringLiteral("hello"));
  // The click on the send tile and the failure's toast come before the keyboard is wanted.
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(2, 2));
  page->tapTile();
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.generating.get() && backend.requestCount("/chatV2/send") > 0; }));
  EXPECT_EQ(page->logic()->state.inputText.get(), QStringLiteral("hello"));
  EXPECT_TRUE(field->hasFocus());

  // Held to talk, the question is spoken: the hidden field takes nothing.
  page->logic()->resetInput(QString());
  page->logic()->setVoiceMode(true);
  field->clearFocus();
  settle();
  Task<> spoken = page->logic()->submit(QStringLiteral("   "));
  ASSERT_TRUE(settleUntil([&] { return spoken.isDone(); }));
  EXPECT_TRUE(hooks.toasts.contains(tr_("chat_toast_empty")));
  EXPECT_FALSE(field->hasFocus());
}

}  // namespace
