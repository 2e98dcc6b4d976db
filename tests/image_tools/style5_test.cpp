// The style-5 tool in process against the local back end, with a fake file picker: the
// configuration's defaults, the count and enable rules, the renew order, each picture's
// upload progress, the submission forms, the cost following the chosen model, the model
// sheet, the large prompt editor, and the creation panel's and stage's look and keys.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <random>

#include "app/core/category_tabs.h"
#include "app/core/overlay_host.h"
#include "app/core/units.h"
#include "app/features/image_tools/model_sheet.h"
#include "app/features/image_tools/prompt_edit_sheet.h"
#include "app/features/image_tools/style5_logic.h"
#include "app/features/image_tools/style5_page.h"
#include "app/features/image_tools/style5_panel.h"
#include "app/media/image_ops.h"
#include "app/shell/theme.h"
#include "app/widgets/controls/add_image_tile.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/text/typed_limit.h"
#include "tests/image_tools/tool_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/find_widget.h"

using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Two kinds of time meet in these tests. The page's delays and animations follow the stepped
// `clock`, while the back end answers in real time. While an answer is due the helpers therefore
// wait without stepping the clock, so that no time-out runs, and step it again once the answers
// are in. Pictures are either picked through the page or put straight into its state with `entry`.
class Style5Test : public ToolFixture {
 protected:
  // Opens the page and waits for its first load: the clock steps only through the 200 ms
  // before the loads, then the loads are answered in real time.
  AiToolStyle5Page* open(const char* type, QVariant renew = {}) {
    RouteArgs args{{"module_info", QVariant::fromValue(module(type))}, {"renew_data", renew}};
    router->toNamed(QStringLiteral("/aiToolStyle5"), args);
    AiToolStyle5Page* page = nullptr;
    // Steps frame by frame until the page is found, for at most the load delay and 32 ms more.
    for (int t = 0; t <= AiToolStyle5Logic::kFirstLoadDelayMs + 32 && !page; t += Clock::kFrameMs) {
      clock->advance(Clock::kFrameMs);
      QCoreApplication::processEvents();
      page = findWidget<AiToolStyle5Page>(window.get());
    }
    // Another full round, because the page may have appeared only at the end of the first one. It
    // carries the clock past the delay, so the loads have been started when the waiting below
    // begins.
    for (int t = 0; t <= AiToolStyle5Logic::kFirstLoadDelayMs + 32; t += Clock::kFrameMs) {
      clock->advance(Clock::kFrameMs);
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(page);
    // The caller's ASSERT then ends the test instead of reading a page that is not there.
    if (!page) return nullptr;
    EXPECT_TRUE(pumpUntil([&] { return page->logic()->hasLoaded(); })) << "the first load ends";
    // Loading ends before the cost is known. That answer is awaited too, since `settle` moves the
    // clock and must not do so under an open request.
    EXPECT_TRUE(pumpUntil([&] { return allAnswered(); })) << "the cost check is answered";
    settle(64);
    return page;
  }
  // Every request the server has seen was answered: the clock may step again.
  bool allAnswered() const {
    // A status of 0 marks a request still waiting for its answer. With no requests at all the
    // result is true.
    for (const auto& r : backend.requests())
      if (r.answeredStatus == 0) return false;
    return true;
  }
  // A picture entry with a file the program made.
  Style5Picture entry(int w = 640, int h = 480, const QString& address = {}) {
    PickedImage p;
    p.path = ownPicture(w, h);
    p.image_width = w;
    p.image_height = h;
    // Left empty, the address makes the submission upload the picture itself; the tests of the
    // submitted forms count those PUTs.
    p.image = address;
    // The entry is shared, so a test can go on changing a picture after it has been put into the
    // page's state.
    return std::make_shared<Obs<PickedImage>>(p);
  }
  // A JPEG inside the app's temporary folder, as the pick sequence stores it.
  QString ownPicture(int w, int h);
  QJsonObject lastBody(const char* path) const {
    const auto r = backend.lastRequest(path);
    return r ? r->bodyObject() : QJsonObject();
  }
  static PlayTemplate templ(const char* id, const char* prompt, const char* imageNum) {
    PlayTemplate t;
    t.template_id = QString::fromLatin1(id);
    t.prompt = QString::fromUtf8(prompt);
    t.image_num = QString::fromLatin1(imageNum);
    return t;
  }
  // The cap is a text, as the count rules read it, so a test can also hand in "" or "abc".
  static PlayModel model(const char* maxImage) {
    PlayModel m;
    m.model_id = QStringLiteral("m");
    m.max_image = QString::fromLatin1(maxImage);
    return m;
  }
};

QString Style5Test::ownPicture(int w, int h) {
  // The running number gives each picture a file name of its own within the test program, so a
  // later one does not replace an earlier one.
  static int n = 0;
  SaveFileOptions options;
  options.name = QStringLiteral("style5_test_%1").arg(++n);
  options.extension = QStringLiteral("jpg");
  return saveFile(jpegBytes(w, h), options);
}

}  // namespace

