#pragma once
// The fixture every video double-press case shares (one suite, one fixture class): the video
// pages installed, and the nervous presses and the waits the cases make.

#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/generators/pages/ai_video_duanju_pages.h"
#include "app/features/generators/pages/ai_video_effect_page.h"
#include "app/features/generators/pages/ai_video_image_ai_pages.h"
#include "app/features/generators/pages/ai_video_image_ai_video_pages.h"
#include "app/features/generators/pages/ai_video_text_ai_video_page.h"
#include "app/features/lipsync_dance/ai_video_show_page.h"
#include "app/features/lipsync_dance/custom_lipsync_page.h"
#include "app/features/lipsync_dance/dance_template_pager_page.h"
#include "app/features/lipsync_dance/lipsync_create_page.h"
#include "app/features/lipsync_dance/lipsync_home_page.h"
#include "app/features/storyboard/ai_video_cut_logic.h"
#include "app/features/storyboard/ai_video_cut_page.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_list_page.h"
#include "app/features/storyboard/ai_video_modify_page.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/storyboard/image2video_page.h"
#include "app/features/talking_head/digital_human_page.h"
#include "app/widgets/forms/create_button.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/studio_harness.h"

namespace video_double_press {

// Nothing opened over the top page: no overlay, no modal sheet, no dialog window.
inline ::testing::AssertionResult nothingOpenOver() {
  if (overlayHost()->shownCount() != 0) {
    QStringList groups;
    for (const Overlay& o : overlayHost()->openOverlays()) groups << o.group();
    return ::testing::AssertionFailure() << "overlays open: " << groups.join(", ").toStdString();
  }
  if (ModalTracker::instance().anyOpen())
    return ::testing::AssertionFailure() << ModalTracker::instance().count() << " modal(s) open";
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QDialog*>(w) && w->isVisible())
      return ::testing::AssertionFailure() << "a dialog is shown: " << w->metaObject()->className();
  return ::testing::AssertionSuccess();
}

class VideoDoublePress : public studio_e2e::StudioHarness {
 protected:
  void installPages() override {
    installAVTCPage();
    installAiVideoCutPage();
    installVideoDetailPage();
    installVideoListPage();
    installAiVideoModifyPage();
    installAiVideoImageCreatePage();
    installAiVideoImageAiPages();
    installAiVideoEffectPage();
    installAiVideoDuanjuPage();
    installAiVideoTextAiVideoPage();
    installAiVideoImageAiVideoPage();
    installDigitalHumanPage();
    installLipSyncHomePage();
    installLipSyncCreatePage();
    installCustomLipSyncPage();
    installDanceTemplatePagerPage();
    installVideoShowPage();
  }
  void SetUp() override {
    StudioHarness::SetUp();
    prefs().setBool(kAiPrivacyAgreedKey, true);
    // No daily examples over the text form.
    prefs().setText("AI_VIDEO_TEMPLATE",
                    QStringLiteral("{\"text2video\":\"%1\"}").arg(QDate::currentDate().toString("yyyy-MM-dd")));
  }

  QPushButton* createButtonOf(CreateButton* bar) { return bar ? bar->findChild<QPushButton*>() : nullptr; }

  // The press a case makes on `button`: a double click, or Space twice with the focus on it.
  void pressNervously(QWidget* button, bool keyboard) {
    if (!keyboard) {
      doubleClick(button);
      return;
    }
    button->setFocus(Qt::OtherFocusReason);
    waitUntil([&] { return button->hasFocus(); });
    pressTwice(Qt::Key_Space);
  }

  // A new work's detail page on top (not `oldId`), the routes at rest.
  AiVideoDetailPage* waitForNewDetail(const QString& oldId = QString()) {
    AiVideoDetailPage* detail = nullptr;
    waitUntil([&] {
      detail = topPage<AiVideoDetailPage>();
      return detail && detail->logic()->state.work.works_id != oldId;
    }, 15000);
    waitForRoutesAtRest();
    return detail;
  }

  // Back to the studio's first route, at rest.
  void backToNav() {
    for (int i = 0; i < 8 && router()->stackNames().size() > 1; ++i) {
      router()->back();
      waitForRoutesAtRest();
    }
  }

  // The text-to-video form from its create card, a text without flagged words typed.
  AVTCPage* openTextForm() {
    if (!clickCreateCard(QStringLiteral("text2video"))) return nullptr;
    AVTCPage* page = nullptr;
    waitUntil([&] {
      page = topPage<AVTCPage>();
      return page && !page->logic()->state.speakers.isEmpty() && !page->logic()->state.bgms.isEmpty();
    });
    if (!page) return nullptr;
    waitForRoutesAtRest();
    if (page->logic()->state.postData->text.isEmpty()) {
      click(page->textField());
      type(QStringLiteral("春天来了。花开了。"));
      if (!waitUntil([&] { return !page->logic()->state.postData->text.isEmpty(); })) return nullptr;
    }
    return page;
  }

  // The segment editor reached by one click on the form's create, at rest.
  AiVideoCutPage* openEditor() {
    AVTCPage* form = openTextForm();
    if (!form) return nullptr;
    click(createButtonOf(form->createBar()));
    AiVideoCutPage* page = nullptr;
    waitUntil([&] { return (page = topPage<AiVideoCutPage>()) != nullptr && page->segmentBox(0); }, 15000);
    waitForRoutesAtRest();
    return page;
  }

  FakeAudioPlugin audio;
};

}  // namespace video_double_press
