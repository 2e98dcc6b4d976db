// The chat input bar on its own, offscreen with QTest key events: Enter and its modifiers,
// inserting at the caret, paste, the context menu, growth, the maximum length, the voice
// toggle, the picture preview and the hold-to-talk result.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <memory>
#include <vector>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/chat_image_preview.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/sounds_button.h"
#include "app/media/temp_folder.h"
#include "app/paint/colors.h"
#include "app/widgets/text/markdown_view.h"
#include "tests/backend_client/test_support.h"
#include "tests/chat_input/speech_fakes.h"
#include "tests/support/pump.h"

namespace {

// Puts a real bar over a ChatLogic in a shown window. Tests drive it by keys, mouse or
// logic->state and read the outcome from the field, the state and the sent list.
class InputBar : public ::testing::Test {
 protected:
  // The bot goes into the state before the bar is built, and the window is shown and its events
  // processed last, so that a test starts with the layout done and the field's width measured.
  void SetUp() override {
    hooks.install();
    ASSERT_TRUE(dir.isValid());
    setAppTempDir(dir.filePath(QStringLiteral("tmp")));
    logic = std::make_shared<ChatLogic>();
    ChatBot bot;
    bot.bot_id = QStringLiteral("b1");
    bot.max_length = maxLength;
    logic->state.bot = bot;
    window = std::make_unique<QWidget>();
    window->resize(600, 500);
    OverlayHost::install(window.get());
    bar = new ChatInputBar(logic, window.get());
    bar->setGeometry(0, 200, 600, 300);
    bar->setSender([this](const QString& t) { sent.push_back(t); });
    window->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    setAppTempDir(QString());
    resetBackendHooks();
  }

  QString text() const { return bar->field()->toPlainText(); }
  int caret() const { return bar->field()->textCursor().position(); }
  void type(const QString& t) { QTest::keyClicks(bar->field(), t); }
  // Equal arguments only place the caret; otherwise the text between them is selected and the
  // caret stands at the second position.
  void select(int from, int to) {
    QTextCursor c = bar->field()->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    bar->field()->setTextCursor(c);
  }
  // Writes to the same path on each call, so a second picture overwrites the first, and two
  // pictures in one test would share a file.
  QString pictureFile(QColor colour) {
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
    const QString path = dir.filePath(QStringLiteral("tmp/p_compress.png"));
    EXPECT_TRUE(image.save(path));
    return path;
  }

  // Copied into the bot during SetUp, so it must be set before that runs. Empty leaves the bot
  // without a limit of its own.
  QString maxLength;
  FakeClock clock;
  HookRecorder hooks;
  QTemporaryDir dir;
  std::shared_ptr<ChatLogic> logic;
  std::unique_ptr<QWidget> window;
  ChatInputBar* bar = nullptr;
  std::vector<QString> sent;
};

// Each modifier starts from fresh text. "abcd" with the caret at 1 becomes "a\nbcd" with the caret
// at 2; then positions 3 to 5, the "cd", are replaced by one line feed, and the empty last line
// counts as the third.
TEST_F(InputBar, EnterWithAModifierPutsALineFeedAtTheCaretAndSendsNothing) {
  for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
    logic->resetInput(QStringLiteral("abcd"));
    select(1, 1);
    QTest::keyClick(bar->field(), Qt::Key_Return, m);
    EXPECT_EQ(text(), QStringLiteral("a\nbcd")) << m;
    EXPECT_EQ(caret(), 2) << m;
    // A selection is replaced; the caret stands after the line feed.
    select(3, 5);
    QTest::keyClick(bar->field(), Qt::Key_Enter, m);
    EXPECT_EQ(text(), QStringLiteral("a\nb\n")) << m;
    EXPECT_EQ(caret(), 4) << m;
    EXPECT_EQ(logic->state.inputLines.get(), 3) << m;
  }
  EXPECT_TRUE(sent.empty());
  // The insert is one step of the field's undo history.
  QTest::keyClick(bar->field(), Qt::Key_Z, Qt::ControlModifier);
  // One undo brings back the selected "cd" and removes the line feed together. Two undo steps here
  // would mean the replacement had been split.
  EXPECT_EQ(text(), QStringLiteral("a\nbcd"));
  EXPECT_EQ(logic->state.inputLines.get(), 2) << "the line count follows the undo";
}

