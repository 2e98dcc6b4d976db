// The answer views in a harness window on a real X display (run by chat_answers_xvfb.sh under
// Xvfb with the xcb platform, against the standalone local back end): a question, two answers
// side by side (code, a table, references, the upgrade action) and a picture answer, as the
// X server shows them, light and dark. Screenshots go to CHAT_ANSWERS_XSHOT_DIR; the probes
// look for the code block's fill, the cards' fill, the question bubble and the picture.
// A streamed answer with a wide code line and a wide table is scrolled sideways with real X
// input (xdotool): the wheel, Shift+wheel and the bars.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QVBoxLayout>
#include <memory>

#include "app/core/overlay_host.h"
#include "app/core/units.h"
#include "app/features/chat/answer_body.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/message_parts.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/text/markdown_view.h"
#include "app/widgets/text/message_body.h"
#include "tests/support/pump.h"

namespace {

// Builds a fake chat page in a top-level window, puts it on the screen and judges it by counting
// pixels, reading selections and watching scroll bars. A test starts with build(), which creates
// the window, the sessions and the list and leaves `page`, `logic` and `scroll` on the fixture for
// the other helpers and the test body. Views load, lay out and paint through the event loop, so
// the tests pump it until a state is reached before they measure. The wide-block test appends its
// own session and card to the list build() made. Selections are driven by events sent straight to
// a widget, while wheel turns and bar drags go through the X server and need their target to be
// visible.
constexpr int kSide = 100;

// The card of the list (its own piece comes later): the fill, all corners round but the
// bottom left.
class HarnessCard : public QWidget {
 public:
  // The layout makes `body` a child of the card, so the caller hands it over and must not delete
  // it. The width is fixed, with its fraction cut off, while the height is only bounded from below
  // and grows with the body.
  HarnessCard(QWidget* body, double width, double minHeight) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(suRounded(24), suRounded(20), suRounded(24), suRounded(20));
    box->addWidget(body);
    box->addWidget(buildAiTag(this), 0, Qt::AlignRight);
    setFixedWidth(int(width));
    setMinimumHeight(int(minHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double r = su(24);
    path.addRoundedRect(QRectF(rect()), r, r);
    // A square of side r over the bottom left cancels the rounding there: with a height of 100 and
    // r = 12 it covers x 0 to 12 and y 88 to 100. The two shapes are united before the one fill,
    // so that their overlap and antialiased edges are not blended twice.
    QPainterPath corner;
    corner.addRect(QRectF(0, height() - r, r, r));
    p.fillPath(path.united(corner), answerCardColor());
  }
};

// Category "2" takes the first label and any other value the second. The icon may be empty, as it
// is for the second answer.
ChatModel harnessModel(const QString& id, const QString& name, const QString& category, const QString& icon) {
  ChatModel m;
  m.model_id = id;
  m.name = name;
  m.category_id = category;
  m.category_label = category == QLatin1String("2") ? QStringLiteral("专业版") : QStringLiteral("通用");
  m.icon = icon;
  return m;
}

// A pixel counts when red, green and blue each lie within `tolerance` of the wanted value, ends
// included: for red 40 and a tolerance of 2, 38 to 42 pass. Tolerance 0 takes the exact colour,
// which leaves out the blended edges of text and corners.
int countColor(const QImage& img, const QColor& c, int tolerance = 2) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      n += std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
           std::abs(p.blue() - c.blue()) <= tolerance;
    }
  return n;
}

class ChatAnswersXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns from SetUp and the test body does not run, but TearDown still does, so
    // it has to cope with a window that was never built.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display (chat_answers_xvfb.sh)";
    base = QString::fromLocal8Bit(qgetenv("CHAT_ANSWERS_BACKEND"));
    if (base.isEmpty()) GTEST_SKIP() << "needs the standalone back end's address";
    // Paths such as static/chat/answer_picture.png are appended directly, so the base must end in
    // a slash.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    auto app = AppLogic::ensureRegistered();
    app->state.isWideLayout = true;
    // The inset equals the width of the strip build() puts to the left of the list; the two must
    // change together.
    app->state.contentLeftInset = kSide;
    // The scale has to be in place before build(), because margins and spacings are computed once,
    // when the widgets are made.
    Units::setScale(0.5);
  }
  void TearDown() override {
    window.reset();
    // The first test ends its loop in the dark theme; without this the next test would inherit it.
    setDarkTheme(false);
  }

  void build(bool dark) {
    // The theme comes first: the palettes below store the colour picked at that moment and would
    // not follow a later switch.
    setDarkTheme(dark);
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("chat answers"));
    window->resize(1200, 800);
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, pickThemeColor(colorPageBackground));
    window->setPalette(pal);
    OverlayHost::install(window.get());
    // A new logic for each build keeps sessions added to an earlier window out of this one.
    logic = std::make_shared<ChatLogic>();
    page.logic = logic;

    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    auto* side = new QWidget(window.get());
    side->setFixedWidth(kSide);
    side->setAutoFillBackground(true);
    QPalette sp = side->palette();
    sp.setColor(QPalette::Window, dark ? QColor(0x1A, 0x1A, 0x1A) : QColor(0xEE, 0xEF, 0xF3));
    side->setPalette(sp);
    row->addWidget(side);
    scroll = new QScrollArea(window.get());
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, and its height follows from its content.
    scroll->setWidgetResizable(true);
    // The bar is hidden but still holds the scroll range; the tests read and set its value to move
    // the list.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(scroll, 1);
    auto* list = new QWidget;
    list->setAutoFillBackground(true);
    list->setPalette(pal);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(suRounded(30), 0, 0, suRounded(30));
    column->setSpacing(0);

    auto question = std::make_shared<ChatSession>();
    question->id = 1;
    question->type = QStringLiteral("user");
    ChatMessage q;
    q.id = 1;
    q.msg = QStringLiteral("用 Python 打印问候，再列一张表，并给出参考资料。");
    question->msg_List = {q};

    auto answers = std::make_shared<ChatSession>();
    answers->id = 2;
    answers->type = QStringLiteral("bot");
    ChatMessage a1;
    a1.id = 2;
    a1.model_info = harnessModel("101", QStringLiteral("通用模型"), "1", base + QStringLiteral("static/create/cover_paint.png"));
    // The selection test finds this answer by its code block and expects the print line in the
    // copied text, so a change here must be matched there.
    a1.msg = QStringLiteral(
        "好的，下面是一个例子：\n\n```python\ndef greet(name):\n    # 打招呼\n    return \"你好，\" + name\n\nprint(greet(\"世界\"))\n```\n\n"
        "| 名称 | 说明 | 数量 | 备注 | 链接 |\n| --- | --- | --- | --- | --- |\n| 甲 | 第一项 | 1 | ~~旧的~~ | https://example.com/a |\n"
        "| 乙 | 第二项，`行内代码` | 2 | 新的 | www.example.com |\n\n> 引用：**粗体**与 *斜体*。\n\n- [x] 已完成\n- [ ] 待办\n");
    ChatMessage a2;
    a2.id = 3;
    a2.model_info = harnessModel("201", QStringLiteral("专业模型"), "2", QString());
    // The markers [1] and [2] match the numbers of the two search links below. There is no code
    // block here, so the selection test passes this answer over.
    a2.msg = QStringLiteral("根据搜索结果[1]，这个问题可以分三步看：\n\n1. 先看定义\n2. 再看例子[2]\n3. 最后总结。\n\n<script>alert(1)</script> 显示为文字。");
    a2.search = {SearchLink{1, "https://example.com/a", QStringLiteral("资料一：一个很长的标题，用来看两行之内的省略效果是否正确地出现在这里")},
                 SearchLink{2, "https://example.com/b", QStringLiteral("资料二")}};
    a2.button = {QStringLiteral("upgrade_model")};
    answers->msg_List = {a1, a2};

    auto pictureQ = std::make_shared<ChatSession>();
    pictureQ->id = 3;
    pictureQ->type = QStringLiteral("user");
    ChatMessage pq;
    pq.id = 4;
    pq.msg = QStringLiteral("画一张图。");
    pictureQ->msg_List = {pq};
    auto picture = std::make_shared<ChatSession>();
    picture->id = 4;
    picture->type = QStringLiteral("bot");
    ChatMessage pa;
    pa.id = 5;
    // For a picture answer the message text is the picture's address, and the message type tells
    // the body to show it as an image.
    pa.msg = base + QStringLiteral("static/chat/answer_picture.png");
    pa.msg_type = QStringLiteral("image");
    pa.model_info = a1.model_info;
    picture->msg_List = {pa};
    logic->state.sessions = {question, answers, pictureQ, picture};

    column->addWidget(new NewChatDivider(list));
    column->addWidget(new UserMessageColumn(page, question, list));
    // Lays out one session as a row, with a column of header and card for each of its messages.
    // The width is worked out once per session, so cards side by side are equally wide. A body is
    // given its message as session and index.
    auto addAnswers = [&](const std::shared_ptr<ChatSession>& entry) {
      auto* cards = new QHBoxLayout;
      cards->setSpacing(suRounded(40));
      const double width = messageBubbleMaxWidth(answerCardsNarrow(*entry));
      for (int i = 0; i < entry->msg_List.size(); ++i) {
        auto* cell = new QVBoxLayout;
        cell->addWidget(new AnswerModelHeader(entry->msg_List[i].model_info, {}, list));
        auto* card = new HarnessCard(buildAnswerBody(page, ChatMessageRef{entry, i}), width, answerCardMinHeight(*entry));
        // Aligned to the top, a card keeps its own height beside a taller neighbour; the stretch
        // below it takes up the difference.
        cell->addWidget(card, 0, Qt::AlignTop);
        cell->addStretch(1);
        cards->addLayout(cell);
        cardWidgets << card;
      }
      cards->addStretch(1);
      column->addLayout(cards);
    };
    addAnswers(answers);
    column->addWidget(new UserMessageColumn(page, pictureQ, list));
    addAnswers(picture);
    column->addStretch(1);
    scroll->setWidget(list);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // Window id 0 grabs from the screen itself, so the image holds what is really displayed,
  // including anything lying over the window. The probes use window coordinates as pixel
  // positions, which holds at a device pixel ratio of 1.
  QImage grabScreen() const {
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    return window->screen()->grabWindow(0, at.x(), at.y(), window->width(), window->height()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  QImage shoot(const char* name) const {
    QTest::qWait(300);  // the X server paints what the window last drew
    const QImage shot = grabScreen();
    const QByteArray dir = qgetenv("CHAT_ANSWERS_XSHOT_DIR");
    // Without the directory variable nothing is written, and the probes still get their image.
    if (!dir.isEmpty()) shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
    return shot;
  }

  // Returns the first body that holds a picture, or null when there is none, which the caller has
  // to check before use.
  NetImageView* pictureView() const {
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* body = dynamic_cast<MessageBody*>(w); body && body->picture()) return body->picture();
    return nullptr;
  }

  QString base;
  std::unique_ptr<QWidget> window;
  std::shared_ptr<ChatLogic> logic;
  ChatAnswerPage page;
  // Owned by the window: the pointer is stale after window.reset() until the next build() sets it
  // again.
  QScrollArea* scroll = nullptr;
  QList<QWidget*> cardWidgets;
};

