// The image-to-video chooser and its two tabs: the image tab's count switch, slots and form
// check, the frames tab's required frames and prompt limit, their uploads and submits, the
// renewal of both and the chooser's routing of renew data and examples, against the local
// back end.

#include <gtest/gtest.h>

#include <iostream>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtWidgets/QLabel>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/generators/controllers/ai_video_image_ai_video_logic.h"
#include "app/features/generators/controllers/sora_picture_slots.h"
#include "app/features/generators/pages/ai_video_image_ai_video_pages.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/state/module_kind.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "tests/generators/generator_fixture.h"
#include "tests/support/pump.h"

using localbackend::Reply;
using localbackend::Request;
using UM = localbackend::LocalBackend::UploadMode;

namespace {

// Drives the image-to-video chooser and its two tab logics with real picture files and replies
// from the in-process back end. Tests work either on a bare tab logic, which has to finish loading
// before its state is read, or on a whole chooser page, which loads both tabs. A reply meant for a
// load is registered before that tab is created, because a tab that has already loaded keeps what
// it read. Where requests are counted after earlier traffic, the record is cleared first, so that
// a count covers one step. Pictures reach the slots directly, through the put helper or by
// renewal, and the submit button's state is the usual sign that a form is complete.
QString imageVideoText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

}  // namespace

class ImageVideoTest : public GeneratorFixture {
 protected:
  // Pages go before the base fixture's own teardown. A page that a test has already deleted has
  // turned its QPointer null, and deleting null does nothing, so no page is deleted twice.
  void TearDown() override {
    for (const QPointer<QWidget>& p : pages_) delete p.data();
    pages_.clear();
    GeneratorFixture::TearDown();
  }
  // Creates the logic, runs its start to the end and waits for the loaded flag. EXPECT is used
  // because gtest's ASSERT macros cannot be used in a function that returns a value. A load that
  // times out is therefore recorded as a failure while the logic is still returned.
  template <class L>
  std::shared_ptr<L> loadedTab(const char* type) {
    auto l = member<L>(QString::fromLatin1(type));
    finish(l->startPage());
    EXPECT_TRUE(settleUntil([&] { return l->state.loaded; }));
    return l;
  }
  std::shared_ptr<AiVideoFromImageLogic> image() { return loadedTab<AiVideoFromImageLogic>("sora"); }
  std::shared_ptr<AiVideoFromFramesLogic> frames() { return loadedTab<AiVideoFromFramesLogic>("sora_image2frame"); }
  // Gives a generated JPEG a chosen name inside the folder it was made in. The size in the result
  // is the requested one, not read back from the file, and it is what the tests later expect in
  // image_size and image_size2.
  PickedImage own(int w, int h, const QString& name) {
    const QString path = ownPicture(w, h);
    const QString renamed = QFileInfo(path).absolutePath() + "/" + name + ".jpg";
    // QFile::rename does not overwrite, so a file left under this name has to go first. A second
    // picture with the same name therefore replaces the file behind the first one.
    QFile::remove(renamed);
    QFile::rename(path, renamed);
    PickedImage p;
    p.path = renamed;
    p.image_width = w;
    p.image_height = h;
    return p;
  }
  // Stores a picture as a form would, together with the address fields that belong to its slot.
  // The free function knows nothing of the logic, so the submit button is worked out again here.
  // Callers pass index 1 for the single and left slots and 2 for the right one.
  void put(SoraPictureFormLogic& l, SoraSlot slot, int index, const PickedImage& p) {
    soraslots::store(l.pictureForm().pictures, l.pictureForm().addresses(), slot, index, p);
    l.checkSubmitActive();
  }
  QString drawn(const char* name) const {
    return QString::fromStdString(backend.baseUrl() + "drawn/" + name + ".png?w=600&h=800");
  }
  // Without a type the arguments hold no module_info at all, which is how the chooser's default is
  // tested. The title differs from the kind's label and the tool_id is a recognisable value, so
  // tests can tell which of them the page shows or copies. The window is the page's parent, and
  // the list lets teardown delete it earlier.
  AiVideoImageAiVideoPage* openChooser(std::optional<QString> type, std::optional<QJsonObject> renew = std::nullopt) {
    RouteArgs args;
    if (type) {
      ModuleInfo m;
      m.type = *type;
      m.title = QStringLiteral("图生视频");
      m.from = QStringLiteral("create");
      m.tool_id = QStringLiteral("9");
      args.insert(QStringLiteral("module_info"), QVariant::fromValue(m));
    }
    // Renew data travels here as a QJsonObject inside the variant. On the way back from the
    // examples page it is JSON text instead.
    if (renew) args.insert(QStringLiteral("renew_data"), QVariant::fromValue(*renew));
    auto* p = new AiVideoImageAiVideoPage(args, window.get());
    p->setGeometry(window->rect());
    p->show();
    pages_.append(p);
    return p;
  }
  // The chooser loads both tabs, including the one that is not showing. The result is false after
  // a timeout, so callers have to assert it.
  bool bothLoaded(AiVideoImageAiVideoPage* p) {
    return settleUntil([&] { return p->imageTab()->logic()->state.loaded && p->framesTab()->logic()->state.loaded; });
  }
  QList<QPointer<QWidget>> pages_;
};