TEST_F(InputBar, EnterSendsAndAnEmptyFieldOnlyWithAnUploadedPicture) {
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_TRUE(sent.empty()) << "nothing to send";
  PickedImage uploading;
  // A picture with a local path but no image address counts as still uploading; filling in image
  // below is what makes it sendable.
  uploading.path = pictureFile(Qt::red);
  logic->state.pickedImage = uploading;
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_TRUE(sent.empty()) << "a picture still uploading is no question";
  PickedImage uploaded = uploading;
  uploaded.image = QStringLiteral("https://cos.example.com/p.jpg");
  logic->state.pickedImage = uploaded;
  QTest::keyClick(bar->field(), Qt::Key_Return);
  ASSERT_EQ(sent.size(), 1u);
  // The question is sent with empty text, because the uploaded picture alone is enough to ask.
  EXPECT_EQ(sent[0], QString());

  bar->field()->setFocus();
  type(QStringLiteral("hello"));
  QTest::keyClick(bar->field(), Qt::Key_Enter);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], QStringLiteral("hello"));
  EXPECT_TRUE(bar->field()->hasFocus()) << "the next question is typed at once";
}

// Runs the menu's paste and the keyboard's paste over the same rows, since both must normalise
// line ends alike. In the mixed row "\r\n" is one line feed and the lone "\r" another, so
// "\r\n\rx\n" gives "\n\nx\n"; replacing each "\r" by itself would give one too many.
TEST_F(InputBar, PastedCarriageReturnsBecomeLineFeeds) {
  struct Row {
    const char* name;
    QString pasted;
    QString field;
  } rows[] = {{"windows", "x\r\ny", "x\ny"}, {"old mac", "x\ry\rz", "x\ny\nz"}, {"mixed", "\r\n\rx\n", "\n\nx\n"}};
  for (const Row& r : rows) {
    logic->resetInput(QString());
    QGuiApplication::clipboard()->setText(r.pasted);
    bar->pasteAtCursor();
    EXPECT_EQ(text(), r.field) << r.name << " (menu paste)";
    // Pasting inserts at the caret, so the field is emptied before the second way is tried.
    logic->resetInput(QString());
    QTest::keyClick(bar->field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), r.field) << r.name << " (keyboard paste)";
    EXPECT_EQ(logic->state.inputText.get(), r.field) << r.name;
  }
}

TEST_F(InputBar, TheMenuOffersNewlineOnlyWithTextAndOurPasteLast) {
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  // The caller owns the menu. Its entries are settled by the text present when it is built, which
  // is why a second menu is built after the text changes.
  std::unique_ptr<QMenu> empty(bar->buildInputMenu());
  QList<QAction*> items = empty->actions();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_NE(items.first()->objectName(), QStringLiteral("chat-newline"));
  EXPECT_EQ(items.last()->objectName(), QStringLiteral("chat-paste"));
  for (QAction* a : items) EXPECT_NE(a->objectName(), QStringLiteral("edit-paste")) << "the standard paste is gone";

  logic->resetInput(QStringLiteral("ab"));
  select(1, 1);
  std::unique_ptr<QMenu> full(bar->buildInputMenu());
  items = full->actions();
  EXPECT_EQ(items.first()->objectName(), QStringLiteral("chat-newline"));
  EXPECT_EQ(items.first()->text(), tr_("chat_input_menu_newline"));
  EXPECT_EQ(items.last()->objectName(), QStringLiteral("chat-paste"));
  // With the caret at 1 in "ab" the newline entry gives "a\nb" and leaves the caret at 2, so the
  // paste that follows lands between the line feed and the "b".
  items.first()->trigger();
  EXPECT_EQ(text(), QStringLiteral("a\nb"));
  items.last()->trigger();
  EXPECT_EQ(text(), QStringLiteral("a\npastedb"));
}