// Missing or malformed members take their defaults, and the start goes on to the models and
// the cost either way (a failed read used to end it: no models, no cost, a spinner for good).
TEST_F(Style5Test, ConfigurationDefaultsNeverStopTheStart) {
  struct Case {
    const char* type;
    const char* key;
    const char* name;
    int maxWords;
    int minSide;
    int maxImages;
    bool allowEdit;
  };
  // Only the last row loses nearly everything: no key, no smallest side, no picture count and no
  // editing, but the name and the limit of 50 still have their defaults. The other rows each show
  // that one missing member leaves its neighbours as configured.
  const Case cases[] = {
      {"play_common_5", "cloth", "上传穿搭", 50, 128, 4, true},
      {"play_common_5_nokey", "", "上传衣服", 50, 128, 4, true},
      {"play_common_5_nowords", "cloth", "上传穿搭", 50, 128, 4, true},
      {"play_common_5_nomin", "cloth", "上传穿搭", 50, 0, 4, true},
      {"play_common_5_bad", "", "上传穿搭", 50, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The counts below are meant for this row's page alone.
    backend.clearRequests();
    AiToolStyle5Page* page = open(c.type);
    ASSERT_TRUE(page);
    const AiToolStyle5State& s = page->logic()->state;
    EXPECT_EQ(s.anyImageKey, QString::fromUtf8(c.key));
    EXPECT_EQ(s.anyImageName, QString::fromUtf8(c.name));
    EXPECT_EQ(s.maxWords, c.maxWords);
    EXPECT_EQ(s.minImageSide, c.minSide);
    EXPECT_EQ(s.maxImages, c.maxImages);
    EXPECT_EQ(s.allowEdit, c.allowEdit);
    EXPECT_EQ(backend.requestCount("/play/model"), 1u);
    EXPECT_TRUE(pumpUntil([&] { return backend.requestCount("/credits/check") == 1; }));
    // The models come by their own request, so even the malformed configuration has them.
    EXPECT_TRUE(s.hasModels);
    EXPECT_EQ(page->panel()->content(), Style5CreationPanel::Content::panel) << "no spinner left";
    EXPECT_EQ(s.choice.selectedClassId.get(), "c1");
    EXPECT_EQ(s.choice.selectedTemplateId.get(), "") << "the tabs choose a class, not a template";
    router->back();
    settle(50);
  }
}

// gen_models as a map or a refusal: no model button, the cost from the tool's credits_type.
TEST_F(Style5Test, WithoutModelsTheCostFollowsTheTool) {
  // Three ways to have no models, which must all end in the same state.
  for (const char* type : {"play_common_5_modelmap", "play_common_5_modelfail", "play_common_5_nomodels"}) {
    SCOPED_TRACE(type);
    backend.clearRequests();
    AiToolStyle5Page* page = open(type);
    ASSERT_TRUE(page);
    auto logic = page->logic();
    EXPECT_FALSE(logic->state.hasModels);
    // Asks whether the button would show if the page did, so the answer does not depend on the
    // window being on screen.
    EXPECT_FALSE(page->panel()->prompt()->modelButton()->isVisibleTo(page));
    // The request is counted before its answer reaches the state, so both are awaited.
    ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/credits/check") == 1 && logic->state.creditsConfig.credits == 10; }));
    // Without a model the type is the tool's alone; with one it ends in the model's id.
    EXPECT_EQ(lastBody("/credits/check").value("credits_type").toString(), "play_common_5");
    // 0 means that there is no cap, not that no picture may be added.
    EXPECT_EQ(logic->modelImageLimit(), 0);
    router->back();
    settle(50);
  }
}

// The count rules: the model's cap (only with the model button), the template's exact count,
// the model's rule first; each toast with "#" replaced.
TEST_F(Style5Test, CountRulesRefuseWithTheirToasts) {
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  auto logic = page->logic();
  AiToolStyle5State& s = logic->state;
  // Two questions are asked of the same state. `canAdd` asks whether one more picture may come,
  // `countOk` whether the present number may be submitted. With a cap of 3 and 3 pictures, adding
  // is refused but submitting passes; with 4, both are refused.
  struct Case {
    const char* name;
    bool hasModels;
    const char* maxImage;
    const char* imageNum;  // nullptr: no template selected
    const char* templateId;
    int pictures;
    bool canAdd;
    const char* addToast;
    bool countOk;
    const char* countToast;
  };
  // A cap of "", "0" or "abc" is no cap at all, while a template's count of "abc" is read as 1. In
  // "model before template" the cap is 2, the template wants 3 and there are 2: adding meets the
  // model's rule first, while the count check passes the model, as 2 is not above 2, and fails on
  // the template.
  const Case cases[] = {
      {"model cap reached", true, "3", nullptr, "", 3, false, "当前模型最多支持上传3张图片", true, nullptr},
      {"model cap passed", true, "3", nullptr, "", 4, false, "当前模型最多支持上传3张图片", false, "当前模型最多支持3张图片，请删除多余图片"},
      {"no model button, no cap", false, "3", nullptr, "", 3, true, nullptr, true, nullptr},
      {"empty cap", true, "", nullptr, "", 9, true, nullptr, true, nullptr},
      {"cap 0", true, "0", nullptr, "", 9, true, nullptr, true, nullptr},
      {"cap abc", true, "abc", nullptr, "", 9, true, nullptr, true, nullptr},
      {"template wants 2, has 1", true, "", "2", "502", 1, true, nullptr, false, "当前模板需要上传2张图片，请继续添加"},
      {"template wants 2, has 2", true, "", "2", "502", 2, false, "当前模板最多上传2张图片", true, nullptr},
      {"template wants 2, has 3", true, "", "2", "502", 3, false, "当前模板最多上传2张图片", false, "当前模板只需2张图片，请删除多余图片"},
      {"template 0: model only", true, "3", "2", "0", 2, true, nullptr, true, nullptr},
      {"model before template", true, "2", "3", "503", 2, false, "当前模型最多支持上传2张图片", false, "当前模板需要上传3张图片，请继续添加"},
      {"image_num abc counts 1", true, "", "abc", "501", 1, false, "当前模板最多上传1张图片", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is set by hand, without the back end, so each row starts from exactly its own
    // values.
    s.hasModels = c.hasModels;
    s.selectedModel.set(model(c.maxImage));
    s.selectedTemplate = c.imageNum ? std::optional<PlayTemplate>(templ("t", "", c.imageNum)) : std::nullopt;
    // With the id "0" the template's count no longer applies, even though a template wanting 2
    // pictures is still stored.
    s.choice.selectedTemplateId.set(QString::fromLatin1(c.templateId));
    s.pictures.clear();
    // The entries stay empty because these rules look only at how many there are.
    for (int i = 0; i < c.pictures; ++i) s.pictures.append(std::make_shared<Obs<PickedImage>>());
    toasts.clear();
    EXPECT_EQ(logic->checkCanAddImage(), c.canAdd);
    EXPECT_EQ(toasts, c.addToast ? QStringList{QString::fromUtf8(c.addToast)} : QStringList());
    // Cleared between the two calls, so that each toast is charged to the right one.
    toasts.clear();
    EXPECT_EQ(logic->checkImageCount(), c.countOk);
    EXPECT_EQ(toasts, c.countToast ? QStringList{QString::fromUtf8(c.countToast)} : QStringList());
  }
}

// The make-now rule: a prompt of 1 to 50 code points, pictures without a message; an edited
// prompt or an own extra picture turns the template id to "0".
TEST_F(Style5Test, EnableRuleCountsCodePointsAndFollowsTheTemplatePrompt) {
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  auto logic = page->logic();
  AiToolStyle5State& s = logic->state;
  const QString fifty(50, QLatin1Char('a'));
  // One code point, but two units in a QString: 49 letters and this make a size of 51 and a
  // counted length of 50, which is still within the limit.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  struct Case {
    const char* name;
    QString prompt;
    int pictures;
    bool message;
    bool anyImage;
    bool enabled;
    const char* templateId;
    int length;
  };
  // The id turns to "0" only in rows where the button is on. The text of 51 also differs from the
  // template's, yet its row keeps "501", because the prompt is refused before the id is touched.
  const Case cases[] = {
      {"the template's prompt", QStringLiteral("精致人像写真，柔和光线"), 1, false, false, true, "501", 11},
      {"exactly the limit", fifty, 1, false, false, true, "0", 50},
      {"one more", fifty + QLatin1Char('a'), 1, false, false, false, "501", 51},
      {"an emoji is one", QString(49, QLatin1Char('a')) + emoji, 1, false, false, true, "0", 50},
      {"empty", QString(), 1, false, false, false, "501", 0},
      {"no picture", QStringLiteral("精致人像写真，柔和光线"), 0, false, false, false, "501", 11},
      {"a picture's message blocks", QStringLiteral("精致人像写真，柔和光线"), 2, true, false, false, "501", 11},
      {"an own extra picture", QStringLiteral("精致人像写真，柔和光线"), 1, false, true, true, "0", 11},
  };
  // Its prompt has 11 code points, the full-width comma included.
  const PlayTemplate first = s.choice.groups.first().list.first();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings the id back to "501" after a row that left "0". It has to come before the prompt is
    // set, because choosing a template also writes the template's own prompt.
    logic->selectTemplate(first);
    s.prompt.set(c.prompt);
    s.pictures.clear();
    for (int i = 0; i < c.pictures; ++i) {
      auto e = std::make_shared<Obs<PickedImage>>();
      // Only the last picture gets the message: one faulty picture is enough to block the others.
      if (c.message && i == c.pictures - 1) e->mutate([](PickedImage& p) { p.message = QStringLiteral("图片上传失败，请稍后重试"); });
      s.pictures.append(e);
    }
    // The extra picture lives on from row to row, so it is emptied before it is perhaps filled.
    s.anyImage->set(PickedImage());
    if (c.anyImage) s.anyImage->mutate([&](PickedImage& p) { p.path = ownPicture(300, 400); });
    EXPECT_EQ(logic->checkSubmitActive(), c.enabled);
    EXPECT_EQ(s.submitEnabled.get(), c.enabled);
    EXPECT_EQ(s.promptLength.get(), c.length);
    EXPECT_EQ(s.choice.selectedTemplateId.get(), QString::fromLatin1(c.templateId));
  }
}

