// Speed of the chat's markdown view, each against its goal (reported) and a reference measured
// in the same run (asserted as a ratio):
// - a 10,000-character answer (headings, lists, code, tables) rendered, laid out and its first
//   screen painted in a new view (goal 10 ms);
// - a 200,000-character answer streamed in 500 pieces, each piece rendered and painted (goal
//   16 ms a frame; the slowest frame is reported too);
// - a plain reply typed a character at a time: the last 1,000 characters of 200,000 cost at
//   most twice the first 1,000; one paragraph of 200,000 characters typed the same way, in
//   Latin words and in CJK without a space, the last 1,000 within 1.5 times 1,000 typed once
//   the paragraph fills the screen (at 20,000), and reported against the first 1,000;
// - a 200 KB and a 3.5 MB table: the first frame (goal 300 ms), the longest turn of the event
//   loop while the rest is parsed (goal: a click answered within 100 ms) and the memory;
// - huge blocks shown whole in a new view, as the history shows them after a restart, and
//   streamed in 200 pieces: a 3.5 MB code fence, a 3.5 MB paragraph, 100,000 autolinks,
//   150,000 list items, a table of 50,000 columns; the CPU of the whole (goal 2 s) and the
//   longest turn or frame (goal 100 ms);
// - Ctrl+A then Ctrl+C on a 7.5 MB code fence until the clipboard holds it (goal 2 s);
// - a corpus of every construct and the inputs parsers choke on, at one and four times their
//   size: four times the size costs about four times the time (goal: within a second).
// The large ones stop an iteration after 60 s on the wall clock and fail it, so a slow view
// fails its figures instead of stalling the run. A checks-only run (CI's, budget.h) measures once
// what stays far inside its limit in a single run, and warms the typed stretches up shorter.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QClipboard>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/core/markdown/markdown_document.h"
#include "app/core/markdown/markdown_html.h"
#include "app/core/units.h"
#include "app/widgets/text/markdown_view.h"
#include "tests/bench/budget.h"
#include "tests/chat_answers/markdown_corpus.h"
#include "tests/support/cpu_time.h"

