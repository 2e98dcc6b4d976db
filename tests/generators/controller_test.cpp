// The model-argument generator controllers against the local back end under FakeClock: the
// configuration's parts, the cost requests as the back end got them, the form check and its
// counters, the page load and its overlay, the submission and its replies, renewal, and the
// picture steps.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <atomic>
#include <functional>
#include <vector>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/generators/controllers/sora_picture.h"
#include "app/features/inspiration/module_open.h"
#include "app/features/works/module_jumps.h"
#include "app/media/media_cache.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/backend/sora_studio.h"
#include "tests/generators/generator_fixture.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

using localbackend::Gate;
using localbackend::LocalBackend;
using localbackend::Reply;
using localbackend::Request;

namespace {

const QString kAnime = QStringLiteral("sora_dongmanduanju");

// Takes the stock configuration straight from the studio's answer function, past any handler a
// test has set, so the edits of an earlier row never come back in it. The type must be one the
// studio answers, as the result is dereferenced at once.
QJsonObject servedConfig(const LocalBackend& backend, const QString& type = kAnime) {
  Request r;
  r.path = "/tweetSora/commonConfig";
  r.body = QJsonObject{{"type", type}};
  return localbackend::SoraStudio::answer(r, backend.baseUrl())->data.toObject();
}

QJsonObject lastBody(const LocalBackend& backend, const std::string& path) {
  auto r = backend.lastRequest(path);
  return r ? r->bodyObject() : QJsonObject();
}

QString text(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

class GeneratorTest : public GeneratorFixture {
 protected:
  // The handler keeps its own copy of data, so the caller's object may change or go away
  // afterwards. A later call takes the place of the earlier one.
  void serveConfig(QJsonValue data) {
    backend.on("/tweetSora/commonConfig", [data](const Request&) { return Reply::ok(data); });
  }
  // n is a total and not a number of new answers: it counts from the last clearRequests, the
  // question sent by the first configuration included. After configuredAnime alone the total is 1.
  bool waitCredits(size_t n) { return testsupport::waitAnswered(backend, "/credits/check", n); }
  // A configured member with a prompt, ready to submit.
  std::shared_ptr<AiVideoDuanjuAnimeLogic> readyToSubmit() {
    auto l = configuredAnime();
    l->setPrompt(QStringLiteral("雨夜的车站"));
    // Dropping the configuration and first cost requests here makes later counts and orders begin
    // with the submission itself.
    backend.clearRequests();
    return l;
  }
  // Puts a page over "/home" that a controller can close. ASSERT_TRUE in a helper leaves only the
  // helper, so the calling test runs on after a failure here.
  void pushGenerator() {
    router->toNamed(QStringLiteral("/gen"));
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/gen"); }));
  }
  // The number of requests whose path begins with `prefix`, and their order.
  std::vector<std::string> pathsInOrder() const {
    std::vector<std::string> paths;
    for (const Request& r : backend.requests()) {
      if (r.path == "/credits/check") continue;
      // rfind at position 0 is a starts-with test. What follows "/cos/" is folded into one name,
      // so the list can be compared whole without knowing the upload's address.
      paths.push_back(r.path.rfind("/cos/", 0) == 0 ? std::string("PUT /cos") : r.path);
    }
    return paths;
  }
};

}  // namespace

// Every row edits a fresh copy of the stock configuration, fetches it with a new controller, and
// compares the resulting state and the cost question that follows. It pins which value each
// missing or misshapen part falls back to.
TEST_F(GeneratorTest, ApplyConfigTable) {
  using Edit = std::function<void(QJsonObject&)>;
  // The columns after edit are expectations. creditsType and sendsArgs are read only when
  // creditRequests is above 0, so they hold fillers in a row without a cost question.
  struct Row {
    const char* name;
    Edit edit;
    QString placeholder;  // "" : the default text
    int minSide;
    MinMaxLimit limit;
    bool hasModels;
    int models;
    const char* selected;
    QStringList crop;
    int creditRequests;
    const char* creditsType;
    bool sendsArgs;
  };
  const QString served = QStringLiteral("描述你想要的动漫短剧画面");
  const QStringList ratios{"9:16", "16:9", "1:1"};
  // The fallbacks differ by shape. A prompt_length that is a list leaves 5 and 500, while a map
  // without max gives max 0; a pixel that is a list gives 0 and not 512. An absent gen_models
  // still asks one cost, under a fixed credits type, while an empty list has no model to price and
  // asks none.
  const Row rows[] = {
      {"as served", [](QJsonObject&) {}, served, 512, {5, 500}, true, 2, "m1", ratios, 1, "sora_dongmanduanju_credits", true},
      {"placeholder missing", [](QJsonObject& c) { c.remove("placeholder"); }, "", 512, {5, 500}, true, 2, "m1", ratios, 1,
       "sora_dongmanduanju_credits", true},
      {"placeholder empty", [](QJsonObject& c) { c["placeholder"] = ""; }, "", 512, {5, 500}, true, 2, "m1", ratios, 1,
       "sora_dongmanduanju_credits", true},
      {"placeholder a number", [](QJsonObject& c) { c["placeholder"] = 7; }, "", 512, {5, 500}, true, 2, "m1", ratios, 1,
       "sora_dongmanduanju_credits", true},
      {"pixel and prompt_length as lists", [](QJsonObject& c) { c["pixel"] = QJsonArray(); c["prompt_length"] = QJsonArray{1}; },
       served, 0, {5, 500}, true, 2, "m1", ratios, 1, "sora_dongmanduanju_credits", true},
      {"prompt_length without max", [](QJsonObject& c) { c["prompt_length"] = QJsonObject{{"min", 2}}; }, served, 512, {2, 0},
       true, 2, "m1", ratios, 1, "sora_dongmanduanju_credits", true},
      {"gen_models absent", [](QJsonObject& c) { c.remove("gen_models"); }, served, 512, {5, 500}, false, 0, "", ratios, 1,
       "sora_zhenrenduanju_credits", false},
      {"gen_models empty", [](QJsonObject& c) { c["gen_models"] = QJsonArray(); }, served, 512, {5, 500}, true, 0, "", ratios,
       0, "", false},
      {"two models without args", [](QJsonObject& c) {
         c["gen_models"] = QJsonArray{QJsonObject{{"model_id", "a"}, {"credits_type", "sora_a"}}, QJsonObject{{"model_id", "b"}}};
       }, served, 512, {5, 500}, true, 2, "a", ratios, 1, "sora_a", false},
      {"crop no list", [](QJsonObject& c) { c["crop"] = "9:16"; }, served, 512, {5, 500}, true, 2, "m1", {}, 1,
       "sora_dongmanduanju_credits", true},
      {"crop elements as texts", [](QJsonObject& c) { c["crop"] = QJsonArray{"1:1", 2}; }, served, 512, {5, 500}, true, 2,
       "m1", {"1:1", "2"}, 1, "sora_dongmanduanju_credits", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QJsonObject config = servedConfig(backend);
    r.edit(config);
    serveConfig(config);
    backend.clearRequests();
    auto l = member<AiVideoDuanjuAnimeLogic>(kAnime);
    finish(l->fetchConfig());
    const SoraGeneratorState& s = l->state;
    EXPECT_EQ(s.placeholder, r.placeholder.isEmpty() ? tr_("aivideo_image_ai_video_prompt_desc") : r.placeholder);
    EXPECT_EQ(s.minImageSide, r.minSide);
    EXPECT_EQ(s.promptLimit, r.limit);
    EXPECT_EQ(s.hasModels, r.hasModels);
    EXPECT_EQ(s.models.size(), r.models);
    EXPECT_EQ(s.selectedModel.get().model_id, r.selected);
    EXPECT_EQ(s.postData->model_id, r.selected);
    EXPECT_EQ(s.cropRatios, r.crop);
    EXPECT_EQ(s.promptExamples.size(), 2);
    const auto checks = backend.requestsTo("/credits/check");
    ASSERT_EQ(checks.size(), size_t(r.creditRequests));
    if (checks.empty()) continue;
    const QJsonObject body = checks.back().bodyObject();
    EXPECT_EQ(text(body, "credits_type"), r.creditsType);
    EXPECT_EQ(text(body, "type"), kAnime);
    // contains tells an absent args from an empty one, which reading the value as an object would
    // not.
    EXPECT_EQ(body.contains("args"), r.sendsArgs);
  }
}

// The missing max reads as 0, not as no limit, so even "a" fails: its length of 1 is above 0. The
// minimum of 1, which it meets, does not help.
TEST_F(GeneratorTest, PromptLengthWithoutMaxDisablesEveryPrompt) {
  QJsonObject config = servedConfig(backend);
  config["prompt_length"] = QJsonObject{{"min", 1}};
  serveConfig(config);
  auto l = configuredAnime();
  l->setPrompt(QStringLiteral("a"));
  EXPECT_FALSE(l->state.submitEnabled.get());
}

// Follows one controller through argument edits and three model changes, reading each time the
// args that reached the back end. The order matters, since the chosen duration carries over from
// step to step.
TEST_F(GeneratorTest, CostRequestsAsTheBackEndGotThem) {
  // Stays a QJsonValue: undefined means the request had no args key, while an object, even an
  // empty one, means it had.
  auto argsOfLast = [&] { return lastBody(backend, "/credits/check").value("args"); };
  QJsonObject config = servedConfig(backend);
  QJsonArray models = config["gen_models"].toArray();
  models.append(QJsonObject{{"model_id", "bare"}, {"credits_type", "sora_bare"}});
  models.append(QJsonObject{{"model_id", "empty"}, {"credits_type", "sora_empty"},
                            {"args", QJsonObject{{"duration", QJsonArray()}, {"sound", QJsonArray()}}}});
  config["gen_models"] = models;
  serveConfig(config);
  auto l = configuredAnime();
  // Defaults of the first model, every one offered.
  EXPECT_EQ(argsOfLast().toObject(),
            (QJsonObject{{"sound", "1"}, {"duration", "5"}, {"aspect_ratio", "9:16"}, {"resolution", "720p"}}));

  l->setDuration(QStringLiteral("10"), false);
  l->setResolution(QString());  // an empty value is dropped from the request
  ASSERT_TRUE(waitCredits(2));
  EXPECT_EQ(argsOfLast().toObject(), (QJsonObject{{"sound", "1"}, {"duration", "10"}, {"aspect_ratio", "9:16"}}));

  // A model offering only 5 s: the chosen 10 stays, the arguments it does not offer go.
  finish(l->selectModel(l->state.models[1]));
  EXPECT_EQ(l->state.postData->duration, QString("10"));
  EXPECT_EQ(argsOfLast().toObject(), (QJsonObject{{"duration", "10"}}));
  EXPECT_EQ(text(lastBody(backend, "/credits/check"), "credits_type"), "sora_dongmanduanju_lite_credits");

  // The task of selectModel takes in its cost question, so finish is enough before reading the
  // request; after the setters above the test has to wait for the answer itself.
  finish(l->selectModel(l->state.models[2]));
  EXPECT_TRUE(argsOfLast().isUndefined()) << "a model without args sends none";
  EXPECT_FALSE(l->state.hasModelArgs);

  finish(l->selectModel(l->state.models[3]));
  EXPECT_TRUE(argsOfLast().isObject());
  EXPECT_TRUE(argsOfLast().toObject().isEmpty()) << "all lists empty: args {}";
}

// Two cost questions overlap and the later one is answered first. The test then releases the
// earlier answer and shows that the state still holds the price of the last question asked.
TEST_F(GeneratorTest, ASlowEarlierCostAnswerIsDropped) {
  auto l = configuredAnime();
  auto gate = std::make_shared<Gate>();
  std::atomic<int> calls{0};
  backend.on("/credits/check", [gate, &calls](const Request& r) {
    ++calls;
    Reply reply = *localbackend::SoraStudio::answer(r, "");
    // Only the question for 5 seconds is held, so the answer for 10 can overtake it.
    if (r.bodyObject().value("args").toObject().value("duration") == "5") reply.gate = gate;
    return reply;
  });
  l->setDuration(QStringLiteral("5"));   // held
  l->setDuration(QStringLiteral("10"));  // answered first: 10 + 20 + 5 (sound)
  ASSERT_TRUE(settleUntil([&] { return l->state.credits.credits == 35; }));
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/credits/check", 3));
  // The released answer gets time to reach the controller. Without this the check below could pass
  // before there was anything to drop.
  pumpFor(50);
  EXPECT_EQ(l->state.credits.credits, 35) << "the earlier question's answer does not count";
  EXPECT_EQ(l->state.credits.total_credits, "150");
}

// The check and the counter measure differently. The check counts UTF-16 units, of which the emoji
// has 2, while the promotion counter counts characters and shows 1. With max 1 the promotion page
// therefore shows 1 and still refuses it, as 2 is above 1.
TEST_F(GeneratorTest, FormCheckAndCounters) {
  struct Row {
    const char* name;
    bool promotion;
    int max;
    QString prompt;
    bool enabled;
    int counter;
  };
  const QString emoji = QString::fromUtf8("😀");
  const Row rows[] = {
      {"max units pass", false, 4, "abcd", true, 4},
      {"one more fails", false, 4, "abcde", false, 5},
      {"one character passes below the minimum", false, 4, "a", true, 1},
      {"empty fails", false, 4, "", false, 0},
      {"promotion: an emoji counts 1 on the counter, 2 in the check", true, 1, emoji, false, 1},
      {"promotion: the emoji within 2 units", true, 2, emoji, true, 1},
      {"shop traffic: 2 and 2", false, 1, emoji, false, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::shared_ptr<SoraGeneratorLogic> l;
    if (r.promotion)
      l = member<AiVideoImageAiDaihuoLogic>(QStringLiteral("sora_daihuo"));
    else
      l = member<AiVideoImageAiMendianLogic>(QStringLiteral("sora_mendian"));
    // The minimum is 5 in each row, yet "a" with its 1 unit passes: an empty prompt and the
    // maximum are what close the form.
    l->form().promptLimit = MinMaxLimit(5, r.max);
    l->setPrompt(r.prompt);
    EXPECT_EQ(l->form().submitEnabled.get(), r.enabled);
    EXPECT_EQ(l->form().promptLength.get(), r.counter);
    EXPECT_EQ(l->form().postData->prompt, r.prompt);
    EXPECT_EQ(l->form().promptController.cursor, r.prompt.size());
    if (r.enabled) {
      EXPECT_EQ(l->form().postData->image_size, (QList<int>{0, 0})) << "no picture: [0, 0]";
    }
  }
}

// The controller is made without the member helper, so it holds no module. The load must then wait
// 200 ms, close its page and send no request, leaving loaded false.
TEST_F(GeneratorTest, LoadPageDataWithoutModuleClosesThePageAt200ms) {
  pushGenerator();
  auto l = std::make_shared<AiVideoDuanjuAnimeLogic>();
  backend.clearRequests();
  Task<> load = l->loadPageData();
  clock->advance(199);
  pumpFor(20);
  EXPECT_EQ(router->currentRouteName(), "/gen");
  clock->advance(1);
  ASSERT_TRUE(settleUntil([&] { return load.isDone() && router->currentRouteName() == QLatin1String("/home"); }));
  EXPECT_EQ(backend.requestCount(), 0u) << "nothing requested";
  EXPECT_FALSE(l->state.loaded);
}

// Two delays follow each other: 200 ms before the requests go out, then 300 ms until the overlay
// may show. The held load therefore shows it at 200 + 300 = 500 ms on the fake clock.
TEST_F(GeneratorTest, LoadPageDataOverlayOnlyPast300msAndOnce) {
  // Fast loads: done while the clock stands still, no overlay.
  auto fast = member<AiVideoDuanjuAnimeLogic>(kAnime);
  Task<> first = fast->loadPageData();
  // Covers the first delay only; afterwards the clock is not moved, so the overlay's 300 ms cannot
  // pass however long the replies really take.
  clock->advance(200);
  ASSERT_TRUE(pumpUntil([&] { return first.isDone(); }));
  EXPECT_TRUE(fast->state.loaded);
  EXPECT_EQ(loadingShown, 0);
  EXPECT_EQ(fast->state.toolModules.size(), 1);
  EXPECT_EQ(fast->state.hotCases.size(), 3);
  EXPECT_EQ(fast->state.hotCases[0].heroTag, "inspire-case-image-sora_dongmanduanju-801");
  // A second call does nothing.
  backend.clearRequests();
  Task<> again = fast->loadPageData();
  clock->advance(400);
  ASSERT_TRUE(pumpUntil([&] { return again.isDone(); }));
  EXPECT_EQ(backend.requestCount(), 0u);

  // A held load: the overlay comes at 300 ms and goes with the end.
  auto gate = std::make_shared<Gate>();
  const QJsonObject config = servedConfig(backend);
  backend.on("/tweetSora/commonConfig", [gate, config](const Request&) {
    Reply reply = Reply::ok(config);
    reply.gate = gate;
    return reply;
  });
  auto held = member<AiVideoDuanjuAnimeLogic>(kAnime);
  Task<> load = held->loadPageData();
  clock->advance(200);
  // The request must be seen before the clock moves on, as this shows the 200 ms are over and the
  // overlay's time has begun.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/tweetSora/commonConfig") == 1; }));
  clock->advance(299);
  EXPECT_EQ(loadingShown, 0);
  clock->advance(1);
  EXPECT_EQ(loadingShown, 1);
  EXPECT_TRUE(loadingUp);
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return load.isDone(); }));
  EXPECT_TRUE(held->state.loaded);
  EXPECT_TRUE(settleUntil([&] { return !loadingUp; })) << "the overlay goes";
  EXPECT_EQ(held->state.selectedModel.get().model_id, "m1");
}