// Renew data: its pictures in the order of image_urls then image_url (a local path skipped),
// an unknown model keeping the first, the template's class and prompt.
TEST_F(Style5Test, RenewDataFillsSlotsInOrderAndFindsTheTemplate) {
  const QString base = QString::fromStdString(backend.baseUrl());
  PlayPostData renew;
  renew.type = QStringLiteral("play_common_5");
  // The local path stands in the middle to show that skipping it leaves no gap: the entry after it
  // moves into the second slot.
  renew.image_urls = {base + "drawn/r1.png?w=300&h=400", QStringLiteral("/etc/passwd"), base + "drawn/r2.png?w=400&h=300"};
  renew.image_url = base + "drawn/r3.png?w=320&h=320";
  renew.template_id = QStringLiteral("521");
  renew.model_id = QStringLiteral("unknown");
  AiToolStyle5Page* page = open("play_common_5", QVariant::fromValue(renew));
  ASSERT_TRUE(page);
  const AiToolStyle5State& s = page->logic()->state;
  // Three entries in the list and the single address make 4, less the local path.
  ASSERT_EQ(s.pictures.size(), 3) << "the local path is never read";
  EXPECT_EQ(s.pictures[0]->get().image, renew.image_urls[0]);
  EXPECT_EQ(s.pictures[1]->get().image, renew.image_urls[2]);
  EXPECT_EQ(s.pictures[2]->get().image, renew.image_url);
  EXPECT_EQ(QSize(s.pictures[0]->get().image_width, s.pictures[0]->get().image_height), QSize(300, 400));
  EXPECT_EQ(s.selectedModel.get().model_id, "m3") << "an unknown model keeps the first";
  // The class is found through the template, since the renew data name only the template.
  EXPECT_EQ(s.choice.selectedClassId.get(), "c3");
  ASSERT_TRUE(s.choice.tabs);
  EXPECT_EQ(s.choice.tabs->index(), 2);
  EXPECT_EQ(s.prompt.get(), QString::fromUtf8("多张照片拼贴成海报")) << "an empty input_prompt takes the template's";
  EXPECT_EQ(s.choice.selectedTemplateId.get(), "521");
  EXPECT_TRUE(s.submitEnabled.get());
  EXPECT_EQ(puts(), 0u) << "renewed pictures are not uploaded again";

  router->back();
  settle(50);
  // Now with a known model and a prompt that differs from the template's, which turns the id to
  // "0" although the same template is named.
  renew.model_id = QStringLiteral("m2");
  renew.input_prompt = QStringLiteral("我的描述");
  page = open("play_common_5", QVariant::fromValue(renew));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->logic()->state.selectedModel.get().model_id, "m2");
  EXPECT_EQ(page->logic()->state.prompt.get(), QString::fromUtf8("我的描述"));
  EXPECT_EQ(page->logic()->state.choice.selectedTemplateId.get(), "0") << "a prompt of its own is no template";
}