TEST_F(InputBar, TheFieldGrowsToSixLinesThenScrolls) {
  // Line counts are measured against this width, so without it the loop below would check nothing
  // meaningful.
  ASSERT_GT(logic->state.inputWidth, 0) << "the field's width was measured";
  QString lines = QStringLiteral("1");
  for (int n = 1; n <= 8; ++n) {
    logic->resetInput(lines);
    QCoreApplication::processEvents();
    // From the seventh line on, the count and the height stay at six, and only then does the
    // scroll bar get a range.
    EXPECT_EQ(logic->state.inputLines.get(), std::min(n, 6)) << n;
    EXPECT_EQ(bar->field()->height(), bar->fieldHeightFor(std::min(n, 6))) << n;
    EXPECT_EQ(bar->field()->verticalScrollBar()->maximum() > 0, n > 6) << n;
    // Prepares the next round's text, so round n always shows exactly n short lines.
    lines += QStringLiteral("\n") + QString::number(n + 1);
  }
  EXPECT_GT(bar->fieldHeightFor(2), bar->fieldHeightFor(1));
}

// The lines the field itself lays the text out in.
int laidOutLines(QTextEdit* field) {
  field->document()->documentLayout();  // lays out what is pending
  int lines = 0;
  // Each line feed starts a new block and lineCount() adds the wrapping inside it. A block without
  // a layout, or with no lines laid out, still counts as one line.
  for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next())
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  return lines;
}

TEST_F(InputBar, TheFieldTypesAtTheBubbleSizeOverThePillAndCountsItsOwnLines) {
  QFont want;
  want.setPixelSize(int(std::lround(sp(kChatTextUnits))));
  EXPECT_EQ(bar->field()->font().pixelSize(), want.pixelSize()) << "the question bubble's text size";
  EXPECT_EQ(bar->lineHeight(), want.pixelSize() * 1.5);

  // The count the controller measures is the count the field shows, wrapping included.
  ASSERT_GT(logic->state.inputWidth, 0);
  // How many of these equally wide characters fit on one line. It is worked out from the real font
  // and width, so the rows below wrap as named on whatever font the machine has.
  const int perLine = int(logic->state.inputWidth / QFontMetricsF(bar->field()->font()).horizontalAdvance(QChar(0x4E2D)));
  // The row lengths rely on this. With 18 per line, 27 characters take two lines and 38 take
  // three; with two or fewer the extra characters could just fill a line or spill too far.
  ASSERT_GT(perLine, 2);
  struct Row {
    const char* name;
    QString text;
  };
  const Row rows[] = {
      {"short", QStringLiteral("你好")},
      {"two wrapped lines", QString(perLine + perLine / 2, QChar(0x4E2D))},
      {"three wrapped lines", QString(perLine * 2 + 2, QChar(0x4E2D))},
      {"wrapped and a line feed", QString(perLine + 2, QChar(0x4E2D)) + QStringLiteral("\nab")},
  };
  for (const Row& r : rows) {
    logic->resetInput(r.text);
    QCoreApplication::processEvents();
    // Compares the controller's measurement with the field's own layout. If they drifted apart,
    // the field would get a height that doesn't fit its text.
    EXPECT_EQ(logic->state.inputLines.get(), laidOutLines(bar->field())) << r.name;
    EXPECT_GT(bar->field()->height(), 0) << r.name;
  }
  // Holds for the last row, whose first paragraph wraps to two lines and whose line feed adds a
  // third.
  EXPECT_GE(logic->state.inputLines.get(), 3);

  // Empty, the field paints nothing of its own: what lies under it shows through.
  logic->resetInput(QString());
  QPalette pal = window->palette();
  // A strong colour under the field: any background the field painted itself would hide it at the
  // probed point.
  pal.setColor(QPalette::Window, QColor(0xE0, 0x20, 0x20));
  window->setPalette(pal);
  window->setAutoFillBackground(true);
  QCoreApplication::processEvents();
  const QImage shot = window->grab().toImage();
  QTextEdit* f = bar->field();
  // Mapped to window coordinates because the whole window is grabbed, not the field. The grabbed
  // image is in device pixels, hence the scaling by devicePixelRatio below.
  const QPoint probe = f->mapTo(window.get(), QPoint(f->width() * 3 / 4, f->height() / 2));
  EXPECT_EQ(shot.pixelColor(probe * shot.devicePixelRatio()).rgb(), QColor(0xE0, 0x20, 0x20).rgb())
      << "the field is transparent";
  EXPECT_EQ(f->palette().color(QPalette::Text), pickThemeColor(colorBodyText)) << "the theme's text colour";
}