// Without a size the two pairs differ: the video fields stay empty while the img fields read "0".
// With one, both pairs carry the same numbers as texts.
TEST(SoraSubmittedWork, SizesBecomeTexts) {
  const VideoWorksInfo sized = soraSubmittedWork("w1", {720, 1280});
  EXPECT_EQ(sized.works_id, "w1");
  EXPECT_EQ(sized.status, "0");
  EXPECT_EQ(sized.video_width, "720");
  EXPECT_EQ(sized.img_width, "720");
  EXPECT_EQ(sized.video_height, "1280");
  EXPECT_EQ(sized.img_height, "1280");
  const VideoWorksInfo bare = soraSubmittedWork("w2", {});
  EXPECT_EQ(bare.video_width, "");
  EXPECT_EQ(bare.video_height, "");
  EXPECT_EQ(bare.img_width, "0");
  EXPECT_EQ(bare.img_height, "0");
}

// Covers the whole way of a submission with a picture: upload, safety check, submit, the detail
// page taking the generator's place, and the new work in the back end's list.
TEST_F(GeneratorTest, SubmitUploadsThenSubmitsAndOpensTheWork) {
  pushGenerator();
  auto l = readyToSubmit();
  PickedImage p;
  p.path = ownPicture(720, 1280);
  p.image_width = 720;
  p.image_height = 1280;
  l->acceptPickedImage(p);
  // Both calls are made before the event loop turns, so the second meets the first still under
  // way. It has to end on its own without adding a request, which the exact path list below
  // proves.
  Task<> submit = l->submit();
  Task<> second = l->submit();  // a double tap
  ASSERT_TRUE(settleUntil([&] { return submit.isDone() && second.isDone() && opened.size() == 2; }));
  opened.erase(opened.begin());  // "/gen"
  EXPECT_EQ(pathsInOrder(), (std::vector<std::string>{"/upload/preSign", "PUT /cos", "/upload/checkImageSafety",
                                                      "/tweetSora/commonSubmit"}));
  EXPECT_EQ(text(lastBody(backend, "/upload/preSign"), "scene"), "sora");
  const QJsonObject body = lastBody(backend, "/tweetSora/commonSubmit");
  EXPECT_EQ(text(body, "type"), kAnime);
  EXPECT_TRUE(text(body, "image_url").startsWith("http")) << "the submit address";
  EXPECT_EQ(body.value("image_size").toArray(), (QJsonArray{720, 1280}));
  EXPECT_EQ(text(body, "prompt"), "雨夜的车站");
  EXPECT_EQ(text(body, "model_id"), "m1");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].route, "/aiVideoDetail");
  const VideoWorksInfo work = opened[0].args.value("artinfo").value<VideoWorksInfo>();
  EXPECT_FALSE(work.works_id.isEmpty());
  EXPECT_EQ(work.video_width, "720");
  EXPECT_EQ(work.video_height, "1280");
  EXPECT_EQ(work.status, "0");
  EXPECT_EQ(opened[0].args.value("module_info").value<ModuleInfo>().type, kAnime);
  EXPECT_EQ(opened[0].args.value("from").toString(), "");
  EXPECT_EQ(minePageTabs, std::vector<int>{0});
  // The work heads the video list and is done after three polls.
  const ApiResult list = waitFor(DioApi::instance()->request(QStringLiteral("/tweet/works"), QJsonObject{{"page", "1"}}));
  const QJsonArray works = list.data.toObject().value("list").toArray();
  ASSERT_FALSE(works.isEmpty());
  EXPECT_EQ(text(works.first().toObject(), "works_id"), work.works_id);
  QString status;
  for (int poll = 0; poll < 3; ++poll) {
    const ApiResult info =
        waitFor(DioApi::instance()->request(QStringLiteral("/tweet/worksInfo"), QJsonObject{{"works_id", work.works_id}}));
    status = text(info.data.toObject().value("info").toObject(), "status");
  }
  EXPECT_EQ(status, "2");
  // Depth 2 is "/home" and the detail page; a generator still lying under it would make 3.
  ASSERT_TRUE(settleUntil([&] { return router->depth() == 2; }));
  EXPECT_EQ(router->currentRouteName(), "/aiVideoDetail") << "the generator page was closed";
  EXPECT_FALSE(l->isSubmitting());
  EXPECT_TRUE(settleUntil([&] { return !loadingUp; })) << "the overlay goes";
}