// Each picture's progress: 0, 0.1, 0.7 × sent / total while the PUT runs, +0.05 after it,
// +0.05 after the picture check, then 1.
TEST_F(Style5Test, UploadProgressFollowsItsSteps) {
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  auto logic = page->logic();
  // A noisy picture large enough for the PUT to report several times.
  QImage noise(1800, 1800, QImage::Format_RGB32);
  // A fixed seed gives the same picture on each run.
  std::mt19937 random(7);
  for (int y = 0; y < noise.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
    // Random pixels hardly compress, so the JPEG stays large enough for the PUT to be sent in
    // several pieces.
    for (int x = 0; x < noise.width(); ++x) line[x] = random();
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  noise.save(&buffer, "JPEG", 100);
  SaveFileOptions options;
  options.name = QStringLiteral("style5_noise");
  options.extension = QStringLiteral("jpg");
  auto e = std::make_shared<Obs<PickedImage>>();
  e->mutate([&](PickedImage& p) { p.path = saveFile(bytes, options); });
  QList<double> seen;
  // The observer also hears of changes to the other members, so a value is noted only when the
  // progress itself has changed.
  e->observe(window.get(), [&] {
    if (seen.isEmpty() || seen.last() != e->get().progress) seen.append(e->get().progress);
  });
  Task<QString> upload = logic->uploadImage(e);
  const QString address = waitFor(std::move(upload), 30000);
  ASSERT_FALSE(address.isEmpty());
  EXPECT_EQ(e->get().image, address);
  EXPECT_FALSE(e->get().uploading);
  // The fixed steps alone are six: 0, 0.1, at least one report of the PUT, 0.75, 0.8 and 1.
  ASSERT_GE(seen.size(), 6);
  EXPECT_EQ(seen[0], 0.0);
  EXPECT_EQ(seen[1], 0.1);
  // The number of reports varies, so the last steps are counted from the end.
  EXPECT_DOUBLE_EQ(seen[seen.size() - 4], 0.7) << "the PUT's last report";
  EXPECT_DOUBLE_EQ(seen[seen.size() - 3], 0.75);
  EXPECT_DOUBLE_EQ(seen[seen.size() - 2], 0.8);
  EXPECT_EQ(seen.last(), 1.0);
  int reports = 0;
  // Covers just the PUT's reports. With 8 values noted these are the places 2 to 4, as 5 to 7 hold
  // 0.75, 0.8 and 1.
  for (int i = 2; i < seen.size() - 3; ++i) {
    EXPECT_LE(seen[i], 0.7);
    // The first report is not held against the 0.1 before it, since it may be lower: with 5
    // percent sent it is 0.035.
    if (i > 2) {
      EXPECT_GE(seen[i], seen[i - 1]);
    }
    ++reports;
  }
  EXPECT_GE(reports, 2) << "the PUT reported on its way";

  // A refused picture check: the card's message, and the button stays off.
  backend.on("/upload/checkImageSafety", [](const Request&) { return Reply::ok(QJsonObject{{"result", 0}}); });
  Style5Picture refused = entry();
  logic->state.pictures = {refused};
  // A prompt is given so that the picture's message is the only thing left to keep the button off.
  logic->state.prompt.set(QStringLiteral("一只猫"));
  const QString none = waitFor(logic->uploadImage(refused));
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(refused->get().message, QString::fromUtf8("当前图片内容暂不支持，请更换图片再试。"));
  EXPECT_FALSE(logic->checkSubmitActive());
}

// The submission's forms: a list for more than one picture, else the first as image_url; no
// image_size; model_id only with models; the own extra picture's address and template "0".
TEST_F(Style5Test, SubmissionFormsFollowTheTool) {
  struct Case {
    const char* type;
    int pictures;
    bool anyImage;
    bool list;
    bool modelId;
  };
  // The form follows how many pictures the tool takes, not how many were added. The second row
  // sends a list with a single entry; the third adds three pictures to a tool of one, and only the
  // first goes out.
  const Case cases[] = {
      {"play_common_5", 2, false, true, true},
      {"play_common_5", 1, true, true, true},
      {"play_common_5_one", 3, false, false, true},
      {"play_common_5_nomodels", 2, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    detailArgs.clear();
    backend.clearRequests();
    AiToolStyle5Page* page = open(c.type);
    ASSERT_TRUE(page);
    auto logic = page->logic();
    AiToolStyle5State& s = logic->state;
    s.hasModels = c.modelId && s.hasModels;
    s.selectedModel.set(s.models.isEmpty() ? PlayModel() : s.models[2]);  // no cap
    // The widths differ, 640, 641 and so on, so that the size given to the work page can be traced
    // to the first picture.
    for (int i = 0; i < c.pictures; ++i) s.pictures.append(entry(640 + i, 480));
    if (c.anyImage) s.anyImage->mutate([&](PickedImage& p) { p.path = ownPicture(300, 600); });
    // Choosing the template also fills in its prompt, which is looked for in the body below.
    logic->selectTemplate(s.choice.groups[1].list[0]);  // 511, one picture wanted
    // Two pictures would otherwise be refused by a template that wants one. The chosen id stays,
    // so the body can still carry "511".
    s.selectedTemplate.reset();  // the count rule is the table's; here the forms
    Task<> submitted = logic->submit();  // runs on while the work page is open
    ASSERT_TRUE(pumpUntil([&] { return detailArgs.size() == 1u; }, 20000));
    const QJsonObject body = lastBody("/play/submit");
    ASSERT_FALSE(body.isEmpty());
    EXPECT_FALSE(body.contains("image_size"));
    EXPECT_EQ(body.contains("image_urls"), c.list);
    EXPECT_EQ(body.contains("image_url"), !c.list);
    if (c.list) {
      EXPECT_EQ(body.value("image_urls").toArray().size(), c.pictures);
    } else {
      EXPECT_EQ(body.value("image_url").toString(), s.pictures[0]->get().image);
    }
    EXPECT_EQ(body.contains("model_id"), c.modelId);
    EXPECT_EQ(body.value("template_id").toString(), c.anyImage ? "0" : "511");
    EXPECT_EQ(body.contains("any_image"), c.anyImage);
    if (c.anyImage) {
      EXPECT_EQ(body.value("any_image").toString(), s.anyImage->get().image);
    }
    EXPECT_EQ(body.value("input_prompt").toString(), QString::fromUtf8("雪山下的湖泊，清晨薄雾"));
    // The first two rows each make 2 PUTs, two pictures or one and the extra. The tool of one
    // makes 1, because the pictures it does not send are not uploaded either.
    EXPECT_EQ(puts(), size_t(c.list ? c.pictures : 1) + (c.anyImage ? 1 : 0));
    EXPECT_EQ(detailArgs[0].value("artinfo").value<ToolWorksInfo>().img_width, "640");
    router->back();  // the work page
    // The submission ends only when its work page has been left, so it is awaited before the next
    // row begins.
    EXPECT_TRUE(pumpUntil([&] { return submitted.isDone(); }));
  }
}

// A picture still uploading stops a list submission with a toast; an unsafe prompt with the
// warning; neither posts.
TEST_F(Style5Test, SubmissionStopsForAnUploadingPictureAndAnUnsafePrompt) {
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  auto logic = page->logic();
  AiToolStyle5State& s = logic->state;
  // This model has no cap, so the two pictures pass the count and the submission gets as far as
  // the upload check.
  s.selectedModel.set(s.models[2]);
  s.prompt.set(QStringLiteral("一只猫"));
  Style5Picture uploading = entry();
  uploading->mutate([](PickedImage& p) { p.uploading = true; });
  // One finished picture does not help: a single one still under way stops the whole list.
  s.pictures = {entry(640, 480, QStringLiteral("https://cdn.example/ready.png")), uploading};
  toasts.clear();
  waitFor(logic->submit());
  EXPECT_EQ(toasts.last(), QString::fromUtf8("图片上传中"));
  EXPECT_EQ(backend.requestCount("/play/submit"), 0u);
  // The flag must be down again, since the same logic submits once more below.
  EXPECT_FALSE(logic->isSubmitting());

  // The picture is no longer uploading but still has no address, so a submission that came past
  // the text check would have to send it. That makes the 0 PUTs below mean something.
  uploading->mutate([](PickedImage& p) { p.uploading = false; });
  backend.on("/upload/checkTextSafety", [](const Request&) { return Reply::failure(10010, "内容涉嫌违规"); });
  waitFor(logic->submit());
  EXPECT_EQ(warningMessage().get(), QString::fromUtf8("内容涉嫌违规"));
  EXPECT_EQ(backend.requestCount("/play/submit"), 0u);
  EXPECT_EQ(puts(), 0u) << "the prompt is checked before any upload";
}

// The cost follows the chosen model: an answer for an earlier model that arrives late is
// dropped.
TEST_F(Style5Test, ALateCostAnswerForAnEarlierModelIsDropped) {
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  auto logic = page->logic();
  // The first model's cost must be in before the handler is replaced, or the two answers would
  // mix.
  ASSERT_TRUE(pumpUntil([&] { return logic->state.creditsConfig.credits == 30; }));
  auto gate = std::make_shared<Gate>();
  backend.on("/credits/check", [gate](const Request& r) {
    const QString type = r.bodyObject().value("credits_type").toString();
    // The type ends in the model's id, which picks the cost: 20 for the model that is held, 15 for
    // the other.
    Reply reply = Reply::ok(QJsonObject{{"check", QJsonObject{{"credits", type.endsWith("m2") ? 20 : 15}, {"total_credits", "150"}}}});
    if (type.endsWith("m2")) reply.gate = gate;
    return reply;
  });
  logic->selectModel(logic->state.models[1]);  // held
  // One request from the start and one for this model make 2. Waiting for it makes sure that the
  // earlier question is really on its way before the choice changes.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/credits/check") == 2; }));
  logic->selectModel(logic->state.models[2]);
  ASSERT_TRUE(pumpUntil([&] { return logic->state.creditsConfig.credits == 15; }));
  gate->open();
  // The late answer must have gone out first; before that the cost of 15 would prove nothing.
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& r : backend.requestsTo("/credits/check"))
      if (r.answeredStatus == 0) return false;
    return true;
  }));
  // Gives the page time to take in the late answer, and so to show the wrong cost if it used it.
  settle(50);
  EXPECT_EQ(logic->state.creditsConfig.credits, 15) << "the earlier model's answer is dropped";
}

