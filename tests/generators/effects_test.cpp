// The video-effects generator: its records, the effect list and selection with the one/two
// switch, the picture slots (form check, crop lock, swap), the submission, make the same and
// the page's strip, against the local back end under FakeClock.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/generators/controllers/ai_video_effect_logic.h"
#include "app/features/generators/controllers/sora_picture_slots.h"
#include "app/features/generators/pages/ai_video_effect_page.h"
#include "app/features/generators/pages/sora_picture_pager.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/code_pager.h"
#include "tests/generators/generator_fixture.h"
#include "tests/support/pump.h"

namespace {

using localbackend::Reply;
using localbackend::Request;
using UM = localbackend::LocalBackend::UploadMode;

// One effect record in the shape applyEffects reads. The picture count goes in as text: "1", "2"
// or both, such as "1,2"; with an empty text the record is read but not listed.
QJsonObject effectJson(const QString& id, const QString& num) {
  return QJsonObject{{"effect_id", id}, {"name", "特效" + id}, {"image_num", num}, {"image_url", ""}};
}

// The ids count from 1 while list positions count from 0, so effectsOf(2) gives e1 at position 0
// and e2 at position 1.
QJsonArray effectsOf(int n, const QString& num = QStringLiteral("1")) {
  QJsonArray a;
  for (int i = 1; i <= n; ++i) a.append(effectJson(QStringLiteral("e%1").arg(i), num));
  return a;
}

class EffectsTest : public GeneratorFixture {
 protected:
  // A controller that has loaded nothing: the test feeds it through applyEffects or applyConfig,
  // so its state holds only what that test put there.
  std::shared_ptr<AiVideoImageAiEffectLogic> effects() {
    auto l = std::make_shared<AiVideoImageAiEffectLogic>();
    ModuleInfo m;
    m.type = QStringLiteral("sora_image2effect");
    m.from = QStringLiteral("create");
    l->state.moduleInfo = m;
    return l;
  }
  // A controller loaded from the back end (20 effects, the first "1").
  std::shared_ptr<AiVideoImageAiEffectLogic> loaded() {
    // Waiting for the load task is not enough, because the first selection may still have a switch
    // move queued for a later frame; settle() lets it start before the test reads the state.
    auto l = effects();
    finish(l->loadPageData());
    settle();
    return l;
  }
  // A few frames: switch moves run after the next frame.
  void settle(int frames = 3) {
    // The condition is true from the start, so a call waits for nothing in particular and the loop
    // count alone decides how far things move.
    for (int i = 0; i < frames; ++i) settleUntil([] { return true; });
  }
  // Steps the clock by `ms` in frame steps.
  void step(int ms) {
    // Rounds up to whole frames, so at least `ms` is covered. Tests that must outlast the 300 ms
    // switch move step 320 or 400.
    for (int t = 0; t < ms; t += Clock::kFrameMs) settleUntil([] { return true; });
  }
  // ownPicture names its file by size alone, so two pictures of one size would share a path.
  // Renaming gives each slot a file of its own, which matters because clearing a slot deletes its
  // file. The old target is removed first since QFile::rename does not overwrite.
  PickedImage own(int w, int h, const QString& name) {
    const QString path = ownPicture(w, h);
    const QString renamed = QFileInfo(path).absolutePath() + "/" + name + ".jpg";
    QFile::remove(renamed);
    QFile::rename(path, renamed);
    PickedImage p;
    p.path = renamed;
    p.image_width = w;
    p.image_height = h;
    return p;
  }
  // Fills both slots directly, past the crop and minimum side checks. The sizes differ so that a
  // test can tell left from right in the posted body. Storing does not refresh the submit state,
  // hence the check at the end.
  void fillPair(AiVideoImageAiEffectLogic& l) {
    soraslots::store(l.state.pictures, l.state.addresses(), SoraSlot::left, 1, own(600, 800, "left"));
    soraslots::store(l.state.pictures, l.state.addresses(), SoraSlot::right, 2, own(700, 900, "right"));
    l.checkSubmitActive();
  }
  // An address on the local back end for a 600x800 picture. Different names give different
  // addresses, so the two sides of a pair stay distinct.
  std::string drawn(const char* name) const { return backend.baseUrl() + "drawn/" + name + ".png?w=600&h=800"; }
};

// Covers the record's reading rules: null or missing fields take defaults, numbers in a size list
// are cut to integers, and a wrong type throws instead of being converted.
TEST_F(EffectsTest, PostDataReadsDefaultsAndRefusesBadSizes) {
  const SoraEffectPostData d = SoraEffectPostData::fromJson(
      QJsonObject{{"image_num", "2"}, {"image_size", QJsonArray{600.9, 800}}, {"gen_method", QJsonValue()}});
  EXPECT_EQ(d.gen_method, "effect") << "null keeps the default";
  // 600.9 is cut to 600, not rounded to 601.
  EXPECT_EQ(d.image_size, (QList<int>{600, 800}));
  EXPECT_TRUE(d.image_size2.isEmpty());
  // Writing and reading back must lose nothing, since renew data travels between pages as JSON
  // text.
  EXPECT_EQ(SoraEffectPostData::fromJson(d.toJson()), d);
  EXPECT_EQ(QStringList(d.toJson().keys()).size(), 8);
  // A text that merely looks like a list is still a text, so it is refused and not parsed.
  EXPECT_THROW(SoraEffectPostData::fromJson(QJsonObject{{"image_size", "[1,2]"}}), JsonTypeError);
  EXPECT_THROW(VideoEffectItem::fromJson(QJsonObject{{"name", 3}}), JsonTypeError);
}

// Separates two kinds of bad input: a value that is no list leaves the earlier effects alone,
// while a list with a bad element replaces them with the elements read before it.
TEST_F(EffectsTest, EffectListBadInputKeepsEarlierItems) {
  struct Row {
    const char* name;
    QJsonValue value;
    int listed;
  };
  // Each row starts from two listed effects. In the second row "a" is kept, 5 stops the reading
  // and "b" is never reached, so one remains; in the third the numeric effect_id stops it after
  // "a".
  const Row rows[] = {
      {"no list", QJsonValue("x"), 2},
      {"a number ends the pass", QJsonArray{effectJson("a", "1"), 5, effectJson("b", "1")}, 1},
      {"a number for a text", QJsonArray{effectJson("a", "2"), QJsonObject{{"effect_id", 7}}}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto l = effects();
    l->applyEffects(effectsOf(2));
    l->applyEffects(r.value);
    EXPECT_EQ(l->state.effects.size(), r.listed);
  }
}

// Selection and listing are separate steps: the selected effect is found by the id in the post
// data, even when that record is left out of the list.
TEST_F(EffectsTest, UnlistedEffectIsSelectedWhenItsIdMatchesButDisables) {
  auto l = effects();
  l->state.postData->effect_id = "gone";
  l->applyEffects(QJsonArray{effectJson("a", "1"), effectJson("gone", "")});
  // "gone" has an empty image_num and is not listed, yet it is still selected through the id set
  // above.
  EXPECT_EQ(l->state.effects.size(), 1);
  EXPECT_EQ(l->state.selectedEffect.get().effect_id, "gone");
  // With the single picture in place, the effect is the only thing left that can hold the
  // submission back.
  l->state.pictures.single.set(own(600, 800, "single"));
  EXPECT_FALSE(l->checkSubmitActive()) << "a selected effect not in the list disables";
  l->selectEffect(l->state.effects.first());
  EXPECT_TRUE(l->checkSubmitActive());
}

// Up to seven effects stand in one row, a column each. From eight on a column holds two: 8 gives
// four columns, and 9 gives five with position 8 alone in the last.
TEST_F(EffectsTest, StripColumnsByCount) {
  struct Row {
    int count;
    int columns;
    QList<int> last;
  };
  const Row rows[] = {{7, 7, {6}}, {8, 4, {6, 7}}, {9, 5, {8}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.count);
    const QList<QList<int>> cols = effectStripColumns(r.count);
    EXPECT_EQ(cols.size(), r.columns);
    EXPECT_EQ(cols.last(), r.last);
    if (r.count >= 8) {
      EXPECT_EQ(cols.first(), (QList<int>{0, 1})) << "top first";
    }
  }
}

// The selected effect's image_num decides whether the one/two switch shows and which count it ends
// on. An effect that allows both counts ends on two, whichever order the text lists them in.
TEST_F(EffectsTest, ImageNumDrivesSwitchAndCount) {
  struct Row {
    const char* num;
    bool switchShown;
    const char* count;
  };
  const Row rows[] = {{"1", false, "1"}, {"2", true, "2"}, {"1,2", true, "2"}, {"2,1", true, "2"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.num);
    auto l = effects();
    l->applyEffects(QJsonArray{effectJson("a", r.num)});
    // Filled in beforehand so that the move to two pictures has addresses to empty; otherwise the
    // later check would pass without the move doing anything.
    l->state.postData->image_url = "u1";
    l->state.postData->image_url2 = "u2";
    settle(2);
    if (r.switchShown) {
      EXPECT_EQ(l->state.imageCount.value, "1") << "not yet: the move waits 300 ms";
      step(320);
      EXPECT_TRUE(l->state.postData->image_url.isEmpty() && l->state.postData->image_url2.isEmpty());
    }
    EXPECT_EQ(l->state.switchVisible.get(), r.switchShown);
    EXPECT_EQ(l->state.imageCount.value, r.count);
    // Page 0 of the pager holds the single slot and page 1 the pair, so the page must follow the
    // count.
    EXPECT_EQ(l->state.picturePager->page.get(), QString(r.count) == "2" ? 1 : 0);
  }
  // From two pictures an effect "1" goes back to one; one tapped while the move waits cancels it.
  auto l = effects();
  // The first effect of a new list is selected by itself, so "a" starts the move to two pictures
  // without a tap.
  l->applyEffects(QJsonArray{effectJson("a", "2"), effectJson("b", "1")});
  step(400);
  ASSERT_EQ(l->state.imageCount.value, "2");
  // Going back to one picture takes effect at once: no frame is stepped before the count is read.
  l->selectEffect(l->state.effects.at(1));
  EXPECT_EQ(l->state.imageCount.value, "1");
  l->selectEffect(l->state.effects.at(0));
  // Two frames bring the move into its 300 ms wait, so the next selection has a pending move to
  // cancel.
  settle(2);
  l->selectEffect(l->state.effects.at(1));
  step(400);
  EXPECT_EQ(l->state.imageCount.value, "1") << "the waiting move to two pictures is dropped";
  EXPECT_FALSE(l->state.switchVisible.get());
}

// The submit check does two jobs: it tells whether the pair is complete and, if so, writes both
// picture sizes into the post data. The swap must keep pictures, addresses and sizes together.
TEST_F(EffectsTest, FormCheckAndSwap) {
  auto l = effects();
  l->applyEffects(QJsonArray{effectJson("a", "2")});
  step(400);
  ASSERT_TRUE(l->state.imageCount.isTwo());
  soraslots::store(l->state.pictures, l->state.addresses(), SoraSlot::left, 1, own(600, 800, "left"));
  EXPECT_FALSE(l->checkSubmitActive());
  EXPECT_TRUE(l->state.postData->image_size2.isEmpty()) << "not written without the right picture";
  // A swap with only the left picture moves it right and changes no verdict.
  l->swapPictures();
  EXPECT_TRUE(l->state.pictures.left.get().path.isEmpty());
  // The width of 600 shows that the whole picture record moved, not just its path.
  EXPECT_EQ(l->state.pictures.right.get().image_width, 600);
  EXPECT_FALSE(l->state.submitEnabled.get());
  // A different size on the left makes the order visible: image_size belongs to the left picture
  // and image_size2 to the right one.
  soraslots::store(l->state.pictures, l->state.addresses(), SoraSlot::left, 1, own(500, 700, "left2"));
  EXPECT_TRUE(l->checkSubmitActive());
  EXPECT_EQ(l->state.postData->image_size, (QList<int>{500, 700}));
  EXPECT_EQ(l->state.postData->image_size2, (QList<int>{600, 800}));
  // The swap exchanges addresses and sizes too, not the download flags.
  l->state.postData->image_url = "L";
  l->state.postData->image_url2 = "R";
  // Set on the left only, so a swap that also exchanged the flags would show up on the right.
  l->state.pictures.leftDownloading.set(true);
  l->swapPictures();
  EXPECT_EQ(l->state.postData->image_url, "R");
  // The 600x800 picture was on the right before the swap, so its size now stands in the left
  // field.
  EXPECT_EQ(l->state.postData->image_size, (QList<int>{600, 800}));
  EXPECT_TRUE(l->state.pictures.leftDownloading.get());
  EXPECT_FALSE(l->state.pictures.rightDownloading.get());
}

// Both pictures of a pair must share a ratio. The first crop on either side fixes it, and it is
// freed only when both slots are empty. The minimum side from the config is checked separately.
TEST_F(EffectsTest, CropLockAndMinimumSide) {
  const QStringList all{"9:16", "16:9", "1:1"};
  struct Row {
    const char* name;
    bool two;
    QString fixed;
    QStringList offered;
  };
  // The lock counts only for a pair, and only if the list contains the fixed ratio; otherwise the
  // full list is offered, so the user is never left without a choice.
  const Row rows[] = {
      {"one picture ignores the lock", false, "1:1", all},
      {"a pair offers only its ratio", true, "1:1", {"1:1"}},
      {"a ratio the list lacks: all", true, "4:3", all},
      {"nothing fixed: all", true, "", all},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(soraslots::cropOffer(all, r.two, r.fixed), r.offered);
  }
  auto l = loaded();  // pixel.min 256; crop "2": 9:16, 1:1
  ASSERT_EQ(l->state.minImageSide, 256);
  l->updateImageType(ImageCountType::two());
  // The shorter side is exactly 256, the minimum, so this also shows that the limit itself is
  // accepted.
  Task<bool> first = l->onPictureCropped(SoraSlot::right, 2, "1:1", jpegOf(256, 300));
  ASSERT_TRUE(settleUntil([&] { return first.isDone(); }));
  EXPECT_EQ(l->state.pictures.firstCropRatio, "1:1") << "the first crop of a pair, either side, fixes it";
  EXPECT_EQ(l->offeredCropRatios(), QStringList{"1:1"});
  // A second crop with another ratio must not replace the one that the first crop fixed.
  Task<bool> second = l->onPictureCropped(SoraSlot::left, 1, "9:16", jpegOf(300, 256));
  ASSERT_TRUE(settleUntil([&] { return second.isDone(); }));
  EXPECT_EQ(l->state.pictures.firstCropRatio, "1:1");
  l->updateImageType(ImageCountType::one());
  EXPECT_EQ(l->state.pictures.firstCropRatio, "1:1") << "kept across a count change";
  l->updateImageType(ImageCountType::two());
  // The right picture is still there, so the ratio must hold for whatever is put in the left slot
  // next.
  l->clearSlotPicture(SoraSlot::left, 1);
  EXPECT_EQ(l->state.pictures.firstCropRatio, "1:1");
  // Read before clearing, because the slot forgets its path when it is emptied.
  const QString rightFile = l->state.pictures.right.get().path;
  l->clearSlotPicture(SoraSlot::right, 2);
  EXPECT_TRUE(l->state.pictures.firstCropRatio.isEmpty()) << "freed when both are removed";
  EXPECT_FALSE(QFile::exists(rightFile)) << "a removed slot's file is deleted";
  // One pixel under the minimum side in either direction is refused, the slot unchanged.
  for (QSize s : {QSize(255, 400), QSize(400, 255)}) {
    warnings.clear();
    warningMessage().set(QString());  // the same text again must notify
    finish(l->storeSlotPicture(SoraSlot::left, jpegOf(s.width(), s.height()), 1));
    ASSERT_EQ(warnings.size(), 1);
    // The translated text carries "####" as a placeholder, which is replaced with the minimum
    // side.
    EXPECT_EQ(warnings[0], QString(tr_("global_image_limit_min")).replace("####", "256"));
    EXPECT_TRUE(l->state.pictures.left.get().path.isEmpty());
  }
}

// Follows one submission from a failed upload through a retry to the opened detail page. The
// pictures are uploaded in order, left then right, and the request is posted only when both have
// addresses.
TEST_F(EffectsTest, SubmitUploadsPairAndPostsEightKeys) {
  auto l = loaded();
  l->selectEffect(l->state.effects.at(1));  // e2: "2" -> "2,1"
  step(400);
  ASSERT_TRUE(l->state.imageCount.isTwo());
  fillPair(*l);
  ASSERT_TRUE(l->state.submitEnabled.get());
  // A failed left upload: the warning names it, nothing more is uploaded or posted.
  backend.clearRequests();
  backend.setUploadMode(UM::Refuse);
  warnings.clear();
  finish(l->submit());
  ASSERT_FALSE(warnings.isEmpty());
  // The title of the left slot follows the general text in full-width brackets, so the user knows
  // which picture to change.
  EXPECT_EQ(warnings.last(), tr_("aivideo_image_ai_video_upload_error") + "（" + tr_("aivideo_image_ai_video_upload_two_title_1") + "）");
  // One request means that the right picture was never tried after the left one failed.
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 1u);
  EXPECT_EQ(backend.requestCount("/tweetSora/image2effectSubmit"), 0u);
  EXPECT_FALSE(l->isSubmitting());
  // The next submit uploads the left again, then the right; a double tap posts once.
  backend.setUploadMode(UM::Accept);
  backend.clearRequests();
  // Both submissions start before either is waited for, so the second meets one already running.
  // It must end without posting, and its task must still complete.
  Task<> a = l->submit();
  Task<> b = l->submit();
  finish(std::move(a));
  finish(std::move(b));
  // Two for both taps together, one for each picture.
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 2u);
  ASSERT_EQ(backend.requestCount("/tweetSora/image2effectSubmit"), 1u);
  const QJsonObject body = backend.lastRequest("/tweetSora/image2effectSubmit")->bodyObject();
  EXPECT_EQ(QStringList(body.keys()).size(), 8);
  EXPECT_EQ(body.value("gen_method").toString(), "effect");
  EXPECT_EQ(body.value("from").toString(), "create");
  EXPECT_EQ(body.value("image_num").toString(), "2");
  EXPECT_EQ(body.value("effect_id").toString(), "e2");
  EXPECT_FALSE(body.value("image_url").toString().isEmpty());
  EXPECT_FALSE(body.value("image_url2").toString().isEmpty());
  // The size that fillPair gave the right picture.
  EXPECT_EQ(body.value("image_size2").toArray(), (QJsonArray{700, 900}));
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back().route, "/aiVideoDetail");
  // The detail page gets a work record built from the submission: status "0", with width and
  // height as text taken from the 600x800 left picture.
  const VideoWorksInfo work = opened.back().args.value("artinfo").value<VideoWorksInfo>();
  EXPECT_EQ(work.status, "0");
  EXPECT_EQ(work.video_width, "600");
  EXPECT_EQ(work.img_height, "800");
  // A count switch empties both addresses and keeps the pictures.
  l->onSwitchChanged(0);
  EXPECT_TRUE(l->state.postData->image_url.isEmpty() && l->state.postData->image_url2.isEmpty());
  EXPECT_FALSE(l->state.pictures.left.get().path.isEmpty());
}