namespace {

constexpr int kPieces = 500;

// The huge blocks' bound over ParseToHtml: 2 s is about 6,000 of its 0.33 ms in a release
// build; the margin takes the test build's -O1 and the sanitizers (which slow the view's code
// but not the system's cmark-gfm), while a cost that grows as the square of a 3.5 MB text is
// hundreds of thousands.
constexpr double kHugeRatio = 30000;

QString answerOf(qsizetype size) {
  QString t;
  int i = 0;
  while (t.size() < size) {
    t += QStringLiteral("## 第 %1 部分\n\n这是一段说明文字，带有 **粗体**、`行内代码` 和链接 https://example.com/%1 。\n\n").arg(i);
    t += QStringLiteral("- 第一点\n- 第二点\n  1. 细节一\n  2. 细节二\n\n");
    t += QStringLiteral("```python\ndef f%1(x):\n    return x * %1  # 注释\n```\n\n").arg(i);
    t += QStringLiteral("| 名称 | 数量 | 说明 |\n| --- | --- | --- |\n| 甲 | %1 | 第一项 |\n| 乙 | 2 | 第二项 |\n\n").arg(i);
    ++i;
  }
  return t.left(size);
}

const QString& answer() {
  static const QString text = answerOf(10000);
  return text;
}

const QString& longAnswer() {
  static const QString text = answerOf(200000);
  return text;
}

QString tableOf(qsizetype bytes) {
  QString t = QStringLiteral("| a | b | c |\n| --- | --- | --- |\n");
  for (int i = 0; t.size() < bytes; ++i) t += QStringLiteral("| a%1 | b | c |\n").arg(i);
  return t;
}

struct Pathology {
  const char* name;
  QString (*make)(int scale);
};

const Pathology kPathologies[] = {
    {"Corpus", [](int s) { return markdownCorpus().repeated(20 * s); }},
    {"DeepQuotes", [](int s) { return QString(2500 * s, QLatin1Char('>')) + QStringLiteral(" deep"); }},
    {"DeepLists", [](int s) { return QStringLiteral("- ").repeated(2500 * s) + QStringLiteral("deep"); }},
    {"EmphasisRun", [](int s) { return QStringLiteral("*a **b ").repeated(5000 * s); }},
    {"BracketRun", [](int s) { return QStringLiteral("[").repeated(10000 * s) + QStringLiteral("a") + QStringLiteral("]").repeated(10000 * s); }},
    {"LinkReferences",
     [](int s) {
       QString t;
       for (int i = 0; i < 2000 * s; ++i) t += QStringLiteral("[r%1] and ").arg(i);
       t += QStringLiteral("\n\n");
       for (int i = 0; i < 2000 * s; ++i) t += QStringLiteral("[r%1]: https://example.com/%1\n").arg(i);
       return t;
     }},
    {"TableRows", [](int s) { return tableOf(qsizetype(25000) * 14 * s); }},  // 100,000 rows at four
};

// A new view 600 pixels wide in a scroll area 800 high, shown; fonts loaded beforehand.
struct Shown {
  std::unique_ptr<QScrollArea> area;
  MarkdownView* view = nullptr;
};

Shown newShown() {
  Shown s;
  s.area = std::make_unique<QScrollArea>();
  s.area->setAttribute(Qt::WA_DontShowOnScreen);
  s.area->setWidgetResizable(true);
  s.area->resize(600, 800);
  s.view = new MarkdownView(QColor(0x22, 0x22, 0x22));
  s.area->setWidget(s.view);
  s.area->show();
  QCoreApplication::sendPostedEvents();
  return s;
}

// The posted layouts, then the visible part painted as the window would.
void frame(Shown& s) {
  QCoreApplication::sendPostedEvents();
  benchmark::DoNotOptimize(s.area->viewport()->grab());
}

void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

double residentMb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

// The large benchmarks' own bound: past it an iteration stops and fails, and the later
// repetitions of that benchmark fail at once, so a slow view costs the run a minute, not hours.
constexpr qint64 kLimitMs = 60000;

// The checks come between calls of the view, and one call can outlast the limit by far: a call
// that runs three times the limit stops the run with its benchmark named, where the run would
// otherwise look hung.
class Watchdog {
 public:
  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // The benchmark `name` calls the view from now on; empty: no bounded benchmark runs.
  void mark(const std::string& name) {
    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      idle = name_.empty();
      name_ = name;
      since_ = std::chrono::steady_clock::now();
    }
    // A later deadline is found when the earlier one passes; only an idle watch needs waking.
    if (idle) wake_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (name_.empty()) {
        wake_.wait(lock);
        continue;
      }
      wake_.wait_until(lock, since_ + std::chrono::milliseconds(3 * kLimitMs));
      if (quit_ || name_.empty() || std::chrono::steady_clock::now() < since_ + std::chrono::milliseconds(3 * kLimitMs))
        continue;
      std::fprintf(stderr, "%s: one call of the view has run for %lld s, three times the %lld s limit; the run stops\n",
                   name_.c_str(), 3 * kLimitMs / 1000, kLimitMs / 1000);
      std::fflush(stderr);
      std::_Exit(1);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::string name_;
  std::chrono::steady_clock::time_point since_;
  std::thread thread_;  // last, so that it starts with the rest in place
};

Watchdog& watchdog() {
  static Watchdog dog;
  return dog;
}

// One iteration of a large benchmark, held to the limit from its start (or a restart).
class Limit {
 public:
  Limit(benchmark::State& state, std::string name) : state_(state), name_(std::move(name)) {
    clock_.start();
    watchdog().mark(name_);
  }
  ~Limit() { watchdog().mark({}); }
  Limit(const Limit&) = delete;
  Limit& operator=(const Limit&) = delete;

  void restart() {
    clock_.restart();
    watchdog().mark(name_);
  }
  // True, with the benchmark failed, when an earlier run of it ran past the limit, or this one
  // has while the view `what` (`sofar()`: how far it came, asked only then).
  template <typename Sofar>
  bool over(const char* what, Sofar sofar) {
    watchdog().mark(name_);
    const bool before = pastLimit().count(name_) > 0;
    if (!before && clock_.elapsed() <= kLimitMs) return false;
    const std::string limit = std::to_string(kLimitMs / 1000) + " s";
    if (before) {
      state_.SkipWithError((name_ + " ran past its " + limit + " in an earlier run").c_str());
      return true;
    }
    pastLimit().insert(name_);
    const std::string how = sofar();
    state_.SkipWithError((name_ + " " + what + " within " + limit + (how.empty() ? "" : " (" + how + ")")).c_str());
    return true;
  }
  bool over(const char* what = "") {
    return over(what, [] { return std::string(); });
  }