TEST_F(Style5Test, CreditsRowHasThreeForms) {
  CreditsConfig free;
  free.credits = 10;
  // Three free works a day, one of them left. The free line is used although the credits are set
  // to 10 as well.
  free.credits_free = CreditsFreeTimes{3, 1};
  const QString freeLine = style5CreditsText(free, QStringLiteral("150"));
  EXPECT_TRUE(freeLine.contains(QString::fromUtf8("每日前 3 次创作免积分"))) << freeLine.toStdString();
  // The line is rich text, so colour and number are looked for together; the bare digit could
  // stand anywhere.
  EXPECT_TRUE(freeLine.contains(QStringLiteral("#f3911a\">1<"))) << "left_times in orange";
  CreditsConfig cost;
  cost.credits = 20;
  const QString costLine = style5CreditsText(cost, QStringLiteral("150"));
  EXPECT_TRUE(costLine.contains(QString::fromUtf8("消耗 "))) << costLine.toStdString();
  EXPECT_TRUE(costLine.contains(QStringLiteral("#1973f9\">20<")));
  EXPECT_TRUE(costLine.contains(QString::fromUtf8("当前可用积分: 150")));
  // Neither a cost nor free works: the row has no text.
  EXPECT_EQ(style5CreditsText(CreditsConfig(), QStringLiteral("150")), QString());
}

