// The keyboard hook on a harness page shaped like the generator pages: a scroll view with the
// prompt input near its end, an injected keyboard inset, the smaller jump, and a routine that
// throws.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/shell/keyboard_hook.h"

namespace {

// The fullest member of the family: unfocus on a closed keyboard, scroll the prompt above an
// opening one, keep the height.
class HarnessPage : public QWidget {
 public:
  HarnessPage() {
    resize(400, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    auto* body = new QWidget();
    body->setFixedSize(380, 1800);  // 1000 px of scrolling
    prompt = new QLineEdit(body);
    prompt->setGeometry(10, 700, 300, 40);
    scroll->setWidget(body);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll);
    hook = new KeyboardHook(this, QStringLiteral("Harness"), -1, [this](const KeyboardChange& c) {
      ++runs;
      if (fail) throw std::runtime_error("page gone");
      if (c.closedFully()) ++unfocused;
      if (auto y = caretScrollTarget(c, inputBottom, scroll->verticalScrollBar()->maximum()))
        scroll->verticalScrollBar()->setValue(int(*y));
    });
  }
  int scrolled() const { return scroll->verticalScrollBar()->value(); }

  QScrollArea* scroll = nullptr;
  QLineEdit* prompt = nullptr;
  KeyboardHook* hook = nullptr;
  double inputBottom = 0;  // as measured by the page
  int runs = 0;
  int unfocused = 0;
  bool fail = false;
};

class KeyboardHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setKeyboardInset(0);
    page = std::make_unique<HarnessPage>();
    page->show();
    QCoreApplication::processEvents();  // showing it is a metrics change: its run is due
  }
  void TearDown() override { setKeyboardInset(0); }
  void frame() { clock.advance(Clock::kFrameMs); }

  FakeClock clock;
  std::unique_ptr<HarnessPage> page;
};

TEST_F(KeyboardHookTest, RunsAfterTheFrameOncePerFrame) {
  setKeyboardInset(100);
  setKeyboardInset(200);
  EXPECT_EQ(page->runs, 0) << "never inside the metrics change";
  frame();
  EXPECT_EQ(page->runs, 1);
  EXPECT_EQ(page->hook->lastHeight(), 200);
  page->resize(400, 700);  // the window's metrics change too
  frame();
  EXPECT_EQ(page->runs, 2);
}

TEST_F(KeyboardHookTest, AnOpeningKeyboardScrollsByTheOverlapNotToTheEnd) {
  page->inputBottom = 760;  // window 800 high
  setKeyboardInset(100);    // first run: last -1, the overlap is 760 - 800 < 0
  frame();
  EXPECT_EQ(page->scrolled(), 0);
  setKeyboardInset(300);  // last 100: 760 - (800 - 100) = 60
  frame();
  const int end = page->scroll->verticalScrollBar()->maximum();
  EXPECT_GT(end, 900);
  EXPECT_EQ(page->scrolled(), 60) << "the larger rule would have jumped to the end";

  // An overlap past the end stops at the end.
  page->inputBottom = 3000;
  setKeyboardInset(400);
  frame();
  EXPECT_EQ(page->scrolled(), end);

  // A keyboard that closes part way keeps the focus; one that closes fully takes it.
  setKeyboardInset(150);
  frame();
  EXPECT_EQ(page->unfocused, 0);
  setKeyboardInset(0);
  frame();
  EXPECT_EQ(page->unfocused, 1);
}

TEST_F(KeyboardHookTest, APlainResizeDoesNotScroll) {
  // No keyboard on the desktop: a resize runs the hook with the inset unchanged (0), and the
  // prompt below the window's edge does not make it jump, not even on the first run (-1).
  page->inputBottom = 900;
  page->resize(400, 600);
  frame();
  EXPECT_EQ(page->runs, 1);
  EXPECT_EQ(page->scrolled(), 0);
  EXPECT_EQ(page->hook->lastHeight(), 0);
  EXPECT_EQ(page->unfocused, 0);
}

TEST_F(KeyboardHookTest, AFailingRoutineIsLoggedAndTheNextRunWorks) {
  const double before = page->hook->lastHeight();
  page->fail = true;
  LogCapture logs;
  setKeyboardInset(250);
  frame();
  EXPECT_TRUE(logs.contains(QStringLiteral("Harness didChangeMetrics error page gone")))
      << logs.lines().join('\n').toStdString();
  EXPECT_EQ(page->hook->lastHeight(), before) << "a failed run stores nothing";
  page->fail = false;
  setKeyboardInset(260);
  frame();
  EXPECT_EQ(page->hook->lastHeight(), 260);
}

TEST_F(KeyboardHookTest, TheHookGoesWithItsPage) {
  setKeyboardInset(120);
  page.reset();  // scheduled, then the page is destroyed
  frame();       // nothing runs against the gone page
  SUCCEED();
}

}  // namespace
