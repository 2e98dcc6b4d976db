// The style-4 tool in process against the local back end with a fake file picker: when
// "立即制作" is active, what a submission sends and uploads, renew data into a later class,
// the own-outfit card and its guide, the smallest picture side and the configuration's
// faulty members.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "app/core/category_tabs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/image_tools/style4_logic.h"
#include "app/features/image_tools/style4_page.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/sheets/media_guide_sheet.h"
#include "tests/image_tools/tool_fixture.h"
#include "tests/support/find_widget.h"

using localbackend::Reply;
using localbackend::Request;
using Target = AiToolStyle4Logic::Target;

namespace {

// Drives the real page through the router: `open` brings it up loaded, `pick` feeds the fake
// picker, and `submit` runs the logic without a click. What was sent is then read from the back
// end's record, and what the work page was opened with from `detailArgs`.
class Style4Test : public ToolFixture {
 protected:
  AiToolStyle4Page* open(const char* type = "play_common_4", QVariant renew = {}) {
    // A page left before has gone first, so the one found is the new one.
    EXPECT_TRUE(settleUntil([&] { return window->findChild<AiToolStyle4Page*>() == nullptr; }));
    // An invalid `renew` stands for opening the tool afresh.
    RouteArgs args{{"module_info", QVariant::fromValue(module(type))}, {"renew_data", renew}};
    router->toNamed(QStringLiteral("/aiToolStyle4"), args);
    AiToolStyle4Page* page = nullptr;
    EXPECT_TRUE(settleUntil([&] { return (page = window->findChild<AiToolStyle4Page*>()) != nullptr; }));
    // The choices and settings come from the back end, so a test may read them only once the first
    // load has ended. If the page never appears, null is returned and the caller's ASSERT stops
    // the test.
    if (page) EXPECT_TRUE(settleUntil([&] { return page->logic()->hasLoaded(); }));
    return page;
  }
  // Picks `width` × `height` into the target and waits for the pick to end.
  void pick(AiToolStyle4Page* page, Target target, int width, int height) {
    // A width of 0 leaves `nextPick` empty, which the fake picker treats as a cancelled choice.
    nextPick = width > 0 ? pictureFile(width, height) : QString();
    Task<> t = page->pickImageFor(target);
    // An ASSERT in a helper leaves only the helper; the test itself goes on.
    ASSERT_TRUE(settleUntil([&] { return t.isDone(); }));
  }
  // Fits only submissions that stop early. One that succeeds waits for the work page, which stays
  // open here, so those tests keep the task and wait for `detailArgs` instead.
  bool submit(AiToolStyle4Page* page) {
    Task<> t = page->logic()->submit();
    return settleUntil([&] { return t.isDone(); });
  }
  QJsonObject lastSubmit() const {
    const auto r = backend.lastRequest("/play/submit");
    return r ? r->bodyObject() : QJsonObject();
  }
};

TEST_F(Style4Test, MakeNowFollowsThePhotoTheTemplateAndTheOwnOutfit) {
  AiToolStyle4Page* page = open();
  ASSERT_TRUE(page);
  auto l = page->logic();
  auto& s = l->state;
  // Stops here on a wrong count, since the groups are indexed further down.
  ASSERT_EQ(s.choice.groups.size(), 3);
  EXPECT_EQ(s.choice.selectedTemplateId.get(), "400") << "the first template is chosen at start";
  EXPECT_FALSE(s.submitEnabled.get());
  pick(page, Target::fullBody, 600, 900);
  EXPECT_TRUE(s.submitEnabled.get()) << "a photo alone with the first template";
  // Choosing the own outfit sets the template id to "0", and from then on the full-body photo
  // alone is no longer enough.
  l->selectCustomOutfit();
  EXPECT_FALSE(s.submitEnabled.get()) << "\"0\" needs the outfit photo";
  pick(page, Target::outfit, 400, 400);
  EXPECT_TRUE(s.submitEnabled.get());
  ASSERT_TRUE(page->outfitCard());
  EXPECT_TRUE(page->outfitCard()->isMarked());
  l->clearOutfitImage();
  EXPECT_FALSE(s.submitEnabled.get()) << "removing the outfit photo";
  // An ordinary template brings its own clothes, so the button comes on again although the outfit
  // photo is gone.
  l->selectTemplate(s.choice.groups[1].list[2]);
  EXPECT_TRUE(s.submitEnabled.get()) << "a template again";
  l->clearFullBodyImage();
  EXPECT_TRUE(s.submitEnabled.get()) << "removing the full-body photo does not check again";
  // Hidden and disabled are separate states: with templates loaded the button is shown, and
  // `submitEnabled` alone decides whether it is active.
  EXPECT_FALSE(page->createButton()->isHidden());
}

TEST_F(Style4Test, AnOwnOutfitIsSentAsAnyImageAndUploadedAtEverySubmission) {
  AiToolStyle4Page* page = open();
  ASSERT_TRUE(page);
  auto l = page->logic();
  pick(page, Target::fullBody, 600, 900);
  pick(page, Target::outfit, 400, 400);
  l->selectTemplate(l->state.choice.groups[0].list[1]);  // highlighted, but the outfit wins
  // A refusal keeps the page open with its pictures, so the same state can be submitted a second
  // time below.
  backend.on("/play/submit", [](const Request&) { return Reply::failure(10010, "稍后再试"); });
  ASSERT_TRUE(submit(page));
  EXPECT_EQ(puts(), 2u) << "the photo and the outfit";
  QJsonObject body = lastSubmit();
  // The outfit photo outranks the highlighted template, so the id goes out as "0".
  EXPECT_EQ(body.value("template_id").toString(), "0");
  // Width and height travel as one text, the width first.
  EXPECT_EQ(body.value("image_size").toString(), "600,900");
  // `any_image` is a JSON object written as text, so it is parsed a second time. Its one key comes
  // from the tool's configuration.
  const QJsonObject any = QJsonDocument::fromJson(body.value("any_image").toString().toUtf8()).object();
  ASSERT_EQ(any.size(), 1);
  EXPECT_TRUE(any.value("clothes_image").toString().startsWith("http")) << body.value("any_image").toString().toStdString();
  // The upload's address is kept in the state, which is why the next submission can leave this
  // photo out.
  EXPECT_EQ(body.value("image_url").toString(), l->state.fullBodyImage.get().image);
  EXPECT_FALSE(body.contains("input_prompt")) << "no change request was asked";
  EXPECT_TRUE(detailArgs.empty());
  EXPECT_FALSE(l->isSubmitting());

  backend.off("/play/submit");
  // It waits for the work page, which stays.
  Task<> again = l->submit();
  ASSERT_TRUE(settleUntil([&] { return detailArgs.size() == 1u; }));
  // Two PUTs from the refused submission and one more for the outfit make 3; uploading the photo
  // again would make 4.
  EXPECT_EQ(puts(), 3u) << "the outfit again, the photo not";
  // The work page gets the full-body photo's size, each side as a text of its own.
  const ToolWorksInfo work = detailArgs[0].value("artinfo").value<ToolWorksInfo>();
  EXPECT_EQ(work.img_width, "600");
  EXPECT_EQ(work.img_height, "900");
}

TEST_F(Style4Test, RenewDataOfTheThirdClassMovesTheTabsAndScrollsTheRow) {
  // The window is only 500 wide while the scale below is that of a 1200 x 800 window, so the row
  // of cards is wider than its view and has something to scroll.
  window->resize(500, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  PlayPostData renew;
  renew.type = "play_common_4";
  renew.template_id = "417";  // the last of the third class
  // The local back end draws this picture; the width of 300 asked for here is the one checked in
  // the state below.
  renew.image_url = QString::fromStdString(backend.baseUrl()) + "drawn/style4-body.png?w=300&h=600";
  AiToolStyle4Page* page = open("play_common_4", QVariant::fromValue(renew));
  ASSERT_TRUE(page);
  auto& s = page->logic()->state;
  EXPECT_EQ(s.choice.selectedClassId.get(), "13");
  ASSERT_TRUE(s.choice.tabs);
  EXPECT_EQ(s.choice.tabs->index(), 2);
  EXPECT_EQ(s.fullBodyImage.get().image_width, 300);
  EXPECT_TRUE(s.submitEnabled.get());
  ASSERT_TRUE(page->templatePanel());
  QScrollBar* bar = page->templatePanel()->row()->horizontalScrollBar();
  // Without a scroll range the bar would rest at 0 and the position check would prove nothing.
  ASSERT_GT(bar->maximum(), 0);
  const double target = templateRowTarget(5, su(168), su(40), su(16), page->templatePanel()->row()->viewport()->width());
  // The wanted position is cut to the bar's range and then rounded: a target of 700.4 on a bar
  // that ends at 650 gives 650.
  const int expected = int(std::lround(std::min<double>(target, bar->maximum())));
  // The end of the animation is awaited as well, so merely passing through the right value does
  // not count.
  EXPECT_TRUE(settleUntil([&] { return bar->value() == expected && !s.templateScroll->isAnimating(); }, 3000))
      << bar->value() << " of " << bar->maximum() << ", target " << target;
}

// An own outfit comes back under the tool's key; addresses enter only as http(s).
TEST_F(Style4Test, RenewDataOfAnOwnOutfitTakesOnlyWebAddresses) {
  const QString base = QString::fromStdString(backend.baseUrl());
  // `body` and `outfit` tell which of the two pictures is expected to come back from the renew
  // data.
  struct Case {
    const char* name;
    QString imageUrl, anyImage;
    bool body, outfit;
  };
  // The faulty rows fail apart from each other: an outfit text that is no JSON costs only the
  // outfit, and the full-body photo still comes back.
  const Case cases[] = {
      {"both web", base + "drawn/s4-body.png?w=300&h=600", R"({"clothes_image":")" + base + R"(drawn/s4-cloth.png"})",
       true, true},
      {"local files", "file:///etc/hostname", R"({"clothes_image":"/etc/hostname"})", false, false},
      {"no outfit", base + "drawn/s4-body.png?w=300&h=600", "", true, false},
      {"not JSON", base + "drawn/s4-body.png?w=300&h=600", "{clothes", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayPostData renew;
    renew.type = "play_common_4";
    // "0" marks a work made with an own outfit, so the page has to look into `any_image`.
    renew.template_id = "0";
    renew.image_url = c.imageUrl;
    renew.any_image = c.anyImage;
    AiToolStyle4Page* page = open("play_common_4", QVariant::fromValue(renew));
    ASSERT_TRUE(page);
    const auto& s = page->logic()->state;
    EXPECT_EQ(s.choice.selectedTemplateId.get(), "0");
    // A picture counts as taken over once it has a path of its own.
    EXPECT_EQ(!s.fullBodyImage.get().path.isEmpty(), c.body);
    EXPECT_EQ(!s.outfitImage.get().path.isEmpty(), c.outfit);
    // In the "no outfit" row the photo is there and the outfit is not, so the button stays off.
    EXPECT_EQ(s.submitEnabled.get(), c.body && c.outfit) << "an own outfit needs its photo";
    // The page must be gone before the next row, or the search by type could find this one.
    router->back();
    settle(100);
  }
}

TEST_F(Style4Test, TheOutfitCardNeedsTheKeyAndItsGuideComesFirst) {
  {
    AiToolStyle4Page* page = open("play_common_4_nokey");
    ASSERT_TRUE(page && page->templatePanel());
    // Without a key there is no name under which an outfit could be sent, so the row starts with
    // an ordinary template.
    EXPECT_EQ(page->outfitCard(), nullptr);
    EXPECT_EQ(page->templatePanel()->leadingCard(), nullptr);
    ASSERT_FALSE(page->templatePanel()->cards().isEmpty());
    EXPECT_TRUE(dynamic_cast<ToolTemplateCard*>(page->templatePanel()->cards().first()));
    router->back();
    settle(100);
  }
  AiToolStyle4Page* page = open();
  ASSERT_TRUE(page);
  auto& s = page->logic()->state;
  EXPECT_EQ(s.uploadTipsType, "full_clothes");
  EXPECT_EQ(s.customOutfitLabel, "我的穿搭");
  pick(page, Target::fullBody, 600, 900);
  const QString before = s.choice.selectedTemplateId.get();
  // Picks are compared as a difference, because the full-body photo above has already counted.
  const int picksBefore = picks;
  // Closed without its button: nothing is picked and the choice stays.
  Task<> first = page->onOutfitCardTap();
  MediaGuideSheet* guide = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (guide = findWidget<MediaGuideSheet>(window.get())) != nullptr; }));
  EXPECT_EQ(guide->content().title, "上传穿搭建议");
  EXPECT_EQ(guide->correctTipCount(), 4);
  QPointer<MediaGuideSheet> closing(guide);
  ASSERT_TRUE(MiSheet::close(guide));
  ASSERT_TRUE(settleUntil([&] { return first.isDone(); }));
  EXPECT_EQ(picks, picksBefore);
  EXPECT_EQ(s.choice.selectedTemplateId.get(), before);
  // Its button, then a cancelled picker: the own outfit is chosen all the same.
  nextPick.clear();
  Task<> second = page->onOutfitCardTap();
  ASSERT_TRUE(settleUntil([&] {
    for (MediaGuideSheet* g : findWidgets<MediaGuideSheet>(window.get()))
      if (g != closing.data()) guide = g;
    return guide != closing.data();
  }));
  settle(450);
  guide->selectButton()->click();
  ASSERT_TRUE(settleUntil([&] { return second.isDone(); }));
  // The button did reach the picker; the cancel happened there, not in the guide.
  EXPECT_EQ(picks, picksBefore + 1);
  // The choice changes to "0" although no picture came, which leaves the button off for want of
  // the outfit photo.
  EXPECT_EQ(s.choice.selectedTemplateId.get(), "0");
  EXPECT_FALSE(s.submitEnabled.get());
  // The card's mark follows the photo, not the choice: "0" is chosen, yet the card stays unmarked.
  EXPECT_FALSE(page->outfitCard()->isMarked());
}

