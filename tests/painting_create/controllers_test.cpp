// The two tabs' controllers: what the configuration sets, the submit checks, renew data
// (into the third style group too), one request for a double tap, the picture steps.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include "app/backend/api_result.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/painting/paint_image2image_logic.h"
#include "app/features/painting/paint_text2image_logic.h"
#include "app/media/temp_folder.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "tests/painting_create/paint_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Only the type is filled in; the rest of the module keeps its defaults.
ModuleInfo moduleOf(const char* type) {
  ModuleInfo m;
  m.type = QString::fromLatin1(type);
  return m;
}

// The controllers talk to the fixture's local backend, whose request log is what most checks here
// count. Time comes from two sources: `clock` is advanced by hand, while pumpFor() and pumpUntil()
// let the event loop deliver replies.
class PaintControllerTest : public PaintFixture {
 protected:
  // Registers the controller with a module, runs its start and waits for the loads.
  template <class L>
  std::shared_ptr<L> open(const char* type) {
    // The registry keeps the controller under its type. A test that needs a fresh one of the same
    // type has to remove the old one first.
    auto logic = registry().put<L>(std::make_shared<L>());
    logic->state.moduleInfo = moduleOf(type);
    // Counted before the start because a test may open a second controller after the first has
    // already sent its requests.
    const size_t before = backend.requestCount();
    Task<> load = logic->loadPageData();
    // Stops one millisecond short of the delay, then gives a request sent too early the chance to
    // arrive before the count is compared.
    clock->advance(199);
    pumpFor(20);
    EXPECT_EQ(backend.requestCount(), before) << "nothing is asked before 200 ms";
    clock->advance(1);
    EXPECT_TRUE(pumpUntil([&] { return load.isDone(); }));
    // The credits are waited for separately, as the load may be done before they are known. A test
    // whose backend gives no positive cost cannot use open(), because this wait would fail.
    EXPECT_TRUE(pumpUntil([&] { return logic->state.credits.credits > 0; }));
    return logic;
  }
};

// Every default must land in two places: in the selection the page shows and in the post data that
// is submitted. The module's type also has to reach the requests for the example list and the
// credits.
TEST_F(PaintControllerTest, TheConfigurationSelectsTheFirstSizeAndModelAndReadsTheSections) {
  auto i2i = open<AiPaintImage2ImageLogic>("image2image");
  const AiPaintImage2ImageState& s = i2i->state;
  EXPECT_EQ(s.selectedSize.get().size_id, "1");
  EXPECT_EQ(s.postData.size_id, "1");
  EXPECT_EQ(s.selectedModel.get().model, "model_sd");
  EXPECT_EQ(s.postData.model, "model_sd");
  EXPECT_EQ(s.minSide, 256);
  EXPECT_EQ(s.cropRatios, (QStringList{"0", "1:1", "3:4", "4:3", "9:16", "16:9"}));
  EXPECT_FALSE(s.placeholder.isEmpty());
  EXPECT_EQ(s.promptExamples.size(), 3);
  ASSERT_FALSE(s.hotCases.isEmpty());
  EXPECT_EQ(s.hotCases.first().heroTag, "inspire-case-frames-image2image-701");
  EXPECT_EQ(s.credits.credits, 20);
  const auto hot = backend.lastRequest("/tweet/hotCase");
  ASSERT_TRUE(hot);
  EXPECT_EQ(hot->bodyObject().value("type").toString(), "image2image");
  EXPECT_EQ(hot->bodyObject().value("page").toString(), "1");
  // The cost asked for is that of image to image's selected model, `model_sd`, so this request
  // depends on the model having been chosen first.
  const auto cost = backend.lastRequest("/credits/check");
  EXPECT_EQ(cost->bodyObject().value("credits_type").toString(), "draw_sd");

  auto t2i = open<AiPaintText2ImageLogic>("text2image");
  EXPECT_EQ(t2i->state.styleGroups, (QStringList{"热门", "插画", "艺术", "摄影"}));
  // One tab for each style group; the two must stay equal in number, since a tab's index names its
  // group.
  EXPECT_EQ(t2i->state.styleTabs->length(), 4);
  EXPECT_EQ(t2i->state.selectedGroup, "热门");
  EXPECT_EQ(t2i->state.selectedStyle.get().style_id, "hot1");
  EXPECT_TRUE(t2i->state.styleShown);
}

