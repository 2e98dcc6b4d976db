// Image to video as a user goes through it, on a real X display against the local back end:
// three finished paintings picked from the strip, a music and 5 s chosen in their sheets, the
// video created, and the new work's detail page on top. Each step is checked on the screen's
// own picture, which is kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>

#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/storyboard/image2video_logic.h"
#include "app/features/storyboard/image2video_page.h"
#include "app/features/storyboard/image_switch_sheet.h"
#include "app/features/storyboard/sheet_parts.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/shell/app_root.h"
#include "app/widgets/create_button.h"
#include "app/widgets/option_row.h"
#include "app/widgets/refresh_list.h"
#include "app/widgets/themed_parts.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/studio_harness.h"

namespace storyboard_e2e {
namespace {

using namespace studio_e2e;

class ImageToVideoE2e : public StudioHarness {
 protected:
  void installPages() override { installAiVideoImageCreatePage(); }
  QAbstractButton* buttonNamed(QWidget* in, const QString& name) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
      if (b->objectName() == name && b->isVisible()) return b;
    return nullptr;
  }
  FakeAudioPlugin audio;
};

TEST_F(ImageToVideoE2e, PickThreePaintingsMusicAndFiveSecondsThenCreate) {
  // A first page of finished paintings among unfinished ones, drawn by the server.
  backend.on("/draw/works", [this](const localbackend::Request& r) {
    QJsonArray list;
    if (r.bodyObject().value("page").toString() == QLatin1String("1"))
      for (int i = 1; i <= 7; ++i) {
        const QString id = QStringLiteral("e%1").arg(i);
        const QString status = i == 3 || i == 6 ? QStringLiteral("1") : QStringLiteral("2");
        list.append(QJsonObject{{"works_id", id},
                                {"works_url", QString::fromStdString(backend.baseUrl()) + "drawn/" + id + ".png"},
                                {"status", status},
                                {"works_status", status}});
      }
    return localbackend::Reply::ok(QJsonObject{{"list", list}});
  });
  prefs().setBool(kAiPrivacyAgreedKey, true);
  prefs().remove(AiVideoImage2VideoLogic::kPostDataKey);
  startStudio();
  ModuleInfo module;
  module.type = QStringLiteral("image2video");
  module.from = QStringLiteral("create");
  module.title = QStringLiteral("图片成片");
  router()->toNamed(QStringLiteral("/aiVideoImageCreate"), {{"module_info", QVariant::fromValue(module)}});
  AiVideoImageCreatePage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    page = topPage<AiVideoImageCreatePage>();
    return page && page->tileAt(2) && !page->logic()->state.switchOptions.isEmpty();
  }));
  const QImage first = screenshot(QStringLiteral("i2v_01_page"), [&](const QImage& s) {
    return colourCount(s, inWindow(page->tileAt(0))) > 20;
  });
  EXPECT_GT(colourCount(first, inWindow(page->tileAt(0))), 20) << "the painting is drawn in its tile";

  for (int i : {2, 0, 1}) click(page->tileAt(i));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.selectedPaintings.get().size() == 3; }));
  const QString expectedFirst = page->logic()->state.paintings.at(2)->works_id;
  screenshot(QStringLiteral("i2v_02_picked"));

  click(page->bgmRow());
  SheetSelectBgmList* music = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    music = widgetOf<SheetSelectBgmList>(window.get());
    return music && music->isVisible();
  }));
  const QImage sheet = screenshot(QStringLiteral("i2v_03_music_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(music)) > 1500;
  });
  EXPECT_GT(inked(sheet, inWindow(music)), 1500) << "the slider, rows and buttons are on screen";
  ThemedText* second = nullptr;
  for (ThemedText* t : widgetsOf<ThemedText>(music))
    if (t->text() == QStringLiteral("慢慢走")) second = t;
  ASSERT_TRUE(second);
  click(second);
  ASSERT_TRUE(waitUntil([&] { return music->previewId() == QLatin1String("ib2"); }));
  click(buttonNamed(music, QStringLiteral("sheet_confirm")));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.postData.bgm_id == QLatin1String("ib2"); }));
  ASSERT_TRUE(waitUntil([&] { return page->bgmRow()->value() == QStringLiteral("慢慢走"); }));
  waitForRoutesAtRest();

  click(page->switchRow());
  ImageSwitchSheet* interval = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    interval = widgetOf<ImageSwitchSheet>(window.get());
    return interval && interval->isVisible();
  }));
  const QImage tiles = screenshot(QStringLiteral("i2v_04_switch_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(interval)) > 800;
  });
  EXPECT_GT(inked(tiles, inWindow(interval)), 800) << "the interval tiles are on screen";
  click(buttonNamed(interval, QStringLiteral("switch_tile_5")));
  ASSERT_TRUE(waitUntil([&] { return interval->current() == 5; }));
  click(buttonNamed(interval, QStringLiteral("sheet_confirm")));
  ASSERT_TRUE(waitUntil([&] { return page->logic()->state.switchTime.get() == 5; }));
  waitForRoutesAtRest();

  click(page->createBar()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 15000));
  ASSERT_EQ(backend.requestCount("/tweetImage2Video/submit"), 1u);
  const QJsonObject body = backend.lastRequest("/tweetImage2Video/submit")->bodyObject();
  EXPECT_TRUE(body.value("images").toString().startsWith(QStringLiteral("[{\"works_id\":\"%1\"").arg(expectedFirst)));
  EXPECT_EQ(body.value("switch_time").toString(), "5");
  EXPECT_EQ(body.value("bgm_id").toString(), "ib2");
  screenshot(QStringLiteral("i2v_05_detail"));
}

}  // namespace
}  // namespace storyboard_e2e
