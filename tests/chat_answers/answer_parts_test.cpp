// The chat's message parts and actions offscreen over the local back end: the answer body's
// states, pictures, widths and heights, the model header, the message menu and its gestures,
// copy, the share selection and the share flow, references, the upgrade action and the reply
// arrow while sharing.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <functional>
#include <memory>
#include <optional>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/markdown/markup_cleaner.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/chat/answer_body.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/message_actions.h"
#include "app/features/chat/message_parts.h"
#include "app/media/temp_folder.h"
#include "app/shell/app_logic.h"
#include "app/state/chat_db.h"
#include "app/widgets/media/gallery.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/text/markdown_view.h"
#include "app/widgets/text/message_body.h"
#include "tavrin/channels.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"

namespace {

// Builds single pieces of the chat page, such as an answer body, a menu or a header, inside a bare
// window and checks them as widgets. A ChatAnswerPage stands for the page: its callbacks count
// rebuilds and, where a test sets them, answer for the poster and the model picker. Two kinds of
// time run side by side: frames() steps a fake clock for presses and animations, while pumpUntil
// waits for pictures, requests and resumed tasks. Link launches and toasts are caught in lists.
// The expected sizes rest on the window width, this inset and the unit scale set in SetUp.
constexpr double kInset = 100;

// findChild matches by meta-object, which these views (no Q_OBJECT) share with QWidget.
template <typename T>
T* childOf(QWidget* parent) {
  // Goes through the whole subtree but not the parent itself, and returns the first match or null.
  // The parent must not be null.
  for (QWidget* w : parent->findChildren<QWidget*>())
    if (auto* t = dynamic_cast<T*>(w)) return t;
  return nullptr;
}

// Handed out as a shared pointer, so a test can change a message after its widget was built from
// the same session. Without a list the entry holds one empty message.
std::shared_ptr<ChatSession> entry(qint64 id, const QString& type, QList<ChatMessage> messages = {ChatMessage()}) {
  auto s = std::make_shared<ChatSession>();
  s->id = id;
  s->type = type;
  s->msg_List = std::move(messages);
  return s;
}

// The id 5 makes it count as a stored message. The model info stays unset without an id and
// otherwise carries only id and name, so its category is empty.
ChatMessage message(const QString& text, qint64 status = 0, const QString& modelId = QString()) {
  ChatMessage m;
  m.id = 5;
  m.msg = text;
  m.status = status;
  if (!modelId.isEmpty()) {
    ChatModel model;
    model.model_id = modelId;
    model.name = modelId;
    m.model_info = model;
  }
  return m;
}

class AnswerPartsTest : public ::testing::Test {
 protected:
  // A failed assertion here ends SetUp and skips the test body, but TearDown still runs, so
  // TearDown must cope with a fixture that is only partly built.
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    hooks_.install();
    prefs().clear();
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    ASSERT_TRUE(dir_.isValid());
    setAppTempDir(dir_.filePath(QStringLiteral("tmp")));
    auto app = AppLogic::ensureRegistered();
    // The wide layout and its inset enter the card widths and the menu's left edge checked below.
    app->state.isWideLayout = true;
    app->state.contentLeftInset = kInset;
    // Half a pixel per unit: 456 units become 228 pixels, 90 become 45.
    Units::setScale(0.5);
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 800);
    OverlayHost::install(window_.get());
    window_->show();
    logic_ = std::make_shared<ChatLogic>();
    page_.logic = logic_;
    // Nothing is rebuilt; the tests only compare the count before and after.
    page_.rebuild = [this] { ++rebuilds_; };
    // Takes the place of the platform's launcher: the address is noted and success reported, so no
    // browser opens.
    tavrin::ChannelRegistry::instance().setMethodHandler(
        QStringLiteral("url_launcher"), [this](const QString&, const QVariant& args, tavrin::MethodResult result) {
          launched_ << args.toMap().value(QStringLiteral("url")).toString();
          result(tavrin::ChannelReply::success(true));
        });
    OverlayLook look;
    look.toast = [this](const QString& text) {
      // Notes the clipboard at the moment the toast is built, which lets a test see whether the
      // copy came first.
      toasts_ << text + QStringLiteral(" | clipboard: ") + QGuiApplication::clipboard()->text();
      return new QLabel(text);
    };
    setOverlayLook(look);
  }
  void TearDown() override {
    setOverlayLook({});
    // The handler and the toast look both capture this fixture, so they are taken out before it
    // goes.
    tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("url_launcher"), {});
    // There is no host if SetUp stopped before installing one.
    if (OverlayHost* host = overlayHost()) host->closeAll();
    logic_.reset();
    window_.reset();
    // Widgets released with deleteLater wait for an event loop that is not running here, so their
    // deletion is forced while the client is still connected.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setAppTempDir(QString());
    testsupport::disconnectClient(backend_);
  }

  // The parts are joined as they are: the paths used here have no leading slash.
  QString staticUrl(const char* path) const { return QString::fromStdString(backend_.baseUrl()) + QLatin1String(path); }
  // Moves only the fake clock, so a long press or an animation takes no real time.
  void frames(int ms) { testsupport::stepFrames(clock_, ms); }
  // The window becomes the parent and so the owner: a placed widget lives until TearDown unless a
  // test deletes it. The two frames let it lay out before it is measured.
  QWidget* place(QWidget* w) {
    w->setParent(window_.get());
    w->setGeometry(0, 0, 600, 400);
    w->show();
    frames(32);
    return w;
  }
  // Finds the menu by the type of its content, so other overlays do not count, and gives null when
  // none is open.
  MessageActionMenuView* openMenu() const {
    for (const Overlay& o : overlayHost()->openOverlays())
      if (auto* v = dynamic_cast<MessageActionMenuView*>(o.content())) return v;
    return nullptr;
  }

  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  HookRecorder hooks_;
  QTemporaryDir dir_;
  std::unique_ptr<QWidget> window_;
  std::shared_ptr<ChatLogic> logic_;
  ChatAnswerPage page_;
  int rebuilds_ = 0;
  QStringList launched_;
  QStringList toasts_;
};