// Walks through the points a submission can stop at. A failed upload or an unsafe picture ends it
// before commonSubmit; a back end code ends it after. Either way the form must stay, the overlay
// must go and no page may open.
TEST_F(GeneratorTest, SubmitFailures) {
  using UM = LocalBackend::UploadMode;
  // warning and toast are the last message of their kind, "" when none may appear. Code 11002
  // expects neither and is seen by the new cost question alone.
  struct Row {
    const char* name;
    bool picture;
    UM upload;
    bool unsafe;
    int code;  // 0: the submit succeeds
    QString warning;
    QString toast;
    bool submitted;
    bool asksCostAgain;
  };
  const Row rows[] = {
      {"failed upload", true, UM::Refuse, false, 0, tr_("aivideo_image_ai_video_upload_error"), "", false, false},
      {"unsafe picture", true, UM::Accept, true, 0, tr_("chat_image_unsafe"), "", false, false},
      {"11002 asks the cost again", false, UM::Accept, false, 11002, "", "", true, true},
      {"11005 a warning dialog", false, UM::Accept, false, 11005, "余额不足", "", true, false},
      {"another code a toast", false, UM::Accept, false, 10010, "", "余额不足", true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    warnings.clear();
    toasts.clear();
    backend.setUploadMode(r.upload);
    // The override answers result 0, which counts as unsafe. Other rows take it off again, so that
    // an unsafe answer does not carry over.
    if (r.unsafe)
      backend.on("/upload/checkImageSafety", [](const Request&) { return Reply::ok(QJsonObject{{"result", 0}}); });
    else
      backend.off("/upload/checkImageSafety");
    if (r.code)
      backend.on("/tweetSora/commonSubmit", [code = r.code](const Request&) { return Reply::failure(code, "余额不足"); });
    auto l = readyToSubmit();
    if (r.picture) {
      PickedImage p;
      p.path = ownPicture(600, 800);
      p.image_width = 600;
      p.image_height = 800;
      l->acceptPickedImage(p);
    }
    finish(l->submit());
    if (r.asksCostAgain) {
      ASSERT_TRUE(waitCredits(1));
    }
    // Lets a request that should not be made turn up before the exact counts are taken.
    pumpFor(20);
    EXPECT_EQ(backend.requestCount("/tweetSora/commonSubmit"), r.submitted ? 1u : 0u);
    EXPECT_EQ(backend.requestCount("/credits/check"), r.asksCostAgain ? 1u : 0u);
    EXPECT_EQ(warnings.isEmpty() ? QString() : warnings.last(), r.warning);
    EXPECT_EQ(toasts.isEmpty() ? QString() : toasts.last(), r.toast);
    EXPECT_FALSE(l->isSubmitting());
    EXPECT_TRUE(settleUntil([&] { return !loadingUp; })) << "the overlay goes";
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(l->state.postData->prompt, "雨夜的车站") << "the form stays";
    // Taken back here because rows with code 0 set no answer of their own and would inherit this
    // one.
    backend.off("/tweetSora/commonSubmit");
    backend.setUploadMode(UM::Accept);
  }
}

// Renewal replaces the post data and then settles the model: a matching id wins, otherwise the
// first model is taken, and without models the id is emptied. Arguments in the record are kept,
// even a duration of 10 for m2, which offers only 5.
TEST_F(GeneratorTest, RenewalSelectsTheModelAndKeepsTheArguments) {
  struct Row {
    const char* name;
    bool models;
    const char* modelId;
    const char* selected;
  };
  const Row rows[] = {
      {"by id", true, "m2", "m2"},
      {"no match", true, "zz", "m1"},
      {"empty id", true, "", "m1"},
      {"no models", false, "m2", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QJsonObject config = servedConfig(backend);
    if (!r.models) config.remove("gen_models");
    serveConfig(config);
    auto l = configuredAnime();
    SoraCommonPostData renew;
    renew.prompt = QStringLiteral("清晨集市");
    renew.model_id = QString::fromLatin1(r.modelId);
    renew.duration = QStringLiteral("10");
    finish(l->setRenewData(renew));
    // These are pointers, so this demands the same record and not merely an equal one.
    EXPECT_EQ(l->state.postData, l->state.renewData) << "the renew data becomes the post data";
    EXPECT_EQ(l->state.postData->model_id, r.selected);
    EXPECT_EQ(l->state.promptController.text, "清晨集市");
    EXPECT_TRUE(l->state.submitEnabled.get());
    EXPECT_EQ(l->state.postData->duration, QString("10")) << "a renewed argument stays";
    // Only m1 is asked for a default ratio: m2 offers durations alone, so there is no ratio to
    // fill in.
    if (std::string(r.selected) == "m1") {
      EXPECT_EQ(l->state.postData->aspect_ratio, QString("9:16")) << "a missing one gets the default";
    }
  }
}

// A renewed picture is fetched for display but keeps its address, and submit sends that address in
// place of a new upload. After removal both the address and the sizes must be gone.
TEST_F(GeneratorTest, RenewedPictureIsNotUploadedAgainAndRemovingItDropsIt) {
  auto l = readyToSubmit();
  const QString url = QString::fromStdString(backend.baseUrl()) + QStringLiteral("drawn/renew.png?w=640&h=960");
  SoraCommonPostData renew;
  renew.prompt = QStringLiteral("雨夜");
  renew.image_url = url;
  finish(l->setRenewData(renew));
  ASSERT_TRUE(settleUntil([&] { return !l->state.pickedImage.get().path.isEmpty(); }));
  EXPECT_FALSE(l->state.imageDownloading.get());
  EXPECT_EQ(l->state.pickedImage.get().image, url);
  EXPECT_EQ(l->state.pickedImage.get().image_width, 640);
  backend.clearRequests();
  finish(l->submit());
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u) << "no second upload";
  EXPECT_EQ(text(lastBody(backend, "/tweetSora/commonSubmit"), "image_url"), url);
  EXPECT_EQ(lastBody(backend, "/tweetSora/commonSubmit").value("image_size").toArray(), (QJsonArray{640, 960}));

  // Removed: the next submit goes without a picture.
  auto again = readyToSubmit();
  finish(again->setRenewData(renew));
  ASSERT_TRUE(settleUntil([&] { return !again->state.pickedImage.get().path.isEmpty(); }));
  again->removePicture();
  backend.clearRequests();
  finish(again->submit());
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
  EXPECT_EQ(text(lastBody(backend, "/tweetSora/commonSubmit"), "image_url"), "");
  EXPECT_EQ(lastBody(backend, "/tweetSora/commonSubmit").value("image_size").toArray(), (QJsonArray{0, 0}));
}

// A renew picture that cannot be fetched (or is no picture) leaves the cell empty, and nothing
// of it is sent: not the renew address, not the sizes of the picture picked before.
TEST_F(GeneratorTest, ARenewPictureThatCannotBeFetchedLeavesTheCellEmpty) {
  // Answers well and claims to be an image, so this row fails on the content, while the missing
  // file fails on the fetch.
  backend.on("/drawn/text.png", [](const Request&) { return Reply::raw("not a picture", "image/png"); });
  const std::string base = backend.baseUrl();
  const QString rows[] = {QString::fromStdString(base + "static/none/missing.png"),
                          QString::fromStdString(base + "drawn/text.png")};
  for (const QString& url : rows) {
    SCOPED_TRACE(url.toStdString());
    auto l = readyToSubmit();
    // An earlier picture with other sizes goes first. A leftover in the submit would then show
    // where it came from: 720 x 1280 from this picture, 640 x 960 from the renew record.
    PickedImage earlier;
    earlier.path = ownPicture(720, 1280);
    earlier.image_width = 720;
    earlier.image_height = 1280;
    l->acceptPickedImage(earlier);
    SoraCommonPostData renew;
    renew.prompt = QStringLiteral("雨夜");
    renew.image_url = url;
    renew.image_size = {640, 960};
    LogCapture logs;
    finish(l->setRenewData(renew));
    // The flag is also false before a download begins, so the log line is needed to know that one
    // has failed.
    ASSERT_TRUE(settleUntil([&] { return !l->state.imageDownloading.get() && logs.contains("logic download error "); }));
    EXPECT_EQ(l->state.pickedImage.get(), PickedImage()) << "no path, no address, no old sizes";
    backend.clearRequests();
    finish(l->submit());
    EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
    const QJsonObject body = lastBody(backend, "/tweetSora/commonSubmit");
    EXPECT_EQ(text(body, "image_url"), "") << "the renew address is not sent back";
    EXPECT_EQ(body.value("image_size").toArray(), (QJsonArray{0, 0}));
  }
}

// A renew address comes from data, so it must not reach files on this machine. The rows try the
// app's own folder, a path outside it, the file scheme and a system path; none may be taken as the
// picture or uploaded.
TEST_F(GeneratorTest, ARenewImageUrlNamingALocalFileIsNeverRead) {
  const QString inside = ownPicture(600, 800);
  const QString outside = userPicture(600, 800);
  const QString rows[] = {inside, outside, QStringLiteral("file://") + outside, QStringLiteral("/etc/hostname")};
  for (const QString& url : rows) {
    SCOPED_TRACE(url.toStdString());
    auto l = readyToSubmit();
    SoraCommonPostData renew;
    renew.prompt = QStringLiteral("雨夜");
    renew.image_url = url;
    finish(l->setRenewData(renew));
    pumpFor(30);
    EXPECT_FALSE(l->state.imageDownloading.get());
    EXPECT_TRUE(l->state.pickedImage.get().path.isEmpty()) << "the file was not taken";
    EXPECT_EQ(l->state.pickedImage.get().image_width, 0);
    finish(l->submit());
    EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u) << "nothing uploaded";
  }
  // Removing a picture deletes its file in the app's own folder, so a path taken over from the
  // record could have cost the file.
  EXPECT_TRUE(QFileInfo::exists(inside)) << "nor deleted";
}