TEST_F(Style4Test, SettingsAfterTheTemplatesStillBringTheOutfitCard) {
  // Shared by the test and the handler, so the gate lives as long as either needs it.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/play/tweet", [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"tweet", QJsonObject{{"type", "play_common_4"},
                                                           {"use_any_image", R"({"key":"clothes_image"})"}}}});
    // The reply is ready but held back until the gate opens, so the templates arrive first.
    r.gate = gate;
    return r;
  });
  RouteArgs args{{"module_info", QVariant::fromValue(module("play_common_4"))}};
  // `open` cannot be used here: it waits for the first load to end, and that needs the settings
  // still being held.
  router->toNamed(QStringLiteral("/aiToolStyle4"), args);
  settle(250);
  AiToolStyle4Page* page = window->findChild<AiToolStyle4Page*>();
  ASSERT_TRUE(page);
  // The clock stands still while the settings are held, so nothing times out.
  ASSERT_TRUE(pumpUntil([&] { return page->templatePanel() != nullptr; }));
  EXPECT_EQ(page->outfitCard(), nullptr) << "no key yet";
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return page->logic()->hasLoaded(); }));
  // The panel was already built without the card, so the late key has to add it to a row that is
  // on show.
  EXPECT_TRUE(page->outfitCard()) << "the card once the key has come";
  EXPECT_EQ(page->templatePanel()->cards().size(), 6);
}

