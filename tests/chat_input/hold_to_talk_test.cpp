// The hold-to-talk button over fake recogniser, vibration and permission channels, under
// FakeClock: what each way of holding, sliding and releasing sends, toasts or shows.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/chat/sounds_button.h"
#include "app/backend/backend_hooks.h"
#include "app/media/media_hooks.h"
#include "app/media/permissions.h"
#include "tests/backend_client/test_support.h"
#include "tests/chat_input/speech_fakes.h"
#include "tests/support/pump.h"

namespace {

using chatinput::SpeechFakes;

// One recogniser result to play back. A confidence above 0 finishes the phrase, while 0 marks a
// partial that the next result replaces.
struct Phrase {
  QString words;
  double confidence;
};

// One row of the Outcome table. The defaults describe a granted five-second hold, so a row names
// only what differs. Designated initialisers must follow the declaration order, so moving a field
// means reordering the rows that use it.
struct HoldCase {
  const char* name;
  int holdMs = 5000;             // from the start of the recording to the release
  std::vector<int> rises;        // finger heights above the press point, in order
  std::vector<Phrase> phrases;
  bool recogniser = true;
  bool micGranted = true;
  bool grantOnRequest = false;
  // Holds back the permission answer until the finger is up, which leaves the button in preparing
  // at the moment of release.
  bool releaseWhileChecking = false;
  std::optional<QString> sent;   // nothing: nothing is sent
  QString toast;                 // "" none
  bool dialog = false;
  // Also picks the branch Outcome runs: with false the test plays no phrases and no slides.
  bool records = true;           // the recogniser was asked to listen
  // Compared with the log only when something was recorded or the recogniser is absent. A refused
  // microphone and a release during the check leave it unread.
  QString endReason = SRC::kReleaseReason;
};

// Runs while the parameterized tests are registered, before any fixture's SetUp, so the tr_()
// texts here can't depend on anything a fixture prepares.
std::vector<HoldCase> holdCases() {
  std::vector<HoldCase> c;
  c.push_back({.name = "ShortHoldToastsTooShort", .holdMs = 800, .phrases = {{"你好", 0.9}},
               .toast = tr_("chat_voice_toast_short")});
  // A and B are finished and get the full-width comma between them; C is still partial and is
  // appended without one, giving "A，BC".
  c.push_back({.name = "FiveSecondsSendsThePhrasesJoined", .phrases = {{"A", 0.9}, {"B", 0.8}, {"C", 0}},
               .sent = QStringLiteral("A，BC")});
  c.push_back({.name = "ThePartialPhraseAlone", .phrases = {{"C", 0}}, .sent = QStringLiteral("C")});
  // B and BC are both partial, so BC takes the place of B after the finished A: "ABC", not "ABBC".
  c.push_back({.name = "PartialsReplaceEachOther", .phrases = {{"A", 0.9}, {"B", 0}, {"BC", 0}},
               .sent = QStringLiteral("ABC")});
  // With the next row this pins the limit from both sides: a rise of 121 cancels, 120 still
  // records.
  c.push_back({.name = "SlidingUp121CancelsAndSendsNothing", .rises = {121}, .phrases = {{"A", 0.9}}});
  c.push_back({.name = "SlidingUp120StillRecords", .rises = {120}, .phrases = {{"A", 0.9}}, .sent = QStringLiteral("A")});
  // The height at the release decides, not the highest point reached: 121 cancels, then 100 takes
  // the cancel back.
  c.push_back({.name = "SlidingBackDownSends", .rises = {121, 100}, .phrases = {{"A", 0.9}}, .sent = QStringLiteral("A")});
  // The recording reaches its own time limit before the finger lifts, so the text goes out under
  // the timeout reason and the later release must not send it again.
  c.push_back({.name = "SixtyOneSecondsEndsByItselfAndSends", .holdMs = 61000, .phrases = {{"A", 0.9}},
               .sent = QStringLiteral("A"), .endReason = SRC::kTimeoutReason});
  c.push_back({.name = "ReleaseDuringThePermissionCheckRecordsNothing", .releaseWhileChecking = true,
               .records = false});
  c.push_back({.name = "NoRecogniserToastsServiceUnable", .recogniser = false,
               .toast = tr_("global_service_unable"), .records = false, .endReason = SRC::kInitFailedReason});
  // The status check answers denied and the request that follows answers granted, so the same hold
  // goes on to record without a second press.
  c.push_back({.name = "GrantedInTheSystemPromptRecordsAtOnce", .phrases = {{"A", 0.9}}, .micGranted = false,
               .grantOnRequest = true, .sent = QStringLiteral("A")});
  c.push_back({.name = "RefusedMicrophoneShowsTheDialog", .micGranted = false, .dialog = true, .records = false});
  return c;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in HoldCase's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

QWidget* plainFace(QWidget* parent, SoundsButtonStatus status) {
  return new QLabel(QString::number(int(status)), parent);
}

// Serves both TEST_P and TEST_F. The TEST_F bodies carry no parameter, so SetUp and the helpers
// must not call GetParam().
class HoldToTalk : public ::testing::TestWithParam<HoldCase> {
 protected:
  // The speech fakes are left to each test, because their flags have to be chosen before the
  // press.
  void SetUp() override {
    hooks.install();
    mediaHooks().showConfirmDialog = [this](const ConfirmDialogRequest& r) { dialogs.push_back(r); };
    window = std::make_unique<QWidget>();
    window->resize(400, 700);
    OverlayHost::install(window.get());
    button = new SoundsButton(plainFace, [this](const QString& t) { sent.push_back(t); }, SoundsButtonStyle{},
                              window.get());
    button->setGeometry(100, 600, 200, 60);
    window->show();
  }
  // The window goes first and takes the button with it, while the clock, the fakes and the hooks
  // are still there for anything the button does as it is destroyed.
  void TearDown() override {
    window.reset();
    resetMediaHooks();
    resetBackendHooks();
  }

  // Sends the event straight to the button. The press point is its centre, (100, 30) in a 200 by
  // 60 button, and y grows downwards, so a rise of 121 lands at y = -91, above the button's top
  // edge.
  void mouse(QEvent::Type type, int rise, Qt::MouseButton b, Qt::MouseButtons held) {
    const QPoint local(100, 30 - rise);
    QMouseEvent e(type, local, button->mapToGlobal(local), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &e);
  }
  void press() { mouse(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton); }
  void moveTo(int rise) { mouse(QEvent::MouseMove, rise, Qt::NoButton, Qt::LeftButton); }
  void release(int rise = 0) { mouse(QEvent::MouseButtonRelease, rise, Qt::LeftButton, Qt::NoButton); }
  // Advances in steps of at most 100 ms and runs the Qt event loop after each, so queued work is
  // handled between timers. 250 ms becomes 100, 100 and 50.
  void pass(int ms) {
    for (int t = 0; t < ms; t += 100) {
      clock.advance(std::min(100, ms - t));
      QCoreApplication::processEvents();
    }
  }
  VoiceRecordState status() const { return button->src()->status.get(); }

  FakeClock clock;
  LogCapture logs;
  HookRecorder hooks;
  std::unique_ptr<SpeechFakes> fakes;
  std::vector<ConfirmDialogRequest> dialogs;
  std::unique_ptr<QWidget> window;
  // Owned by window as its child, so the pointer dangles once TearDown has reset the window.
  SoundsButton* button = nullptr;
  std::vector<QString> sent;
};

TEST_P(HoldToTalk, Outcome) {
  const HoldCase& c = GetParam();
  fakes = std::make_unique<SpeechFakes>();
  fakes->recogniser = c.recogniser;
  fakes->micGranted = c.micGranted;
  fakes->grantOnRequest = c.grantOnRequest;
  fakes->holdPermission = c.releaseWhileChecking;
  // The constructor has already installed the default set. This second call is what makes
  // recogniser = false take effect, since that flag is read only while installing.
  fakes->install();

  press();
  // Stops 100 ms short of the long-press time; the next step crosses it exactly, so both sides of
  // the limit are checked.
  pass(SoundsButton::kLongPressMs - 100);
  EXPECT_EQ(status(), VoiceRecordState::idle) << "not a long press yet";
  pass(100);
  if (c.releaseWhileChecking) {
    EXPECT_EQ(status(), VoiceRecordState::preparing);
    pass(300);
    release();
    // The answer arrives after the finger has gone. Even a granted microphone must not start a
    // recording now.
    fakes->answerPermission();
    pass(1000);
  } else if (c.records) {
    EXPECT_EQ(status(), VoiceRecordState::recording);
    EXPECT_TRUE(button->overlay().isOpen()) << "the overlay is over the window";
    for (const Phrase& p : c.phrases) fakes->result(p.words, p.confidence);
    for (int rise : c.rises) {
      pass(100);
      moveTo(rise);
      EXPECT_EQ(status(), rise > SoundsButton::kCancelRisePx ? VoiceRecordState::canceling : VoiceRecordState::recording)
          << "at " << rise;
    }
    // Each slide has already used 100 ms, so the rest is shortened to keep the total at holdMs:
    // two slides in a 5000 ms hold leave 4800.
    pass(c.holdMs - 100 * int(c.rises.size()));
    // Lifts at the last slide's height, so the release itself doesn't move the finger across the
    // cancel limit.
    release(c.rises.empty() ? 0 : c.rises.back());
  } else {
    pass(1000);
    release();
  }
  pass(100);

  if (c.sent) {
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], *c.sent);
  } else {
    // The streamed message is evaluated only when the check fails, so front() isn't called on an
    // empty vector.
    EXPECT_TRUE(sent.empty()) << sent.front().toStdString();
  }
  EXPECT_EQ(hooks.toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
  // The button's toasts stand high above the hand for 3 s.
  for (const HookRecorder::ToastPlace& place : hooks.toastPlaces) {
    EXPECT_EQ(place.durationMs, 3000);
    EXPECT_EQ(place.alignment, QPointF(0, -0.3));
  }
  EXPECT_EQ(dialogs.size(), c.dialog ? 1u : 0u);
  EXPECT_EQ(fakes->speechCalls.contains(QStringLiteral("listen")), c.records);
  EXPECT_EQ(status(), VoiceRecordState::idle);
  EXPECT_FALSE(button->overlay().isOpen());
  EXPECT_FALSE(button->pressing());
  EXPECT_EQ(fakes->vibrations, 1) << "one vibration per press";
  if (c.records || c.recogniser == false) EXPECT_TRUE(logs.contains(QStringLiteral("SRC endRec 0 ") + c.endReason));

  // Nothing more arrives later: no recording runs on unseen.
  pass(61000);
  // 61 s is as long as the hold in the timeout row, enough for a forgotten recording to reach its
  // own limit and report.
  EXPECT_EQ(sent.size(), c.sent ? 1u : 0u);
  EXPECT_EQ(hooks.toasts.size(), c.toast.isEmpty() ? 0 : 1);
}

// The row's name becomes the test's suffix, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Holds, HoldToTalk, ::testing::ValuesIn(holdCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The dialog's cancel side carries the settings action and its confirm side the plain cancel, so
// onCancel is the callback that opens the settings.
TEST_F(HoldToTalk, RefusalDialogNamesTheAppAndItsSettingsButtonOpensTheSettingsLater) {
  fakes = std::make_unique<SpeechFakes>();
  fakes->micGranted = false;
  fakes->install();
  press();
  pass(SoundsButton::kLongPressMs);
  ASSERT_EQ(dialogs.size(), 1u);
  const ConfirmDialogRequest& d = dialogs[0];
  EXPECT_EQ(d.title, tr_("global_no_permission_microphone_title"));
  EXPECT_TRUE(d.message.contains(QStringLiteral("Tavrin")));
  EXPECT_FALSE(d.message.contains(QStringLiteral("#APPNAME#")));
  EXPECT_EQ(d.cancelText, tr_("global_toast_btn_setting"));
  EXPECT_EQ(d.confirmText, tr_("global_toast_btn_cancel"));
  ASSERT_TRUE(d.onCancel);
  d.onCancel();
  // Checks 100 ms before the delay ends and again exactly at its end, so opening too early fails
  // as well as not opening.
  pass(kOpenSettingsDelayMs - 100);
  EXPECT_EQ(fakes->settingsOpened, 0);
  pass(100);
  EXPECT_EQ(fakes->settingsOpened, 1);
  release();
  EXPECT_EQ(status(), VoiceRecordState::idle);
}

TEST_F(HoldToTalk, APlainTapStaysIdleAndAsksNothing) {
  fakes = std::make_unique<SpeechFakes>();
  press();
  pass(300);
  release();
  // Waits on after the release, so a long-press timer that the release failed to stop would fire
  // here and show up as a vibration.
  pass(1000);
  EXPECT_EQ(status(), VoiceRecordState::idle);
  EXPECT_EQ(fakes->vibrations, 0);
  EXPECT_TRUE(fakes->speechCalls.isEmpty());
}

// ---- The recording controller on its own

class Recognition : public ::testing::Test {
 protected:
  // The fakes answer within the call, so the recording is running when startRec returns. A failed
  // ASSERT here skips the test body.
  void SetUp() override {
    src->startRec([this](const SpeechText& s, qint64 ms, const QString&) { reports.push_back({s, ms}); });
    ASSERT_TRUE(fakes.sink) << "the controller listens to the recogniser's events";
    ASSERT_EQ(src->status.get(), VoiceRecordState::recording);
  }
  FakeClock clock;
  LogCapture logs;
  // Declared before src and therefore destroyed after it, so the channel handlers outlast the
  // controller.
  SpeechFakes fakes;
  std::shared_ptr<SRC> src = std::make_shared<SRC>();
  std::vector<std::pair<SpeechText, qint64>> reports;
};

TEST_F(Recognition, SoundLevelsBecomeWaveSharesNewestFirst) {
  struct Row {
    double decibels;
    double share;
  };
  // Five rows follow (dB + 50) / 50 clamped to 0..1: -25 gives 0.5, -60 gives 0 and 3 gives 1. The
  // row for 0.5 dB is the exception and expects 0.99.
  const std::vector<Row> rows = {{-60, 0}, {-25, 0.5}, {0, 1}, {3, 1}, {-50, 0}, {0.5, 0.99}};
  QList<double> expected;
  for (const Row& r : rows) {
    EXPECT_DOUBLE_EQ(SRC::levelShare(r.decibels), r.share) << r.decibels;
    fakes.level(r.decibels);
    expected.prepend(r.share);
  }
  ASSERT_EQ(src->soundLevels.get().size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(src->soundLevels.get()[i], expected[i]) << i;
}

TEST_F(Recognition, BadEventsAreSkippedAndLogged) {
  fakes.result(QStringLiteral("A"), 0.9);
  // Taken after a good phrase, so a bad event that cleared the speech would be noticed as well as
  // one that added to it.
  const SpeechText before = src->speech.get();
  const QList<double> levels = src->soundLevels.get();
  // Covers events that aren't maps, unknown kinds, and missing or mistyped fields. Valid words
  // with a confidence that isn't a number are dropped whole, not kept as a partial.
  const QVariant bad[] = {
      QVariant(QStringLiteral("not a map")),
      QVariant(QVariantList{1, 2}),
      QVariantMap{{"event", "result"}, {"recognizedWords", 42}},
      QVariantMap{{"event", "result"}, {"recognizedWords", "x"}, {"alternates", QVariantList{QVariantMap{{"confidence", "high"}}}}},
      QVariantMap{{"event", "result"}, {"recognizedWords", ""}, {"alternates", QVariantList{}}},
      QVariantMap{{"event", "result"}},
      QVariantMap{{"event", "soundLevel"}, {"level", "loud"}},
      QVariantMap{{"event", "soundLevel"}},
      QVariantMap{{"event", "soundLevel"}, {"level", QVariantList{1}}},
      QVariantMap{{"event", "surprise"}},
  };
  for (const QVariant& e : bad) fakes.send(e);
  EXPECT_EQ(src->speech.get(), before);
  EXPECT_EQ(src->soundLevels.get(), levels);
  EXPECT_TRUE(logs.contains(QStringLiteral("SRC event skipped")));
  EXPECT_TRUE(logs.contains(QStringLiteral("SRC result skipped")));
  EXPECT_TRUE(logs.contains(QStringLiteral("SRC soundLevel skipped")));

  // Still recording: the release reports what was heard.
  clock.advance(2000);
  src->endRec(SRC::kReleaseReason);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first.joined(), QStringLiteral("A"));
  EXPECT_EQ(reports[0].second, 2000);
}

TEST_F(Recognition, ARecordingIsReportedOnceAndANewOneStartsEmpty) {
  fakes.result(QStringLiteral("A"), 0.9);
  fakes.level(-10);
  src->endRec(SRC::kReleaseReason);
  // The second call finds nothing running and must neither report nor throw away the first report.
  src->endRec(SRC::kReleaseReason);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_TRUE(fakes.speechCalls.contains(QStringLiteral("stop")));
  src->startRec([this](const SpeechText& s, qint64 ms, const QString&) { reports.push_back({s, ms}); });
  // The first recording left a phrase and a level behind; both have to be gone before new results
  // arrive.
  EXPECT_EQ(src->speech.get(), SpeechText());
  EXPECT_TRUE(src->soundLevels.get().isEmpty());
  EXPECT_EQ(fakes.speechCalls.count(QStringLiteral("initialize")), 1) << "initialised once per controller";
}

}  // namespace
