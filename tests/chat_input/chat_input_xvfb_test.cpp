// The chat input bar and its hold-to-talk button in a small window on a real X display (run
// by chat_input_xvfb.sh under Xvfb with the xcb platform): the bar, then the recording overlay
// while recording and while cancelling, as the X server shows them. Screenshots go to
// CHAT_INPUT_XSHOT_DIR. Skipped on other platforms.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/units.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/sounds_button.h"
#include "app/widgets/dialogs/voice_input_overlay.h"
#include "tests/backend_client/test_support.h"
#include "tests/chat_input/speech_fakes.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace {

// Plays a user at the chat input bar with synthetic keys and mouse events and checks both the
// bar's state and the pixels the X server shows. The fixture owns the window, which owns the bar,
// and feeds the recorder from speech fakes. Time moves only through the fake clock, and settle()
// has to come before a screenshot so that the screen has caught up. Colours are compared channel
// by channel within a tolerance, without alpha.
bool closeTo(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The bar is a child of the window and is gone once the window is reset, so TearDown drops the
// window first, while the hooks are still installed.
class ChatInputXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, but TearDown still runs; it then resets an empty window
    // pointer, which does nothing.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display (chat_input_xvfb.sh)";
    hooks.install();
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("chat input"));
    window->resize(480, 720);
    window->setStyleSheet(QStringLiteral("background: #F2F3F5;"));
    Units::setScale(Units::scaleFor(480, 720));
    OverlayHost::install(window.get());
    logic = std::make_shared<ChatLogic>();
    ChatBot bot;
    bot.bot_id = QStringLiteral("b1");
    logic->state.bot = bot;
    bar = new ChatInputBar(logic, window.get());
    bar->setStyleSheet(QStringLiteral("background: white;"));
    // 560 + 160 = 720 puts the bar on the window's lower edge and leaves the space above it free
    // for the overlay.
    bar->setGeometry(0, 560, 480, 160);
    // Texts to be sent end up in this list, which lets the case show that a cancelled recording
    // sends none.
    bar->setSender([this](const QString& t) { sent << t; });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    resetBackendHooks();
  }

  QImage grabScreen() const {
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    // Window 0 stands for the whole desktop, so the grab takes what is really on the screen at the
    // window's place. RGB32 has no alpha, which lets the image be compared directly with one drawn
    // by the widgets.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // Steps the clock, then waits until the X server shows the window as it draws now.
  void settle(int ms = 400) {
    testsupport::stepFrames(clock, ms);
    QImage onScreen, drawn;
    // The X server shows a frame some time after it is drawn, and no event tells when, so both
    // images are taken afresh until they are equal or 15 seconds have passed.
    EXPECT_TRUE(pumpUntil(
        [&] {
          onScreen = grabScreen();
          drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
          return onScreen == drawn;
        },
        15000))
        << "the screen never showed the window as drawn";
  }
  QImage screenshot(const QString& name) {
    const QImage shot = grabScreen();
    const QByteArray dir = qgetenv("CHAT_INPUT_XSHOT_DIR");
    // Saving is optional: without the variable nothing is written, and the caller still gets the
    // image to probe.
    if (!dir.isEmpty()) shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    return shot;
  }
  void mouse(QEvent::Type type, int rise, Qt::MouseButton b, Qt::MouseButtons held) {
    SoundsButton* button = bar->voiceButton();
    // The rise is counted in pixels upwards from the button's middle, so 130 gives a point far
    // above the button. Sending the event straight to the button delivers it there all the same,
    // as during a real drag with the mouse held.
    const QPoint local(button->width() / 2, button->height() / 2 - rise);
    QMouseEvent e(type, local, button->mapToGlobal(local), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &e);
  }

  FakeClock clock;
  HookRecorder hooks;
  chatinput::SpeechFakes fakes;
  std::unique_ptr<QWidget> window;
  std::shared_ptr<ChatLogic> logic;
  ChatInputBar* bar = nullptr;
  QStringList sent;
};