TEST_F(Style5Test, PromptEditorCutsPastesAndClosesOnEnter) {
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  auto logic = page->logic();
  AiToolStyle5State& s = logic->state;
  s.prompt.set(QString(45, QLatin1Char('a')));
  // The task runs for as long as the sheet is open, so its end shows that the sheet has closed.
  Task<> editor = page->openPromptEditor();
  PromptEditSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (sheet = findWidget<PromptEditSheet>(window.get())) != nullptr; }));
  settle(300);
  EXPECT_EQ(sheet->count(), 45);
  EXPECT_TRUE(sheet->counterShown());

  // 30 pasted at 45 of 50: its first 5 code points (an emoji counting one).
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  // 30 code points but 31 units. With room for 5, the emoji and four letters fit; counting units
  // would leave only three letters.
  QGuiApplication::clipboard()->setText(emoji + QString(29, QLatin1Char('b')));
  sheet->paste();
  EXPECT_EQ(s.prompt.get(), QString(45, QLatin1Char('a')) + emoji + QStringLiteral("bbbb"));
  EXPECT_EQ(sheet->count(), 50);
  sheet->paste();
  EXPECT_EQ(sheet->count(), 50) << "no room, nothing inserted";

  // Carriage returns become line feeds at the next paste; a megabyte is cut to the room.
  sheet->clearText();
  // The carriage return is put straight into the state, so only the next paste can turn it into a
  // line feed.
  s.prompt.set(QStringLiteral("a\rb"));
  QGuiApplication::clipboard()->setText(QString(1 << 20, QLatin1Char('x')));
  sheet->paste();
  EXPECT_EQ(s.prompt.get().left(3), QStringLiteral("a\nb"));
  // The three characters already there leave room for 47 of the pasted ones.
  EXPECT_EQ(codePointCount(s.prompt.get()), 50);

  // The counter: hidden at 29, shown at 30.
  sheet->clearText();
  s.prompt.set(QString(29, QLatin1Char('c')));
  EXPECT_FALSE(sheet->counterShown());
  EXPECT_FALSE(sheet->findChild<QLabel*>()->isVisibleTo(sheet));
  // A real key press rather than a set text, so the counter has to follow typing too.
  QTest::keyClick(sheet->field(), Qt::Key_C);
  EXPECT_EQ(sheet->count(), 30);
  EXPECT_TRUE(sheet->counterShown());
  EXPECT_EQ(sheet->counterText(), "30/50");

  // Typing stops at the limit; Enter closes with the text kept and no line break.
  s.prompt.set(QString(50, QLatin1Char('d')));
  // At 50 the key is swallowed, and the text before it stays untouched.
  QTest::keyClick(sheet->field(), Qt::Key_E);
  EXPECT_EQ(s.prompt.get(), QString(50, QLatin1Char('d')));
  s.prompt.set(QStringLiteral("夕阳下的海边"));
  QTest::keyClick(sheet->field(), Qt::Key_Return);
  ASSERT_TRUE(settleUntil([&] { return editor.isDone(); }));
  EXPECT_EQ(s.prompt.get(), QString::fromUtf8("夕阳下的海边"));
  // The page's own box shows the text as well, because the sheet and the box work on the same
  // prompt.
  EXPECT_EQ(page->panel()->prompt()->box()->toPlainText(), QString::fromUtf8("夕阳下的海边"));
  EXPECT_TRUE(page->resizeForKeyboard());
}