// Does not go through open(), which would set a module and then wait for credits that are never
// asked for. The load still has to finish once the 200 ms are over.
TEST_F(PaintControllerTest, ATabOpenedWithoutAModuleAsksNothing) {
  auto logic = registry().put<AiPaintText2ImageLogic>(std::make_shared<AiPaintText2ImageLogic>());
  Task<> load = logic->loadPageData();
  clock->advance(200);
  EXPECT_TRUE(pumpUntil([&] { return load.isDone(); }));
  pumpFor(50);
  EXPECT_EQ(backend.requestCount(), 0u);
}

// The starting row is complete, and the others each take something away. A missing size blocks the
// form only while sizes are offered.
TEST_F(PaintControllerTest, ImageToImageSubmitCheckTable) {
  auto logic = registry().put<AiPaintImage2ImageLogic>(std::make_shared<AiPaintImage2ImageLogic>());
  struct Row {
    const char* name;
    const char* prompt;
    bool sizesShown;
    const char* size;
    const char* model;
    const char* path;
    bool expected;
  };
  const Row rows[] = {
      {"complete", "p", true, "1", "m", "/tmp/a.jpg", true},
      {"no prompt", "", true, "1", "m", "/tmp/a.jpg", false},
      {"no size while sizes are offered", "p", true, "", "m", "/tmp/a.jpg", false},
      {"no size and none offered", "p", false, "", "m", "/tmp/a.jpg", true},
      {"no model", "p", true, "1", "", "/tmp/a.jpg", false},
      {"no picture", "p", true, "1", "m", "", false},
  };
  for (const Row& r : rows) {
    AiPaintImage2ImageState& s = logic->state;
    // Cleared in each row, so the picture's size checked at the end must have been written again
    // for this row and cannot be left from the one before.
    s.postData = {};
    s.postData.prompt = r.prompt;
    s.postData.size_id = r.size;
    s.postData.model = r.model;
    s.sizesShown = r.sizesShown;
    PickedImage picked;
    picked.path = r.path;
    picked.image_width = 640;
    picked.image_height = 480;
    s.pickedImage.set(picked);
    // The answer is both returned and stored in `canSubmit`, which the page watches; the two must
    // not differ.
    EXPECT_EQ(logic->checkCanSubmit(), r.expected) << r.name;
    EXPECT_EQ(s.canSubmit.get(), r.expected) << r.name;
    // A row with a path must also have the picked picture's width and height copied to the post
    // data, in that order.
    if (*r.path) EXPECT_EQ(s.postData.image_size, (QList<qint64>{640, 480})) << r.name;
  }
}

// A style is needed only with a model that uses styles: `model_sd` without one is refused, while
// `model_flux` passes. Unlike on the image tab, a size is required even when none is offered.
TEST_F(PaintControllerTest, TextToImageSubmitCheckTable) {
  auto logic = registry().put<AiPaintText2ImageLogic>(std::make_shared<AiPaintText2ImageLogic>());
  struct Row {
    const char* name;
    const char* prompt;
    bool sizesShown;
    const char* size;
    const char* model;
    const char* style;
    bool expected;
  };
  const Row rows[] = {
      {"complete without a style", "p", true, "1", "model_flux", "", true},
      {"style model without a style", "p", true, "1", "model_sd", "", false},
      {"style model with a style", "p", true, "1", "model_sd", "s1", true},
      {"no size, none offered: still required", "p", false, "", "model_flux", "", false},
      {"no prompt", "", true, "1", "model_flux", "", false},
      {"no model", "p", true, "1", "", "", false},
  };
  for (const Row& r : rows) {
    AiPaintText2ImageState& s = logic->state;
    // Filled by position: prompt, style, size, model. Reordering the fields of the post data would
    // silently swap values here, as they are given as plain texts.
    s.postData = {r.prompt, r.style, r.size, r.model};
    s.sizesShown = r.sizesShown;
    EXPECT_EQ(logic->checkCanSubmit(), r.expected) << r.name;
    EXPECT_EQ(s.canSubmit.get(), r.expected) << r.name;
  }
}

