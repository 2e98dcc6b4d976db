// The road every image tool shares: the submission form as the back end receives it, the
// consent, the refusals, the face check, the upload's failures and the smallest side.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/translations.h"
#include "app/features/image_tools/tool_submit.h"
#include "app/shell/app_logic.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "tests/image_tools/tool_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Adds two helpers to the shared fixture: one runs a task to its end, the other reads the last
// form posted. The tests call the tool functions directly, without a page, and judge them by the
// result, by `warningMessage()` and `toasts`, and by the requests the local back end has seen.
class ToolRoadTest : public ToolFixture {
 protected:
  template <class T>
  T finish(Task<T> task) {
    EXPECT_TRUE(settleUntil([&] { return task.isDone(); }));
    return task.result();
  }
  // Gives an empty object when nothing was posted, so a missing key alone does not prove that a
  // form was sent.
  QJsonObject lastSubmit() const {
    const auto r = backend.lastRequest("/play/submit");
    return r ? r->bodyObject() : QJsonObject();
  }
};

TEST_F(ToolRoadTest, TheSubmitFormLeavesOutEmptyTextsUnlessKept) {
  PlayPostData data;
  data.type = "play_photo_enhance";
  data.image_url = "http://x/a.jpg";
  data.template_id = "0";
  const QString id = finish(submitPlayTask(data));
  EXPECT_FALSE(id.isEmpty());
  // The whole object is compared, so an empty member that slipped into the form fails here too.
  EXPECT_EQ(lastSubmit(), (QJsonObject{{"type", "play_photo_enhance"}, {"image_url", "http://x/a.jpg"}, {"template_id", "0"}}));

  data.image_urls = {"http://x/b.jpg", "http://x/c.jpg"};
  // The second argument names members to keep although they are empty: `input_prompt` arrives as
  // "", while `image_urls` has two entries and goes as a list.
  finish(submitPlayTask(data, {"input_prompt", "image_urls"}));
  EXPECT_EQ(lastSubmit(), (QJsonObject{{"type", "play_photo_enhance"},
                                       {"image_url", "http://x/a.jpg"},
                                       {"image_urls", QJsonArray{"http://x/b.jpg", "http://x/c.jpg"}},
                                       {"template_id", "0"},
                                       {"input_prompt", ""}}));
  data.image_urls.clear();
  finish(submitPlayTask(data, {"image_urls"}));
  EXPECT_FALSE(lastSubmit().contains("image_urls")) << "an empty list is never sent";
}

TEST_F(ToolRoadTest, RefusalsConsentAndAnswersWithoutAnId) {
  PlayPostData data;
  data.type = "play_photo_repair";
  data.image_url = "http://x/a.jpg";

  // With `isAudit` on and the stored agreement removed, the submission has to ask before it posts.
  AppLogic::ensureRegistered()->state.isAudit = true;
  prefs().remove(kAiPrivacyAgreedKey);
  int asked = 0;
  // Counts the questions and answers no, which must end the submission with an empty id.
  setAiPrivacyAsker([&]() -> Task<bool> {
    ++asked;
    co_return false;
  });
  EXPECT_EQ(finish(submitPlayTask(data)), "");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(backend.requestCount("/play/submit"), 0u) << "a refused consent sends nothing";
  // The state is shared, and the rows below must get past the consent to reach the back end.
  AppLogic::ensureRegistered()->state.isAudit = false;

  // The prompt picks the back end's answer; a null `warning` or `toast` means that none may
  // appear. The last row has both null: an answer without an id ends quietly with an empty result.
  struct Row {
    const char* prompt;
    const char* warning;
    const char* toast;
  };
  const Row rows[] = {
      {"[11005]", "积分不足，请先充值", nullptr},
      {"[deny]", nullptr, "内容涉嫌违规，请修改后再试"},
      {"[noid]", nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.prompt);
    // Warning and toasts outlive a row, so an old message would be taken for this row's.
    warningMessage().set(QString());
    toasts.clear();
    data.input_prompt = r.prompt;
    EXPECT_EQ(finish(submitPlayTask(data)), "");
    EXPECT_EQ(warningMessage().get(), r.warning ? QString::fromUtf8(r.warning) : QString());
    EXPECT_EQ(toasts, r.toast ? QStringList{QString::fromUtf8(r.toast)} : QStringList());
  }
}