TEST_F(Style5Test, ModelSheetMarksTheChosenAndATapChooses) {
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  auto logic = page->logic();
  Task<> sheetTask = page->openModelSheet();
  ModelSheet* sheet = nullptr;
  // A sheet found before its layout has no size yet, and its row rectangles could not be clicked.
  ASSERT_TRUE(settleUntil([&] { return (sheet = findWidget<ModelSheet>(window.get())) != nullptr && sheet->width() > 0; }));
  settle(400);
  EXPECT_EQ(sheet->markedIndex(), 0);
  EXPECT_EQ(sheet->models().size(), 4);
  // The rows are painted on the sheet itself, so the click goes to the sheet at the middle of the
  // second row.
  QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->rowRect(1).center().toPoint());
  ASSERT_TRUE(settleUntil([&] { return logic->state.selectedModel.get().model_id == "m2"; }));
  // The choice starts a new cost check; it is answered before the clock is stepped again.
  EXPECT_TRUE(pumpUntil([&] { return logic->state.creditsConfig.credits == 20 && allAnswered(); })) << "the new model's cost";
  ASSERT_TRUE(settleUntil([&] { return sheetTask.isDone(); }));
  settle(400);
  EXPECT_EQ(findWidget<ModelSheet>(window.get()), nullptr) << "the sheet closed";

  // Dismissed: nothing changes.
  Task<> again = page->openModelSheet();
  ASSERT_TRUE(settleUntil([&] { return (sheet = findWidget<ModelSheet>(window.get())) != nullptr; }));
  EXPECT_EQ(sheet->markedIndex(), 1) << "only the chosen model is marked";
  // Going back closes the sheet without a choice, and the task must end all the same.
  router->back();
  ASSERT_TRUE(settleUntil([&] { return again.isDone(); }));
  EXPECT_EQ(logic->state.selectedModel.get().model_id, "m2");
}

// The marked row's name and description read (4.5:1) on its tint in both themes, the sheet
// opened in the theme and switched while shown.
TEST_F(Style5Test, TheMarkedModelRowsTextsReadInBothThemes) {
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  for (const bool startDark : {false, true}) {
    applyThemeMode(themeModeName(startDark));
    Task<> sheetTask = page->openModelSheet();
    ModelSheet* sheet = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (sheet = findWidget<ModelSheet>(window.get())) != nullptr && sheet->width() > 0; }));
    settle(400);
    const int marked = sheet->markedIndex();
    ASSERT_GE(marked, 0);
    // First the theme the sheet was opened in, then the other one while it stays open; with both
    // starts this makes four views.
    for (const bool dark : {startDark, !startDark}) {
      applyThemeMode(themeModeName(dark));
      settle(50);
      const QImage img = sheet->grab().toImage();
      // The tint is read from the grabbed picture and not from the theme, so the contrast is that
      // of the colours really painted.
      const QColor fill = commonColour(img, sheet->rowRect(marked).toRect());
      for (const QRectF& text : {sheet->nameRect(marked), sheet->descRect(marked)})
        EXPECT_GE(strongestContrast(img, text.toRect(), fill), 4.5)
            << "opened " << themeModeName(startDark).toStdString() << ", shown " << themeModeName(dark).toStdString()
            << ", the text at y " << text.top() << " on " << fill.name().toStdString();
    }
    router->back();
    ASSERT_TRUE(settleUntil([&] {
      // Widgets given to deleteLater go only when that event is delivered. It is sent by hand so
      // that the next round cannot find the old sheet.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return sheetTask.isDone() && findWidget<ModelSheet>(window.get()) == nullptr;
    }));
  }
  // The theme belongs to the whole program, so the tests that follow get the light one back.
  applyThemeMode(QStringLiteral("light"));
}

// Enter in the prompt box submits and adds no line break; with make-now off it does nothing.
TEST_F(Style5Test, EnterSubmitsFromThePromptBox) {
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  auto logic = page->logic();
  AiToolStyle5State& s = logic->state;
  QTextEdit* box = page->panel()->prompt()->box();
  box->setFocus();
  QTest::keyClicks(box, QStringLiteral("cat"));
  EXPECT_EQ(s.prompt.get(), "cat");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(box->toPlainText(), "cat") << "no line break";
  settle(50);
  // The text check comes before the uploads in a submission, so none here shows that nothing was
  // started.
  EXPECT_EQ(backend.requestCount("/upload/checkTextSafety"), 0u) << "no picture: make-now is off";

  s.selectedModel.set(s.models[2]);
  // The address marks the picture as uploaded, so nothing has to be sent before the form.
  s.pictures = {entry(640, 480, QStringLiteral("https://example.com/a.jpg"))};
  // The pictures were put in by hand, so the enable rule has to be run by hand too.
  logic->checkSubmitActive();
  ASSERT_TRUE(s.submitEnabled.get());
  box->setFocus();
  // The keypad's key and a held Shift submit as well; neither may become a line break.
  QTest::keyClick(box, Qt::Key_Enter, Qt::ShiftModifier);
  // Read before the answer comes: the submitted page closes, and the box with it.
  EXPECT_EQ(box->toPlainText(), "cat");
  EXPECT_FALSE(box->hasFocus());
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/play/submit") == 1; }));
}