 private:
  static std::set<std::string>& pastLimit() {
    static std::set<std::string> names;
    return names;
  }

  benchmark::State& state_;
  const std::string name_;
  QElapsedTimer clock_;
};

double cpuSince(double cpuMs) { return (testsupport::processCpuMs() - cpuMs) / 1e3; }

void RenderWholeAnswer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    state.ResumeTiming();
    s.view->setMarkdown(answer());
    frame(s);
    state.PauseTiming();
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(RenderWholeAnswer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// One iteration streams the whole of `text`: 500 frames, each after one more piece.
void streamInPieces(benchmark::State& state, const QString& text) {
  double slowest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    state.ResumeTiming();
    for (int k = 1; k <= kPieces; ++k) {
      QElapsedTimer t;
      t.start();
      s.view->setMarkdown(text.left(text.size() * k / kPieces));
      frame(s);
      slowest = std::max(slowest, t.nsecsElapsed() / 1e6);
    }
    state.PauseTiming();
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
  state.counters["slowest_frame_ms"] = slowest;
}
void StreamInPieces(benchmark::State& state) { streamInPieces(state, longAnswer()); }
BENCHMARK(StreamInPieces)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05)->Apply(onceWhenChecksOnly);

// 1,000 characters typed one at a time after `before` characters of the long answer.
void typeAfter(benchmark::State& state, qsizetype before) {
  const QString& text = longAnswer();
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    s.view->setMarkdown(text.left(before));
    s.view->finishLayout();
    frame(s);
    s.area->verticalScrollBar()->setValue(s.area->verticalScrollBar()->maximum());
    state.ResumeTiming();
    for (qsizetype n = before + 1; n <= before + 1000; ++n) {
      s.view->setMarkdown(text.left(n));
      frame(s);
    }
    state.PauseTiming();
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
}
void TypeFirst1000(benchmark::State& state) { typeAfter(state, 0); }
void TypeLast1000(benchmark::State& state) { typeAfter(state, longAnswer().size() - 1000); }
BENCHMARK(TypeFirst1000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);
BENCHMARK(TypeLast1000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// One paragraph of 200,000 characters typed a character at a time, in Latin words and in CJK
// with no space at all (a line breaker that looks for spaces finds none).
constexpr qsizetype kParagraph = 200000;

QString latinParagraphOf(qsizetype size) {
  static const char* const kWords[] = {"the", "answer", "grows", "one", "character", "at", "a", "time",
                                       "while", "reader", "waits", "for", "next", "word", "layout",
                                       "keeps", "up", "with", "typing", "paragraph", "never", "ends",
                                       "until", "stream", "stops"};
  QString t;
  t.reserve(size + 16);
  for (size_t i = 0; t.size() < size; ++i) {
    t += QLatin1String(kWords[i * 7 % std::size(kWords)]);
    t += i % 13 == 12 ? QStringLiteral(". ") : QStringLiteral(" ");
  }
  return t.left(size);
}

QString cjkParagraphOf(qsizetype size) {
  static const QString han = QStringLiteral(
      "的一是不了人我在有他这中大来上个国到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后"
      "小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长"
      "知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最"
      "间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市"
      "眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何更反合放做系计"
      "或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南度统色字请交爱让"
      "认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办"
      "运武半候七必城父强步完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持");
  QString t;
  t.reserve(size + 2);
  for (qsizetype i = 0; t.size() < size; ++i) {
    t += han[i % han.size()];
    if (i % 97 == 96)
      t += QChar(u'。');
    else if (i % 19 == 18)
      t += QChar(u'，');
  }
  return t.left(size);
}

const QString& latinParagraph() {
  static const QString text = latinParagraphOf(kParagraph);
  return text;
}

const QString& cjkParagraph() {
  static const QString text = cjkParagraphOf(kParagraph);
  return text;
}

// The first `before` characters of `text` shown in `s`, laid out, the end in view.
void showUpTo(Shown& s, const QString& text, qsizetype before) {
  s.view->setMarkdown(text.left(before));
  s.view->finishLayout();
  frame(s);
  s.area->verticalScrollBar()->setValue(s.area->verticalScrollBar()->maximum());
}

// One more character: the text so far, its new height, the end followed, a frame.
void typeOne(Shown& s, const QString& typed) {
  s.view->setMarkdown(typed);
  QCoreApplication::sendPostedEvents();  // the new height, so that the end can be followed
  s.area->verticalScrollBar()->setValue(s.area->verticalScrollBar()->maximum());
  frame(s);
}

// 1,000 characters typed after the first `before`, as the chat's typed reply grows: the whole
// text so far each time, then a frame with its end in view.
void typeParagraph(benchmark::State& state, const std::string& name, const QString& text, qsizetype before) {
  for (auto _ : state) {
    state.PauseTiming();
    Limit limit(state, name);
    if (limit.over()) break;
    Shown s = newShown();
    showUpTo(s, text, before);
    if (limit.over("was not laid out")) break;
    limit.restart();
    state.ResumeTiming();
    bool late = false;
    for (qsizetype n = before + 1; n <= before + 1000 && !late; ++n) {
      // The text so far is the chat's to make (it shares it with the view): not timed here.
      state.PauseTiming();
      const QString typed = text.left(n);
      state.ResumeTiming();
      typeOne(s, typed);
      late = limit.over("did not take 1,000 characters", [&] { return std::to_string(n - before) + " taken"; });
    }
    if (late) break;
    state.PauseTiming();
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
}
// A later stretch's warm-up in a checks-only run, before its first repetition: 100 characters
// typed in a view of their own, not a whole stretch, pay what a first repetition pays alone
// (some 10% more without: the heap grown for the long text's copies, the code's first run).
void warmUpStretch(const std::string& name, const QString& text, qsizetype before) {
  static std::set<std::string> warmed;
  if (!checksOnlyRun() || !warmed.insert(name).second) return;
  Shown s = newShown();
  showUpTo(s, text, before);
  for (qsizetype n = before + 1; n <= before + 100; ++n) typeOne(s, text.left(n));
  s.area.reset();
  settle();
}

void TypeParagraphFirst1000(benchmark::State& state) {
  typeParagraph(state, "TypeParagraphFirst1000", latinParagraph(), 0);
}
void TypeParagraphLast1000(benchmark::State& state) {
  warmUpStretch("TypeParagraphLast1000", latinParagraph(), kParagraph - 1000);
  typeParagraph(state, "TypeParagraphLast1000", latinParagraph(), kParagraph - 1000);
}
void TypeCjkParagraphFirst1000(benchmark::State& state) {
  typeParagraph(state, "TypeCjkParagraphFirst1000", cjkParagraph(), 0);
}
void TypeCjkParagraphLast1000(benchmark::State& state) {
  warmUpStretch("TypeCjkParagraphLast1000", cjkParagraph(), kParagraph - 1000);
  typeParagraph(state, "TypeCjkParagraphLast1000", cjkParagraph(), kParagraph - 1000);
}
// 1,000 characters once the paragraph fills the screen: from here on the frame paints as much
// text whatever the length, so the end must cost what this costs.
void TypeParagraphAt20000(benchmark::State& state) {
  warmUpStretch("TypeParagraphAt20000", latinParagraph(), 20000);
  typeParagraph(state, "TypeParagraphAt20000", latinParagraph(), 20000);
}
void TypeCjkParagraphAt20000(benchmark::State& state) {
  warmUpStretch("TypeCjkParagraphAt20000", cjkParagraph(), 20000);
  typeParagraph(state, "TypeCjkParagraphAt20000", cjkParagraph(), 20000);
}
// The first 1,000 are only the reference of a limit (8) well above the ratios seen (1.5-5), and
// a load that slows them lowers the ratio: once in a checks-only run. A later stretch keeps its
// 1,000 characters, the span of a laid-out piece, whose fill sets a keystroke's cost, and its
// three repetitions; a checks-only run warms it up with a short stretch (warmUpStretch).
void laterStretch(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->MinWarmUpTime(checksOnlyRun() ? 0 : 0.05);
}
BENCHMARK(TypeParagraphFirst1000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05)->Apply(onceWhenChecksOnly);
BENCHMARK(TypeParagraphAt20000)->Apply(laterStretch);
BENCHMARK(TypeCjkParagraphAt20000)->Apply(laterStretch);
BENCHMARK(TypeParagraphLast1000)->Apply(laterStretch);
BENCHMARK(TypeCjkParagraphFirst1000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05)->Apply(onceWhenChecksOnly);
BENCHMARK(TypeCjkParagraphLast1000)->Apply(laterStretch);

// A table text: its first frame, then every turn of the event loop until it is all parsed
// and laid out (the slowest is how long a click can wait), and the memory at the end.
void showTable(benchmark::State& state, qsizetype bytes) {
  const QString text = tableOf(bytes);
  double slowestTurn = 0, memory = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    state.ResumeTiming();
    s.view->setMarkdown(text);
    frame(s);
    state.PauseTiming();
    for (int turns = 0; turns < 100000; ++turns) {
      QElapsedTimer t;
      t.start();
      QCoreApplication::processEvents();
      slowestTurn = std::max(slowestTurn, t.nsecsElapsed() / 1e6);
      if (s.view->settled()) break;
    }
    memory = std::max(memory, residentMb());
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
  state.counters["slowest_turn_ms"] = slowestTurn;
  state.counters["resident_mb"] = memory;
}
void Table200KB(benchmark::State& state) { showTable(state, 200 * 1024); }
void Table3_5MB(benchmark::State& state) { showTable(state, 3584 * 1024); }
BENCHMARK(Table200KB)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);
BENCHMARK(Table3_5MB)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(onceWhenChecksOnly);

// The 3.5 MB table streamed in 500 pieces: each frame.
void StreamTable3_5MB(benchmark::State& state) { streamInPieces(state, tableOf(3584 * 1024)); }
BENCHMARK(StreamTable3_5MB)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(onceWhenChecksOnly);

// Huge single blocks, each shown whole: the CPU of all of it (goal 2 s) and the longest turn
// of the event loop or frame, how long a click waits (goal 100 ms).
constexpr qsizetype kHugeBytes = 3584 * 1024;
constexpr int kHugePieces = 200;

QString codeFenceOf(qsizetype size) {
  QString t = QStringLiteral("```python\n");
  t.reserve(size + 128);
  for (int i = 0; t.size() < size; ++i)
    t += QStringLiteral("def step_%1(values):\n    total = 0\n    for value in values:\n"
                        "        total += value * %1  # running total\n    return total\n\n")
             .arg(i);
  t += QStringLiteral("```\n");
  return t;
}

// One paragraph (no blank line) of lines of about 1,000 characters, Chinese and Latin words
// mixed; `bytes` of UTF-8, as it is stored.
QString mixedParagraphOf(qsizetype bytes) {
  const QString words[] = {QStringLiteral("这一段文字"),       QStringLiteral(" markdown "),
                           QStringLiteral("说明了渲染的过程，"), QStringLiteral(" layout "),
                           QStringLiteral("以及"),             QStringLiteral(" streaming "),
                           QStringLiteral("中文和英文混排的长行。"), QStringLiteral(" paragraph "),
                           QStringLiteral("没有空行"),         QStringLiteral(" text ")};
  qsizetype sizes[std::size(words)];
  for (size_t i = 0; i < std::size(words); ++i) sizes[i] = words[i].toUtf8().size();
  QString t;
  qsizetype utf8 = 0, line = 0;
  for (size_t i = 0; utf8 < bytes; ++i) {
    const size_t w = i * 3 % std::size(words);
    t += words[w];
    utf8 += sizes[w];
    line += words[w].size();
    if (line >= 1000) {
      t += QLatin1Char('\n');
      ++utf8;
      line = 0;
    }
  }
  return t;
}

QString autolinksOf(int count) {
  QString t;
  for (int i = 0; i < count; ++i) t += QStringLiteral("https://example.com/%1 ").arg(i);
  return t;
}

QString listItemsOf(int count) {
  QString t;
  for (int i = 0; i < count; ++i) t += QStringLiteral("- item %1\n").arg(i);
  return t;
}

// The header, the delimiter row and three rows of one-character cells.
QString wideTableOf(int columns) {
  QString t;
  for (int r = 0; r < 5; ++r) {
    t += QLatin1Char('|');
    for (int c = 0; c < columns; ++c) {
      t += r == 0 ? QLatin1Char('h') : r == 1 ? QLatin1Char('-') : QLatin1Char(char('0' + (c + r) % 10));
      t += QLatin1Char('|');
    }
    t += QLatin1Char('\n');
  }
  return t;
}

// What a view shows of a huge block, for the check that it made all of it.
std::string seen(const char* what, qsizetype count) { return std::to_string(count) + " " + what; }

struct HugeBlock {
  const char* name;
  QString (*make)();
  // Empty when the view made all of it; else what it shows instead (a block dropped or cut, a
  // table left as text), which a quick figure must not hide.
  std::string (*shortfall)(const MarkdownView& view);
};

const HugeBlock kHugeBlocks[] = {
    {"CodeFence3_5MB", [] { return codeFenceOf(kHugeBytes); },
     [](const MarkdownView& v) {
       const QString text = v.plainText();
       return v.codeBlocks().size() == 1 && text.contains(QStringLiteral("def step_25000(values):"))
                  ? std::string()
                  : seen("code blocks", v.codeBlocks().size()) + ", " + seen("characters", text.size());
     }},
    {"Paragraph3_5MB", [] { return mixedParagraphOf(kHugeBytes); },
     [](const MarkdownView& v) {
       const qsizetype size = v.plainText().size();
       return size > 1000000 ? std::string() : seen("characters", size);
     }},
    {"Autolinks100k", [] { return autolinksOf(100000); },
     [](const MarkdownView& v) {
       const qsizetype links = v.links().size();
       return links == 100000 ? std::string() : seen("links", links);
     }},
    {"ListItems150k", [] { return listItemsOf(150000); },
     [](const MarkdownView& v) {
       const QString text = v.plainText();
       return text.contains(QStringLiteral("item 149999")) ? std::string() : seen("characters", text.size());
     }},
    {"TableColumns50k", [] { return wideTableOf(50000); },  // about 500 KB
     [](const MarkdownView& v) {
       const QList<MarkdownTableProbe> t = v.tables();
       // Columns past the cap show as one "…" column.
       if (t.size() == 1 && t.front().columns == kMaxTableColumns && t.front().rows == 4 &&
           v.plainText().contains(QStringLiteral("\u2026")))
         return std::string();
       return seen("tables", t.size()) +
              (t.isEmpty() ? "" : ", " + seen("columns", t.front().columns) + ", " + seen("rows", t.front().rows));
     }},
};

const QString& hugeText(const HugeBlock& b) {
  static std::map<const HugeBlock*, QString> made;
  auto it = made.find(&b);
  if (it == made.end()) it = made.emplace(&b, b.make()).first;
  return it->second;
}

// How far a large benchmark came before its limit.
std::string progress(int done, const char* what, double cpuMs, double slowestMs) {
  char text[160];
  std::snprintf(text, sizeof text, "%d %s, %.1f s CPU, slowest %.0f ms so far", done, what, cpuSince(cpuMs),
                slowestMs);
  return text;
}

// The event loop until the view has parsed and laid out everything, each turn's time into
// `slowestMs`; false, with the benchmark failed, past the limit.
bool runUntilSettled(Limit& limit, Shown& s, double cpuMs, double& slowestMs) {
  for (int turns = 0;; ++turns) {
    if (s.view->settled()) return true;
    if (limit.over("did not settle", [&] { return progress(turns, "turns", cpuMs, slowestMs); })) return false;
    QElapsedTimer turn;
    turn.start();
    QCoreApplication::processEvents();
    slowestMs = std::max(slowestMs, turn.nsecsElapsed() / 1e6);
  }
}

void reportHuge(benchmark::State& state, const std::string& name, double cpuS, double wallS,
                const std::string& slowest, double slowestMs) {
  state.counters["cpu_s"] = cpuS;
  state.counters["wall_s"] = wallS;
  state.counters[slowest + "_ms"] = slowestMs;
  std::fprintf(stderr, "%s: %.2f s CPU (goal 2 s), %.2f s on the wall clock, %s %.0f ms (goal 100 ms)\n",
               name.c_str(), cpuS, wallS, slowest.c_str(), slowestMs);
}

bool wholeShown(benchmark::State& state, const std::string& name, const HugeBlock& block, const MarkdownView& view) {
  const std::string missing = block.shortfall(view);
  if (missing.empty()) return true;
  state.SkipWithError((name + " did not show all of its text, only " + missing).c_str());
  return false;
}

// A fresh view given the whole text, as the history gives a stored answer after a restart,
// or (`streamed`) the text in kHugePieces growing pieces; a frame after each, then the event
// loop until it settles. The first frame counts as a turn, since a click waits for it too;
// streamed, the slowest frame or turn.
void runHuge(benchmark::State& state, const std::string& name, const HugeBlock& block, bool streamed) {
  const QString& text = hugeText(block);
  const int pieces = streamed ? kHugePieces : 1;
  double cpuS = 0, wallS = 0, firstMs = 0, slowestMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Limit limit(state, name);
    if (limit.over()) break;
    Shown s = newShown();
    state.ResumeTiming();
    const double cpuMs = testsupport::processCpuMs();
    QElapsedTimer clock;
    clock.start();
    bool late = false;
    for (int k = 1; k <= pieces && !late; ++k) {
      QElapsedTimer t;
      t.start();
      s.view->setMarkdown(text.left(text.size() * k / pieces));
      frame(s);
      const double ms = t.nsecsElapsed() / 1e6;
      if (k == 1) firstMs = std::max(firstMs, ms);
      slowestMs = std::max(slowestMs, ms);
      late = streamed && limit.over("was not streamed", [&] { return progress(k, "pieces", cpuMs, slowestMs); });
    }
    if (late || !runUntilSettled(limit, s, cpuMs, slowestMs)) break;
    cpuS = std::max(cpuS, cpuSince(cpuMs));
    wallS = std::max(wallS, clock.nsecsElapsed() / 1e9);
    state.PauseTiming();
    if (!wholeShown(state, name, block, *s.view)) break;
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
  if (state.error_occurred()) return;
  if (!streamed) state.counters["first_frame_ms"] = firstMs;
  reportHuge(state, name, cpuS, wallS, streamed ? "slowest_frame" : "slowest_turn", slowestMs);
}

// Ctrl and `key` pressed and let go over the view.
void press(QWidget* view, Qt::Key key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::ControlModifier);
  QCoreApplication::sendEvent(view, &down);
  QCoreApplication::sendEvent(view, &up);
}

// Ctrl+A then Ctrl+C on a 7.5 MB code fence just shown (one frame, the rest not yet laid out),
// until the clipboard holds the code.
void SelectAllCopyCode7_5MB(benchmark::State& state) {
  static const std::string name = "SelectAllCopyCode7_5MB";
  static const QString text = codeFenceOf(7680 * 1024);
  double cpuS = 0, wallS = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Limit limit(state, name);
    if (limit.over()) break;
    Shown s = newShown();
    QGuiApplication::clipboard()->clear();  // an earlier run's copy must not pass for this one's
    s.view->setMarkdown(text);
    frame(s);
    if (limit.over("was not shown")) break;
    limit.restart();
    state.ResumeTiming();
    const double cpuMs = testsupport::processCpuMs();
    QElapsedTimer clock;
    clock.start();
    press(s.view, Qt::Key_A);
    if (limit.over("did not select all")) break;
    press(s.view, Qt::Key_C);
    const QString copied = QGuiApplication::clipboard()->text();
    if (limit.over("did not copy")) break;
    cpuS = std::max(cpuS, cpuSince(cpuMs));
    wallS = std::max(wallS, clock.nsecsElapsed() / 1e9);
    state.PauseTiming();
    if (copied.size() <= 7000000 || !copied.contains(QStringLiteral("def step_0(values):")) ||
        !copied.contains(QStringLiteral("        total += value * 50000  # running total"))) {
      state.SkipWithError(
          (name + ": the clipboard holds " + std::to_string(copied.size()) + " characters, not the code").c_str());
      break;
    }
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
  if (state.error_occurred()) return;
  state.counters["cpu_s"] = cpuS;
  state.counters["wall_s"] = wallS;
  std::fprintf(stderr, "%s: %.2f s CPU, %.2f s on the wall clock (goal 2 s)\n", name.c_str(), cpuS, wallS);
}

// Parsed and laid out whole (every block measured), at one or four times the size.
void renderPathology(benchmark::State& state, const Pathology& p, int scale) {
  const QString text = p.make(scale);
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    state.ResumeTiming();
    s.view->setMarkdown(text);
    s.view->finishLayout();
    frame(s);
    state.PauseTiming();
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
}

// The bare work: the 10,000-character answer to HTML.
void ParseToHtml(benchmark::State& state) {
  const QByteArray utf8 = answer().toUtf8();
  for (auto _ : state) benchmark::DoNotOptimize(markdownToHtml(utf8));
}
BENCHMARK(ParseToHtml)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Units::setScale(0.5);
  {
    Shown s = newShown();  // loads the fonts once
    s.view->setMarkdown(answer());
    frame(s);
  }
  {
    // and the typed paragraphs' glyphs, which the first 1,000 characters would pay for alone
    Shown s = newShown();
    s.view->setMarkdown(cjkParagraph().left(1000) + QStringLiteral("\n\n") + latinParagraph().left(1000));
    frame(s);
  }
  settle();
  std::vector<SpeedGoal> goals = {
      {"RenderWholeAnswer", 10e6, "ParseToHtml", 200},
      {"StreamInPieces", 16e6, "ParseToHtml", 40000, double(kPieces)},
      // A character must cost less than the 40 ms between two typed ones.
      {"TypeLast1000", 1000 * 40e6, "TypeFirst1000", 2},
      {"Table200KB", 300e6, "ParseToHtml", 2000},
      {"Table3_5MB", 300e6, "ParseToHtml", 4000},
      {"StreamTable3_5MB", 16e6, "ParseToHtml", 40000, double(kPieces)},
      // The end of a long paragraph costs what it costs once the paragraph fills the screen,
      // whatever the script (1.5). Against its first 1,000 characters, which paint a third of
      // a screen and stay in the cache, the frames' painting makes 2-3x on an idle machine and
      // up to 5x when other processes share the memory bus (a 200,000-character text is copied
      // with each character): reported, asserted only at 8. A cost that grew with the length
      // would make some 100x here, and 10x against the 20,000 above.
      {"TypeParagraphLast1000", 40e6, "TypeParagraphAt20000", 1.5, 1000},
      {"TypeCjkParagraphLast1000", 40e6, "TypeCjkParagraphAt20000", 1.5, 1000},
      {"TypeParagraphLast1000", 40e6, "TypeParagraphFirst1000", 8, 1000},
      {"TypeCjkParagraphLast1000", 40e6, "TypeCjkParagraphFirst1000", 8, 1000},
      {"SelectAllCopyCode7_5MB", 2e9, "ParseToHtml", kHugeRatio},
  };
  for (const HugeBlock& b : kHugeBlocks) {
    const std::string shown = std::string("Huge") + b.name, streamed = std::string("StreamHuge") + b.name;
    benchmark::RegisterBenchmark(shown.c_str(), [&b, shown](benchmark::State& s) { runHuge(s, shown, b, false); })
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(onceWhenChecksOnly);
    benchmark::RegisterBenchmark(streamed.c_str(),
                                 [&b, streamed](benchmark::State& s) { runHuge(s, streamed, b, true); })
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(onceWhenChecksOnly);
    goals.push_back({shown, 2e9, "ParseToHtml", kHugeRatio});
    // 200 renders of a growing text: room for the new piece's block to be parsed again each time.
    goals.push_back({streamed, 2e9, "ParseToHtml", 2 * kHugeRatio});
  }
  for (const Pathology& p : kPathologies) {
    const std::string one = std::string("Linear") + p.name + "1x", four = std::string("Linear") + p.name + "4x";
    benchmark::RegisterBenchmark(one.c_str(), [&p](benchmark::State& s) { renderPathology(s, p, 1); })
        ->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);
    benchmark::RegisterBenchmark(four.c_str(), [&p](benchmark::State& s) { renderPathology(s, p, 4); })
        ->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);
    // Linear: four times the size in about four times the time (a square would be 16).
    goals.push_back({four, 1e9, one, 8});
  }
  // Last (unless the run interleaves): its one call that selects everything is the likeliest to
  // outlast the watchdog, which ends the run there.
  benchmark::RegisterBenchmark("SelectAllCopyCode7_5MB", SelectAllCopyCode7_5MB)
      ->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(onceWhenChecksOnly);
  return runWithSpeedGoals(argc, argv, goals);
}