// The style `art3` belongs to the third of the four groups, so the tab index becomes 2. No time
// passes between the call and the checks, so the tabs have to jump there and not animate; an
// animation would leave them on the way.
TEST_F(PaintControllerTest, RenewDataInTheThirdStyleGroupMovesTheTabsThereAtOnce) {
  auto logic = open<AiPaintText2ImageLogic>("text2image");
  logic->applyRenewData({QStringLiteral("雪山"), QStringLiteral("art3"), QStringLiteral("3"),
                         QStringLiteral("model_sd")});
  const AiPaintText2ImageState& s = logic->state;
  EXPECT_EQ(s.styleTabs->index(), 2);
  EXPECT_TRUE(s.styleTabs->isAtRest());
  EXPECT_EQ(s.selectedGroup, "艺术");
  EXPECT_EQ(s.selectedStyle.get().style_id, "art3");
  EXPECT_EQ(s.postData.style_id, "art3");
  EXPECT_EQ(s.selectedSize.get().size_id, "3");
  EXPECT_EQ(s.promptText.get(), "雪山");
  EXPECT_TRUE(s.canSubmit.get());

  // Another group tab selects that group's first style.
  s.styleTabs->animateTo(1);
  // Gives the tab animation time to finish; the group's first style is expected as selected after
  // that.
  settle(250);
  EXPECT_EQ(s.selectedGroup, "插画");
  EXPECT_EQ(s.selectedStyle.get().style_id, "ill1");

  // A style no longer offered: none selected, the renew's id stays in the post data.
  logic->applyRenewData({QStringLiteral("x"), QStringLiteral("gone"), QStringLiteral("1"),
                         QStringLiteral("model_sd")});
  // The selection is empty although the post data names a style, so the two may differ after renew
  // data. Code that submits must not assume that a style id in the post data is one on offer.
  EXPECT_EQ(s.selectedStyle.get().style_id, "");
  EXPECT_EQ(s.postData.style_id, "gone");
}

// The style is blanked only in the request. The post data keeps `hot1`, so the user's choice is
// still there if a model with styles is selected again.
TEST_F(PaintControllerTest, ANonStyleModelSendsAnEmptyStyle) {
  auto logic = open<AiPaintText2ImageLogic>("text2image");
  logic->setPromptText(QStringLiteral("城市"));
  // The second configured model, `model_flux`, which hides the styles.
  logic->selectModel(logic->state.models.at(1));
  EXPECT_FALSE(logic->state.styleShown);
  EXPECT_EQ(logic->state.postData.style_id, "hot1");
  logic->submit();
  ASSERT_TRUE(waitAnswered("/draw/text2imageSubmit", 1));
  const auto sent = backend.lastRequest("/draw/text2imageSubmit");
  EXPECT_EQ(sent->bodyObject().value("style_id").toString(), "");
  EXPECT_EQ(sent->bodyObject().value("model").toString(), "model_flux");
}