TEST_F(ImageVideoTest, ImageFormTable) {
  struct Row {
    bool two;
    bool single, left, right;
    int prompt;
    bool enabled;
  };
  // With one picture only the single slot counts, and with two both left and right are needed. The
  // row with single and right set but left empty stays disabled, so a leftover single picture
  // cannot stand in for the left one. The prompt may be empty here, and 200 characters pass where
  // 201 do not.
  const Row rows[] = {
      {false, false, false, false, 0, false},  {false, true, false, false, 0, true},
      {false, true, false, false, 200, true},  {false, true, false, false, 201, false},
      {true, false, true, false, 0, false},    {true, false, true, true, 0, true},
      {true, true, false, true, 0, false},     {true, false, true, true, 201, false},
  };
  auto l = image();
  const PickedImage a = own(600, 800, "a"), b = own(700, 900, "b"), c = own(640, 640, "c");
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.two << r.single << r.left << r.right << " " << r.prompt);
    l->onSwitchChanged(r.two ? 1 : 0);
    // All rows share one logic, so each slot is emptied first. Otherwise a picture from the row
    // before would still count.
    for (SoraSlot s : {SoraSlot::single, SoraSlot::left, SoraSlot::right}) l->state.pictures.picture(s).set(PickedImage());
    if (r.single) l->state.pictures.single.set(a);
    if (r.left) l->state.pictures.left.set(b);
    if (r.right) l->state.pictures.right.set(c);
    // The prompt goes in last, so the button is read with the row's pictures and text all in
    // place.
    l->setPrompt(QString(r.prompt, QLatin1Char('x')));
    EXPECT_EQ(l->state.submitEnabled.get(), r.enabled);
  }
  // With the pair: the sizes follow the slots.
  EXPECT_EQ(l->state.pair.image_size2, (QList<int>{640, 640}));
}

TEST_F(ImageVideoTest, ImageSwitchBackUploadsTheSinglePictureAgain) {
  auto l = image();
  // The first submission uploads this picture and leaves its address in postData. That address is
  // what the switch to two pictures and back has to drop.
  put(*l, SoraSlot::single, 1, own(600, 800, "single"));
  ASSERT_TRUE(l->state.submitEnabled.get());
  finish(l->submit());
  ASSERT_EQ(backend.requestCount("/tweetSora/image2videoSubmit"), 1u);
  const QJsonObject body = backend.lastRequest("/tweetSora/image2videoSubmit")->bodyObject();
  EXPECT_EQ(body.value("gen_method").toString(), "prompt");
  EXPECT_EQ(body.value("image_num").toString(), "1");
  EXPECT_EQ(body.value("model_id").toString(), "iv1");
  // Switching to the pair keeps the single picture in its slot, so coming back enables the button
  // without another pick. Only the uploaded address is lost.
  l->onSwitchChanged(1);
  EXPECT_FALSE(l->state.submitEnabled.get()) << "the pair is empty";
  l->onSwitchChanged(0);
  EXPECT_TRUE(l->state.submitEnabled.get()) << "the single picture shows again";
  EXPECT_TRUE(l->state.postData->image_url.isEmpty());
  // Without this the first submission's preSign request would be counted too, and the check for
  // exactly one new upload would fail.
  backend.clearRequests();
  finish(l->submit());
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 1u) << "uploaded anew";
}