// The examples page hands back JSON text under renew_data. A readable record is applied like a
// renewal; anything else must leave the form as it was.
TEST_F(GeneratorTest, ExamplesListResults) {
  auto l = configuredAnime();
  SoraCommonPostData example;
  example.prompt = QStringLiteral("示例");
  example.model_id = QStringLiteral("m2");
  example.duration = QStringLiteral("5");
  const QString json = json::compactText(example.toJson());
  finish(l->onExamplesReturned(QVariantMap{{"renew_data", json}}));
  EXPECT_EQ(l->state.postData->prompt, "示例");
  EXPECT_EQ(l->state.selectedModel.get().model_id, "m2");
  EXPECT_EQ(l->state.postData, l->state.renewData);

  const SoraCommonPostDataPtr before = l->state.postData;
  // In order: no result, a result without the key, broken JSON, JSON that is no object, and a
  // record whose duration is a number and not a text.
  const QVariant unchanged[] = {QVariant(), QVariantMap{{"other", "x"}}, QVariantMap{{"renew_data", "{oops"}},
                                QVariantMap{{"renew_data", "[1,2]"}}, QVariantMap{{"renew_data", R"({"duration":5})"}}};
  for (const QVariant& v : unchanged) {
    finish(l->onExamplesReturned(v));
    // Compares pointers, so replacing the record with an equal copy would fail as well.
    EXPECT_EQ(l->state.postData, before) << v.toMap().value("renew_data").toString().toStdString();
  }
}