TEST_F(ChatAnswersXvfb, ACannedConversationShowsAsTheViewsDrawIt) {
  for (const bool dark : {false, true}) {
    build(dark);
    NetImageView* picture = pictureView();
    ASSERT_TRUE(picture);
    // An expectation and not an assertion, so that a picture that fails to load still leaves
    // screenshots to look at.
    EXPECT_TRUE(pumpUntil([&] { return picture->state() == PictureState::loaded; })) << "the picture loads from static/";
    const QImage top = shoot(dark ? "chat_answers_top_dark.png" : "chat_answers_top.png");
    // The same fill is expected in both themes. 2,000 pixels is an area of 200 by 10 out of the
    // window's 960,000, more than stray pixels of that exact colour would give.
    EXPECT_GT(countColor(top, QColor(0x28, 0x2C, 0x34), 0), 2000) << "the code block's fill, dark " << dark;
    EXPECT_GT(countColor(top, answerCardColor(), 0), 5000) << "the answer cards' fill, dark " << dark;
    EXPECT_GT(countColor(top, QColor(0x19, 0x73, 0xF9), 0), 2000) << "the question bubble, dark " << dark;
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QImage bottom = shoot(dark ? "chat_answers_bottom_dark.png" : "chat_answers_bottom.png");
    // Taken after the scroll, because the picture moves with the list and its earlier position
    // would point elsewhere.
    const QRect shown(picture->mapTo(window.get(), QPoint(0, 0)), picture->size());
    // Both shots have the window's size, so this also keeps the pixel read below inside the image.
    ASSERT_TRUE(top.rect().contains(shown.center())) << "the picture is on screen after scrolling";
    const QColor middle = bottom.pixelColor(shown.center());
    // A sum above 600 out of 765 means the three channels average more than 200.
    EXPECT_GT(middle.red() + middle.green() + middle.blue(), 600) << "the picture's white disc shows, dark " << dark;
    // The old window is destroyed before the next pass changes the theme, and the list of cards is
    // emptied because its pointers died with the window.
    window.reset();
    cardWidgets.clear();
  }
}

