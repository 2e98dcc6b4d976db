// Speed goals of three pages, for a release build (scripts/bench-release), each against a
// reference measured in the same run (budget.h):
// - the chat page of a bot with 500 stored exchanges until its newest entry shows (goal
//   400 ms), against the newest entry of a bot with 10;
// - the talking-head video tab's preparation of a 10 s 720p part (re-encoding with mono
//   sound, upload to the in-process local back end, probe and cover), against a bare ffmpeg
//   re-encoding of the same part (its goal is that ratio: no more than four times);
// - a keystroke in the voice source's script field, stored as the last script (goal 1 ms),
//   against a bare text input that stores its text on each keystroke.
// The page and the preparation wait on other threads and processes: they are timed on the
// wall clock, the typing on the process's CPU.

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <memory>
#include <optional>

#include "app/core/clock.h"
#include "app/core/prefs.h"
#include "app/core/units.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "app/media/temp_folder.h"
#include "tests/bench/budget.h"
#include "tests/chat_page/chat_page_fixture.h"
#include "tests/support/main/prefs_application.h"
#include "tests/talking_head_speed/own_video_part.h"

namespace {

// The chat page's fixture, set up once: a bot "long" of 500 stored exchanges and a bot
// "short" of 10.
class ChatBench : public chatpage::PageFixture {
 public:
  static constexpr int kExchanges = 500;
  static constexpr int kShortExchanges = 10;
  ChatBench() {
    SetUp();
    memory.emplace();
    chatpage::storeExchanges(QStringLiteral("long"), kExchanges, 1);
    chatpage::storeExchanges(QStringLiteral("short"), kShortExchanges, 1);
  }
  ~ChatBench() override { TearDown(); }
  void TestBody() override {}
  std::optional<chatpage::HistoryInMemory> memory;