TEST_F(AnswerPartsTest, TheBodyFollowsTheAnswersState) {
  // Status -1 is an answer still awaited. Text, a reference and an action are filled in on
  // purpose: none of them may show yet.
  auto waiting = entry(2, "bot", {message("ignored", -1)});
  waiting->msg_List[0].search = {SearchLink{1, "https://example.com/a", "资料一"}};
  waiting->msg_List[0].button = {"upgrade_model"};
  QWidget* typing = place(buildAnswerBody(page_, ChatMessageRef{waiting, 0}));
  EXPECT_EQ(typing->objectName(), QStringLiteral("typingRow"));
  EXPECT_EQ(childOf<MessageBody>(typing), nullptr) << "only the typing row";
  EXPECT_EQ(typing->findChild<QWidget*>(QStringLiteral("references")), nullptr);

  auto live = entry(2, "bot", {message("", 1)});
  // The text comes through displayText while msg stays empty, as it does for an answer that is
  // still growing.
  live->msg_List[0].displayText->set(QStringLiteral("first"));
  QWidget* body = place(buildAnswerBody(page_, ChatMessageRef{live, 0}));
  auto* markdown = childOf<MarkdownView>(body);
  ASSERT_TRUE(markdown);
  // Each text extends the one before. The view pointer is fetched once, so the same view has to
  // take the new text in place; a rebuilt body would not pass.
  for (const QString& text : {QStringLiteral("first piece"), QStringLiteral("first piece, second"),
                              QStringLiteral("first piece, second\n\n| a | b |\n|---|---|\n| 1 | 2 |")}) {
    live->msg_List[0].displayText->set(text);
    frames(32);
    EXPECT_EQ(markdown->markdown(), text);
  }
  // Only the last text holds a table, so it must appear while the answer is still live.
  EXPECT_EQ(markdown->tables().size(), 1);
}