class ShortInputBar : public InputBar {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which copies the value into the bot.
    maxLength = QStringLiteral("5");
    InputBar::SetUp();
  }
};

TEST_F(ShortInputBar, InputBeyondTheMaximumLengthIsCut) {
  type(QStringLiteral("abcdefg"));
  EXPECT_EQ(text(), QStringLiteral("abcde"));
  logic->resetInput(QStringLiteral("ab"));
  select(1, 1);
  QGuiApplication::clipboard()->setText(QStringLiteral("123456"));
  bar->pasteAtCursor();
  // Only the inserted text is cut. "ab" leaves room for three of the five characters, so "123"
  // goes in at 1, the "b" after the caret survives and the caret ends at 4.
  EXPECT_EQ(text(), QStringLiteral("a123b"));
  EXPECT_EQ(caret(), 4);
}

TEST_F(InputBar, ASixThousandCharacterQuestionStaysWholeAndTheDefaultLimitCutsAt9999) {
  // Well under the default limit, so the long paste must arrive whole. The second paste is six
  // characters over it and loses exactly those.
  QGuiApplication::clipboard()->setText(QString(6000, QChar(0x95EE)));
  bar->pasteAtCursor();
  EXPECT_EQ(text().size(), 6000);
  logic->resetInput(QString());
  QGuiApplication::clipboard()->setText(QString(10005, QLatin1Char('a')));
  bar->pasteAtCursor();
  EXPECT_EQ(text().size(), 9999) << "a bot without max_length takes 9999 characters";
}

TEST_F(InputBar, TheVoiceToggleShowsOnlyWhileTheTextIsEmptyAndSwitchesMode) {
  EXPECT_TRUE(bar->voiceToggle()->isVisible());
  type(QStringLiteral("x"));
  EXPECT_FALSE(bar->voiceToggle()->isVisible());
  QTest::keyClick(bar->field(), Qt::Key_Backspace);
  EXPECT_TRUE(bar->voiceToggle()->isVisible());

  // The same toggle leads both ways. The field and the hold-to-talk button take turns, so each
  // switch checks both of them.
  QTest::mouseClick(bar->voiceToggle(), Qt::LeftButton);
  EXPECT_TRUE(logic->state.voiceInputMode);
  EXPECT_TRUE(bar->voiceButton()->isVisible());
  EXPECT_FALSE(bar->field()->isVisible());
  QTest::mouseClick(bar->voiceToggle(), Qt::LeftButton);
  EXPECT_FALSE(logic->state.voiceInputMode);
  EXPECT_TRUE(bar->field()->isVisible());
  EXPECT_FALSE(bar->voiceButton()->isVisible());
}

// The colour at a point of the preview as drawn.
QColor previewPixel(ChatImagePreview* preview, QPoint at) { return preview->grab().toImage().pixelColor(at); }

