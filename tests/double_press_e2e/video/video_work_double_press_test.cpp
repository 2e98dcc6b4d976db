// A nervous user on a video work's page: the delete confirmation's 确定 double-clicked or
// pressed twice sends one delete and closes the page once.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtWidgets/QAbstractButton>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "app/core/router.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/state/works_records.h"
#include "app/widgets/controls/detail_action_button.h"
#include "tests/double_press_e2e/video/video_double_press.h"
#include "tests/support/studio_harness.h"

namespace video_double_press {
namespace {

using namespace studio_e2e;

QAbstractButton* confirmButton(QWidget* window) {
  // Hidden buttons of the same name are passed over, so a confirmation that is not on show is
  // never pressed. Null means none is shown yet, and the caller polls until one is.
  for (auto* b : window->findChildren<QAbstractButton*>(QStringLiteral("confirm_confirm")))
    if (b->isVisible()) return b;
  return nullptr;
}

// The confirmation's card slides up into the middle as it opens: a press made while it moves
// is released off the button, which Qt takes as a press dragged away.
bool cardAtRest(QWidget* button) {
  // Climbs from the button to the card that moves. If no ancestor has that name the walk ends at
  // null and the answer is false.
  QWidget* card = button;
  while (card && card->objectName() != QLatin1String("confirm_card")) card = card->parentWidget();
  QWidget* stage = card ? card->parentWidget() : nullptr;
  // At rest means centred in the parent: in a stage 800 high, a card 200 high belongs at y = 300,
  // and 299 to 301 pass, which allows for the halves lost in integer division.
  return stage && std::abs(card->y() - (stage->height() - card->height()) / 2) <= 1;
}

TEST_F(VideoDoublePress, VideoWorkDeleteConfirm) {
  startStudio();
  const std::string delPath = "/tweet/delWorks";
  for (const bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "Space twice on 确定" : "double click on 确定");
    // A work of its own for each run, since the first one asks the back end to delete v205.
    const QString id = keyboard ? QStringLiteral("v206") : QStringLiteral("v205");
    VideoWorksInfo work;
    work.works_id = id;
    work.status = QStringLiteral("2");
    router()->toNamed(QStringLiteral("/aiVideoDetail"), {{"artinfo", QVariant::fromValue(work)}});
    AiVideoDetailPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      page = topPage<AiVideoDetailPage>();
      return page && page->logic()->state.work.works_id == id && page->deleteAction()->isVisible();
    }, 15000));
    waitForRoutesAtRest();
    click(page->deleteAction());
    QAbstractButton* ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = confirmButton(window.get())) != nullptr; }));
    // The button exists before its card has arrived, hence a second wait before the press.
    ASSERT_TRUE(waitUntil([&] { return cardAtRest(ok); }));
    const size_t sent = backend.requestCount(delPath);
    pressNervously(ok, keyboard);
    // Only the address is compared; the closed page may be gone by now, so `page` must not be used
    // after this.
    EXPECT_TRUE(waitUntil([&] { return topPage<AiVideoDetailPage>() != page; })) << "the work's page closes";
    waitForRoutesAtRest();
    // Read after the routes rest, so a delete sent by the second press while the page closes is
    // counted too.
    EXPECT_EQ(backend.requestCount(delPath), sent + 1);
    EXPECT_FALSE(router()->stackNames().contains(QStringLiteral("/aiVideoDetail")));
    EXPECT_TRUE(nothingOpenOver()) << "the second press opened something";
    backToNav();
  }
}

// 保存 pressed again while the first save still downloads: one save dialog, one download,
// and the file holds the clip.
TEST_F(VideoDoublePress, VideoWorkSave) {
  const std::string clipPath = "/static/works/work_1.mp4";
  QFile served(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/backend/data/static/works/work_1.mp4"));
  ASSERT_TRUE(served.open(QIODevice::ReadOnly));
  const QByteArray clip = served.readAll();
  // Each download of the clip held by its own gate, in turn.
  const std::vector<std::shared_ptr<localbackend::Gate>> gates{std::make_shared<localbackend::Gate>(),
                                                               std::make_shared<localbackend::Gate>()};
  auto downloads = std::make_shared<std::atomic<size_t>>(0);
  // The back end belongs to the fixture and keeps this handler after the test body's locals are
  // gone, so it holds the clip, the gates and the counter by value.
  backend.on(clipPath, [clip, gates, downloads](const localbackend::Request&) {
    localbackend::Reply r = localbackend::Reply::raw(clip.toStdString(), "video/mp4");
    // The counter's old value picks the gate: the first download gets gate 0, the second gate 1,
    // and later ones stay on gate 1 because of the min.
    r.gate = gates[std::min(downloads->fetch_add(1), gates.size() - 1)];
    return r;
  });
  startStudio();
  auto saveDialogs = [&] {
    // The list of dialogs grows through the test, so callers compare counts from before and after
    // a press.
    return std::count_if(dialogs.begin(), dialogs.end(), [](const DialogCall& c) { return c.method != "openFile"; });
  };
  for (const bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "Space twice on 保存" : "double click on 保存");
    // This matches the handler's order only while each run makes exactly one download.
    const std::shared_ptr<localbackend::Gate>& gate = gates[keyboard ? 1 : 0];
    VideoWorksInfo work;
    work.works_id = QStringLiteral("v205");
    work.status = QStringLiteral("2");
    router()->toNamed(QStringLiteral("/aiVideoDetail"), {{"artinfo", QVariant::fromValue(work)}});
    AiVideoDetailPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      page = topPage<AiVideoDetailPage>();
      return page && page->logic()->state.work.works_id == work.works_id && page->saveButton()->isActive();
    }, 15000));
    waitForRoutesAtRest();
    // Each run has its own file: with a shared one, the size check below would be met at once by
    // the clip saved in the first run.
    const QString target = files.filePath(keyboard ? QStringLiteral("again.mp4") : QStringLiteral("work.mp4"));
    // The second answer is bait: a second save dialog would take it and its download would leave
    // second.mp4, which is checked below.
    saveAnswers << target << files.filePath(QStringLiteral("second.mp4"));
    const size_t fetched = backend.requestCount(clipPath);
    const auto asked = saveDialogs();
    pressNervously(page->saveButton(), keyboard);
    // The request has arrived but its reply waits at the gate, so the dialogs are counted while
    // the first save is still under way.
    ASSERT_TRUE(waitUntil([&] { return backend.requestCount(clipPath) > fetched; })) << "the download is held";
    EXPECT_EQ(saveDialogs(), asked + 1) << "one save dialog";
    gate->open();
    // The full size is awaited, since the file may exist before all of it is written.
    ASSERT_TRUE(waitUntil([&] { return QFile(target).size() == clip.size(); }, 15000));
    waitForRoutesAtRest();
    EXPECT_EQ(backend.requestCount(clipPath), fetched + 1) << "one download";
    EXPECT_EQ(saveDialogs(), asked + 1);
    EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("second.mp4"))));
    EXPECT_FALSE(ModalTracker::instance().anyOpen()) << "only the saved toast may show";
    // The unused second.mp4 answer would otherwise be first in line for the next run's dialog.
    saveAnswers.clear();
    backToNav();
  }
}

}  // namespace
}  // namespace video_double_press