TEST_F(AnswerPartsTest, APictureIsSquareAndItsFailureShowsTheBrokenMark) {
  const struct {
    const char* name;
    const char* path;
    PictureState state;
  } rows[] = {
      {"served", "static/chat/answer_picture.png", PictureState::loaded},
      {"missing", "static/chat/missing.png", PictureState::failed},
  };
  for (const auto& row : rows) {
    auto e = entry(2, "bot", {message(staticUrl(row.path))});
    e->msg_List[0].msg_type = QStringLiteral("image");
    QWidget* w = place(buildAnswerBody(page_, ChatMessageRef{e, 0}));
    auto* body = childOf<MessageBody>(w);
    ASSERT_TRUE(body && body->picture()) << row.name;
    EXPECT_EQ(body->markdown(), nullptr) << row.name << ": a picture has no markdown";
    // Measured before the picture's final state is awaited, so the size must not depend on what is
    // loaded.
    EXPECT_EQ(body->picture()->size(), QSize(228, 228)) << row.name << ": 456 units square";
    EXPECT_TRUE(pumpUntil([&] { return body->picture()->state() == row.state; })) << row.name;
    if (row.state == PictureState::failed) {
      frames(32);
      const QImage shot = body->picture()->grab().toImage();
      int drawn = 0;
      // The failed state does not prove that anything is painted, so the pixels that are not fully
      // transparent are counted.
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) drawn += qAlpha(shot.pixel(x, y)) > 0 ? 1 : 0;
      EXPECT_GT(drawn, 50) << "the broken-picture mark shows";
    }
  }
}

// A tap on an answer's picture opens the full-screen preview of that picture, with saving.
TEST_F(AnswerPartsTest, ATapOnAnAnswersPictureOpensItsPreview) {
  RouteTable table;
  // The preview opens as a route of its own, so a first page is needed beneath it: the depth goes
  // from 1 to 2.
  table.add("/home", [](const RouteArgs&) { return new Page(); }, Transition::none);
  Router router(window_.get(), table);
  setRouter(&router);
  router.toNamed("/home");
  frames(32);
  const QString url = staticUrl("static/chat/answer_picture.png");
  auto e = entry(2, "bot", {message(url)});
  e->msg_List[0].msg_type = QStringLiteral("image");
  QWidget* w = place(buildAnswerBody(page_, ChatMessageRef{e, 0}));
  auto* body = childOf<MessageBody>(w);
  ASSERT_TRUE(body && body->picture());
  ASSERT_TRUE(pumpUntil([&] { return body->picture()->state() == PictureState::loaded; }));
  EXPECT_EQ(router.depth(), 1);
  QTest::mouseClick(body->picture(), Qt::LeftButton, {}, body->picture()->rect().center());
  ASSERT_TRUE(pumpUntil([&] {
    // The opening may need both real events and clock steps, so each try also advances the clock.
    frames(16);
    return router.depth() == 2 && openImagePreview() != nullptr;
  }));
  ImageGalleryViewer* viewer = openImagePreview();
  ASSERT_EQ(viewer->count(), 1);
  EXPECT_EQ(viewer->currentPage()->picture().text(), url);
  EXPECT_NE(viewer->saveButton(), nullptr) << "the answer's picture can be saved";
  EXPECT_EQ(openMenu(), nullptr) << "a tap is no long press: no message menu";
  router.back();
  // Lets the closing finish while the router still exists; it is local to this test, and the
  // global pointer is cleared just after.
  frames(400);
  setRouter(nullptr);
}