// A drag from the first answer's first line to its last one selects every block between,
// drawn in the selection colour, and Ctrl+C copies it as read.
TEST_F(ChatAnswersXvfb, ASelectionRunsAcrossTheBlocksOfOneAnswer) {
  build(false);
  MarkdownView* answer = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (auto* body = dynamic_cast<MessageBody*>(w); !answer && body && body->markdown() && body->markdown()->codeBlocks().size() > 0)
      answer = body->markdown();
  ASSERT_TRUE(answer);
  const QColor highlight = kMdSelectionFill.light;
  // The baseline for the last check: pixels close to the selection colour may already be on
  // screen, so the gain is tested and not the bare count.
  const QImage before = grabScreen();
  QTest::mousePress(answer, Qt::LeftButton, {}, QPoint(1, 6));
  // A stop halfway makes this a drag over several blocks and not a single jump from the first line
  // to the last.
  QTest::mouseMove(answer, QPoint(answer->width() / 2, answer->height() / 2));
  QTest::mouseMove(answer, QPoint(answer->width() - 2, answer->height() - 4));
  QTest::mouseRelease(answer, Qt::LeftButton, {}, QPoint(answer->width() - 2, answer->height() - 4));
  QTest::keyClick(answer, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(answer->plainText().left(5))) << copied.toStdString();
  EXPECT_TRUE(copied.contains(QStringLiteral("print(greet(\"世界\"))"))) << "the code block too";
  EXPECT_EQ(copied, answer->selectedText());
  const QImage shot = shoot("chat_answers_selection.png");
  EXPECT_GT(countColor(shot, highlight, 8), countColor(before, highlight, 8) + 2000) << "the selection shows";
}