// The answer code decides how a refusal is shown: 11002 shows neither toast nor warning, 11005 a
// warning, and 10010 a toast. In each case the controller must be ready for another submission.
TEST_F(EffectsTest, RefusedSubmitCodes) {
  struct Row {
    int code;
    int toasts;
    int warnings;
  };
  const Row rows[] = {{11002, 0, 0}, {11005, 0, 1}, {10010, 1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    auto l = loaded();
    // The loaded list starts on e1, which takes one picture, so filling the single slot is enough
    // to submit.
    l->state.pictures.single.set(own(600, 800, "single"));
    ASSERT_TRUE(l->checkSubmitActive());
    // The row is captured by value because the handler stays registered after this pass of the
    // loop ends.
    backend.on("/tweetSora/image2effectSubmit", [r](const Request&) { return Reply::failure(r.code, "拒绝"); });
    backend.clearRequests();
    toasts.clear();
    warnings.clear();
    finish(l->submit());
    settle();
    EXPECT_EQ(backend.requestCount("/credits/check"), 0u) << "no cost asked again";
    // Filtering by the refusal text leaves other messages out of the count.
    EXPECT_EQ(int(toasts.filter("拒绝").size()), r.toasts);
    EXPECT_EQ(int(warnings.filter("拒绝").size()), r.warnings);
    EXPECT_FALSE(l->isSubmitting());
  }
}

// The offset puts the middle of the effect's column in the middle of the view, held between 0 and
// the scroll extent.
TEST_F(EffectsTest, StripOffsetCentresTheColumn) {
  // The column's centre from the card geometry: padding, then 270 units a column.
  struct Row {
    int index;
    int count;
    int column;
  };
  // Columns count from 1 here. Position 11 of 20 is in a two-row strip: 11 / 2 + 1 = 6. Seven
  // effects make a single row, so position 4 is in column 5.
  const Row rows[] = {{11, 20, 6}, {4, 7, 5}, {0, 7, 1}};
  const double width = 1200;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    // 193 * 1.2 + 38.4 is the 270 units of one column. For column 6 the centre lies at 40 + 5 *
    // 270 + 135 = 1525 units.
    const double centre = su(40) + su(193 * 1.2 + 38.4) * (r.column - 1) + su(270) / 2;
    // The huge extent takes the upper limit out of play, so only the centring and the lower limit
    // of 0 are tested.
    EXPECT_NEAR(effectStripOffset(r.index, r.count, width, 1e6), std::max(0.0, centre - width / 2), 1.0);
    EXPECT_GE(effectStripOffset(r.index, r.count, width, 1e6), 0.0);
    EXPECT_LE(effectStripOffset(r.index, r.count, width, 100), 100.0) << "never past the extent";
  }
}