TEST_F(ImageVideoTest, ImageSwapExamplesModelsAnd11002) {
  auto l = image();
  // One model: used without a picker.
  EXPECT_TRUE(l->state.hasModels);
  EXPECT_EQ(l->state.models.size(), 1);
  EXPECT_EQ(l->state.selectedModel.get().model_id, "iv1");
  // The examples follow the count.
  EXPECT_EQ(l->state.promptExamples.size(), 2);
  // Only a logic created after this line reads the new reply, and the first one keeps its two
  // examples. The prompts are keyed by picture count and only "1" is present, so switching to two
  // pictures leaves the list empty instead of falling back to the other count.
  backend.on("/tweetSora/image2videoConfig", [](const Request&) {
    return Reply::ok(QJsonObject{{"prompt", QJsonObject{{"1", QJsonArray{QJsonObject{{"title", "t"}, {"prompt", "p"}}}}}}});
  });
  auto only1 = image();
  EXPECT_EQ(only1->state.promptExamples.size(), 1);
  only1->onSwitchChanged(1);
  EXPECT_TRUE(only1->state.promptExamples.isEmpty()) << "no chips, and random has nothing to pick";
  // Swap exchanges pictures, sizes and addresses.
  l->onSwitchChanged(1);
  put(*l, SoraSlot::left, 1, own(600, 800, "l"));
  put(*l, SoraSlot::right, 2, own(700, 900, "r"));
  // put hands the address fields to the store step, so the made-up addresses are written after
  // both pictures are in.
  l->state.postData->image_url = "http://a/1.png";
  l->state.pair.image_url2 = "http://a/2.png";
  // Taken before the swap, since afterwards the left slot holds the other picture.
  const QString leftPath = l->state.pictures.left.get().path;
  l->swapPictures();
  EXPECT_EQ(l->state.pictures.right.get().path, leftPath);
  EXPECT_EQ(l->state.postData->image_url, "http://a/2.png");
  EXPECT_EQ(l->state.pair.image_url2, "http://a/1.png");
  // Left was 600 by 800 and right 700 by 900. After the swap image_size describes the new left
  // picture, 700 by 900, and image_size2 the new right one, so that each size still matches its
  // address.
  EXPECT_EQ(l->state.postData->image_size, (QList<int>{700, 900}));
  EXPECT_EQ(l->state.pair.image_size2, (QList<int>{600, 800}));
  // 11002 asks the cost again.
  ASSERT_TRUE(l->checkSubmitActive());
  backend.on("/tweetSora/image2videoSubmit", [](const Request&) { return Reply::failure(11002, ""); });
  backend.clearRequests();
  finish(l->submit());
  // The end of the submit task does not promise that the cost request has arrived, so the count is
  // waited for. The frames tab answers the same code differently, with a toast and no cost
  // request.
  EXPECT_TRUE(settleUntil([&] { return backend.requestCount("/credits/check") == 1u; }));
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(ImageVideoTest, ImageRenewCountTable) {
  struct Row {
    const char* num;
    bool two;
  };
  // An empty image_num counts as one picture. Both addresses are given in every row, so the count
  // alone decides whether image_url goes to the single slot or the two addresses go to left and
  // right.
  for (const Row& r : {Row{"", false}, Row{"1", false}, Row{"2", true}}) {
    SCOPED_TRACE(r.num);
    auto l = image();
    SoraImagePostData d;
    d.image_num = r.num;
    d.image_url = drawn("renew-a");
    d.image_url2 = drawn("renew-b");
    d.prompt = "再来";
    finish(l->applyRenewData(d));
    EXPECT_EQ(l->state.imageCount.isTwo(), r.two);
    EXPECT_EQ(l->state.picturePager->page.get(), r.two ? 1 : 0);
    // The pictures are downloaded from the back end, so their paths are waited for after the
    // renewal task. Only the slots of the row's count are looked at.
    ASSERT_TRUE(settleUntil([&] {
      const SoraPictureSlots& p = l->state.pictures;
      return r.two ? !p.left.get().path.isEmpty() && !p.right.get().path.isEmpty() : !p.single.get().path.isEmpty();
    }));
    EXPECT_TRUE(l->state.submitEnabled.get());
    EXPECT_TRUE(l->state.postData->image_url.isEmpty()) << "renewed pictures are uploaded again";
  }
}

TEST_F(ImageVideoTest, ConfigBadInputKeepsDefaults) {
  // Both values have the wrong shape: a list stands where a map keyed by picture count is
  // expected. The load still has to complete, with no examples and no crop ratios, and with the
  // built-in prompt limit.
  backend.on("/tweetSora/image2videoConfig", [](const Request&) {
    return Reply::ok(QJsonObject{{"prompt", QJsonArray{QJsonObject{{"title", "t"}, {"prompt", "p"}}}},
                                 {"crop", QJsonArray{"9:16"}}});
  });
  auto l = image();
  EXPECT_TRUE(l->state.promptExamples.isEmpty());
  EXPECT_TRUE(l->state.cropByCount.isEmpty());
  EXPECT_EQ(l->state.promptLimit.max, kImageToVideoPromptLimit);
  // Here "config" is a list instead of a map, so the frames tab keeps its limit of 500 and its
  // translated placeholder.
  backend.on("/tweetSora/image2frameConfig", [](const Request&) {
    return Reply::ok(QJsonObject{{"config", QJsonArray{1}}});
  });
  auto f = frames();
  EXPECT_EQ(f->state.promptLimit.max, 500);
  EXPECT_EQ(f->state.placeholder, tr_("aivideo_image_ai_video_prompt_desc"));
}

TEST_F(ImageVideoTest, FramesFormTable) {
  auto f = frames();
  const PickedImage a = own(600, 800, "first"), b = own(700, 900, "last");
  struct Row {
    const char* name;
    QString prompt;
    bool first, last;
    bool enabled;
  };
  // Unlike the image tab, this form needs a prompt as well as both frames. The limit is inclusive:
  // 500 characters pass and 501 do not.
  const Row rows[] = {
      {"empty prompt", "", true, true, false},
      {"at the limit", QString(500, 'x'), true, true, true},
      {"one more", QString(501, 'x'), true, true, false},
      {"first only", "p", true, false, false},
      {"last only", "p", false, true, false},
      {"both", "p", true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    f->state.pictures.left.set(r.first ? a : PickedImage());
    f->state.pictures.right.set(r.last ? b : PickedImage());
    f->setPrompt(r.prompt);
    EXPECT_EQ(f->state.submitEnabled.get(), r.enabled);
  }
  // This emoji lies outside the basic plane, so QString stores it as two UTF-16 units. The length
  // counts units and not visible characters, which makes it 2.
  f->setPrompt(QString::fromUtf8("😀"));
  EXPECT_EQ(f->state.promptLength.get(), 2);
  ASSERT_FALSE(f->state.hotCases.isEmpty());
  EXPECT_TRUE(f->state.hotCases.first().heroTag.startsWith("inspire-case-frames-sora_image2frame-"));
  // The counter at 501 of 500 is red.
  auto* page = openChooser(QStringLiteral("sora_image2frame"));
  ASSERT_TRUE(bothLoaded(page));
  page->framesTab()->logic()->setPrompt(QString(501, 'x'));
  // Renders directly, so the counter can be read at once without waiting for a frame.
  page->framesTab()->render();
  EXPECT_EQ(page->framesTab()->prompt()->counter()->text(), "501/500");
  EXPECT_TRUE(page->framesTab()->prompt()->counter()->styleSheet().contains("#F") ||
              page->framesTab()->prompt()->counter()->styleSheet().contains("#f"));
  // "text_length" without "max" gives 0.
  backend.on("/tweetSora/image2frameConfig", [](const Request&) {
    // A config map that has text_length but no max gives a limit of 0. That is a different case
    // from a config of the wrong type, which leaves the default of 500.
    return Reply::ok(QJsonObject{{"config", QJsonObject{{"text_length", QJsonObject{{"min", 1}}}}}});
  });
  EXPECT_EQ(frames()->state.promptLimit.max, 0);
}

TEST_F(ImageVideoTest, FramesCropOffersTheWholeListToEachFrame) {
  auto f = frames();
  ASSERT_EQ(f->state.cropByCount.value(ImageCountType::two()), (QStringList{"9:16", "16:9"}));
  // Stands for a ratio already chosen with the first picture. The frames tab has to ignore it and
  // go on offering both ratios, while the image tab on a pair narrows its list to the stored one,
  // here "1:1".
  f->state.pictures.firstCropRatio = QStringLiteral("9:16");
  put(*f, SoraSlot::left, 1, own(540, 960, "first"));
  EXPECT_EQ(f->offeredCropRatios(), (QStringList{"9:16", "16:9"}));
  // The image tab keeps its lock on a pair.
  auto l = image();
  l->onSwitchChanged(1);
  l->state.pictures.firstCropRatio = QStringLiteral("1:1");
  EXPECT_EQ(l->offeredCropRatios(), (QStringList{"1:1"}));
}

TEST_F(ImageVideoTest, FramesSubmit) {
  auto f = frames();
  put(*f, SoraSlot::left, 1, own(600, 800, "first"));
  put(*f, SoraSlot::right, 2, own(700, 900, "last"));
  f->setPrompt("日出到日落");
  ASSERT_TRUE(f->state.submitEnabled.get());
  // The first frame went up before; the last one's upload fails.
  f->state.postData->image_url = "http://cdn.example/first.jpg";
  // The left frame already has an address, so the right one is the only upload that can be
  // refused. The warning ends with the name of that side, the left address survives for the next
  // try, and nothing is submitted.
  backend.setUploadMode(UM::Refuse);
  backend.clearRequests();
  warnings.clear();
  finish(f->submit());
  ASSERT_FALSE(warnings.isEmpty());
  EXPECT_TRUE(warnings.last().endsWith(QStringLiteral("（右侧照片）")));
  EXPECT_EQ(f->state.postData->image_url, "http://cdn.example/first.jpg");
  EXPECT_EQ(backend.requestCount("/tweetSora/image2frameSubmit"), 0u);
  backend.setUploadMode(UM::Accept);
  backend.clearRequests();
  // Both submissions are started before either is waited for, like a double tap. Together they may
  // make only one upload and one submit request.
  Task<> a = f->submit();
  Task<> b = f->submit();
  finish(std::move(a));
  finish(std::move(b));
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 1u) << "only the last frame";
  ASSERT_EQ(backend.requestCount("/tweetSora/image2frameSubmit"), 1u);
  const QJsonObject body = backend.lastRequest("/tweetSora/image2frameSubmit")->bodyObject();
  QStringList keys = body.keys();
  keys.sort();
  // The exact key set is compared, so a field added to or dropped from the body fails here. The
  // gen_method that the image tab sends is not among them.
  EXPECT_EQ(keys, (QStringList{"duration", "image_num", "image_size", "image_size2", "image_url", "image_url2",
                               "model_id", "prompt", "resolution"}));
  EXPECT_EQ(body.value("image_num").toString(), "2");
  EXPECT_EQ(body.value("image_size2").toArray(), (QJsonArray{700, 900}));
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back().route, "/aiVideoDetail");
  // 11002: a toast of its message, no cost asked.
  backend.on("/tweetSora/image2frameSubmit", [](const Request&) { return Reply::failure(11002, "余额不足"); });
  backend.clearRequests();
  toasts.clear();
  finish(f->submit());
  // The first submission succeeded, so the pictures and prompt are still valid and this attempt
  // reaches the back end, where the refusal is turned into one toast.
  EXPECT_EQ(toasts.size(), 1);
  EXPECT_EQ(backend.requestCount("/credits/check"), 0u);
}

