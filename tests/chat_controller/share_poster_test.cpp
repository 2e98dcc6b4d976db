// The share poster: its rows, the saved picture (size and the QR code read back with
// zbarimg), the save-as and share hand-overs, an empty selection and a failed capture.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/share_poster.h"
#include "app/media/temp_folder.h"
#include "tavrin/channels.h"
#include "tests/chat_controller/chat_fixture.h"

namespace {

// Takes a selection of chat sessions through the share poster to a picture file, with channel
// handlers in place of the save dialog and the share call. SetUp builds the window and router,
// registers the handlers, opens the chat logic and prepares a question and an answer. The sheet
// tests keep the task from openPosterSheet, click an action, wait for the task to end and then
// look at the file, the recorded calls or the toasts. A message gets its model only when
// posterMessage is given a model id.
ChatMessage posterMessage(const QString& text, const QString& modelId = {}, const QString& type = {}) {
  ChatMessage m;
  m.msg = text;
  m.msg_type = type;
  if (!modelId.isEmpty()) m.model_info = chatctl::model(modelId);
  return m;
}

class PosterSheetTest : public chatctl::ChatFixture {
 protected:
  void SetUp() override {
    chatctl::ChatFixture::SetUp();
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 1000);
    Units::setScale(0.5);
    OverlayHost::install(window_.get());
    RouteTable table;
    table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    router_ = std::make_unique<Router>(window_.get(), std::move(table));
    setRouter(router_.get());
    router_->toNamed(QStringLiteral("/home"));
    window_->show();
    auto& channels = tavrin::ChannelRegistry::instance();
    // Answers at once with a fixed path in the fixture's folder, so no dialog opens. The counter
    // shows whether saving got as far as asking for a path.
    channels.setMethodHandler(QStringLiteral("file_selector"),
                              [this](const QString&, const QVariant&, tavrin::MethodResult result) {
                                ++saveAsCalls_;
                                result(tavrin::ChannelReply::success(dir.filePath(QStringLiteral("saved.png"))));
                              });
    // Keeps the arguments of each share call, so that a test can check the file and the button
    // position handed over.
    channels.setMethodHandler(QStringLiteral("share"),
                              [this](const QString&, const QVariant& args, tavrin::MethodResult result) {
                                shared_ << args.toMap();
                                result(tavrin::ChannelReply::success(true));
                              });
    settle();
    logic = open(QStringLiteral("1"));
    page_.logic = logic;

    // Carries no model, so its item in the selection has an empty model id and both messages
    // belong on the poster.
    auto question = std::make_shared<ChatSession>();
    question->id = 7;
    question->type = QStringLiteral("user");
    question->msg_List = {posterMessage(QStringLiteral("https://example.invalid/p.png"), {}, QStringLiteral("image")),
                          posterMessage(QStringLiteral("这张图里有什么？"))};
    // Two models answered in the same session. The selection names 201, so only the message at
    // index 1 should reach the poster.
    auto answer = std::make_shared<ChatSession>();
    answer->id = 8;
    answer->type = QStringLiteral("bot");
    answer->msg_List = {posterMessage(QStringLiteral("第一个模型"), QStringLiteral("101")),
                        posterMessage(QStringLiteral("第二个模型"), QStringLiteral("201"))};
    // The answer first: the poster orders by session id.
    selection_ = {ShareItem{answer, QStringLiteral("201")}, ShareItem{question, QString()}};
  }
  void TearDown() override {
    // Both handlers capture this fixture, so they must be replaced before it is destroyed; a later
    // call would otherwise reach a dead object.
    auto& channels = tavrin::ChannelRegistry::instance();
    channels.setMethodHandler(QStringLiteral("file_selector"), {});
    channels.setMethodHandler(QStringLiteral("share"), {});
    router_.reset();
    flushDeletes();
    window_.reset();
    flushDeletes();
    setRouter(nullptr);
    chatctl::ChatFixture::TearDown();
  }
  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms = 400) { testsupport::stepFrames(*clock, ms); }
  SharePosterSheet* sheet() const { return dynamic_cast<SharePosterSheet*>(router_->top().widget); }
  // The task goes into the caller's variable because the caller needs both: the sheet to click on,
  // and the task to learn that it has closed.
  SharePosterSheet* openSheet(Task<>& opened) {
    opened = openPosterSheet(page_, window_.get(), selection_);
    EXPECT_TRUE(settleUntil([&] { return sheet() != nullptr; }));
    settle();
    return sheet();
  }

  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Router> router_;
  ChatAnswerPage page_;
  QList<ShareItem> selection_;
  int saveAsCalls_ = 0;
  QList<QVariantMap> shared_;
};