// Renew data can arrive in three ways, and all must read the count alike: exactly "2" means a
// pair, while an empty text or "1,2" means one picture, even though an effect's "1,2" ends on two.
TEST_F(EffectsTest, RenewCountOnlyTwoMeansAPair) {
  struct Row {
    const char* num;
    bool two;
  };
  const Row rows[] = {{"1", false}, {"2", true}, {"", false}, {"1,2", false}};
  for (const Row& r : rows) {
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(std::string(r.num) + " way " + std::to_string(way));
      auto l = loaded();
      SoraEffectPostData renew;
      renew.image_num = r.num;
      renew.effect_id = "e3";  // "1,2": both counts
      renew.image_url = QString::fromStdString(drawn("renew-a"));
      renew.image_url2 = QString::fromStdString(drawn("renew-b"));
      // Way 0 hands over the record directly, way 1 sends it as JSON text like the example page's
      // result, and way 2 leaves it in the state for applyRenewData.
      if (way == 0) {
        finish(l->setRenewData(renew));
      } else if (way == 1) {
        finish(l->onExamplesReturned(QVariantMap{{"renew_data", json::compactText(renew.toJson())}}));
      } else {
        l->state.renewData = std::make_shared<SoraEffectPostData>(renew);
        finish(l->applyRenewData());
      }
      // Longer than the 300 ms move, so a late move to two pictures would be caught by the checks
      // below.
      step(400);
      EXPECT_EQ(l->state.imageCount.isTwo(), r.two);
      EXPECT_EQ(l->state.picturePager->page.get(), r.two ? 1 : 0);
      // The pictures are downloaded in the background, so the slots may fill after the renew task
      // itself has ended.
      ASSERT_TRUE(settleUntil([&] {
        const SoraPictureSlots& p = l->state.pictures;
        return r.two ? !p.left.get().path.isEmpty() && !p.right.get().path.isEmpty() : !p.single.get().path.isEmpty();
      }));
      EXPECT_TRUE(l->state.submitEnabled.get());
    }
  }
}