// The second submit() comes while the first is still running and must be dropped without a
// request. Image to image has more steps to guard: one pre-sign, a safety check and the submission
// itself.
TEST_F(PaintControllerTest, ADoubleTapSendsOneRequestOnEachTab) {
  auto t2i = open<AiPaintText2ImageLogic>("text2image");
  t2i->setPromptText(QStringLiteral("城市"));
  ASSERT_TRUE(t2i->state.canSubmit.get());
  t2i->submit();
  t2i->submit();
  ASSERT_TRUE(waitAnswered("/draw/text2imageSubmit", 1));
  // Leaves time for a second request to show up; without the wait the count could be read before
  // it arrives.
  pumpFor(200);
  EXPECT_EQ(backend.requestCount("/draw/text2imageSubmit"), 1u);
  // The guard has to be released at the end, or the form would stay blocked after its first
  // submission.
  EXPECT_FALSE(t2i->isSubmitting());

  auto i2i = open<AiPaintImage2ImageLogic>("image2image");
  i2i->setPromptText(QStringLiteral("油画"));
  // Setting a picture takes several event loop turns, so the form cannot be submitted until this
  // task is done.
  Task<> picked = i2i->setPickedPicture(jpegOfSize(800, 600));
  ASSERT_TRUE(pumpUntil([&] { return picked.isDone(); }));
  ASSERT_TRUE(i2i->state.canSubmit.get());
  i2i->submit();
  i2i->submit();
  ASSERT_TRUE(waitAnswered("/draw/image2imageSubmit", 1));
  pumpFor(200);
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 1u);
  EXPECT_EQ(backend.requestCount("/draw/image2imageSubmit"), 1u);
  const auto sent = backend.lastRequest("/draw/image2imageSubmit");
  const auto safety = backend.lastRequest("/upload/checkImageSafety");
  ASSERT_TRUE(safety);
  EXPECT_EQ(safety->bodyObject().value("scene").toString(), "draw");
  // The address that was checked must be the very one submitted, and the size must be that of the
  // 800 x 600 picture.
  EXPECT_EQ(sent->bodyObject().value("image_url").toString(),
            safety->bodyObject().value("image_url").toString());
  EXPECT_EQ(sent->bodyObject().value("image_size").toArray(), (QJsonArray{800, 600}));
}

TEST_F(PaintControllerTest, AnUnsafePictureEndsTheSubmissionBeforeTheSubmitRequest) {
  // Replaces the backend's standard answer. A `result` of 0 is the refusal, delivered in a
  // successful reply, so the reply's success alone does not mean that the picture passed.
  backend.on("/upload/checkImageSafety", [](const Request&) {
    QJsonObject data;
    data.insert("result", 0);
    return Reply::ok(data);
  });
  auto i2i = open<AiPaintImage2ImageLogic>("image2image");
  i2i->setPromptText(QStringLiteral("油画"));
  Task<> picked = i2i->setPickedPicture(jpegOfSize(800, 600));
  ASSERT_TRUE(pumpUntil([&] { return picked.isDone(); }));
  Task<> submitted = i2i->submit();
  ASSERT_TRUE(pumpUntil([&] { return submitted.isDone(); }));
  EXPECT_EQ(warningMessage().get(), tr_("chat_image_unsafe"));
  // The order of the steps matters: the submission may go out only after the check has answered
  // well.
  EXPECT_EQ(backend.requestCount("/draw/image2imageSubmit"), 0u);
  EXPECT_FALSE(i2i->isSubmitting());
  // A refused picture leaves no address behind, so a later attempt cannot take it for one already
  // uploaded.
  EXPECT_EQ(i2i->state.postData.image_url, "");
}