TEST_F(ImageVideoTest, FramesRenewal) {
  auto f = frames();
  SoraFramesPostData d;
  d.image_num = "2";
  d.image_url = drawn("fr-a");
  d.image_url2 = drawn("fr-b");
  d.prompt = "过渡";
  d.model_id = "fr2";
  // The task is kept instead of finished at once, so both downloading flags can be seen while the
  // pictures are still on their way.
  Task<> t = f->applyRenewData(d);
  EXPECT_TRUE(f->state.pictures.leftDownloading.get());
  EXPECT_TRUE(f->state.pictures.rightDownloading.get());
  finish(std::move(t));
  ASSERT_TRUE(settleUntil([&] {
    return !f->state.pictures.left.get().path.isEmpty() && !f->state.pictures.right.get().path.isEmpty();
  }));
  EXPECT_TRUE(f->state.submitEnabled.get());
  EXPECT_EQ(f->state.selectedModel.get().model_id, "fr2");
  backend.clearRequests();
  finish(f->submit());
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 2u) << "both frames again";
  // Settings with only image_url leave the last slot empty, also when it held a frame.
  auto g = frames();
  // Fills the last slot beforehand, to show that a renewal without image_url2 clears it. Had the
  // old frame stayed, the form would count as complete with a picture that is not part of the
  // renewed settings.
  put(*g, SoraSlot::right, 2, own(700, 900, "held"));
  SoraFramesPostData one;
  one.image_url = drawn("fr-only");
  one.prompt = "只有首帧";
  finish(g->applyRenewData(one));
  ASSERT_TRUE(settleUntil([&] { return !g->state.pictures.left.get().path.isEmpty(); }));
  EXPECT_TRUE(g->state.pictures.right.get().path.isEmpty());
  EXPECT_FALSE(g->state.submitEnabled.get());
}