TEST_F(EffectsTest, ExampleResultThatCannotBeReadChangesNothing) {
  auto l = loaded();
  // A copy of the record, not of the pointer, so changes made in place would be noticed.
  const SoraEffectPostData before = *l->state.postData;
  // Text that is not JSON, a result without the key, and no result at all, as when the user just
  // goes back.
  for (const QVariant& result : {QVariant(QVariantMap{{"renew_data", "{not json"}}), QVariant(QVariantMap{}), QVariant()}) {
    LogCapture logs;
    finish(l->onExamplesReturned(result));
    settle();
    EXPECT_FALSE(l->state.renewData);
    EXPECT_EQ(*l->state.postData, before);
  }
  LogCapture logs;
  // Valid JSON, but a list where a record is expected: this must be logged as well as ignored.
  finish(l->onExamplesReturned(QVariantMap{{"renew_data", "[1]"}}));
  EXPECT_TRUE(logs.contains("示例返回 创作同款 error "));
}

// The addresses in renew data only serve to fetch the pictures. Once in the slots they are treated
// like the user's own, so a submission uploads them afresh.
TEST_F(EffectsTest, RenewPicturesAreUploadedAgainAndTheUsersPickWins) {
  auto l = loaded();
  SoraEffectPostData renew;
  renew.image_num = "2";
  renew.effect_id = "e2";
  renew.image_url = QString::fromStdString(drawn("again-a"));
  renew.image_url2 = QString::fromStdString(drawn("again-b"));
  finish(l->setRenewData(renew));
  // The right picture alone does not prove that the left one has arrived; the enabled submission
  // does, since it needs both.
  ASSERT_TRUE(settleUntil([&] { return !l->state.pictures.right.get().path.isEmpty() && l->state.submitEnabled.get(); }));
  backend.clearRequests();
  finish(l->submit());
  EXPECT_EQ(backend.requestCount("/upload/preSign"), 2u) << "downloaded pictures are uploaded again";
  EXPECT_EQ(backend.requestCount("/tweetSora/image2effectSubmit"), 1u);

  // A download ending after the user's own pick is dropped.
  auto m = loaded();
  backend.on("/drawn/late.png", [](const Request&) { return Reply::ok(QJsonObject()); });
  // The task is kept and not waited for here, so that the user's pick is stored while the download
  // is still open.
  Task<> slow = m->downloadSlotPicture(QString::fromStdString(drawn("late")), SoraSlot::single);
  const PickedImage mine = own(640, 640, "mine");
  soraslots::store(m->state.pictures, m->state.addresses(), SoraSlot::single, 1, mine);
  finish(std::move(slow));
  EXPECT_EQ(m->state.pictures.single.get().path, mine.path);
  EXPECT_FALSE(m->state.pictures.singleDownloading.get());

  // A renew text naming a local file is not read.
  const QString local = ownPicture(600, 800);
  finish(m->downloadSlotPicture(local, SoraSlot::left));
  finish(m->downloadSlotPicture("file://" + local, SoraSlot::right));
  EXPECT_TRUE(m->state.pictures.left.get().path.isEmpty());
  EXPECT_TRUE(m->state.pictures.right.get().path.isEmpty());

  // A renew picture that cannot be fetched, or is no picture, leaves the slot empty: the
  // sizes of the picture it replaced go too.
  backend.on("/drawn/text.png", [](const Request&) { return Reply::raw("not a picture", "image/png"); });
  const QString unfetchable[] = {QString::fromStdString(backend.baseUrl() + "static/none/missing.png"),
                                 QString::fromStdString(backend.baseUrl() + "drawn/text.png")};
  for (const QString& url : unfetchable) {
    SCOPED_TRACE(url.toStdString());
    // The slot is filled again for each address, otherwise the second pass would start empty and
    // prove nothing.
    soraslots::store(m->state.pictures, m->state.addresses(), SoraSlot::left, 1, own(600, 800, "earlier"));
    finish(m->downloadSlotPicture(url, SoraSlot::left));
    // Comparing the whole record also covers the width and height, which the submit check would
    // otherwise read.
    EXPECT_EQ(m->state.pictures.left.get(), PickedImage());
    EXPECT_FALSE(m->state.pictures.leftDownloading.get());
  }
}