// The pre-sign answer names where the picture is sent. The first row, a plain refusal, sets the
// expected outcome, and the others must end the same way: the upload warning, no PUT, no safety
// check and no submission.
TEST_F(PaintControllerTest, AnUploadAddressThatIsNoWebAddressFailsAsARefusedPreSignAndWritesNothing) {
  const QString victim = QDir(appTempDir()).filePath("victim.txt");
  const QByteArray kept("the user's own file\n");
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kept);
  }
  // Points at an existing file with known content. Qt's network access can write to a file:
  // address as well, so using the answer as it stands would replace that content.
  const QString victimUrl = QUrl::fromLocalFile(victim).toString();
  struct Row {
    const char* name;
    Reply answer;
  };
  const Row rows[] = {
      {"a refused pre-sign", Reply::failure(10003, "参数错误")},
      {"a file: address", Reply::ok(QJsonObject{{"upload_url", victimUrl}, {"submit_url", "http://x.example/a.jpg"}})},
      {"a web scheme without a host",
       Reply::ok(QJsonObject{{"upload_url", "http:///cos/a.jpg"}, {"submit_url", "http://x.example/a.jpg"}})},
      {"another scheme", Reply::ok(QJsonObject{{"upload_url", "ftp://x.example/a.jpg"}, {"submit_url", "http://x.example/a.jpg"}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    backend.on("/upload/preSign", [answer = row.answer](const Request&) { return answer; });
    // Starts the counts from zero for this row.
    backend.clearRequests();
    // The expected warning is the same in each row, so a text left from the previous one would
    // pass the check without a new failure.
    warningMessage().set(QString());
    auto i2i = open<AiPaintImage2ImageLogic>("image2image");
    i2i->setPromptText(QStringLiteral("油画"));
    Task<> picked = i2i->setPickedPicture(jpegOfSize(800, 600));
    ASSERT_TRUE(pumpUntil([&] { return picked.isDone(); }));
    Task<> submitted = i2i->submit();
    ASSERT_TRUE(pumpUntil([&] { return submitted.isDone(); }));
    EXPECT_EQ(warningMessage().get(), tr_("aivideo_image_ai_video_upload_error"));
    EXPECT_EQ(backend.requestCount("/upload/checkImageSafety"), 0u);
    EXPECT_EQ(backend.requestCount("/draw/image2imageSubmit"), 0u);
    size_t puts = 0;
    // Counted by method over all requests, because the upload's path is chosen by the answer and
    // cannot be asked for by name.
    for (const Request& r : backend.requests()) puts += r.method == "PUT";
    EXPECT_EQ(puts, 0u);
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kept) << "byte for byte";
    // The next row calls open() for the same type and must get a controller without this row's
    // picture and prompt.
    registry().remove<AiPaintImage2ImageLogic>();
  }
}

// Both sides have to reach the minimum: 500 x 800 fails at 512 because of its width, while 600 x
// 800 passes.
TEST_F(PaintControllerTest, APictureBelowTheSmallestSideIsRefusedAndRemovingOneDisablesTheForm) {
  auto i2i = open<AiPaintImage2ImageLogic>("image2image");
  // Set after open(), since loading the configuration writes its own minimum, 256, into this
  // field.
  i2i->state.minSide = 512;
  i2i->setPromptText(QStringLiteral("油画"));
  Task<> small = i2i->setPickedPicture(jpegOfSize(500, 800));
  ASSERT_TRUE(pumpUntil([&] { return small.isDone(); }));
  EXPECT_TRUE(warningMessage().get().contains("512")) << warningMessage().get().toStdString();
  // The message text carries a placeholder for the number, which must have been replaced.
  EXPECT_FALSE(warningMessage().get().contains("####"));
  EXPECT_TRUE(i2i->state.pickedImage.get().path.isEmpty());

  Task<> fine = i2i->setPickedPicture(jpegOfSize(600, 800));
  ASSERT_TRUE(pumpUntil([&] { return fine.isDone(); }));
  EXPECT_TRUE(i2i->state.canSubmit.get());
  // The form works on a cropped copy, not on the file that was handed in.
  EXPECT_TRUE(i2i->state.pickedImage.get().path.endsWith("_crop.jpg"));
  i2i->removePicture();
  EXPECT_FALSE(i2i->state.canSubmit.get());
  // Removing the picture has to clear its size too, or the post data would describe a picture that
  // is gone.
  EXPECT_TRUE(i2i->state.postData.image_size.isEmpty());
}

// Renew data carries the picture as plain text. A local path is ignored, whether it lies in the
// system or in the app's temporary folder; a web address is downloaded for display and then
// submitted as it is.
TEST_F(PaintControllerTest, ARenewedPictureIsDownloadedOnlyFromAWebAddressAndNotUploadedAgain) {
  auto i2i = open<AiPaintImage2ImageLogic>("image2image");
  // A picture the program made for another work, named by renew data, is not read either.
  const QString ownPicture = QDir(appTempDir()).filePath("other_work_crop.jpg");
  QImage(8, 8, QImage::Format_RGB32).save(ownPicture);
  PaintImage2ImagePostData local;
  local.prompt = "p";
  for (const QString& text : {QString("/etc/hostname"), ownPicture}) {
    local.image_url = text;
    i2i->applyRenewData(local);
    // Leaves time for a wrongly started load to finish, so that the empty path below means
    // something.
    pumpFor(100);
    EXPECT_TRUE(i2i->state.pickedImage.get().path.isEmpty()) << text.toStdString();
    EXPECT_FALSE(i2i->state.downloadingPicture.get()) << text.toStdString();
  }

  PaintImage2ImagePostData web = local;
  web.image_url = QString::fromStdString(backend.baseUrl()) + "static/create/cover_paint.png";
  web.size_id = "5";
  web.model = "model_flux";
  i2i->applyRenewData(web);
  // Checked before the event loop runs again, so the flag must be set within applyRenewData()
  // itself.
  EXPECT_TRUE(i2i->state.downloadingPicture.get());
  ASSERT_TRUE(pumpUntil([&] { return !i2i->state.pickedImage.get().path.isEmpty(); }));
  // The picked picture remembers the address it came from. That is what lets the submission reuse
  // it without asking for a pre-sign.
  EXPECT_EQ(i2i->state.pickedImage.get().image, web.image_url);
  EXPECT_EQ(i2i->state.selectedModel.get().model, "model_flux");
  EXPECT_EQ(i2i->state.selectedSize.get().size_id, "5");
  // The file's path may be set before the form is checked again, so the two are waited for
  // separately.
  ASSERT_TRUE(pumpUntil([&] { return i2i->state.canSubmit.get(); }));
  Task<> submitted = i2i->submit();
  ASSERT_TRUE(waitAnswered("/draw/image2imageSubmit", 1));
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
  EXPECT_EQ(backend.lastRequest("/draw/image2imageSubmit")->bodyObject().value("image_url").toString(),
            web.image_url);
}

// Taking away one key empties its whole section, the examples included, while the sizes and styles
// are read as usual.
TEST_F(PaintControllerTest, AMalformedPromptSectionChangesOnlyThatSection) {
  QJsonObject config = backend.cannedData("/draw/text2imageConfig").toObject();
  QJsonObject prompt = config.value("prompt_config").toObject();
  prompt.remove("placeholder");
  // The section read above is a copy, so the changed one has to be put back into the
  // configuration.
  config["prompt_config"] = prompt;
  backend.on("/draw/text2imageConfig", [config](const Request&) { return Reply::ok(config); });
  auto logic = open<AiPaintText2ImageLogic>("text2image");
  EXPECT_EQ(logic->state.placeholder, "");
  EXPECT_TRUE(logic->state.promptExamples.isEmpty());
  EXPECT_EQ(logic->state.selectedSize.get().size_id, "1");
  EXPECT_EQ(logic->state.styleGroups.size(), 4);
}

// A submission spends credits: a connection that closes after the request went ends it with
// the network failure, and the client does not send it again by itself.
TEST_F(PaintControllerTest, ASubmissionWhoseConnectionDropsArrivesOnceAndShowsItsFailure) {
  OverlayHost::install(window.get());
  QStringList toasts;
  OverlayLook look;
  // The recorder refers to the local list `toasts`, so the look has to be taken back at the end of
  // the test, before that list goes away.
  look.toast = [&toasts](const QString& text) -> QWidget* {
    toasts.append(text);
    return new QWidget;
  };
  setOverlayLook(look);
  auto logic = open<AiPaintText2ImageLogic>("text2image");
  logic->setPromptText(QStringLiteral("城市"));
  backend.on("/draw/text2imageSubmit", [](const Request&) {
    Reply r;
    r.drop = Reply::Drop::BeforeReply;
    return r;
  });
  // Remembered to show that the page was neither left nor covered by another route.
  const int depth = router->depth();
  logic->submit();
  ASSERT_TRUE(settleUntil([&] { return !logic->isSubmitting() && !toasts.isEmpty(); }));
  // Its result is ignored on purpose: in the good case the condition never holds and the full 300
  // ms pass, after which the exact count is checked.
  pumpUntil([&] { return backend.requestCount("/draw/text2imageSubmit") > 1; }, 300);  // a repeat goes at once
  EXPECT_EQ(backend.requestCount("/draw/text2imageSubmit"), 1u);
  EXPECT_EQ(toasts, QStringList({tr_("global_network_error")}));
  EXPECT_EQ(router->depth(), depth);
  setOverlayLook({});
}

// Here the server answers, but with a failure. The page must stay and the submitting state must
// end, so that the user can try again.
TEST_F(PaintControllerTest, AFailedSubmissionLeavesThePageOpenAndTheFormUsable) {
  auto logic = open<AiPaintText2ImageLogic>("text2image");
  logic->setPromptText(QStringLiteral("城市"));
  backend.on("/draw/text2imageSubmit", [](const Request&) { return Reply::failure(10010, "积分不足"); });
  const int depth = router->depth();
  logic->submit();
  ASSERT_TRUE(waitAnswered("/draw/text2imageSubmit", 1));
  // Runs on a little after the answer, so that the controller has dealt with it before its state
  // is read.
  settle(50);
  EXPECT_EQ(router->depth(), depth);
  EXPECT_FALSE(logic->isSubmitting());
}

}  // namespace