TEST_F(ImageVideoTest, ChooserStartTabAndRenew) {
  struct Row {
    std::optional<QString> type;
    int tab;
  };
  const QJsonObject renew{{"image_num", "2"}, {"image_url", drawn("ch-a")}, {"image_url2", drawn("ch-b")}, {"prompt", "给首尾帧"}};
  // Only "sora_image2frame" opens the second tab. The other types, and a chooser opened without a
  // module, start on the first.
  for (const Row& r : {Row{QStringLiteral("sora_image2frame"), 1}, Row{QStringLiteral("sora"), 0},
                       Row{QStringLiteral("sora_daihuo"), 0}, Row{std::nullopt, 0}}) {
    SCOPED_TRACE(r.type.value_or("none").toStdString());
    auto* page = openChooser(r.type, r.type ? std::optional<QJsonObject>(renew) : std::nullopt);
    EXPECT_EQ(page->startTab(), r.tab);
    EXPECT_EQ(page->typeTabBar()->index(), r.tab);
    // Whichever type opened the chooser, each tab gets a module with its own type, and the
    // remaining fields are copied from the one passed in.
    EXPECT_EQ(page->imageTab()->logic()->state.moduleInfo->type, "sora");
    EXPECT_EQ(page->framesTab()->logic()->state.moduleInfo->type, "sora_image2frame");
    if (r.type) EXPECT_EQ(page->framesTab()->logic()->state.moduleInfo->tool_id, "9") << "all else copied";
    ASSERT_TRUE(bothLoaded(page));
    if (!r.type) continue;
    // Both logics are viewed through their common base, so one set of checks serves either start
    // tab. The casts give the two branches of the conditional the same type.
    SoraPictureFormLogic& shown = r.tab == 1 ? static_cast<SoraPictureFormLogic&>(*page->framesTab()->logic())
                                             : static_cast<SoraPictureFormLogic&>(*page->imageTab()->logic());
    SoraPictureFormLogic& other = r.tab == 1 ? static_cast<SoraPictureFormLogic&>(*page->imageTab()->logic())
                                             : static_cast<SoraPictureFormLogic&>(*page->framesTab()->logic());
    EXPECT_EQ(shown.pictureForm().postData->prompt, "给首尾帧");
    EXPECT_TRUE(other.pictureForm().postData->prompt.isEmpty()) << "the other tab opens empty";
    // The captured log is printed only when the right picture never arrives, to show what the
    // download did.
    LogCapture logs;
    const bool filled = settleUntil([&] { return !shown.pictureForm().pictures.right.get().path.isEmpty(); });
    EXPECT_TRUE(filled);
    if (!filled) for (const QString& line : logs.lines()) std::cerr << line.toStdString() << "\n";
    // Removes the page before the next row opens its own. Its entry in pages_ turns null, so
    // teardown skips it.
    delete page;
  }
  auto* title = openChooser(QStringLiteral("sora"));
  EXPECT_EQ(title->appBar()->titleText(), ModuleKind::sora.displayLabel()) << "the kind's label, not the module's title";
}