// An answer streamed in with a 150-character code line and a table wider than its card: each
// scrolls sideways by the horizontal wheel, by Shift+wheel and by its bar, until its last
// characters show; the vertical wheel over either still scrolls the list.
TEST_F(ChatAnswersXvfb, WideCodeAndTablesScrollSideways) {
  build(false);
  auto session = std::make_shared<ChatSession>();
  session->id = 9;
  session->type = QStringLiteral("bot");
  ChatMessage m;
  m.id = 9;
  m.status = 1;
  session->msg_List = {m};
  logic->state.sessions << session;
  // 67 + 60 + 20 = 147 characters. The last argument is joined by underscores and followed by a
  // bracket, so a double click takes it as one word, which the end of the test relies on.
  const QString line = QStringLiteral("result = compute_the_final_answer(first_argument, second_argument, ") +
                       QString(60, QLatin1Char('x')) + QStringLiteral(", last_argument_END)");
  // The closing character occurs nowhere else in the answer, so a selection that ends with it
  // proves that the cell's end was reached.
  const QString cell = QStringLiteral("这是一段很长的备注，") + QString(40, QChar(0x957F)) + QStringLiteral("尾");
  const QString answer = QStringLiteral("代码：\n\n```python\n") + line + QStringLiteral("\n```\n\n| 名称 | 备注 |\n| --- | --- |\n| 甲 | ") +
                         cell + QStringLiteral(" |\n| 乙 | 短 |\n");
  auto* card = new HarnessCard(buildAnswerBody(page, ChatMessageRef{session, 0}), messageBubbleMaxWidth(false), 0);
  scroll->widget()->layout()->addWidget(card);
  // Prefixes of 1, 8, 15 and so on cut through the fence and the table rows, as a stream does. The
  // loop can stop short of the end: for 20 characters the last prefix is 15, and the set() after
  // it delivers the rest.
  for (int n = 1; n <= answer.size(); n += 7) {
    session->msg_List[0].displayText->set(answer.left(n));
    pumpFor(5);
  }
  session->msg_List[0].displayText->set(answer);
  MarkdownView* view = nullptr;
  // Searched under the card, since the window also holds the bodies that build() made.
  for (QWidget* w : card->findChildren<QWidget*>())
    if (auto* body = dynamic_cast<MessageBody*>(w); body && body->markdown()) view = body->markdown();
  ASSERT_TRUE(view);
  // The bars and positions read below are final only once the view holds the whole text, has
  // settled and shows its code block.
  ASSERT_TRUE(pumpUntil([&] { return view->markdown() == answer && view->settled() && view->codeBlocks().size() == 1; }));
  scroll->ensureWidgetVisible(card);
  // A view 220 pixels high must show in full, while one of 500 needs 300 in view.
  ASSERT_TRUE(pumpUntil([&] { return view->visibleRegion().boundingRect().height() >= std::min(view->height(), 300); }));
  shoot("chat_answers_wide.png");

  // Each sideways-scrolling part: the code pane and the table, with their bars.
  const QList<QScrollBar*> bars = view->findChildren<QScrollBar*>();
  QScrollBar* codeBar = nullptr;
  QScrollBar* tableBar = nullptr;
  for (QScrollBar* bar : bars) {
    if (!bar->isVisible() || bar->orientation() != Qt::Horizontal) continue;
    // The parent tells the two apart: the table's bar sits directly in the view, the code block's
    // bar in a pane of its own.
    if (bar->parentWidget() == view) tableBar = bar;
    else codeBar = bar;
  }
  ASSERT_TRUE(codeBar) << "the code block's bar shows without a hover";
  ASSERT_TRUE(tableBar) << "the table's bar shows without a hover";
  EXPECT_GT(codeBar->maximum(), 0);
  EXPECT_GT(tableBar->maximum(), 0);

  // Real X input (xdotool), as a mouse gives it: Qt hands synthesized wheel events to one
  // widget only, never on to its parents.
  auto x = [](const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; };
  // Succeeds once Qt reports the pointer at the target. The point must be on the screen, as the
  // server keeps the pointer within it and the wait would run out.
  auto moveTo = [&](QWidget* target, QPoint at) {
    // Without --sync, which waits for a move that never comes when the pointer is there.
    const QPoint g = target->mapToGlobal(at);
    return x({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())}) &&
           pumpUntil([&] { return QCursor::pos() == g; }, 3000);
  };
  // X buttons 4 and 5 turn the wheel up and down, 6 and 7 tilt it left and right.
  auto wheel = [&](QWidget* target, QPoint at, int button, bool shift) {
    if (!moveTo(target, at)) return false;
    QStringList args;
    if (shift) args << QStringLiteral("keydown") << QStringLiteral("shift");
    args << QStringLiteral("click") << QString::number(button);
    if (shift) args << QStringLiteral("keyup") << QStringLiteral("shift");
    return x(args);
  };
  // Starts from 0 and allows 60 notches, waiting after each for the bar to move. A notch that
  // moves something else, or nothing, fails after 3 seconds, and so does a bar still short of its
  // end after the last one.
  auto scrollToEnd = [&](QScrollBar* bar, QWidget* target, QPoint at, int button, bool shift) {
    bar->setValue(0);
    for (int n = 0; n < 60 && bar->value() < bar->maximum(); ++n) {
      const int before = bar->value();
      if (!wheel(target, at, button, shift)) return false;
      if (!pumpUntil([&] { return bar->value() != before; }, 3000)) return false;
    }
    return bar->value() == bar->maximum();
  };
  // Checked this late so that streaming and the visibility of the bars are still tested on a
  // machine without the tool.
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
  QWidget* codePane = codeBar->parentWidget();
  const QPoint overCode(codePane->width() / 2, codePane->height() / 2 - 4);
  // In the view's coordinates, two bar heights above the bar's middle: for a bar 8 high centred at
  // y 100 this is y 84, on the table and off the bar.
  const QPoint overTable = tableBar->geometry().center() - QPoint(0, 2 * tableBar->height());
  QScrollBar* list = scroll->verticalScrollBar();
  for (const auto& [target, at] : {std::pair<QWidget*, QPoint>{codePane, overCode}, {view, overTable}}) {
    // Wheel button 4 scrolls up, so the list starts at its bottom, where it has room to move. The
    // short pump lets the widgets settle there before their screen position is taken.
    list->setValue(list->maximum());
    pumpFor(20);
    const int listBefore = list->value();
    ASSERT_TRUE(wheel(target, at, 4, false));
    EXPECT_TRUE(pumpUntil([&] { return list->value() < listBefore; }, 3000)) << "the vertical wheel over a wide block scrolls the list";
    // Both bars are still at 0 from the start, so any other value means the vertical wheel was
    // taken as a sideways one.
    EXPECT_EQ(codeBar->value(), 0);
    EXPECT_EQ(tableBar->value(), 0);
  }
  // The passes above left the list scrolled up; real input reaches whatever lies under the
  // pointer, so the table has to be brought back into view.
  list->setValue(list->maximum());
  pumpFor(20);
  ASSERT_TRUE(view->visibleRegion().boundingRect().contains(overTable)) << "the table shows";
  EXPECT_TRUE(scrollToEnd(codeBar, codePane, overCode, 7, false)) << "the horizontal wheel reaches the code line's end";
  EXPECT_TRUE(scrollToEnd(codeBar, codePane, overCode, 5, true)) << "Shift+wheel reaches the code line's end";
  EXPECT_TRUE(scrollToEnd(tableBar, view, overTable, 7, false)) << "the horizontal wheel reaches the cell's end";
  EXPECT_TRUE(scrollToEnd(tableBar, view, overTable, 5, true)) << "Shift+wheel reaches the cell's end";

  // Dragged by the bars' handles: the last characters come into view, where hits land on them.
  for (QScrollBar* bar : {codeBar, tableBar}) {
    bar->setValue(0);
    pumpFor(20);
    // The bar's own initStyleOption() is protected, so the option is filled by hand. The handle's
    // length and place depend on the range, page step and value; a wrong one would put the press
    // on the groove, which pages instead of dragging.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(moveTo(bar, handle.center()));
    ASSERT_TRUE(x({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // A full bar width past the handle's centre lies beyond the end whatever the handle's length,
    // and the value stops at the maximum. The height stays the same, so the pointer does not stray
    // off the bar sideways to the drag.
    ASSERT_TRUE(moveTo(bar, QPoint(handle.center().x() + bar->width(), handle.center().y())));
    ASSERT_TRUE(x({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(pumpUntil([&] { return bar->value() == bar->maximum(); }, 3000)) << "the handle dragged to the bar's end";
  }
  pumpFor(50);
  shoot("chat_answers_wide_scrolled.png");
  // The click goes to the given widget but the selection is read from the view, which also holds
  // what is selected inside the code pane. Both bars must still be at their ends from the drags
  // above.
  auto selectedAt = [&](QWidget* target, QPoint at) {
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    return view->selectedText();
  };
  const QRect codeRect = codePane->rect();
  EXPECT_EQ(selectedAt(codePane, QPoint(codeRect.right() - 40, suRounded(16) + 8)), QStringLiteral("last_argument_END"))
      << "the code line's last word shows at the pane's right edge";
  const QRect table = view->tables().value(0).area;
  // Three eighths down falls in the middle one of three rows, the one with the long cell: for
  // equal rows in a table 120 high, 45 lies between 40 and 80.
  const int rowY = table.top() + 3 * table.height() / 8;
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(table.right() - 80, rowY));
  QTest::mouseMove(view, QPoint(table.right() - 40, rowY));
  QTest::mouseMove(view, QPoint(table.right() - 1, rowY));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(table.right() - 1, rowY));
  // Just the end is compared, since the first character depends on where 80 pixels from the edge
  // happens to fall.
  EXPECT_TRUE(view->selectedText().endsWith(QStringLiteral("尾"))) << "the cell's end shows at the table's right edge: "
                                                                    << view->selectedText().toStdString();
}

}  // namespace