TEST_F(ToolRoadTest, FaceCheckVerdicts) {
  struct Row {
    const char* url;
    QString verdict;
  };
  const Row rows[] = {
      {"http://x/ok.jpg", ""},
      {"http://x/noface.jpg", QString::fromUtf8("未检测到人脸，请更换图片")},
      {"http://x/unclear.jpg", tr_("chat_image_unsafe")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    EXPECT_EQ(finish(checkToolInput("play_photo_enhance", r.url)), r.verdict);
  }
  // The last request belongs to the last row, hence the unclear picture's address.
  const auto sent = backend.lastRequest("/play/checkInput")->bodyObject();
  EXPECT_EQ(sent, (QJsonObject{{"type", "play_photo_enhance"}, {"image_url", "http://x/unclear.jpg"}}));
  EXPECT_EQ(readFaceCheckError("boom"), tr_("global_server_error") + ": boom");
}

TEST_F(ToolRoadTest, EveryUploadFailureWarnsAndGivesNoAddress) {
  const QString file = pictureFile(400, 400);
  // Each row replaces the answer of one path and leaves the other steps as the fixture answers
  // them, so the warning can only come from that step.
  struct Row {
    const char* name;
    const char* path;
    Reply reply;
    QString warning;
  };
  const std::vector<Row> rows{
      {"no pre-sign", "/upload/preSign", Reply::failure(10003, "参数错误"), tr_("aivideo_image_ai_video_upload_error")},
      {"unsafe", "/upload/checkImageSafety", Reply::ok(QJsonObject{{"result", 0}}), tr_("chat_image_unsafe")},
      {"input refused with a message", "/play/checkInput", Reply::failure(10010, "请上传清晰人像"),
       QString::fromUtf8("请上传清晰人像")},
      {"input refused without one", "/play/checkInput", Reply::failure(10010, ""), tr_("chat_image_unsafe")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    backend.on(r.path, [reply = r.reply](const Request&) { return reply; });
    warningMessage().set(QString());
    EXPECT_EQ(finish(uploadToolPicture("play_photo_enhance", LocalFile::own(file))), "");
    EXPECT_EQ(warningMessage().get(), r.warning);
    backend.off(r.path);
  }
  // A PUT the object store refuses.
  backend.on("/upload/preSign", [](const Request&) {
    // The pre-sign succeeds but names port 1 on this machine, where no server of the test listens,
    // so the PUT itself fails.
    return Reply::ok(QJsonObject{{"upload_url", "http://127.0.0.1:1/cos/a.jpg"}, {"submit_url", "http://x/a.jpg"}});
  });
  warningMessage().set(QString());
  // The rows above have already asked for the safety check; only from an empty record does a count
  // of 0 show that a failed PUT stops before it.
  backend.clearRequests();
  EXPECT_EQ(finish(uploadToolPicture("play_photo_enhance", LocalFile::own(file))), "");
  EXPECT_EQ(warningMessage().get(), tr_("aivideo_image_ai_video_upload_error"));
  EXPECT_EQ(backend.requestCount("/upload/checkImageSafety"), 0u);
  backend.off("/upload/preSign");
  // And the road that passes: its log lines hold no pre-signed address.
  warningMessage().set(QString());
  // Capturing starts after the failures, so the lines read below come from the upload that passes
  // and the submission after it.
  LogCapture logs;
  const QString address = finish(uploadToolPicture("play_photo_enhance", LocalFile::own(file)));
  EXPECT_TRUE(address.startsWith("http://127.0.0.1")) << address.toStdString();
  EXPECT_TRUE(warningMessage().get().isEmpty());
  PlayPostData data;
  data.type = "play_photo_enhance";
  data.image_url = address;
  EXPECT_FALSE(finish(submitPlayTask(data)).isEmpty());
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains("sign=")) << line.toStdString();
}

TEST(ToolRoadSizes, SmallestSideTable) {
  struct Row {
    int w, h, min;
    bool fits;
  };
  // Both sides must reach the minimum, and equal is enough: 300 x 300 fits 300, 299 x 300 does
  // not. A minimum of 0 sets no limit, so even 0 x 0 fits.
  const Row rows[] = {{300, 300, 300, true},  {299, 300, 300, false}, {300, 299, 300, false},
                      {1, 1, 0, true},        {0, 0, 0, true},        {2000, 300, 300, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " min " << r.min);
    EXPECT_EQ(fitsMinSide(QSize(r.w, r.h), r.min), r.fits);
  }
  EXPECT_FALSE(minSideWarning(300).contains("####"));
  EXPECT_TRUE(minSideWarning(300).contains("300"));
}

TEST(ToolRoadAddresses, OnlyWebAddressesNamePictures) {
  // Local paths, bundled assets, other schemes and an empty text all give no address.
  for (const char* refused : {"/etc/passwd", "file:///etc/hosts", "assets/images/logo.svg", "ftp://x/a.jpg", ""})
    EXPECT_FALSE(remotePictureAddress(QString::fromUtf8(refused), "t")) << refused;
  EXPECT_EQ(remotePictureAddress("https://x/a.jpg", "t"), QString("https://x/a.jpg"));
}

}  // namespace