// The outer controller finds the two tab controllers in the registry, so both are put there first.
// The module type picks the tab, 0 for the live one and 1 for the anime one, and only that tab's
// form may change.
TEST_F(GeneratorTest, ShortDramaRoutesTheExampleToTheTabShown) {
  auto live = registry().put(std::make_shared<AiVideoDuanjuLiveLogic>());
  auto anime = registry().put(std::make_shared<AiVideoDuanjuAnimeLogic>());
  auto drama = std::make_shared<AiVideoDuanjuLogic>();
  SoraCommonPostData example;
  example.prompt = QStringLiteral("真人");
  const QVariantMap result{{"renew_data", json::compactText(example.toJson())}};
  ModuleInfo liveModule;
  liveModule.type = QStringLiteral("sora_zhenrenduanju");
  finish(drama->onExamplesReturned(result, liveModule));
  EXPECT_EQ(drama->state.tabIndex.get(), 0);
  EXPECT_EQ(live->state.postData->prompt, "真人");
  EXPECT_EQ(anime->state.postData->prompt, "");
  example.prompt = QStringLiteral("动漫");
  ModuleInfo animeModule;
  animeModule.type = kAnime;
  finish(drama->onExamplesReturned(QVariantMap{{"renew_data", json::compactText(example.toJson())}}, animeModule));
  EXPECT_EQ(drama->state.tabIndex.get(), 1);
  EXPECT_EQ(anime->state.postData->prompt, "动漫");
  // The registry is not this test's own, so both are taken out again.
  registry().remove<AiVideoDuanjuLiveLogic>();
  registry().remove<AiVideoDuanjuAnimeLogic>();
}