TEST_F(Style4Test, WithoutTemplatesTheSpinnerStaysAndMakeNowNeverShows) {
  // A list of non-objects reads as no groups.
  backend.on("/play/template", [](const Request&) { return Reply::ok(QJsonObject{{"template", QJsonArray{1, "x"}}}); });
  AiToolStyle4Page* page = open();
  ASSERT_TRUE(page);
  // A photo is picked so that the missing templates are the only reason left for the button to
  // stay away.
  pick(page, Target::fullBody, 600, 900);
  settle(300);
  // The number and the text in the list are dropped rather than turned into empty groups.
  EXPECT_TRUE(page->logic()->state.choice.groups.isEmpty());
  EXPECT_EQ(page->templatePanel(), nullptr);
  EXPECT_FALSE(page->spinner()->isHidden());
  EXPECT_TRUE(page->createButton()->isHidden());
}

TEST_F(Style4Test, APictureBelowTheSmallestSideIsRefused) {
  backend.on("/play/tweet", [](const Request&) {
    // The smallest side is given as the text "512" and has to come out as a number.
    return Reply::ok(QJsonObject{{"tweet", QJsonObject{{"type", "play_common_4"}, {"title", "AI换装"},
                                                       {"use_crop", R"({"size":{"min":"512"}})"},
                                                       {"use_any_image", R"({"key":"clothes_image"})"}}}});
  });
  AiToolStyle4Page* page = open();
  ASSERT_TRUE(page);
  auto& s = page->logic()->state;
  ASSERT_EQ(s.minImageSide, 512);
  EXPECT_EQ(s.customOutfitLabel, "上传穿搭") << "a key without a name";
  // This configuration says nothing about the prompt, so the limit is the default of 50.
  EXPECT_EQ(s.maxWords, 50);
  // The height of 800 would do, but the width of 500 is below 512, and one short side is enough to
  // refuse the picture.
  pick(page, Target::fullBody, 500, 800);
  EXPECT_TRUE(s.fullBodyImage.get().path.isEmpty());
  EXPECT_TRUE(warningMessage().get().contains("512")) << warningMessage().get().toStdString();
  // Cleared so that the check after the second pick speaks of that picture alone.
  warningMessage().set(QString());
  // Exactly the smallest side is still accepted, and the rule holds for the outfit as for the
  // full-body photo.
  pick(page, Target::outfit, 512, 512);
  EXPECT_EQ(s.outfitImage.get().image_width, 512);
  EXPECT_TRUE(warningMessage().get().isEmpty());
}