  // Builds the page of `botId` and waits until item `index` is in view; false past 10 s.
  bool showItem(const QString& botId, int index) {
    ChatPage* page = build(chatpage::pushedArgs(chatpage::bot(botId)));
    const bool shown = settleUntil([&] {
      QWidget* item = page->list()->itemWidget(index);
      if (!item || !item->isVisible()) return false;
      const QRect box = item->geometry();
      return box.bottom() > 0 && box.top() < page->list()->height();
    });
    return shown;
  }
  // The page and its shared controller gone, so the next build reads the history again.
  void drop(const QString& botId) {
    while (!pages.empty()) dropPage(pages.back().get());
    logic.reset();
    registry().remove<ChatLogic>(chatHeroTag(botId));
    chatpage::flushDeletes();
  }
};

std::unique_ptr<ChatBench>& chatBench() {
  static std::unique_ptr<ChatBench> bench;
  if (!bench) bench = std::make_unique<ChatBench>();
  return bench;
}

void chatPageShows(benchmark::State& state, const QString& botId, int index) {
  ChatBench& f = *chatBench();
  for (auto _ : state) {
    if (!f.showItem(botId, index)) {
      state.SkipWithError("the item never showed");
      break;
    }
    state.PauseTiming();
    f.drop(botId);
    state.ResumeTiming();
  }
}

// The last answer of 500 exchanges; the intro follows it.
void ChatPageNewestOf500(benchmark::State& state) {
  chatPageShows(state, QStringLiteral("long"), 2 * ChatBench::kExchanges - 1);
}
// A checks-only run (budget.h) times a shorter stretch: a ratio of 1.2-1.5 against a limit of 5.
void chatPageTiming(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  if (checksOnlyRun())
    b->MinTime(0.3)->MinWarmUpTime(0.1);
  else
    b->MinTime(1.0)->MinWarmUpTime(0.3);
}
BENCHMARK(ChatPageNewestOf500)->Apply(chatPageTiming);

void ChatPageNewestOf10(benchmark::State& state) {
  chatPageShows(state, QStringLiteral("short"), 2 * ChatBench::kShortExchanges - 1);
}
BENCHMARK(ChatPageNewestOf10)->Apply(chatPageTiming);

// A 12 s 720p clip with stereo sound, made once, and the local back end the upload goes to.
struct VideoBench {
  QTemporaryDir dir;
  localbackend::LocalBackend backend;
  QString clip;
  QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  bool ready = false;
  VideoBench() {
    setAppTempDir(dir.filePath(QStringLiteral("tmp")));
    if (ffmpeg.isEmpty() || !testsupport::connectClient(backend, testsupport::Login::none)) return;
    clip = dir.filePath(QStringLiteral("hd.mp4"));
    ready = writeHdClip(clip);
  }
  ~VideoBench() {
    testsupport::disconnectClient(backend);
    setAppTempDir(QString());
  }
};

std::unique_ptr<VideoBench>& videoBench() {
  static std::unique_ptr<VideoBench> bench;
  if (!bench) bench = std::make_unique<VideoBench>();
  return bench;
}

void OwnVideoTenSecondsOf720p(benchmark::State& state) {
  VideoBench& v = *videoBench();
  if (!v.ready) {
    state.SkipWithError("no ffmpeg or no clip");
    return;
  }
  for (auto _ : state) {
    std::optional<PickedVideo> made;
    Task<> prepared = prepareOwnVideoPart(v.clip, &made);
    if (!pumpUntil([&] { return prepared.isDone(); }, 180000) || !made) {
      state.SkipWithError("not prepared");
      break;
    }
  }
}
// Each a re-encoding of seconds: a checks-only run makes one of each, their ratio (1-2.3 seen)
// far enough inside the limit without a median.
BENCHMARK(OwnVideoTenSecondsOf720p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Apply(onceWhenChecksOnly);

// The same 10 s re-encoded by ffmpeg alone: H.264 at the tab's longest side, mono AAC.
void BareTranscodeTenSecondsOf720p(benchmark::State& state) {
  VideoBench& v = *videoBench();
  if (!v.ready) {
    state.SkipWithError("no ffmpeg or no clip");
    return;
  }
  const QString out = v.dir.filePath(QStringLiteral("bare.mp4"));
  for (auto _ : state) {
    QProcess p;
    p.start(v.ffmpeg, {"-v", "error", "-y", "-ss", "2", "-t", "10", "-i", v.clip, "-vf", "scale=1280:-2", "-c:v",
                       "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "1", out});
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
}
BENCHMARK(BareTranscodeTenSecondsOf720p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Apply(onceWhenChecksOnly);

constexpr int kTypedCharacters = 500;

// `kTypedCharacters` keystrokes into the field `build` makes, from an empty text each time.
void typing(benchmark::State& state, const std::function<QPlainTextEdit*(QWidget*)>& build) {
  FakeClock clock;
  Units::setScale(0.5);
  QWidget window;
  window.resize(750, 900);
  QPlainTextEdit* field = build(&window);
  window.show();
  field->setFocus();
  for (auto _ : state) {
    field->clear();
    for (int i = 0; i < kTypedCharacters; ++i) QTest::keyClick(field, 'a');
  }
}

void VoiceScriptKeystrokes(benchmark::State& state) {
  ModuleInfo m;
  m.type = QStringLiteral("lips_video");
  auto logic = std::make_shared<OralSystemLogic>();
  logic->state.moduleInfo = m;
  typing(state, [&](QWidget* window) {
    auto* section = new OralScriptSection(logic, QStringLiteral("aivideo_oral_system_prompt"),
                                          QStringLiteral("aivideo_oral_system_by_ai"), window);
    section->resize(750, 600);
    return section->field();
  });
  if (loadLastOralScript(QStringLiteral("lips_video"), DubbingType::system).size() != kTypedCharacters)
    state.SkipWithError("the script was not stored on each keystroke");
}
BENCHMARK(VoiceScriptKeystrokes)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

void BareStoringKeystrokes(benchmark::State& state) {
  typing(state, [](QWidget* window) {
    auto* edit = new QPlainTextEdit(window);
    edit->resize(750, 400);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                     [edit] { prefs().setText(QStringLiteral("TYPING_REFERENCE"), edit->toPlainText()); });
    return edit;
  });
}
BENCHMARK(BareStoringKeystrokes)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

}  // namespace

// Limits: about three times the ratios of a release build (1.5, 1.1 and 1.4), with room for
// the test build's -O1, where the preparation shows 2.3.
int main(int argc, char** argv) {
  PrefsApplication app(argc, argv);
  const int code = runWithSpeedGoals(
      argc, argv,
      {{"ChatPageNewestOf500", 400e6, "ChatPageNewestOf10", 5, 1, true},
       {"OwnVideoTenSecondsOf720p", 0, "BareTranscodeTenSecondsOf720p", 4, 1, true},
       {"VoiceScriptKeystrokes", 1e6, "BareStoringKeystrokes", 4, kTypedCharacters}});
  chatBench().reset();
  videoBench().reset();
  return code;
}