// Checks both ends of a jump: the route carries the record as a JSON object, and the pages'
// start-up reads the same arguments back. The outer controller gets its tab from them, the tab's
// controller its record and module.
TEST_F(GeneratorTest, AJumpsRenewDataIsItsRecordsMap) {
  SoraCommonPostData record;
  record.prompt = QStringLiteral("重逢");
  record.model_id = QStringLiteral("m2");
  record.image_size = {720, 1280};
  record.duration = QStringLiteral("5");
  ModuleInfo anime;
  anime.type = kAnime;
  jumpToShortDrama(anime, [] {}, record);
  ASSERT_TRUE(settleUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened[0].route, "/aiVideoDuanju");
  EXPECT_EQ(opened[0].args.value("renew_data").value<QJsonObject>(), record.toJson());
  // The pages' start-up reads it back as the record.
  AiVideoDuanjuLogic drama;
  drama.takeRouteArgs(opened[0].args);
  EXPECT_EQ(drama.state.tabIndex.get(), 1);
  auto tab = std::make_shared<AiVideoDuanjuAnimeLogic>();
  tab->takeRouteArgs(opened[0].args);
  ASSERT_TRUE(tab->state.renewData);
  EXPECT_EQ(*tab->state.renewData, record);
  EXPECT_EQ(tab->state.moduleInfo->type, kAnime);
}