TEST_F(ImageVideoTest, ChooserOpenWithImageFillsTheFirstFrame) {
  auto* page = openChooser(QStringLiteral("sora_image2frame"), QJsonObject{{"image_num", "1"}, {"image_url", drawn("owi")}});
  ASSERT_TRUE(bothLoaded(page));
  const SoraPictureSlots& p = page->framesTab()->logic()->state.pictures;
  EXPECT_TRUE(settleUntil([&] { return !p.left.get().path.isEmpty(); }));
  EXPECT_TRUE(p.right.get().path.isEmpty());
  // An image_num of "1" does not switch the frames tab to one picture. It goes on asking for two,
  // with the first filled and the last empty.
  EXPECT_TRUE(page->framesTab()->logic()->state.imageCount.isTwo());
}

TEST_F(ImageVideoTest, ChooserExamplesGoToTheTabOfTheTap) {
  auto* page = openChooser(QStringLiteral("sora"));
  ASSERT_TRUE(bothLoaded(page));
  page->onTabChanged(1);
  opened.clear();
  page->openExamples();
  // Waits for the slide to end as well as for the page to open, so that going back starts from a
  // settled router.
  ASSERT_TRUE(settleUntil([&] { return !opened.empty() && !router->isTransitioning(); }));
  EXPECT_EQ(opened.back().route, "/inspireList");
  EXPECT_EQ(opened.back().args.value("module_info").value<ModuleInfo>().type, "sora_image2frame");
  // The result has to go to the tab that was showing when the examples were opened, not to the one
  // showing now. Afterwards tabIndex is 1 again and the image tab's prompt is still empty.
  page->onTabChanged(0);  // a tab change meanwhile
  router->back(QVariantMap{{"renew_data", imageVideoText(QJsonObject{{"prompt", "示例"}, {"image_url", drawn("ex-a")},
                                                                     {"image_url2", drawn("ex-b")}})}});
  // The outcome is ignored on purpose: the assertion that follows prints the actual prompt if the
  // wait runs out.
  settleUntil([&] { return page->framesTab()->logic()->state.postData->prompt == QLatin1String("示例"); }, 2000);
  ASSERT_EQ(page->framesTab()->logic()->state.postData->prompt, "示例");
  EXPECT_EQ(page->logic()->state.tabIndex.get(), 1);
  EXPECT_TRUE(page->imageTab()->logic()->state.postData->prompt.isEmpty());
  // Not JSON: both tabs unchanged.
  LogCapture logs;
  // Calls the handler directly with the first tab's module. Broken JSON has to be logged and
  // swallowed, leaving both prompts as they were.
  finish(page->logic()->onExamplesReturned(QVariantMap{{"renew_data", "{no"}}, page->logic()->moduleForTab(0)));
  EXPECT_TRUE(logs.contains("AiVideoImageAiVideo 创作同款 error "));
  EXPECT_TRUE(page->imageTab()->logic()->state.postData->prompt.isEmpty());
  EXPECT_EQ(page->framesTab()->logic()->state.postData->prompt, "示例");
}

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/lists/code_pager.h"