TEST_F(Style5Test, StageSizesCardsAndFadesTheTitle) {
  // The card-size table: a strip 400 high, slot 300.25.
  struct SizeCase {
    int w, h;
    double box, shownW, shownH;
  };
  const double S = 400, slot = 590.0 / 786.0 * S;
  // A narrow picture fills the height, but its box is never below 0.45 of it: 300 x 1000 is shown
  // 120 wide in a box of 180. From a square on, the slot bounds the width, so 1600 x 900 is shown
  // about 168.9 high. An unknown size of 0 x 0 counts as a square.
  const SizeCase sizes[] = {{300, 1000, 0.45 * S, 0.3 * S, S},
                            {600, 1000, 0.6 * S, 0.6 * S, S},
                            {1000, 1000, slot, slot, slot},
                            {1600, 900, slot, slot, slot * 900 / 1600},
                            {0, 0, slot, slot, slot}};
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.w);
    const Style5CardSize size = style5CardSize(c.w, c.h, S);
    EXPECT_NEAR(size.boxWidth, c.box, 1e-9);
    EXPECT_NEAR(size.shown.width(), c.shownW, 1e-9);
    EXPECT_NEAR(size.shown.height(), c.shownH, 1e-9);
  }
  // The title's opacity as the stage is given heights.
  Style5StageHeights heights;
  // The heights build on each other, so their order matters. 480 is only 20 below the largest and
  // leaves the title whole. 450 becomes the smallest and hides it; 475 then lies halfway, (475 -
  // 450) / (500 - 450) = 0.5. 449 is a new smallest and gives 0 again.
  const double steps[][2] = {{500, 1}, {480, 1}, {450, 0}, {475, 0.5}, {500, 1}, {449, 0}};
  for (const auto& s : steps) EXPECT_NEAR(heights.take(s[0]), s[1], 1e-9) << s[0];
  // The scroll to a new card adds the stored widths: 30 + (a + 30) + (b + 30) + c / 2 − W / 2.
  Units::setScale(1);
  // Only the widths count here. For the third card the sum is 410; with an extent of 100 it is cut
  // to 100. For the first card 30 + 60 - 200 is negative and becomes 0.
  const QMap<int, QSizeF> cards{{0, QSizeF(120, 400)}, {1, QSizeF(300, 225)}, {2, QSizeF(200, 400)}};
  EXPECT_DOUBLE_EQ(style5NewCardTarget(cards, 2, 400, 1000), 30 + 150 + 330 + 100 - 200);
  EXPECT_DOUBLE_EQ(style5NewCardTarget(cards, 2, 400, 100), 100) << "within the extent";
  EXPECT_DOUBLE_EQ(style5NewCardTarget(cards, 0, 400, 1000), 0);
  // The plain scale was only for the sums above; the page is measured at the scale of its window.
  Units::setScale(Units::scaleFor(1200, 800));

  // On the page: the strip keeps the largest height while the window shrinks.
  AiToolStyle5Page* page = open("play_common_5");
  ASSERT_TRUE(page);
  Style5Stage* stage = page->stage();
  const double strip = stage->stripHeight();
  EXPECT_GT(strip, 100);
  EXPECT_EQ(stage->titleOpacity(), 1.0);
  // 100 less in height, while the strip must not shrink with the window.
  window->resize(1200, 700);
  settle(50);
  EXPECT_EQ(stage->stripHeight(), strip) << "pinned to the largest height";
  EXPECT_EQ(stage->titleOpacity(), 0.0) << "at the smallest height seen";
  window->resize(1200, 800);
  settle(50);
  EXPECT_EQ(stage->titleOpacity(), 1.0);
}

TEST_F(Style5Test, StripShowsCardsAndTheAddTile) {
  AiToolStyle5Page* page = open("play_common_5_one");
  ASSERT_TRUE(page);
  auto logic = page->logic();
  Style5Stage* stage = page->stage();
  ASSERT_TRUE(stage->addTile());
  EXPECT_EQ(stage->addTile()->badgeText(), "") << "the empty strip's tile has no number";
  nextPick = pictureFile(800, 600);
  Task<> added = page->addImage();
  // The upload goes on after the picture has appeared, so the wait also asks for its address.
  ASSERT_TRUE(pumpUntil([&] { return added.isDone() && logic->state.pictures.size() == 1 && !logic->state.pictures[0]->get().uploading && !logic->state.pictures[0]->get().image.isEmpty(); }, 20000));
  settle(50);
  ASSERT_EQ(stage->cards().size(), 1);
  EXPECT_EQ(stage->cards()[0]->badgeText(), "1");
  EXPECT_EQ(stage->addTile(), nullptr) << "one picture at most: no add tile left";
  EXPECT_EQ(puts(), 1u) << "the picture uploads when added";

  // A tool of four: the tile after the pictures carries the next number.
  router->back();
  settle(50);
  page = open("play_common_5");
  ASSERT_TRUE(page);
  page->logic()->state.pictures = {entry()};
  // The list was replaced behind the page's back, so the page has to be told to build its cards
  // anew.
  page->logic()->update();
  settle(50);
  ASSERT_TRUE(page->stage()->addTile());
  // One picture is there, so the tile offers the second place.
  EXPECT_EQ(page->stage()->addTile()->badgeText(), "2");
  // A tile made on its own with a count of 0 does show "1"; leaving the number out is the empty
  // strip's doing.
  AddImageTile first(100, 100, QStringLiteral("添加图片"), {}, 0);
  EXPECT_EQ(first.badgeText(), "1");
}