TEST_F(ChatInputXvfb, TheBarAndTheRecordingOverlayOnScreen) {
  QTest::keyClicks(bar->field(), QStringLiteral("hello"));
  // Shift with Return breaks the line instead of sending, which gives the two lines checked below.
  QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(bar->field(), QStringLiteral("world"));
  settle();
  screenshot(QStringLiteral("chat_input_bar.png"));
  EXPECT_EQ(logic->state.inputLines.get(), 2);
  EXPECT_FALSE(bar->voiceToggle()->isVisible()) << "text in the field hides the toggle";

  // The toggle is hidden while the field holds text, so the field is emptied before the toggle is
  // clicked.
  logic->resetInput(QString());
  QTest::mouseClick(bar->voiceToggle(), Qt::LeftButton);
  ASSERT_TRUE(bar->voiceButton()->isVisible());
  settle();
  screenshot(QStringLiteral("chat_input_voice.png"));
  mouse(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
  // Recording starts only after a long press, so the clock is moved by exactly that time with the
  // button still held.
  testsupport::stepFrames(clock, SoundsButton::kLongPressMs);
  ASSERT_EQ(bar->voiceButton()->src()->status.get(), VoiceRecordState::recording);
  fakes.result(QStringLiteral("今天天气"), 0.9);
  fakes.result(QStringLiteral("怎么样"), 0);
  for (int db : {-30, -10, -5, 0, -20, -40, -8, -2}) fakes.level(db);
  settle();

  const QImage recording = screenshot(QStringLiteral("chat_input_recording.png"));
  auto* overlay = dynamic_cast<VoiceInputOverlay*>(bar->voiceButton()->overlay().content());
  ASSERT_TRUE(overlay);
  // The overlay gives its rectangles in its own coordinates while the screenshot uses the
  // window's, so each one is shifted by this point.
  const QPoint inWindow = overlay->mapTo(window.get(), QPoint(0, 0));
  EXPECT_EQ(overlay->grab().toImage().pixelColor(2, 2).alpha(), VoiceInputOverlay::kMaskAlpha)
      << "black at 70 % over the page";
  const QColor corner = recording.pixelColor(inWindow + QPoint(2, 2));
  // Black at 70 % leaves 30 % of the page's #F2F3F5: 242 x 0.3 = 72.6, cut to 72, and likewise 72
  // and 73 for the other channels.
  EXPECT_TRUE(closeTo(corner, QColor(0xF2 * 0.3, 0xF3 * 0.3, 0xF5 * 0.3), 4)) << corner.name().toStdString();
  const QRectF bubble = overlay->bubbleRect().translated(inWindow);
  // The same point is read again while cancelling, so a different colour there comes from the
  // change of state.
  const QPoint bubbleProbe(int(bubble.left() + 8), int(bubble.center().y()));
  EXPECT_TRUE(closeTo(recording.pixelColor(bubbleProbe), QColor(0x19, 0x73, 0xF9), 8))
      << "blue while recording: " << recording.pixelColor(bubbleProbe).name().toStdString();
  const QRectF dome = overlay->domeRect().translated(inWindow);
  EXPECT_TRUE(closeTo(recording.pixelColor(QPoint(int(dome.center().x()) + 60, int(dome.bottom()) - 2)),
                      QColor(213, 213, 213), 12))
      << "the light arch";
  EXPECT_EQ(overlay->cancelRect().width(), 68);

  // Up more than 120 px: cancelling.
  mouse(QEvent::MouseMove, 130, Qt::NoButton, Qt::LeftButton);
  // Goes 100 ms past the length of the change, so the colours and the circle's size are final when
  // they are read.
  settle(VoiceInputOverlay::kChangeMs + 100);
  const QImage canceling = screenshot(QStringLiteral("chat_input_canceling.png"));
  EXPECT_EQ(bar->voiceButton()->src()->status.get(), VoiceRecordState::canceling);
  EXPECT_TRUE(closeTo(canceling.pixelColor(bubbleProbe), QColor(0xF0, 0x48, 0x48), 8))
      << "red while cancelling: " << canceling.pixelColor(bubbleProbe).name().toStdString();
  // Read anew, because the circle has grown from 68 to 80 pixels since the recording state.
  const QRectF circle = overlay->cancelRect().translated(inWindow);
  EXPECT_EQ(circle.width(), 80);
  EXPECT_TRUE(closeTo(canceling.pixelColor(QPoint(int(circle.left()) + 8, int(circle.center().y()))), Qt::white, 8))
      << "the white cancel circle";
  EXPECT_TRUE(closeTo(canceling.pixelColor(QPoint(int(dome.center().x()) + 60, int(dome.bottom()) - 2)),
                      QColor(57, 57, 57), 8))
      << "the dark arch";

  // Let go at the same height as the last move, so the release falls in the cancelling state.
  mouse(QEvent::MouseButtonRelease, 130, Qt::LeftButton, Qt::NoButton);
  settle();
  EXPECT_TRUE(sent.isEmpty()) << "a cancelled recording sends nothing";
  EXPECT_FALSE(bar->voiceButton()->overlay().isOpen());
}

}  // namespace