namespace {

// The chooser's two tabs: a 60-unit anchor opens each list, which ends with 520 units of
// room; the image tab's prompt title is followed by a grey "（选填）", the frames tab's by
// nothing, and neither offers AI writing.
TEST_F(ImageVideoTest, ChooserTabsAnchorEndSpaceAndPromptTitles) {
  auto* page = openChooser(QStringLiteral("sora"));
  ASSERT_TRUE(bothLoaded(page));
  struct Row {
    const char* name;
    SoraFormPage* tab;
    bool optional;
  };
  const Row rows[] = {{"image", page->imageTab(), true}, {"frames", page->framesTab(), false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget* content = r.tab->list()->widget();
    ASSERT_TRUE(content && content->layout());
    QWidget* first = content->layout()->itemAt(0)->widget();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectName(), "sora_top_anchor");
    EXPECT_EQ(first->height(), suRounded(60));
    EXPECT_EQ(r.tab->bottomSpace()->height(), suRounded(520));
    auto* optional = r.tab->prompt()->findChild<QLabel*>("sora_prompt_optional");
    // The label exists only on the tab whose prompt is optional, so its mere presence is compared
    // with the row.
    EXPECT_EQ(optional != nullptr, r.optional);
    if (optional) EXPECT_EQ(optional->text(), "（选填）");
    EXPECT_FALSE(r.tab->prompt()->aiWritingButton()->isVisible());
  }
}

// The picture switch and the type switch slide their pagers in 260 ms.
TEST_F(ImageVideoTest, SwitchesSlideIn260Ms) {
  auto* page = openChooser(QStringLiteral("sora"));
  ASSERT_TRUE(bothLoaded(page));
  struct Row {
    const char* name;
    std::function<void()> tap;
    CodePager* pager;
    double target;
  };
  const Row rows[] = {
      {"two pictures", [&] { page->imageTab()->countSwitch()->switchTo(1); }, page->imageTab()->pictures()->pager(), 1},
      {"frames tab", [&] { page->typeTabBar()->switchTo(1); }, page->pager(), 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.tap();
    // 130 ms is half of the 260 ms slide. The bounds of 0.05 and 0.95 only show that the pager is
    // moving and has neither jumped nor stalled, whatever the easing curve.
    clock->advance(130);
    // The test does not run an event loop between the clock steps, so events queued by the
    // animation are delivered by hand before the position is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(r.pager->position(), 0.05);
    EXPECT_LT(r.pager->position(), 0.95) << "half way";
    // 130 and 140 make 270 ms, just past the end of the slide, so the pager has to rest on its
    // target.
    clock->advance(140);
    QCoreApplication::sendPostedEvents();
    EXPECT_NEAR(r.pager->position(), r.target, 0.01) << "there after 260 ms (and a frame)";
  }
}

// The frames tab measures its prompt's place once the load's wait is over, even while its
// answers are still out.
TEST_F(ImageVideoTest, FramesMeasuresAfterTheLoadsWaitWithoutItsAnswers) {
  // The reply to the config request is held until the gate opens. The load therefore cannot finish
  // on its own while the measuring is awaited.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/tweetSora/image2frameConfig", [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{});
    r.gate = gate;
    return r;
  });
  auto* page = openChooser(QStringLiteral("sora_image2frame"));
  ASSERT_TRUE(settleUntil([&] { return page->framesTab()->measured(); }));
  EXPECT_FALSE(page->framesTab()->logic()->state.loaded) << "measured before the answers came";
  EXPECT_GT(page->framesTab()->scrollY(), 0);
  // Letting the reply go shows that the load still completes after the page has measured itself.
  gate->open();
  ASSERT_TRUE(bothLoaded(page));
}