// The 20 loaded effects end at e20, so e99 cannot be found. The selection falls back to an empty
// effect, which hides the switch, returns to one picture and blocks the submission, while the
// downloaded pair stays.
TEST_F(EffectsTest, RenewEffectNoLongerOfferedSelectsTheEmptyEffect) {
  auto l = loaded();
  SoraEffectPostData renew;
  renew.image_num = "2";
  renew.effect_id = "e99";
  renew.image_url = QString::fromStdString(drawn("gone-a"));
  renew.image_url2 = QString::fromStdString(drawn("gone-b"));
  finish(l->setRenewData(renew));
  ASSERT_TRUE(settleUntil([&] {
    return !l->state.pictures.left.get().path.isEmpty() && !l->state.pictures.right.get().path.isEmpty();
  }));
  step(400);
  EXPECT_TRUE(l->state.selectedEffect.get().effect_id.isEmpty());
  EXPECT_FALSE(l->state.switchVisible.get());
  EXPECT_EQ(l->state.imageCount.value, "1");
  EXPECT_FALSE(l->state.submitEnabled.get());
  EXPECT_FALSE(l->state.pictures.left.get().path.isEmpty()) << "pair pictures kept";
}

// A config with wrong types must not throw. The minimum side changes only when it can be read,
// while the crop ratios are emptied even if the new data has none.
TEST_F(EffectsTest, ConfigBadInputKeepsDefaults) {
  struct Row {
    const char* name;
    QJsonObject data;
    int minSide;
    int counts;
  };
  // 7 is a marker for "unchanged". The preset crop entry is gone in the rows that expect 0, and in
  // the second row one of the two counts is kept.
  const Row rows[] = {
      {"crop as a list", QJsonObject{{"crop", QJsonArray{"1:1"}}}, 7, 0},
      {"crop with a non-list value", QJsonObject{{"crop", QJsonObject{{"1", "1:1"}, {"2", QJsonArray{"1:1", 2}}}}}, 7, 1},
      {"pixel as a list", QJsonObject{{"pixel", QJsonArray{1, 2}}}, 7, 0},
      {"pixel read", QJsonObject{{"pixel", QJsonObject{{"min", 300}}}}, 300, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto l = effects();
    l->state.minImageSide = 7;
    l->state.cropRatios.insert(ImageCountType::one(), {"9:16"});
    l->applyConfig(r.data);
    EXPECT_EQ(l->state.minImageSide, r.minSide);
    EXPECT_EQ(l->state.cropRatios.size(), r.counts);
  }
  auto l = effects();
  l->applyConfig(QJsonObject{{"crop", QJsonObject{{"2", QJsonArray{"1:1", 2}}}}});
  // A number inside a ratio list is turned into text and kept, so 2 becomes "2".
  EXPECT_EQ(l->state.cropRatios.value(ImageCountType::two()), (QStringList{"1:1", "2"}));
}

// Drives the real page, checking that widgets and controller agree: the start with renew data, the
// strip's scroll position, effect taps, and a switch tap that competes with a waiting move.
TEST_F(EffectsTest, PageDrawsStripAndFollowsTheSwitch) {
  ModuleInfo m;
  m.type = QStringLiteral("sora_image2effect");
  m.title = QStringLiteral("AI视频特效");
  RouteArgs args;
  args.insert("module_info", QVariant::fromValue(m));
  args.insert("renew_data", QVariantMap{{"image_num", "2"}, {"effect_id", "e11"}});
  // Capturing starts before the page is built, because the start lines are logged during
  // construction.
  LogCapture logs;
  auto page = std::make_unique<AiVideoImageAiEffectPage>(args);
  EXPECT_TRUE(logs.contains("AiVideoImageAiEffect logic module {")) << "the start hook sees the module";
  EXPECT_TRUE(logs.contains("AiVideoImageAiEffect initState {"));
  page->resize(1200, 800);
  page->show();
  // Read from the route arguments straight away: the effects have not been waited for yet.
  EXPECT_EQ(page->initialSwitchIndex(), 1);
  EXPECT_EQ(page->pictures()->pager()->shown(), 1) << "renew data with a pair opens on the pair";
  auto l = page->logic();
  ASSERT_TRUE(settleUntil([&] { return page->effectCards().size() == 20; }));
  // The renew data is applied once all four loads have ended.
  ASSERT_TRUE(settleUntil([&] { return l->state.selectedEffect.get().effect_id == "e11"; }));
  step(400);
  EXPECT_EQ(page->countSwitch()->index(), 1);
  EXPECT_TRUE(page->countSwitch()->isVisible());
  // The strip scrolled towards column 6 (index 10 of 20), within its extent.
  QScrollBar* bar = page->effectStrip()->horizontalScrollBar();
  ASSERT_TRUE(settleUntil([&] { return bar->value() > 0; }));
  EXPECT_LE(bar->value(), bar->maximum());
  // A tap on an effect "1" hides the switch and shows the single slot.
  page->onEffectTap(0);
  settle();
  EXPECT_FALSE(page->countSwitch()->isVisible());
  // The controller's count changes first and the pager follows, so the page shown has to be waited
  // for.
  ASSERT_TRUE(settleUntil([&] { return page->pictures()->pager()->shown() == 0; }));
  EXPECT_EQ(l->state.imageCount.value, "1");
  // Tapped while an effect's move to two pictures waits, the switch keeps the user's choice.
  page->onEffectTap(1);  // image_num "2": two pictures
  step(400);
  ASSERT_EQ(page->countSwitch()->index(), 1);
  page->onEffectTap(5);  // "2" again: a fresh move to two pictures waits 300 ms
  settle(2);
  // A real click goes through the switch's own handling, as a user's tap would, and must cancel
  // the waiting move.
  QTest::mouseClick(page->countSwitch(), Qt::LeftButton);
  ASSERT_EQ(page->countSwitch()->index(), 0);
  step(400);
  EXPECT_EQ(page->countSwitch()->index(), 0) << "the move's end does not flip the tap back";
  EXPECT_EQ(l->state.imageCount.value, "1");
  EXPECT_EQ(page->pictures()->pager()->shown(), 0);
  page.reset();
}

// A theme change repaints the effects page at once: the body and the create bar take the dark
// page colour, and the light one again on the way back.
TEST_F(EffectsTest, AThemeChangeRepaintsThePage) {
  setDarkTheme(false);
  ModuleInfo m;
  m.type = QStringLiteral("sora_image2effect");
  m.title = QStringLiteral("AI视频特效");
  RouteArgs args;
  args.insert("module_info", QVariant::fromValue(m));
  auto page = std::make_unique<AiVideoImageAiEffectPage>(args);
  page->resize(1200, 800);
  page->show();
  ASSERT_TRUE(settleUntil([&] { return page->effectCards().size() == 20; }));
  // The strip's cards make the list taller than its view only once its layout has run.
  QWidget* content = page->list()->widget();
  ASSERT_TRUE(settleUntil([&] { return content->height() >= content->minimumSizeHint().height(); }))
      << "the list laid out";
  settle();
  // Draws the page into an image and reads one pixel's lightness, from 0 to 255. The limits of 200
  // and 100 leave a wide gap, so exact theme colours do not matter.
  const auto lightness = [&](QPoint at) { return page->grab().toImage().pixelColor(at).lightness(); };
  // Left of the list's scroll bar: the application's style themes that bar, not the page.
  const QPoint body(4, page->height() / 2);
  // Two pixels above the bottom edge, which lies inside the create bar.
  const QPoint bar(page->width() / 2, page->height() - 2);
  EXPECT_GT(lightness(body), 200);
  EXPECT_GT(lightness(bar), 200);
  setDarkTheme(true);
  // The theme flag is set before the event is fired, so the colours are already dark when the page
  // reacts to it.
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
  // The clock stands still: only the repaint the event itself asked for may come in the wait.
  pumpUntil([&] { return lightness(body) < 100 && lightness(bar) < 100; });
  EXPECT_LT(lightness(body), 100) << "the body in the dark page colour";
  EXPECT_LT(lightness(bar), 100) << "the create bar too";
  // The checks since the dark switch are EXPECTs, so even when one fails the test gets here and
  // sets the light theme again.
  setDarkTheme(false);
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
  pumpUntil([&] { return lightness(body) > 200 && lightness(bar) > 200; });
  EXPECT_GT(lightness(body), 200);
  EXPECT_GT(lightness(bar), 200);
  page.reset();
}

}  // namespace