// Walks one controller through its picture steps: a size at the limit, one below it, an empty crop
// and the removal. Each later step checks against the file saved by the first.
TEST_F(GeneratorTest, PicturesMinimumSideAndCrop) {
  auto l = configuredAnime();  // pixel.min 512, crop ratios
  ASSERT_EQ(l->state.minImageSide, 512);
  // 512 equals the minimum and passes, so the limit itself is allowed; 511 below is the first to
  // fail.
  finish(sorapicture::acceptPicture(l, jpegOf(512, 700)));
  EXPECT_EQ(l->state.pickedImage.get().image_width, 512);
  EXPECT_EQ(l->state.postData->image_size, (QList<int>{512, 700}));
  const QString saved = l->state.pickedImage.get().path;
  EXPECT_TRUE(QFileInfo(saved).fileName().contains(QRegularExpression("^\\d+_crop\\.jpg$"))) << saved.toStdString();
  EXPECT_EQ(QFileInfo(saved).absolutePath(), QFileInfo(imageCacheDir()).absoluteFilePath());

  warnings.clear();
  finish(sorapicture::acceptPicture(l, jpegOf(511, 700)));
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_EQ(warnings[0], QString(tr_("global_image_limit_min")).replace("####", "512"));
  EXPECT_EQ(l->state.pickedImage.get().path, saved) << "the earlier picture stays";

  // With crop ratios a picked file goes to the crop sheet; a crop without bytes changes nothing.
  Task<> picked = sorapicture::onPicturePicked(l, LocalFile::own(userPicture(800, 800)));
  ASSERT_TRUE(settleUntil([&] {
    for (QWidget* w : window->findChildren<QWidget*>())
      if (dynamic_cast<ImageCropSheet*>(w)) return true;
    return false;
  }));
  bool closes = false;
  // No bytes stand for a crop that gave nothing: the sheet may close, which the true result says,
  // but the picture stays.
  Task<bool> crop = sorapicture::onCropDone(l, QStringLiteral("9:16"), std::nullopt);
  ASSERT_TRUE(settleUntil([&] { return crop.isDone(); }));
  closes = crop.result();
  EXPECT_TRUE(closes);
  EXPECT_EQ(l->state.pickedImage.get().path, saved);
  router->back();
  settleUntil([&] { return picked.isDone(); }, 3000);

  sorapicture::removePicture(l);
  EXPECT_FALSE(QFileInfo::exists(saved)) << "the own file is deleted";
  EXPECT_TRUE(l->state.postData->image_size.isEmpty() || l->state.postData->image_size == (QList<int>{0, 0}));
  EXPECT_EQ(l->state.pickedImage.get(), PickedImage());
}

