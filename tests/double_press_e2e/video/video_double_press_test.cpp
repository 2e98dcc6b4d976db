// A nervous user on the video pages, on a real X display against the local back end: every
// button that starts a creation is double-clicked, then pressed twice with Space from the
// keyboard, and the back end sees one request (and charges once) per press the user meant;
// a button that opens a page leaves that page on top with nothing of its own opened over it.

#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/storyboard/ai_video_cut_logic.h"
#include "app/features/storyboard/ai_video_cut_page.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_modify_logic.h"
#include "app/features/storyboard/ai_video_modify_page.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/storyboard/image2video_logic.h"
#include "app/features/storyboard/image2video_page.h"
#include "app/shell/dex_page.h"
#include "app/widgets/forms/create_button.h"
#include "tests/double_press_e2e/video/video_double_press.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/studio_harness.h"

namespace video_double_press {
namespace {

using namespace studio_e2e;

// AI文字成片's 下一步 (the form's create): one cut, and the segment editor on top with nothing
// opened over it by the second press. Then the editor's own 下一步: one re-cut, one submission,
// one charge, the new work's page on top.
TEST_F(VideoDoublePress, TextToVideoFormAndSegmentEditor) {
  startStudio();
  const std::string cutPath = "/tweetText2Video/textCutting";
  const std::string submitPath = "/tweetText2Video/submitText2Video";
  for (const bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "Space twice on 下一步" : "double click on 下一步");
    AVTCPage* form = openTextForm();
    ASSERT_TRUE(form);
    const size_t cuts = backend.requestCount(cutPath);
    pressNervously(createButtonOf(form->createBar()), keyboard);
    AiVideoCutPage* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = topPage<AiVideoCutPage>()) != nullptr; }, 15000));
    waitForRoutesAtRest();
    // The editor's own check dialog would come 300 ms after it is ready; this text flags nothing.
    waitUntil([&] { return editor->segmentBox(0) != nullptr; });
    EXPECT_EQ(backend.requestCount(cutPath), cuts + 1);
    EXPECT_EQ(topPage<AiVideoCutPage>(), editor) << "the editor is on top";
    EXPECT_TRUE(nothingOpenOver()) << "the second press opened something on the editor";
    EXPECT_FALSE(form->logic()->isCutting());
    router()->back();
    waitForRoutesAtRest();
    router()->back();
    waitForRoutesAtRest();
  }

  for (const bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "Space twice on the editor's 下一步" : "double click on the editor's 下一步");
    AiVideoCutPage* editor = openEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(nothingOpenOver());
    const size_t cuts = backend.requestCount(cutPath);
    const size_t submits = backend.requestCount(submitPath);
    const int64_t credits = backend.creditsBalance();
    pressNervously(editor->findChild<QWidget*>(QStringLiteral("cut_next")), keyboard);
    AiVideoDetailPage* detail = waitForNewDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(backend.requestCount(cutPath), cuts + 1);
    EXPECT_EQ(backend.requestCount(submitPath), submits + 1) << "one work";
    EXPECT_LT(backend.creditsBalance(), credits) << "charged";
    EXPECT_FALSE(router()->stackNames().contains(QStringLiteral("/aiVideoCut")));
    EXPECT_TRUE(nothingOpenOver());
    router()->back();
    waitForRoutesAtRest();
  }
}

// Image to video's create, the storyboard modify's submit: one submission each press.
TEST_F(VideoDoublePress, ImageToVideoAndStoryboardModify) {
  backend.on("/draw/works", [this](const localbackend::Request& r) {
    QJsonArray list;
    if (r.bodyObject().value("page").toString() == QLatin1String("1"))
      for (int i = 1; i <= 3; ++i) {
        const QString id = QStringLiteral("d%1").arg(i);
        list.append(QJsonObject{{"works_id", id},
                                {"works_url", QString::fromStdString(backend.baseUrl()) + "drawn/" + id + ".png"},
                                {"status", "2"},
                                {"works_status", "2"}});
      }
    return localbackend::Reply::ok(QJsonObject{{"list", list}});
  });
  prefs().remove(AiVideoImage2VideoLogic::kPostDataKey);
  startStudio();

  const std::string i2vPath = "/tweetImage2Video/submit";
  for (const bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "image to video: Space twice" : "image to video: double click");
    ModuleInfo module;
    module.type = QStringLiteral("image2video");
    module.from = QStringLiteral("create");
    router()->toNamed(QStringLiteral("/aiVideoImageCreate"), {{"module_info", QVariant::fromValue(module)}});
    AiVideoImageCreatePage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      page = topPage<AiVideoImageCreatePage>();
      return page && page->tileAt(1) && !page->logic()->state.bgmOptions.isEmpty();
    }, 15000));
    waitForRoutesAtRest();
    if (page->logic()->state.selectedPaintings.get().size() < 2) {
      click(page->tileAt(0));
      click(page->tileAt(1));
    }
    ASSERT_TRUE(waitUntil([&] { return page->logic()->state.selectedPaintings.get().size() >= 2; }));
    if (page->logic()->state.postData.bgm_id.isEmpty()) page->logic()->bgmSelect(page->logic()->state.bgmOptions.first());
    const size_t sent = backend.requestCount(i2vPath);
    const int64_t credits = backend.creditsBalance();
    pressNervously(createButtonOf(page->createBar()), keyboard);
    ASSERT_TRUE(waitForNewDetail());
    EXPECT_EQ(backend.requestCount(i2vPath), sent + 1);
    EXPECT_LT(backend.creditsBalance(), credits);
    EXPECT_TRUE(nothingOpenOver());
    router()->back();
    waitForRoutesAtRest();
  }

  const std::string modifyPath = "/tweetText2Video/submitRepaintText2video";
  for (const bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "modify: Space twice" : "modify: double click");
    RouteArgs args{{"works_id", QStringLiteral("v206")}};
    router()->toNamed(QStringLiteral("/aiVideoModify"), args);
    AiVideoModifyPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      page = topPage<AiVideoModifyPage>();
      return page && page->sizeTile(0) && page->shotBlockCount() > 0;
    }, 15000));
    waitForRoutesAtRest();
    page->logic()->setVideoTitle(keyboard ? QStringLiteral("夜色之城二") : QStringLiteral("夜色之城"));
    ASSERT_TRUE(waitUntil([&] { return page->logic()->state.submitActive.get(); }));
    const size_t sent = backend.requestCount(modifyPath);
    pressNervously(createButtonOf(page->submitBar()), keyboard);
    ASSERT_TRUE(waitForNewDetail());
    EXPECT_EQ(backend.requestCount(modifyPath), sent + 1);
    EXPECT_TRUE(nothingOpenOver());
    router()->back();
    waitForRoutesAtRest();
  }
}

}  // namespace
}  // namespace video_double_press