// Each faulty member ends the reading: what came before stays, the rest keep defaults.
TEST_F(Style4Test, AFaultyConfigurationMemberEndsTheReading) {
  struct Case {
    const char* name;
    QJsonObject config;
    QString tips, key;
    int maxWords;
    bool allowEdit;
  };
  // The rows pin the order of reading: crop, upload tips, extra picture, prompt. A fault in the
  // crop loses the tips after it, a key that is no text loses the prompt settings. Within the
  // prompt `allow_edit` comes before `max_words`, so with "abc" the edit is still allowed and the
  // limit stays 50.
  const Case cases[] = {
      {"use_crop no JSON", {{"use_crop", "{crop"}, {"use_upload_tips", R"({"type":"full_body"})"}}, "", "", 50, false},
      {"tips no JSON", {{"use_upload_tips", "[1"}, {"use_any_image", R"({"key":"k"})"}}, "", "", 50, false},
      {"key no text", {{"use_any_image", R"({"key":5})"}, {"use_prompt", R"({"allow_edit":true,"max_words":"9"})"}}, "", "", 50, false},
      {"max_words abc", {{"use_any_image", R"({"key":"k"})"}, {"use_prompt", R"({"allow_edit":true,"max_words":"abc"})"}}, "", "k", 50, true},
      {"max_words missing", {{"use_prompt", R"({"allow_edit":true})"}}, "", "", 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject config = c.config;
    config.insert("type", "play_common_4");
    config.insert("title", "AI换装");
    // The handler keeps its own copy of the configuration.
    backend.on("/play/tweet", [config](const Request&) { return Reply::ok(QJsonObject{{"tweet", config}}); });
    AiToolStyle4Page* page = open();
    ASSERT_TRUE(page);
    const auto& s = page->logic()->state;
    EXPECT_EQ(s.uploadTipsType, c.tips);
    EXPECT_EQ(s.anyImageKey, c.key);
    EXPECT_EQ(s.maxWords, c.maxWords);
    EXPECT_EQ(s.allowEdit, c.allowEdit);
    // The templates come by a request of their own, so a faulty configuration does not hold them
    // back.
    EXPECT_EQ(s.choice.groups.size(), 3) << "the page still loads";
    router->back();
    settle(100);
  }
}

TEST_F(Style4Test, TheChangeRequestIsCheckedAndAClosedSheetSendsNone) {
  AiToolStyle4Page* page = open("play_common_4_nowords");
  ASSERT_TRUE(page);
  auto l = page->logic();
  ASSERT_TRUE(l->state.allowEdit);
  EXPECT_EQ(l->state.maxWords, 50);
  pick(page, Target::fullBody, 600, 900);
  // A text is a written change request, no value is a sheet closed without one. The asker below
  // reads this variable when called, so changing it later changes the next answer.
  std::optional<QString> answer = QStringLiteral("换成红色连衣裙");
  int asked = 0;
  l->setChangeRequestAsker([&](PickedImage picture, int maxWords) -> Task<std::optional<QString>> {
    ++asked;
    EXPECT_EQ(maxWords, 50);
    EXPECT_FALSE(picture.path.isEmpty());
    co_return answer;
  });
  // The refused text must stop the submission before the picture is uploaded and before anything
  // is posted.
  backend.on("/upload/checkTextSafety", [](const Request&) { return Reply::failure(10010, "内容不合规"); });
  ASSERT_TRUE(submit(page));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(warningMessage().get(), "内容不合规");
  EXPECT_EQ(backend.requestCount("/play/submit"), 0u);
  EXPECT_EQ(puts(), 0u);
  backend.off("/upload/checkTextSafety");
  answer.reset();
  Task<> closed = l->submit();  // waits for the work page, which stays
  ASSERT_TRUE(settleUntil([&] { return detailArgs.size() == 1u; }));
  // The one check is the first submission's; a closed sheet leaves no text to look at.
  EXPECT_EQ(backend.requestCount("/upload/checkTextSafety"), 1u) << "nothing to check";
  ASSERT_EQ(backend.requestCount("/play/submit"), 1u);
  EXPECT_FALSE(lastSubmit().contains("input_prompt"));
  // A closed sheet does not cancel: the work is made with the template chosen at the start.
  EXPECT_EQ(lastSubmit().value("template_id").toString(), "400");
}

}  // namespace
