// The lip-sync jumps through a recording router against the local back end's template lookup:
// which page opens with what, the loading overlay, and when the callback runs.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>

#include "app/features/works/lipsync_jumps.h"
#include "app/state/lipsync_records.h"
#include "app/state/works_records.h"
#include "tests/lipsync_records/lipsync_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Builds the inputs of the jumps and closes pages again. The rows and tests here compare against
// fresh copies from lipSyncModule, so it has to return the same values each time.
class LipSyncJumpTest : public LipSyncFixture {
 protected:
  ModuleInfo lipSyncModule() const {
    ModuleInfo m;
    m.type = "lips_sync";
    m.title = "AI对口型";
    m.from = "detail";
    return m;
  }
  // Only the id is filled in, so any size or cover seen on the opened page must have come from the
  // lookup's answer.
  LipSyncTemplate byId(const char* id) const {
    LipSyncTemplate t;
    t.template_id = QString::fromLatin1(id);
    return t;
  }
  // Closes the top page and waits until the router shows `route`.
  bool backTo(const char* route) {
    router->back();
    // Waits for the end of the transition as well as for the name, so the next push does not start
    // in the middle of a closing animation.
    return settleUntil([&] { return router->currentRouteName() == QLatin1String(route) && !router->isTransitioning(); });
  }
};

TEST_F(LipSyncJumpTest, TemplateLookupChoosesThePage) {
  struct Row {
    const char* name;
    const char* id;
    const char* route;
    const char* width;  // of the template handed on; nullptr for none
  };
  // An empty width and a null one differ: "" means a template is handed on with its width blank,
  // nullptr means the home page opens with no template at all.
  const Row rows[] = {
      {"a found template", "ls2", "/aiVideoLipSyncCreate", "540"},
      {"a template without width reads \"\"", "nowidth", "/aiVideoLipSyncCreate", ""},
      {"template as a list", "list", "/aiVideoLipSync", nullptr},
      {"a failure", "missing", "/aiVideoLipSync", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    opened.clear();
    int callbacks = 0;
    Task<> jump = openLipSyncTemplate(lipSyncModule(), [&] { ++callbacks; }, byId(r.id));
    ASSERT_TRUE(settleUntil([&] { return !opened.empty(); }));
    ASSERT_EQ(opened.size(), 1u);
    const OpenedRoute& o = opened[0];
    EXPECT_EQ(o.route, r.route);
    EXPECT_FALSE(o.loadingUp) << "the overlay is gone before the push";
    EXPECT_EQ(o.args.value("module_info").value<ModuleInfo>(), lipSyncModule());
    if (r.width) {
      const LipSyncTemplate t = o.args.value("demo_info").value<LipSyncTemplate>();
      EXPECT_EQ(t.template_id, r.id);
      EXPECT_EQ(t.width, r.width);
      // Holds for both rows that hand a template on; only the width is missing from the second.
      EXPECT_EQ(t.height, "960");
      EXPECT_TRUE(t.cover_url.startsWith(QString::fromStdString(backend.baseUrl())));
    } else {
      EXPECT_FALSE(o.args.contains("demo_info"));
    }
    EXPECT_EQ(backend.lastRequest("/tweetLipsSync/templateInfo")->bodyObject(),
              (QJsonObject{{"template_id", r.id}}));
    // The callback waits for the opened page to close.
    ASSERT_TRUE(settleUntil([&] { return !router->isTransitioning(); }));
    // Checked once the opening has finished, since a count of 0 during the transition would prove
    // little.
    EXPECT_EQ(callbacks, 0);
    // Returning to /home also prepares the next row. The first two rows open the same route, and a
    // route already on top would open nothing.
    ASSERT_TRUE(backTo("/home"));
    EXPECT_TRUE(settleUntil([&] { return jump.isDone() && callbacks == 1; }));
  }
}

// Covers both jumps: the lookup that falls back to the home page, then the custom jump, each with
// its target already showing.
TEST_F(LipSyncJumpTest, ARouteAlreadyOnTopOpensNothingAndNeverCallsBack) {
  router->toNamed("/aiVideoLipSync");
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/aiVideoLipSync"); }));
  // The test's own push was recorded too, so it is dropped before the jump is measured.
  opened.clear();
  int callbacks = 0;
  Task<> jump = openLipSyncTemplate(lipSyncModule(), [&] { ++callbacks; }, byId("missing"));
  ASSERT_TRUE(settleUntil([&] { return jump.isDone(); }));
  EXPECT_TRUE(opened.empty());
  // The overlay must come down even though no page was pushed.
  EXPECT_FALSE(loadingUp);
  router->toNamed("/aiVideoLipSyncCustom");
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/aiVideoLipSyncCustom"); }));
  opened.clear();
  Task<> custom = openLipSyncCustom(lipSyncModule(), [&] { ++callbacks; }, LipSyncSubmit());
  ASSERT_TRUE(settleUntil([&] { return custom.isDone(); }));
  EXPECT_TRUE(opened.empty());
  // Closes both pages the test pushed, to show that neither closing runs a callback late.
  ASSERT_TRUE(backTo("/aiVideoLipSync"));
  ASSERT_TRUE(backTo("/home"));
  EXPECT_EQ(callbacks, 0);
}

TEST_F(LipSyncJumpTest, CustomJumpCarriesThePostDataMap) {
  // Has no template_id on purpose: the map handed on must still carry that key, as an empty
  // string.
  const LipSyncSubmit post = LipSyncSubmit::fromJson(
      QJsonObject{{"video_url", "https://x/v.mp4"}, {"image_url", "https://x/a.jpg"}, {"from", "detail"}});
  int callbacks = 0;
  Task<> jump = openLipSyncCustom(lipSyncModule(), [&] { ++callbacks; }, post);
  ASSERT_TRUE(settleUntil([&] { return !opened.empty() && !router->isTransitioning(); }));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].route, "/aiVideoLipSyncCustom");
  EXPECT_EQ(opened[0].args.value("renew_data").value<QJsonObject>(),
            (QJsonObject{{"video_url", "https://x/v.mp4"}, {"image_url", "https://x/a.jpg"}, {"template_id", ""},
                         {"from", "detail"}}));
  EXPECT_EQ(opened[0].args.value("module_info").value<ModuleInfo>(), lipSyncModule());
  // The post data already holds what the page needs, so this jump must not ask for a template.
  EXPECT_EQ(backend.requestCount("/tweetLipsSync/templateInfo"), 0u);
  EXPECT_EQ(callbacks, 0);
  ASSERT_TRUE(backTo("/home"));
  // The callback runs once, and only after the opened page has closed.
  EXPECT_TRUE(settleUntil([&] { return jump.isDone() && callbacks == 1; }));
}

}  // namespace