TEST_F(PosterSheetTest, RowsFollowTheSessionsAndThePreviewIsScaled) {
  Task<> opened;
  SharePosterSheet* s = openSheet(opened);
  ASSERT_TRUE(s);
  QList<QWidget*> rows;
  // Direct children only, so that a widget of the same name deeper inside a row is not counted as
  // a row.
  for (QWidget* w : s->poster()->findChildren<QWidget*>(QStringLiteral("share_poster_row"), Qt::FindDirectChildrenOnly))
    rows << w;
  // Sorted by position, since the order of the child list need not be the order on screen.
  std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
  ASSERT_EQ(rows.size(), 2);
  // The selection lists session 8 first, so finding 7 on top shows that the poster does its own
  // ordering.
  EXPECT_EQ(rows[0]->property("session").toLongLong(), 7);
  // The property holds indexes into the session's msg_List.
  EXPECT_EQ(rows[0]->property("messages").toList(), (QVariantList{0, 1}));  // picture and text
  EXPECT_EQ(rows[1]->property("session").toLongLong(), 8);
  EXPECT_EQ(rows[1]->property("messages").toList(), QVariantList{1});  // the chosen model's
  EXPECT_EQ(s->poster()->width(), window_->width());
  // The poster itself keeps the window's full width; only the preview is scaled down.
  EXPECT_EQ(s->preview()->width(), qRound(window_->width() * SharePosterSheet::kPreviewScale));
}

TEST_F(PosterSheetTest, SaveWritesTheFullPosterWithTheShareLinkAndCloses) {
  Task<> opened;
  SharePosterSheet* s = openSheet(opened);
  ASSERT_TRUE(s);
  // Read before the click, because the sheet closes after saving and its poster must not be
  // touched then.
  const QSize posterSize = s->poster()->size();
  s->actionButton(ShareActionType::save)->click();
  ASSERT_TRUE(settleUntil([&] { return opened.isDone(); }));
  EXPECT_EQ(saveAsCalls_, 1);
  const QString saved = dir.filePath(QStringLiteral("saved.png"));
  const QImage image(saved);
  ASSERT_FALSE(image.isNull());
  // The picture is measured in device pixels: a poster 900 wide on a screen with ratio 2 gives a
  // picture 1800 wide.
  const double ratio = window_->devicePixelRatio();
  EXPECT_EQ(image.size(), QSize(qRound(posterSize.width() * ratio), qRound(posterSize.height() * ratio)));
  QProcess zbar;
  // Needs the zbarimg program on the path; if it cannot start, the wait below fails. With --raw it
  // prints just the decoded text, without the type of code in front.
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), saved});
  ASSERT_TRUE(zbar.waitForFinished(20000));
  // Trimmed because zbarimg ends its output with a line break.
  const QString link = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
  EXPECT_EQ(link, posterShareLink());
  EXPECT_TRUE(link.endsWith(QLatin1String("share/download?uid=")));  // nobody signed in
}

TEST_F(PosterSheetTest, MoreHandsTheFileOverAtTheButton) {
  Task<> opened;
  SharePosterSheet* s = openSheet(opened);
  ASSERT_TRUE(s);
  QAbstractButton* more = s->actionButton(ShareActionType::more);
  // Taken before the click, while the button is still there, and in the coordinates of its window.
  const QRect at(more->mapTo(more->window(), QPoint(0, 0)), more->size());
  more->click();
  ASSERT_TRUE(settleUntil([&] { return opened.isDone(); }));
  ASSERT_EQ(shared_.size(), 1);
  const QVariantMap origin = shared_[0].value(QStringLiteral("origin")).toMap();
  EXPECT_EQ(QRect(origin.value("x").toInt(), origin.value("y").toInt(), origin.value("width").toInt(),
                  origin.value("height").toInt()),
            at);
  // The file has to outlive the sheet, since the receiver of the share may read it after the sheet
  // has closed.
  EXPECT_TRUE(QFile::exists(shared_[0].value(QStringLiteral("path")).toString()));
}

TEST_F(PosterSheetTest, NothingChosenOrNothingWrittenEndsWithAToast) {
  // An empty selection ends the task by itself, without a sheet being opened, so it can simply be
  // waited for.
  waitFor(openPosterSheet(page_, window_.get(), {}));
  EXPECT_FALSE(sheet());
  EXPECT_EQ(hooks.toasts, QStringList{tr_("global_share_empty")});

  // The cache folder cannot be made: no picture, no overlay left, the sheet closes.
  QFile blocker(dir.filePath(QStringLiteral("blocker")));
  // A plain file now stands where a folder would be needed, so blocker/tmp cannot be created
  // whatever rights the test runs with.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Task<> opened;
  SharePosterSheet* s = openSheet(opened);
  ASSERT_TRUE(s);
  // Switched only once the sheet is open, so that it is the capture that meets the bad folder.
  setAppTempDir(dir.filePath(QStringLiteral("blocker/tmp")));
  s->actionButton(ShareActionType::save)->click();
  ASSERT_TRUE(settleUntil([&] { return opened.isDone(); }));
  // Looks for the toast among the others, as the one from the empty selection above is still in
  // the list.
  EXPECT_TRUE(hooks.toasts.contains(tr_("global_share_error")));
  // The failure comes before a path is asked for, so the user never picks a place for a picture
  // that does not exist.
  EXPECT_EQ(saveAsCalls_, 0);
  settle();
  EXPECT_TRUE(overlayHost()->openOverlays().isEmpty());
}

TEST_F(PosterSheetTest, CopyingTheDialogTextClosesItAndToastsOnce) {
  int closed = 0;
  // Nothing is pumped between this call and the checks: the copy, the close and the toast must be
  // done when it returns.
  copyChatDialogText(QStringLiteral("对话内容"), [&] { ++closed; });
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("对话内容"));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(hooks.toasts, QStringList{tr_("global_action_success_copy")});
}

}  // namespace