// The aspect-ratio setter names its value; the work's page that a submission opens reports
// what it handed back when it closes.
TEST_F(ImageVideoTest, TheAspectRatioAndTheReturnFromTheWorkAreLogged) {
  LogCapture logs;
  auto f = frames();
  f->setAspectRatio(QStringLiteral("16:9"), false);
  EXPECT_TRUE(logs.contains("模型参数配置 - 视频尺寸: 16:9"));
  put(*f, SoraSlot::left, 1, own(600, 800, "first"));
  put(*f, SoraSlot::right, 2, own(700, 900, "last"));
  f->setPrompt("日出到日落");
  finish(f->submit());
  ASSERT_FALSE(opened.empty());
  ASSERT_EQ(opened.back().route, "/aiVideoDetail");
  // The route is recorded as opened before it is certain to be the router's current one. Going
  // back too early could close the wrong page, so the name is waited for.
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/aiVideoDetail"); }));
  router->back();
  ASSERT_TRUE(settleUntil([&] { return logs.contains("AIVSPC 数据提交 back from "); }));
}

// A theme change repaints the image-to-video page at once, on either tab: its body, the type
// switch and the prompt box take the dark colours, and the light ones again on the way back.
TEST_F(ImageVideoTest, AThemeChangeRepaintsBothTabs) {
  // The theme is set through a free function and not on the page, so the test fixes its starting
  // point instead of relying on the current setting.
  setDarkTheme(false);
  auto* page = openChooser(QStringLiteral("sora"));
  ASSERT_TRUE(bothLoaded(page));
  // A few frames: the tabs lay out and slide after the next frame.
  const auto frames = [&] {
    for (int f = 0; f < 20; ++f) settleUntil([] { return true; });
  };
  frames();
  // Reads one pixel of the widget as really painted. Lightness runs from 0 to 255, so above 200 is
  // clearly light and below 100 clearly dark.
  const auto lightness = [&](QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at).lightness(); };
  const auto bodyProbe = [&] { return QPoint(page->width() / 2, page->height() - 2); };
  TypeTabBar* bar = page->typeTabBar();
  const QPoint barProbe(bar->width() / 4, bar->height() - 4);
  for (int tab : {0, 1}) {
    SCOPED_TRACE(tab);
    bar->switchTo(tab);
    frames();
    SoraFormPage* shown = tab == 0 ? static_cast<SoraFormPage*>(page->imageTab()) : page->framesTab();
    QWidget* box = shown->prompt()->boxFrame();
    const QString lightBox = box->styleSheet();
    EXPECT_GT(lightness(page, bodyProbe()), 200);
    EXPECT_GT(lightness(bar, barProbe), 200);
    setDarkTheme(true);
    // Changing the colours and announcing the change are separate steps, and the page reacts to
    // the event. No frames are run before the checks, so the repaint has to happen within the
    // call.
    appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
    EXPECT_LT(lightness(page, bodyProbe()), 100) << "the dark page colour";
    EXPECT_LT(lightness(bar, barProbe), 100) << "the switch repainted";
    EXPECT_NE(box->styleSheet(), lightBox) << "the prompt box rebuilt";
    // Going back to light proves the change works both ways and leaves the next tab, and later
    // tests, with the light theme.
    setDarkTheme(false);
    appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
    EXPECT_GT(lightness(page, bodyProbe()), 200);
    EXPECT_EQ(box->styleSheet(), lightBox);
  }
}

}  // namespace
