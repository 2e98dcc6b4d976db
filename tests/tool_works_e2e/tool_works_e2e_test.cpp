// A one-picture tool's work as a user goes through it, on a real X display against the local
// back end: the old-photo tool submits a local picture, its work page counts down until the
// server's picture arrives, saves it to the file the save dialog chose, and the mine page's
// AI-tool sub-tab lists the work. Each step is checked on the screen's own picture, which is
// kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/core/log.h"
#include "app/features/account/mine_page.h"
#include "app/features/image_tools/old_photo_page.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/features/works/my_tools_list_page.h"
#include "app/features/works/tool_card.h"
#include "app/features/works/tool_detail_logic.h"
#include "app/features/works/tool_detail_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/backend/draw_studio.h"
#include "tests/support/studio_harness.h"

namespace tool_works_e2e {
namespace {

using namespace studio_e2e;
using tool_works::ToolCard;

constexpr int kMineTab = 4;
constexpr int kToolsSubTab = 3;

class ToolWorksE2e : public StudioHarness {
 protected:
  void installPages() override {
    installOldPhotoPage();
    installToolDetailPage();
    installMyToolsListPage();
  }
  MyToolsListPage* mineToolsList() const {
    auto* mine = nav() ? dynamic_cast<MinePage*>(nav()->tabBody(kMineTab)) : nullptr;
    if (!mine || mine->shownSubTab() != kToolsSubTab) return nullptr;
    return dynamic_cast<MyToolsListPage*>(mine->subTabBody(kToolsSubTab));
  }
  ToolCard* listCard(MyToolsListPage* list, const QString& worksId) const {
    for (ToolCard* c : findWidgets<ToolCard>(list))
      if (c->logic() && c->isVisible() && c->work().works_id == worksId) return c;
    return nullptr;
  }
};

QString writeOldPhoto(const QString& path) {
  QImage image(900, 700, QImage::Format_RGB32);
  image.fill(QColor(170, 140, 100));
  QPainter p(&image);
  p.setBrush(QColor(90, 70, 50));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPoint(450, 330), 180, 220);
  p.end();
  image.save(path, "PNG");
  return path;
}

TEST_F(ToolWorksE2e, AnOldPhotoWorkCountsDownShowsSavesAndIsListed) {
  startStudio();
  ModuleInfo module;
  module.type = QStringLiteral("play_photo_repair");
  module.title = QStringLiteral("老照片修复");
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  router()->toNamed(QStringLiteral("/aiToolOldPhoto"), args);
  AiToolOldPhotoPage* tool = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tool = topPage<AiToolOldPhotoPage>()) && tool->logic()->hasLoaded(); }));
  screenshot(QStringLiteral("tool_01_old_photo"));

  // The create button picks the picture and submits it at once.
  openAnswers << writeOldPhoto(files.filePath(QStringLiteral("grandma.png")));
  click(tool->createButton()->findChild<QPushButton*>());
  AiToolDetailPage* detail = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (detail = topPage<AiToolDetailPage>()) != nullptr; }, 15000))
      << "top route " << router()->currentRouteName().toStdString();
  ASSERT_EQ(backend.requestCount("/play/submit"), 1u);
  const QString id = detail->logic()->state.work.works_id;
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(nav()->shownIndex(), kMineTab) << "the frame moved to the mine tab";

  // The page counts the wait down over the source picture.
  tool_detail::MediaArea* media = detail->media();
  ASSERT_TRUE(waitUntil([&] { return media->creatingView()->isVisible() && !media->leftTimeLabel()->text().isEmpty(); }));
  const QString firstLeft = media->leftTimeLabel()->text();
  ASSERT_TRUE(waitUntil([&] { return media->leftTimeLabel()->text() != firstLeft; }, 5000))
      << "the time left counts down from " << firstLeft.toStdString();
  const QImage counting = screenshot(QStringLiteral("tool_02_detail_counting"), [&](const QImage& s) {
    return inked(s, inWindow(media->creatingView())) > 100;
  });
  EXPECT_GT(inked(counting, inWindow(media->creatingView())), 100);
  EXPECT_FALSE(detail->saveButton()->isActive());

  // Polled until the server's picture arrives.
  ASSERT_TRUE(waitUntil(
      [&] {
        return detail->logic()->state.done && media->resultView()->isVisible() &&
               media->resultView()->state() == PictureState::loaded;
      },
      40000))
      << "status " << detail->logic()->state.work.status.toStdString();
  const QImage done = screenshot(QStringLiteral("tool_03_detail_done"), [&](const QImage& s) {
    return colourCount(s, inWindow(media->resultView())) > 40;
  });
  EXPECT_GT(colourCount(done, inWindow(media->resultView())), 40) << "a picture, not a fill";
  EXPECT_TRUE(media->compareButton()->isVisible());

  // Save: the save dialog's choice receives the picture the server drew.
  const QString target = files.filePath(QStringLiteral("restored.png"));
  saveAnswers << target;
  ASSERT_TRUE(detail->saveButton()->isActive());
  LogCapture logs;
  click(detail->saveButton());
  ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("saveMedia result")); }));
  ASSERT_GT(QFileInfo(target).size(), 0);
  const QImage saved(target);
  const QImage drawn = QImage::fromData(QByteArray::fromStdString(localbackend::DrawStudio::drawPng(id.toStdString())));
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));
  screenshot(QStringLiteral("tool_04_saved"));

  // Back on the mine page, its AI-tool sub-tab lists the work with its picture.
  click(findWidget<AppBarBackButton>(detail));
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/nav"; }));
  ToolCard* card = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    MyToolsListPage* list = mineToolsList();
    return list && (card = listCard(list, id)) != nullptr && card->face() == ToolCard::Face::picture &&
           card->pictureView()->state() == PictureState::loaded;
  }, 15000)) << "the tools list shows work " << id.toStdString();
  const QImage listed = screenshot(QStringLiteral("tool_05_tools_list"), [&](const QImage& s) {
    MyToolsListPage* list = mineToolsList();
    card = list ? listCard(list, id) : nullptr;
    return card && colourCount(s, inWindow(card)) > 40;
  });
  ASSERT_NE(card, nullptr);
  EXPECT_GT(colourCount(listed, inWindow(card)), 40);
}

}  // namespace
}  // namespace tool_works_e2e