namespace {

// The id doubles as the title, and an empty list of ids gives a group that has a name but no
// styles.
QJsonObject styleGroup(const char* name, QStringList ids) {
  QJsonArray list;
  for (const QString& id : ids) list.append(QJsonObject{{"style_id", id}, {"title", id}, {"cover_url", ""}});
  return QJsonObject{{"name", name}, {"list", list}};
}

// Four groups go in and three tabs come out. The one whose name is the number 5 is dropped, while
// the repeated name and the empty group each keep a tab.
TEST_F(PaintControllerTest, RepeatedAndEmptyStyleGroupsKeepTheirTabs) {
  QJsonObject config = backend.cannedData("/draw/text2imageConfig").toObject();
  config["style_config"] = QJsonArray{styleGroup("A", {"a1"}), styleGroup("空", {}),
                                      QJsonObject{{"name", 5}, {"list", QJsonArray{}}},
                                      styleGroup("A", {"a2", "a3"})};
  backend.on("/draw/text2imageConfig", [config](const Request&) { return Reply::ok(config); });
  auto logic = open<AiPaintText2ImageLogic>("text2image");
  AiPaintText2ImageState& s = logic->state;
  EXPECT_EQ(s.styleGroups, (QStringList{"A", "空", "A"}));
  EXPECT_EQ(s.styleTabs->length(), 3);
  // The selection at the start comes from the first group, `a1`, while the styles shown are looked
  // up by name, where the last "A" wins and gives `a2` and `a3`. The selected style is therefore
  // not among those shown.
  EXPECT_EQ(s.selectedStyle.get().style_id, "a1");
  ASSERT_EQ(logic->shownStyles().size(), 2) << "the later group of the name is shown";
  EXPECT_EQ(logic->shownStyles().first().style_id, "a2");
  logic->setPromptText(QStringLiteral("p"));
  EXPECT_TRUE(s.canSubmit.get());

  // A group without styles: its tab shows, nothing is selected and the form waits for a style.
  s.styleTabs->animateTo(1);
  settle(250);
  EXPECT_EQ(s.selectedGroup, "空");
  EXPECT_EQ(s.selectedStyle.get().style_id, "");
  // The prompt, size and model are still in place; only the missing style disables the form, as
  // the selected model needs one.
  EXPECT_FALSE(s.canSubmit.get());
}

}  // namespace
