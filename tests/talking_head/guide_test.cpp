// The two upload guides with a fake video player: the clip plays by itself, "开始制作"
// pauses it and opens the entry with the same arguments, going back shows it paused, and a
// guide opened without a module closes.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtWidgets/QAbstractButton>

#include "app/core/page.h"
#include "app/features/talking_head/oral_guide_page.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/widgets/media/video_preview.h"
#include "tests/support/fake_video_plugin.h"
#include "tests/talking_head/voice_fixture.h"

// Opens guides through the router over a fake video plugin. Closed pages leave their value in the
// fixture's `results`.
class GuideTest : public VoiceFixture {
 public:
  // The coroutine gets all it needs as parameters, since those live in its frame. Captures would
  // be gone with the temporary lambda at the end of this statement, while the coroutine waits
  // until the page closes.
  void push(const QString& route, const RouteArgs& args) {
    [](GuideTest* f, QString r, RouteArgs a) -> Task<> {
      const QVariant v = co_await f->router->toNamed(r, a);
      f->results << v;
    }(this, route, args);
  }
  // The top page of the window.
  // The topmost route page (a tab page inside a route's page does not count).
  Page* top() const {
    // Walks the window's widgets and keeps the last visible page that has no other Page above it.
    // This relies on a page pushed later coming later among the window's children.
    Page* last = nullptr;
    for (QWidget* w : window->findChildren<QWidget*>()) {
      auto* p = dynamic_cast<Page*>(w);
      if (!p || p->isDisposed() || !p->isVisible()) continue;
      bool nested = false;
      for (QWidget* up = p->parentWidget(); up && !nested; up = up->parentWidget()) nested = dynamic_cast<Page*>(up);
      if (!nested) last = p;
    }
    return last;
  }
  FakeVideoPlugin video;
};

TEST_F(GuideTest, StartPausesTheClipAndOpensTheEntryWithTheSameArguments) {
  struct Row {
    const char* moduleType;
    const char* route;
    const char* clip;
  };
  const Row rows[] = {{"lips_video", "/aiVideoOralGuidVideo", "media/vindera_oral_upload_guid.mp4"},
                      {"lips_image", "/aiVideoOralGuidImage", "media/vindera_oral_upload_guid_image.mp4"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.route);
    // Otherwise the clip and the pause of the first guide would count for the second.
    video.calls.clear();
    const ModuleInfo module = voiceModule(QString::fromLatin1(row.moduleType));
    const QJsonObject renew{{"audio_url", "http://example.com/a.wav"}, {"audio_title", "开场"}};
    RouteArgs args;
    args.insert("module_info", QVariant::fromValue(module));
    args.insert("renew_data", QVariant::fromValue(renew));
    push(QString::fromLatin1(row.route), args);
    OralGuidePage* page = nullptr;
    // The page is looked up anew on each try, and nobody has tapped: playing must begin by itself.
    ASSERT_TRUE(until([&] { return (page = shown<OralGuidePage>()) && page->preview()->isPlaying(); }));
    ASSERT_FALSE(video.named("create").isEmpty());
    EXPECT_TRUE(video.named("create").last().args.value("asset").toString().endsWith(row.clip))
        << video.named("create").last().args.value("asset").toString().toStdString();
    EXPECT_EQ(page->startButton()->text(), "开始制作");

    page->startButton()->click();
    ASSERT_TRUE(until([&] { return router->currentRouteName() == "/aiVideoOralCreate"; }));
    EXPECT_FALSE(page->preview()->isPlaying());
    EXPECT_FALSE(video.named("pause").isEmpty());
    // Lets the change of pages finish before the topmost one is looked for.
    step(500);
    Page* entry = top();
    ASSERT_TRUE(entry);
    ASSERT_NE(entry, page);
    EXPECT_EQ(entry->routeArg<ModuleInfo>("module_info"), module);
    // The entry needs the module and the renewal data just as the guide received them.
    EXPECT_EQ(entry->routeArgs().value("renew_data").value<QJsonObject>(), renew);

    // Back: the guide again, still paused.
    router->back();
    // The very same page object must come back, not a new guide, which would start playing.
    ASSERT_TRUE(until([&] { return top() == page; }));
    step(500);
    EXPECT_FALSE(page->preview()->isPlaying());
    EXPECT_EQ(router->currentRouteName(), QString::fromLatin1(row.route));
    router->back();
    // The next row starts from the same place as the first.
    ASSERT_TRUE(until([&] { return router->currentRouteName() == "/nav"; }));
    step(400);
  }
}

TEST_F(GuideTest, WithoutAModuleTheGuideCloses) {
  push("/aiVideoOralGuidVideo", RouteArgs());
  // A result arrives when the pushed page closes, so this waits for the guide to close itself.
  ASSERT_TRUE(until([&] { return !results.isEmpty(); }));
  step(400);
  EXPECT_EQ(router->currentRouteName(), "/nav");
  EXPECT_FALSE(shown<OralGuidePage>());
}