TEST_F(AnswerPartsTest, CardWidthsHeightsAndTheModelHeader) {
  auto one = entry(2, "bot", {message("a")});
  auto two = entry(2, "bot", {message("a"), message("b")});
  // One message gives 607 / 750 * 800, about 647.5 pixels. Two share the row: (1200 - 100 - 30 -
  // 20) / 2 = 525 each.
  EXPECT_NEAR(messageBubbleMaxWidth(answerCardsNarrow(*one)), 607.0 / 750 * (1200 - 400), 0.01);
  EXPECT_NEAR(messageBubbleMaxWidth(answerCardsNarrow(*two)), (1200 - kInset - 30 - 20) / 2, 0.01);

  // A height is recorded only for a positive id and only while the stored height is 0. Each of the
  // other rows breaks one of these conditions.
  const struct {
    const char* name;
    qint64 id;
    double height;
    bool records;
  } rows[] = {{"a stored message not measured yet", 5, 0, true},
              {"already measured", 5, 80, false},
              {"not stored yet", -1, 0, false},
              {"a question not stored yet", 0, 0, false}};
  for (const auto& row : rows) {
    ChatMessage m = message("a");
    m.id = row.id;
    m.msg_height = row.height;
    int rebuilt = 0;
    EXPECT_EQ(recordMessageHeight(m, QSizeF(300, 120), [&] { ++rebuilt; }), row.records) << row.name;
    // The second size is refused in each row: the first one by now has its height of 120, the
    // others still fail for their own reason.
    EXPECT_FALSE(recordMessageHeight(m, QSizeF(300, 140), [&] { ++rebuilt; })) << row.name << ": measured once";
    EXPECT_EQ(rebuilt, row.records ? 1 : 0) << row.name;
    EXPECT_EQ(m.msg_height, row.records ? 120 : row.height) << row.name;
  }
  // The tallest message sets the minimum for both cards: 30 is raised to the floor of 45, and 130
  // stands as it is.
  two->msg_List[0].msg_height = 30;
  EXPECT_EQ(answerCardMinHeight(*two), 45) << "at least 90 units";
  two->msg_List[1].msg_height = 130;
  EXPECT_EQ(answerCardMinHeight(*two), 130);

  int settings = 0;
  // Without a model the header keeps its height of 20 pixels but creates no children.
  auto* none = new AnswerModelHeader(std::nullopt, [&] { ++settings; });
  place(none);
  EXPECT_EQ(none->height(), 20);
  EXPECT_EQ(none->iconBox(), nullptr);
  EXPECT_TRUE(none->findChildren<QWidget*>().isEmpty()) << "an empty box";
  ChatModel model;
  model.name = QStringLiteral("模型");
  auto* noIcon = new AnswerModelHeader(model, [&] { ++settings; });
  place(noIcon);
  ASSERT_TRUE(noIcon->iconBox());
  EXPECT_EQ(noIcon->iconBox()->size(), QSize(20, 20)) << "a 40 x 40 gap";
  // A model without an icon address keeps the gap, so the name does not shift, but gets no picture
  // view.
  EXPECT_EQ(dynamic_cast<NetImageView*>(noIcon->iconBox()), nullptr);
  QTest::mouseClick(noIcon, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(settings, 1) << "the header opens the settings";
}

TEST_F(AnswerPartsTest, TheMenuOffersItemsByTypeAndOpensAnchored) {
  const struct {
    const char* name;
    QString type;
    QStringList labels;
  } rows[] = {{"a picture", "image", {"保存", "分享"}}, {"a text", "", {"复制", "分享"}}};
  // The message type decides the first item: a picture can be saved, a text copied.
  for (const auto& row : rows) {
    auto e = entry(2, "bot", {message("hello")});
    e->msg_List[0].msg_type = row.type;
    const Overlay menu = MessageActionMenu::show(page_, window_.get(), ChatMessageRef{e, 0}, window_->mapToGlobal(QPoint(600, 500)));
    auto* view = dynamic_cast<MessageActionMenuView*>(menu.content());
    ASSERT_TRUE(view) << row.name;
    EXPECT_EQ(view->labels(), row.labels) << row.name;
    menu.close({}, false);
  }

  auto e = entry(2, "bot", {message("hello")});
  const Overlay above = MessageActionMenu::show(page_, window_.get(), ChatMessageRef{e, 0}, window_->mapToGlobal(QPoint(600, 500)));
  frames(32);
  const QRect a(above.content()->mapTo(window_.get(), QPoint(0, 0)), above.content()->size());
  // 600 - 100 = 500.
  EXPECT_EQ(a.left(), 600 - int(kInset)) << "at the press point less the side width";
  // QRect's bottom() is the last row inside the rectangle, hence the + 1. The menu ends at 500 -
  // 25 = 475, as 50 units are 25 pixels.
  EXPECT_EQ(a.bottom() + 1, 500 - 25) << "above the point, 50 units apart";
  above.close({}, false);
  const Overlay below = MessageActionMenu::show(page_, window_.get(), ChatMessageRef{e, 0}, window_->mapToGlobal(QPoint(600, 30)));
  frames(32);
  // Pressed at y 30, only 30 - 25 = 5 pixels are left above, so the menu starts at 55 instead.
  EXPECT_EQ(below.content()->mapTo(window_.get(), QPoint(0, 0)).y(), 30 + 25) << "below when it does not fit above";
  below.close({}, false);
}

TEST_F(AnswerPartsTest, AHeldPressOrARightClickOpensTheMenu) {
  // An answer's markdown and a question's text as typed take presses alike.
  auto answer = entry(2, "bot", {message("press **here** for the menu")});
  auto question = entry(1, "user", {message("press here\nfor the menu")});
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
  };
  // The widgets are made by functions, so each is built only when its case runs. An answer takes
  // the press on the markdown view inside its body, while a question's body is itself the label.
  const Case cases[] = {
      {"an answer", [&] {
         QWidget* body = place(buildAnswerBody(page_, ChatMessageRef{answer, 0}));
         return static_cast<QWidget*>(childOf<MarkdownView>(body));
       }},
      {"a question", [&] {
         return static_cast<QWidget*>(qobject_cast<QLabel*>(place(buildQuestionBody(page_, ChatMessageRef{question, 0}, Qt::white))));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* label = c.make();
    ASSERT_TRUE(label);
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    // 480 ms is just short of the limit; the 40 ms that follow bring the press to 520 and past it.
    frames(480);
    EXPECT_EQ(openMenu(), nullptr) << "not before 500 ms";
    frames(40);
    EXPECT_NE(openMenu(), nullptr) << "held 500 ms";
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    overlayHost()->closeAll();
    // Gives the closing menu time to finish, so that the next check does not find the old one.
    frames(300);

    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    frames(100);
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    // Runs well past 500 ms after the release, which shows that letting go cancels the pending
    // long press.
    frames(600);
    EXPECT_EQ(openMenu(), nullptr) << "a short tap opens nothing";

    QTest::mousePress(label, Qt::RightButton, {}, QPoint(5, 5));
    // No frames are stepped in between: the menu must open within the press event itself.
    ASSERT_NE(openMenu(), nullptr) << "a right click opens it at once";
    EXPECT_EQ(openMenu()->labels().size(), 2) << "copy and share";
    overlayHost()->closeAll();
    frames(300);
  }
}

TEST_F(AnswerPartsTest, CopyPutsTheTextAsReadOnTheClipboardBeforeTheToast) {
  const QString table = QStringLiteral("  | 名称 | 说明 |\n|---|---|\n| 甲 | <b>第一项</b> |\n\n<i>完</i>  \n");
  // The expected text below comes from this same cleaner, so it is first checked to drop the tags;
  // otherwise the row could pass with them still in.
  ASSERT_FALSE(MarkupCleaner::plainText(table).contains(QLatin1Char('<')));
  const struct {
    const char* name;
    QString answer;
    QString read;
  } rows[] = {
      {"a table with tags", table, MarkupCleaner::plainText(table).trimmed()},
      {"quotes, ampersands and angles", QStringLiteral("```python\nprint(\"你好\")\n```\n\nA & B < C \"q\" &amp; <i>x</i>\n"),
       QStringLiteral("print(\"你好\")\n\nA & B < C \"q\" & x")},
  };
  for (const auto& row : rows) {
    // With a known old text, a toast shown before the copy would record "old" and fail the last
    // check.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    toasts_.clear();
    auto e = entry(2, "bot", {message(row.answer)});
    const Overlay menu = MessageActionMenu::show(page_, window_.get(), ChatMessageRef{e, 0}, window_->mapToGlobal(QPoint(600, 500)));
    auto* view = dynamic_cast<MessageActionMenuView*>(menu.content());
    ASSERT_TRUE(view) << row.name;
    view->item(0)->click();
    EXPECT_FALSE(menu.isOpen()) << row.name << ": the menu closes at once";
    // Compared as std::string, which gtest prints as readable text on a failure.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), row.read.toStdString()) << row.name;
    EXPECT_EQ(toasts_, QStringList({QStringLiteral("复制成功 | clipboard: ") + row.read})) << row.name;
  }
}

TEST_F(AnswerPartsTest, TheShareSelectionPairsAQuestionWithItsAnswer) {
  // Partners are found by id, one up for a question and one down for an answer, not by place in
  // the list. The entry with id 7 stands next to 9 but looks for 8 and finds nothing.
  logic_->state.sessions = {entry(1, "user"), entry(2, "bot", {message("a", 0, "m2")}), entry(3, "user"),
                            entry(4, "bot", {message("b")}), entry(7, "user"), entry(9, "system")};
  const struct {
    const char* name;
    int index;
    QString modelId;
    QList<QPair<qint64, QString>> selected;
  } rows[] = {
      {"a question takes the next id", 0, "", {{1, ""}, {2, "m2"}}},
      {"an answer takes the previous id", 1, "m2", {{2, "m2"}, {1, ""}}},
      {"an answer without a model", 3, "", {{4, ""}, {3, ""}}},
      {"no partner: shared alone", 4, "", {{7, ""}}},
      {"a system entry looks back", 5, "", {}},
  };
  for (const auto& row : rows) {
    // The selection is not cleared between rows, so each call has to replace the one before.
    selectForShare(*logic_, logic_->state.sessions[row.index], row.modelId);
    QList<QPair<qint64, QString>> got;
    // Order counts: the shared entry comes first and its partner second, with the model id taken
    // from the partner's own message.
    for (const ShareItem& item : logic_->state.shareSelection) got.append({item.session->id, item.model_id});
    QList<QPair<qint64, QString>> want = row.selected;
    // An empty row in the table stands for the system entry alone: its id 9 looks back for 8,
    // which is not there.
    if (want.isEmpty()) want = {{9, ""}};
    EXPECT_EQ(got, want) << row.name;
  }
}

TEST_F(AnswerPartsTest, SharingIsSetWhileThePosterIsOpen) {
  logic_->state.sessions = {entry(1, "user"), entry(2, "bot", {message("answer", 0, "m2")})};
  // Empty until the poster is opened, so it also shows whether the share item got that far.
  std::optional<Completer<void>> poster;
  QList<ShareItem> shown;
  bool sharingWhileOpen = false;
  page_.openPoster = [&](QWidget*, QList<ShareItem> selection) -> Task<> {
    shown = selection;
    sharingWhileOpen = logic_->state.sharing;
    poster.emplace();
    // Holds the share flow here for as long as the test wants the poster open.
    co_await poster->task();
  };
  const Overlay menu = MessageActionMenu::show(page_, window_.get(), ChatMessageRef{logic_->state.sessions[1], 0},
                                               window_->mapToGlobal(QPoint(600, 500)));
  auto* view = dynamic_cast<MessageActionMenuView*>(menu.content());
  ASSERT_TRUE(view);
  view->item(1)->click();
  EXPECT_FALSE(menu.isOpen());
  // Checked without pumping: the click has to run the flow up to the open poster before it
  // returns.
  ASSERT_TRUE(poster);
  EXPECT_TRUE(sharingWhileOpen);
  EXPECT_TRUE(logic_->state.sharing);
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0].model_id, QStringLiteral("m2"));
  EXPECT_EQ(shown[1].session->id, 1);
  // Counted just before the poster closes, so rebuilds from the opening do not satisfy the check.
  const int before = rebuilds_;
  poster->complete();
  EXPECT_TRUE(pumpUntil([&] { return !logic_->state.sharing; }));
  EXPECT_GT(rebuilds_, before) << "the page rebuilds after";
}

