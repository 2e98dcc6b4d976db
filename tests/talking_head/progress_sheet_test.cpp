/*
 * Drives an AudioProgressSheet on the fixture's clock and checks when it polls, what it shows and
 * which value it closes with. Each test passes a check function to open(), moves time on with at()
 * or step(), then reads the sheet and the pending result. The polls fall 3000 ms apart, counted
 * from opening, so the times in the tests are multiples of that plus the delays after an answer.
 * True, false and an invalid QVariant tell apart success, failure and a closed task.
 */
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QAbstractButton>
#include <deque>

#include "app/core/task.h"
#include "app/features/talking_head/audio_progress_sheet.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "tests/talking_head/sheet_fixture.h"

namespace {

// The check's answers, one per call; past the end it answers nothing.
struct ScriptedCheck {
  std::deque<std::optional<TaskResult>> answers;
  int calls = 0;
  // The returned function keeps a pointer to this object, so the ScriptedCheck must outlive the
  // sheet's last call to it.
  AudioProgressSheet::Check fn() {
    return [this]() -> Task<std::optional<TaskResult>> {
      ++calls;
      std::optional<TaskResult> a;
      if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
      }
      co_return a;
    };
  }
};

AudioProgressTexts progressTexts() {
  // The order is positional: title and description for running, for success, for failure, then one
  // last label.
  return {"合成中", "请稍候", "成功", "成功了", "失败", "失败了", "重试"};
}

class ProgressSheetTest : public SheetFixture {
 public:
  // Opens the sheet at the current time; its raw result lands in `result`.
  AudioProgressSheet* open(std::optional<int> firstRunMs, AudioProgressSheet::Check check) {
    // Read before the sheet is shown, so that at(3000) lands exactly on the first poll.
    opened = clock->nowMs();
    sheet = new AudioProgressSheet(progressTexts(), firstRunMs, std::move(check));
    result = MiSheet::show(sheet, {.dismissible = false, .draggable = false});
    QCoreApplication::processEvents();
    return sheet;
  }
  void at(qint64 sinceOpenMs) { stepTo(opened + sinceOpenMs); }

  qint64 opened = 0;
  AudioProgressSheet* sheet = nullptr;
  Task<QVariant> result;
};