// Each row breaks the shape of one reply and names the log line expected. The load has to catch
// the error where it reads that part, log it and still finish, so one bad reply does not keep the
// page from loading.
TEST_F(GeneratorTest, BadInputIsLoggedAndDropped) {
  struct Row {
    const char* name;
    const char* path;
    QJsonValue data;
    const char* logged;
  };
  const Row rows[] = {
      {"config a list", "/tweetSora/commonConfig", QJsonArray{1}, "AiVideoDuanjuAnime _fetchData error"},
      {"config a text", "/tweetSora/commonConfig", QJsonValue("x"), "AiVideoDuanjuAnime _fetchData error"},
      {"pixel a number", "/tweetSora/commonConfig", QJsonObject{{"pixel", 5}}, "AiVideoDuanjuAnime _fetchData error"},
      {"prompt_length a text", "/tweetSora/commonConfig", QJsonObject{{"prompt_length", "5"}},
       "AiVideoDuanjuAnime _fetchData error"},
      {"pixel min a text", "/tweetSora/commonConfig", QJsonObject{{"pixel", QJsonObject{{"min", "512"}}}},
       "AiVideoDuanjuAnime _fetchData error"},
      {"prompt example no map", "/tweetSora/commonConfig", QJsonObject{{"prompt_example", QJsonArray{1}}},
       "AiVideoDuanjuAnime _updateDisplayPrompt"},
      {"model args a list", "/tweetSora/commonConfig",
       QJsonObject{{"gen_models", QJsonArray{QJsonObject{{"model_id", "a"}, {"args", QJsonArray()}}}}},
       "AiVideoDuanjuAnime _updateDisplaySizes"},
      {"model no map", "/tweetSora/commonConfig", QJsonObject{{"gen_models", QJsonArray{"a"}}},
       "AiVideoDuanjuAnime _updateDisplaySizes"},
      {"case not a list", "/tweet/hotCase", QJsonObject{{"case", QJsonObject()}}, "获取热门示例 error"},
      {"case entry no map", "/tweet/hotCase", QJsonObject{{"case", QJsonArray{1}}}, "获取热门示例 error"},
      {"tool module entry no map", "/tweet/toolModule", QJsonObject{{"list", QJsonArray{"x"}}}, "获取工具模块 error"},
      {"tool module entry of a wrong type", "/tweet/toolModule", QJsonObject{{"list", QJsonArray{QJsonObject{{"title", 5}}}}},
       "获取工具模块 error"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const QJsonValue data = r.data;
    backend.on(r.path, [data](const Request&) { return Reply::ok(data); });
    // Starts before the controller is made and lasts one row, so a line from an earlier row cannot
    // satisfy this one.
    LogCapture logs;
    auto l = member<AiVideoDuanjuAnimeLogic>(kAnime);
    Task<> load = l->loadPageData();
    clock->advance(200);
    ASSERT_TRUE(settleUntil([&] { return load.isDone(); }));
    EXPECT_TRUE(logs.contains(QString::fromUtf8(r.logged)));
    EXPECT_TRUE(l->state.loaded) << "the page still loads";
    // The second half lets the hotCase and toolModule rows through: their configuration is the
    // stock one and does select a model.
    EXPECT_TRUE(l->state.selectedModel.get().model_id.isEmpty() || std::string(r.path) != "/tweetSora/commonConfig");
    backend.off(r.path);
  }

  // Renew data of the wrong shape on the route: dropped, logged.
  LogCapture logs;
  auto l = member<AiVideoDuanjuAnimeLogic>(kAnime);
  RouteArgs args;
  args.insert("module_info", QVariant::fromValue(*l->state.moduleInfo));
  // duration must be a text, so the number 5 makes the whole record unreadable and not just that
  // field.
  args.insert("renew_data", QVariant::fromValue(QJsonObject{{"duration", 5}}));
  l->takeRouteArgs(args);
  EXPECT_FALSE(l->state.renewData);
  EXPECT_TRUE(logs.contains("AiVideoDuanjuAnime logic renewData error"));

  // Submit data as a list, or without works_id, or a works_id that is no text: no page opens.
  const QJsonValue answers[] = {QJsonArray{QJsonObject{{"works_id", "w"}}}, QJsonObject{{"id", "w"}},
                                QJsonObject{{"works_id", 7}}};
  for (const QJsonValue& a : answers) {
    backend.on("/tweetSora/commonSubmit", [a](const Request&) { return Reply::ok(a); });
    auto s = readyToSubmit();
    finish(s->submit());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(s->isSubmitting());
    EXPECT_TRUE(settleUntil([&] { return !loadingUp; })) << "the overlay goes";
  }
}

// onInit is called on controllers that were given no module, and each must log that under its own
// name.
TEST_F(GeneratorTest, StartHookLogsTheModuleItHolds) {
  struct Row {
    std::function<std::shared_ptr<Logic>()> make;
    const char* line;
  };
  const Row rows[] = {
      {[] { return std::make_shared<AiVideoDuanjuAnimeLogic>(); }, "AiVideoDuanjuAnime logic module null"},
      {[] { return std::make_shared<AiVideoDuanjuLiveLogic>(); }, "AiVideoDuanjuLive logic module null"},
      {[] { return std::make_shared<AiVideoImageAiDaihuoLogic>(); }, "AiVideoImageAiDaihuo logic module null"},
      {[] { return std::make_shared<AiVideoImageAiMendianLogic>(); }, "AiVideoImageAiMendian logic module null"},
  };
  for (const Row& r : rows) {
    LogCapture logs;
    auto l = r.make();
    l->onInit();
    EXPECT_TRUE(logs.contains(QString::fromUtf8(r.line))) << r.line;
  }
}

// The title tells the user which picture failed. It follows the warning in full-width brackets,
// and an empty title adds no brackets. A failed upload yields "" in place of an address.
TEST_F(GeneratorTest, TitledUploadNamesThePictureInItsWarnings) {
  using UM = LocalBackend::UploadMode;
  struct Row {
    const char* name;
    UM upload;
    bool unsafe;
    const char* title;
    QString warning;
  };
  const Row rows[] = {
      {"refused PUT, titled", UM::Refuse, false, "首帧", tr_("aivideo_image_ai_video_upload_error") + "（首帧）"},
      {"unsafe, titled", UM::Accept, true, "尾帧", tr_("chat_image_unsafe") + "（尾帧）"},
      {"unsafe, no title", UM::Accept, true, "", tr_("chat_image_unsafe")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    warnings.clear();
    backend.setUploadMode(r.upload);
    if (r.unsafe)
      backend.on("/upload/checkImageSafety", [](const Request&) { return Reply::ok(QJsonObject{{"result", 0}}); });
    else
      backend.off("/upload/checkImageSafety");
    PickedImage p;
    p.path = ownPicture(600, 800);
    Task<QString> upload = uploadSoraImageTitled(p, QString::fromUtf8(r.title));
    ASSERT_TRUE(settleUntil([&] { return upload.isDone(); }));
    EXPECT_EQ(upload.result(), "");
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_EQ(warnings.last(), r.warning);
  }
  // A picture outside the temporary folder is never read.
  backend.setUploadMode(UM::Accept);
  backend.clearRequests();
  PickedImage outside;
  outside.path = userPicture(600, 800);
  // The file lies outside the folder the upload accepts, so it is refused before the first
  // request, preSign.
  Task<QString> refused = uploadSoraImageTitled(outside);
  ASSERT_TRUE(settleUntil([&] { return refused.isDone(); }));
  EXPECT_EQ(refused.result(), "");
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
}