TEST_F(AnswerPartsTest, TheReplyArrowRestsWhileSharing) {
  for (const bool sharing : {true, false}) {
    QWidget* button = place(buildReplyAction(QStringLiteral("切换专业版模型"), {}, sharing));
    QWidget* arrow = button->findChild<QWidget*>(QStringLiteral("replyArrow"));
    ASSERT_TRUE(arrow);
    frames(100);
    const QImage first = arrow->grab().toImage();
    frames(1000);
    const QImage second = arrow->grab().toImage();
    // Two pictures 1000 ms apart must match only while sharing. A moving arrow whose period
    // divides 1000 ms would match as well, so a change of its timing may call for another gap.
    EXPECT_EQ(first == second, sharing) << (sharing ? "still while sharing" : "moving otherwise");
    // The window would otherwise keep this button on show under the next one.
    delete button;
  }
}

TEST_F(AnswerPartsTest, ReferencesShowTheSentIndexAndOpenOnlyWebAddresses) {
  auto e = entry(2, "bot", {message("answer")});
  // The indexes 7, 3 and 9 differ from the places 1 to 3, so a title numbered by position would
  // fail. Two of the addresses are not web addresses.
  e->msg_List[0].search = {SearchLink{7, "https://example.com/a", "资料一"}, SearchLink{3, "file:///etc/hostname", "本地"},
                           SearchLink{9, "javascript:alert(1)", "脚本"}};
  QWidget* body = place(buildAnswerBody(page_, ChatMessageRef{e, 0}));
  QWidget* refs = body->findChild<QWidget*>(QStringLiteral("references"));
  ASSERT_TRUE(refs);
  QStringList texts;
  for (QLabel* title : refs->findChildren<QLabel*>(QStringLiteral("referenceTitle"))) {
    texts << title->text();
    // The click goes to the row that holds the title, and every row is clicked, so the two other
    // addresses get their chance to open.
    QTest::mouseClick(title->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
  }
  EXPECT_EQ(texts, QStringList({"7. 资料一", "3. 本地", "9. 脚本"}));
  EXPECT_TRUE(pumpUntil([&] { return !launched_.isEmpty(); }));
  // Once the first launch has arrived, a little more time is given for an unwanted second one
  // before the exact comparison.
  frames(50);
  EXPECT_EQ(launched_, QStringList({"https://example.com/a"}));

  auto plain = entry(2, "bot", {message("answer")});
  EXPECT_EQ(place(buildAnswerBody(page_, ChatMessageRef{plain, 0}))->findChild<QWidget*>(QStringLiteral("references")),
            nullptr)
      << "no search, no references";
}

TEST_F(AnswerPartsTest, TheUpgradeActionChangesThisAnswersModel) {
  ChatModel stored;
  stored.model_id = QStringLiteral("101");
  stored.category_id = QStringLiteral("1");
  // The answer's own model info has no category; the stored model with the same id 101 has
  // category 1.
  ChatDb::saveModels({stored});
  QStringList tabs;
  // Stands in for the picker: notes the tab it was asked to open and returns a model of category 2
  // at once.
  page_.pickModel = [&](QString tab) -> Task<std::optional<ChatModel>> {
    tabs << tab;
    ChatModel chosen;
    chosen.model_id = QStringLiteral("201");
    chosen.category_id = QStringLiteral("2");
    co_return chosen;
  };
  auto e = entry(2, "bot", {message("answer", 0, "101")});
  e->msg_List[0].button = {"upgrade_model"};
  QWidget* body = place(buildAnswerBody(page_, ChatMessageRef{e, 0}));
  QAbstractButton* upgrade = nullptr;
  for (QAbstractButton* b : body->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("切换专业版模型")) upgrade = b;
  ASSERT_TRUE(upgrade);
  // Taken before the click, so the wait is for one more answered request, not for an earlier one.
  const size_t before = testsupport::answeredCount(backend_, "/chatV2/useModel");
  upgrade->click();
  // The picker opens on category 2, although the answer's present model belongs to 1.
  EXPECT_EQ(tabs, QStringList({"2"}));
  ASSERT_TRUE(testsupport::waitAnswered(backend_, "/chatV2/useModel", before + 1));
  // The chosen id goes out first; for this entry with a single message the second id is expected
  // as "0".
  EXPECT_EQ(backend_.lastRequest("/chatV2/useModel")->bodyObject(), (QJsonObject{{"model_id1", "201"}, {"model_id2", "0"}}));
}

}  // namespace