TEST_F(ProgressSheetTest, ScriptedChecks) {
  using Answers = std::deque<std::optional<TaskResult>>;
  struct Case {
    const char* name;
    std::optional<int> firstRunMs;
    Answers answers;
    std::function<void(ProgressSheetTest&)> verify;
  };
  const TaskResult running(TaskStatus::running);
  const Case cases[] = {
      {"done at the first tick", std::nullopt, Answers{TaskResult(TaskStatus::done)},
       [](ProgressSheetTest& t) {
         // The done answer comes at 3000, the success texts 800 ms later, and the close at 5000,
         // 2000 ms after the answer. Each limit is tested from both sides, 1 ms apart.
         t.at(3799);
         EXPECT_EQ(t.sheet->titleText(), "合成中");
         t.at(3800);
         EXPECT_EQ(t.sheet->titleText(), "成功");
         EXPECT_EQ(t.sheet->descriptionText(), "成功了");
         EXPECT_FALSE(t.result.isDone());
         t.at(4999);
         EXPECT_FALSE(t.result.isDone());
         t.at(5000);
         ASSERT_TRUE(t.result.isDone());
         EXPECT_EQ(t.result.result(), QVariant(true));
       }},
      {"failed with a message", std::nullopt, Answers{TaskResult(TaskStatus::failed, QString("x"))},
       [](ProgressSheetTest& t) {
         t.at(3000);
         EXPECT_EQ(t.sheet->titleText(), "失败");
         EXPECT_EQ(t.sheet->descriptionText(), "x");
         EXPECT_FALSE(t.sheet->isPolling());
         ASSERT_TRUE(t.sheet->errorButton()->isVisible());
         t.tap(t.sheet->errorButton());
         ASSERT_TRUE(t.result.isDone());
         EXPECT_EQ(t.result.result(), QVariant(false));
       }},
      {"failed without a message", std::nullopt, Answers{TaskResult(TaskStatus::failed)},
       [](ProgressSheetTest& t) {
         t.at(3000);
         EXPECT_EQ(t.sheet->descriptionText(), "失败了");
       }},
      {"closed", std::nullopt, Answers{TaskResult(TaskStatus::closed)},
       [](ProgressSheetTest& t) {
         // A closed task ends the sheet right at the tick, with no message and no value.
         t.at(3000);
         ASSERT_TRUE(t.result.isDone());
         EXPECT_FALSE(t.result.result().isValid());
       }},
      {"status 7 ends as failed", std::nullopt, Answers{TaskResult(TaskStatus(7))},
       [](ProgressSheetTest& t) {
         t.at(3000);
         EXPECT_EQ(t.sheet->titleText(), "失败");
         EXPECT_FALSE(t.sheet->isPolling());
         EXPECT_TRUE(t.sheet->errorButton()->isVisible());
       }},
      {"none keeps polling", std::nullopt, Answers{std::nullopt, std::nullopt},
       [](ProgressSheetTest& t) {
         // Polls at 3000, 6000 and 9000 make three checks; the third runs past the script and also
         // gets none.
         t.at(9000);
         EXPECT_EQ(t.sheet->checksStarted(), 3);
         EXPECT_TRUE(t.sheet->isPolling());
         EXPECT_EQ(t.sheet->titleText(), "合成中");
         EXPECT_FALSE(t.result.isDone());
       }},
      {"running answers on the 20 s run", std::nullopt, Answers{running, running},
       [](ProgressSheetTest& t) {
         t.at(3000);
         // A run heads for 0.98 of the way, so 3 s of 20 s gives 0.98 * 0.15 = 0.147. The running
         // answer then starts a new run over the remaining 0.853, which adds 0.853 * 0.147 by
         // 6000.
         EXPECT_NEAR(t.sheet->progress(), 0.147, 1e-9);
         t.at(6000);
         EXPECT_NEAR(t.sheet->progress(), 0.147 + 0.853 * 0.147, 1e-9);
         EXPECT_EQ(t.sheet->titleText(), "合成中");
       }},
      {"the 3 s first run", 3000, Answers{std::nullopt},
       [](ProgressSheetTest& t) {
         t.at(1500);
         EXPECT_NEAR(t.sheet->progress(), 0.49, 1e-9);
         t.at(3000);
         EXPECT_NEAR(t.sheet->progress(), 0.98, 1e-9);
         // The run is over at 3000, and an empty answer starts no new one, so the ring holds at
         // 0.98.
         t.at(4500);
         EXPECT_NEAR(t.sheet->progress(), 0.98, 1e-9);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCheck check{c.answers};
    open(c.firstRunMs, check.fn());
    c.verify(*this);
    // A failed ASSERT inside verify leaves only that lambda, so this still closes the sheet before
    // the next case opens its own.
    if (!result.isDone()) MiSheet::close(sheet, QVariant());
    step(400);
  }
}

// Bad statuses from the back end end the wait the same way.
TEST_F(ProgressSheetTest, StatusesOutsideTheFourEndAsFailed) {
  for (int status : {0, -1, 99}) {
    SCOPED_TRACE(status);
    ScriptedCheck check{{TaskResult(TaskStatus(status))}};
    open(std::nullopt, check.fn());
    at(3000);
    EXPECT_EQ(sheet->titleText(), "失败");
    EXPECT_FALSE(sheet->isPolling());
    at(9000);
    // Polls would have come at 6000 and 9000 too; one call shows that the first answer stopped
    // them.
    EXPECT_EQ(check.calls, 1);
    tap(sheet->errorButton());
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(result.result(), QVariant(false));
    step(400);
  }
}

// Two checks slower than the poll both answer done: the sheet closes once, the page below stays.
TEST_F(ProgressSheetTest, OverlappingFinalAnswersEndOnce) {
  // An extra page under the sheet makes a second pop visible, as it would remove this page.
  router->toNamed(QStringLiteral("/below"));
  step(400);
  std::vector<Completer<std::optional<TaskResult>>> pending;
  open(std::nullopt, [&]() -> Task<std::optional<TaskResult>> {
    pending.emplace_back();
    return pending.back().task();
  });
  at(6000);
  ASSERT_EQ(pending.size(), 2u);
  pending[0].complete(TaskResult(TaskStatus::done));
  at(6500);
  pending[1].complete(TaskResult(TaskStatus::done));
  at(7000);
  EXPECT_FALSE(result.isDone());
  // The close is timed from the first answer, 6000 + 2000; the one at 6500 does not push it back
  // to 8500.
  at(8000);
  ASSERT_TRUE(result.isDone());
  EXPECT_EQ(result.result(), QVariant(true));
  step(3000);
  EXPECT_EQ(router->stackNames(), (QStringList{"/home", "/below"}));
  EXPECT_EQ(pending.size(), 2u);  // no poll after the end
}

// Counts paint events per widget.
class PaintCounter : public QObject {
 public:
  QHash<QObject*, int> paints;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints[o];
    // False lets the event go on to the widget, so counting does not stop the painting.
    return false;
  }
};

TEST_F(ProgressSheetTest, ARunningSheetRepaintsOnlyItsRing) {
  ScriptedCheck check;
  open(std::nullopt, check.fn());
  // Lets the opening paints pass before counting starts.
  step(500);
  PaintCounter counter;
  const QList<QWidget*> others = {find("progress_title"), find("progress_desc"), sheet};
  for (QWidget* w : others) {
    ASSERT_TRUE(w);
    w->installEventFilter(&counter);
  }
  sheet->ring()->installEventFilter(&counter);
  // Runs to 3500 ms after opening, so the window also takes in the poll at 3000.
  step(3000);
  EXPECT_GT(counter.paints.value(sheet->ring()), 60);
  for (QWidget* w : others) EXPECT_EQ(counter.paints.value(w), 0) << w->objectName().toStdString();
}

}  // namespace