TEST_F(InputBar, ThePreviewShowsTheUploadState) {
  ChatImagePreview* preview = bar->imagePreview();
  EXPECT_FALSE(preview->isVisible()) << "no picture attached";
  // The same point is read in each state, so the colour alone tells them apart: dimmed red while
  // uploading, white when failed, plain red when uploaded.
  const QPoint inside(preview->width() / 4, preview->height() - preview->height() / 6);

  PickedImage picture;
  picture.path = pictureFile(QColor(255, 0, 0));
  logic->state.imageStatus = ChatImageStatus::uploading;
  logic->state.uploadProgress = 0.37;
  // Assigned after the status and the progress, because this assignment is what refreshes the
  // preview here. Later changes to imageStatus alone are followed by logic->update().
  logic->state.pickedImage = picture;
  ASSERT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->percentLabel()->text(), QStringLiteral("37%"));
  EXPECT_FALSE(preview->removeButton()->isVisible());
  EXPECT_FALSE(preview->failedLayer()->isVisible());
  // The local picture under a 40 % black layer.
  EXPECT_TRUE(pumpUntil([&] {
    // Red 255 under 40 % black leaves 255 * 0.6 = 153, with 6 either way for rounding. The check
    // is pumped because the picture may not be drawn at once.
    const QColor c = previewPixel(preview, inside);
    return std::abs(c.red() - 153) <= 6 && c.green() < 10 && c.blue() < 10;
  })) << previewPixel(preview, inside).name().toStdString();

  logic->state.imageStatus = ChatImageStatus::failed;
  logic->update();
  EXPECT_TRUE(preview->removeButton()->isVisible());
  EXPECT_TRUE(preview->failedLayer()->isVisible());
  EXPECT_EQ(preview->failedLabel()->text(), tr_("chat_image_upload_fail"));
  EXPECT_EQ(previewPixel(preview, inside), QColor(255, 255, 255)) << "the surface covers the picture";
  // Beside the cross, inside the round button.
  const QRect button = preview->removeButton()->geometry();
  const QColor remove = previewPixel(preview, button.center() + QPoint(0, button.height() / 3));
  // The white surface alone would add up to 765, so a sum under 600 means something darker was
  // painted there.
  EXPECT_LT(remove.red() + remove.green() + remove.blue(), 3 * 200) << "the remove button is drawn";

  logic->state.imageStatus = ChatImageStatus::uploaded;
  logic->update();
  EXPECT_EQ(previewPixel(preview, inside), QColor(255, 0, 0)) << "the bare picture";

  QTest::mouseClick(preview->removeButton(), Qt::LeftButton);
  // Removing the picture has to clear the status along with it, or the next picture would start
  // with the state of the old one.
  EXPECT_EQ(logic->state.pickedImage.get(), PickedImage());
  EXPECT_EQ(logic->state.imageStatus, ChatImageStatus::none);
  EXPECT_FALSE(preview->isVisible());

  // While a question is answered the preview stays hidden.
  logic->state.pickedImage = picture;
  logic->state.answering = true;
  EXPECT_FALSE(preview->isVisible());
}

TEST_F(InputBar, AHoldToTalkResultWithoutWordsToastsAndSendsNothing) {
  // The constructor installs handlers that grant the microphone and answer at once, so the hold
  // below needs no event loop to reach recording.
  chatinput::SpeechFakes fakes;
  QTest::mouseClick(bar->voiceToggle(), Qt::LeftButton);
  SoundsButton* b = bar->voiceButton();
  const QPoint centre = b->rect().center();
  QMouseEvent down(QEvent::MouseButtonPress, centre, b->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(b, &down);
  clock.advance(SoundsButton::kLongPressMs);
  ASSERT_EQ(b->src()->status.get(), VoiceRecordState::recording);
  // Two seconds without any result: long enough not to be a too-short hold, so the toast must be
  // the one for missing words.
  clock.advance(2000);
  QMouseEvent up(QEvent::MouseButtonRelease, centre, b->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, {});
  QCoreApplication::sendEvent(b, &up);
  EXPECT_EQ(hooks.toasts, QStringList{tr_("chat_voice_toast_empty")});
  EXPECT_TRUE(sent.empty());

  // Words are sent as a question.
  QCoreApplication::sendEvent(b, &down);
  clock.advance(SoundsButton::kLongPressMs);
  // Must be sent while the second hold is recording, since the fake drops events when no active
  // listener is there. The press and release events are the ones built for the first hold.
  fakes.result(QStringLiteral("你好"), 0.9);
  clock.advance(2000);
  QCoreApplication::sendEvent(b, &up);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], QStringLiteral("你好"));
}

}  // namespace
