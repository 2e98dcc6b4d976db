// AI painting as a user goes through it, on a real X display against the local back end:
// from the create tab a text-to-image work (form filled, its cost on the create button,
// submitted, shown in the mine page's paint list, counted down on its detail page until the
// picture arrives, saved to the file the save dialog chose), and an image-to-image work
// from a local picture through the crop sheet, pre-sign, PUT and the safety check. Each
// step is checked on the screen's own picture, which is kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/core/log.h"
#include "app/features/account/mine_page.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/painting/paint_create_page.h"
#include "app/features/painting/paint_detail_logic.h"
#include "app/features/painting/paint_detail_page.h"
#include "app/features/painting/paint_detail_parts.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/features/painting/paint_image2image_logic.h"
#include "app/features/painting/paint_image2image_page.h"
#include "app/features/painting/paint_list_logic.h"
#include "app/features/painting/paint_list_page.h"
#include "app/features/painting/paint_text2image_logic.h"
#include "app/features/painting/paint_text2image_page.h"
#include "app/features/works/pic_card.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/backend/draw_studio.h"
#include "tests/painting_e2e/painting_studio.h"

namespace painting_e2e {
namespace {

using namespace studio_e2e;

// Index of the mine page among the frame's tabs. Both tests expect the frame to stand on it after
// a submission, and minePaintList looks for the page under it.
constexpr int kMineTab = 4;
// Index of the paint list among the mine page's sub-tabs. It is used both to check which sub-tab
// is shown and to fetch its body.
constexpr int kPaintingsSubTab = 1;

// Adds the lookups that lead from the frame to one work's card. Both answer null while their
// target isn't there yet, so they can be asked again on every turn of a wait.
class PaintingE2e : public PaintingStudio {
 protected:
  // The work's card in the mine page's paint list, once it is built and shown.
  PicCard* listCard(AiPaintListPage* list, const QString& worksId) const {
    // The test for logic comes first because work() is read only from cards that have it. A hidden
    // card doesn't count, since the result is going to be clicked and measured on the screen.
    for (PicCard* c : findWidgets<PicCard>(list))
      if (c->logic() && c->isVisible() && c->work().works_id == worksId) return c;
    return nullptr;
  }
  AiPaintListPage* minePaintList() const {
    // No frame, or a tab body of another type, both end up as null here, so the next line needs
    // just one test.
    auto* mine = nav() ? dynamic_cast<MinePage*>(nav()->tabBody(kMineTab)) : nullptr;
    // A mine page resting on another sub-tab counts as no list. A non-null result therefore also
    // proves that the paintings sub-tab is the one shown, and the tests use it for that.
    if (!mine || mine->shownSubTab() != kPaintingsSubTab) return nullptr;
    return dynamic_cast<AiPaintListPage*>(mine->subTabBody(kPaintingsSubTab));
  }
};

// Follows one work, 9001, from the form to a saved file. Each stage starts from the page the one
// before left open, so waits and null checks that later lines depend on are ASSERTs and end the
// test at once.
TEST_F(PaintingE2e, TextToImageFromTheCreateTabToTheSavedPicture) {
  startStudio();
  CreateHomePage* home = openCreateHome();
  ASSERT_NE(home, nullptr) << "the create tab shows its module cards";
  // The condition given to screenshot isn't asserted by this line, so the same count is checked
  // again on the picture it returns. The later screenshots with a condition follow the same
  // pattern.
  const QImage tab = screenshot(QStringLiteral("t2i_01_create_tab"),
                                [&](const QImage& s) { return inked(s, inWindow(home)) > 2000; });
  EXPECT_GT(inked(tab, inWindow(home)), 2000) << "the cards are on screen";

  // The painting card: the painting home on its text-to-image tab, its form loaded.
  AiPaintCreatePage* create = openPainting(home);
  ASSERT_NE(create, nullptr) << "the painting card opens /paintCreate";
  // The tab is tested before its logic because this can run before the tab exists. loaded also
  // wants a chosen size, a chosen model and a cost above zero, which the steps below read from the
  // state.
  ASSERT_TRUE(waitUntil([&] { return create->textTab() && loaded(create->textTab()->logic()->state); }))
      << "the text-to-image form got its configuration and cost";
  AiPaintText2ImagePage* text = create->textTab();
  // A reference, not a copy: the expectations after each click must see the value the form holds
  // at that moment.
  auto& state = text->logic()->state;
  EXPECT_EQ(create->tabBar()->index(), 0);
  screenshot(QStringLiteral("t2i_02_paint_create"));

  // The form: a prompt typed into the box, the second size, the second style.
  click(text->prompt()->box());
  const QString prompt = QStringLiteral("雪山日出，金色的云海");
  type(prompt);
  EXPECT_EQ(text->prompt()->box()->toPlainText(), prompt);
  const QImage typed = screenshot(QStringLiteral("t2i_03_prompt_typed"), [&](const QImage& s) {
    return inked(s, inWindow(text->prompt()->box())) > 150;
  });
  EXPECT_GT(inked(typed, inWindow(text->prompt()->box())), 150) << "the prompt is on screen";
  // An ASSERT, because at(1) on a shorter list would be out of range. The second tile is used so
  // that the click has to change something if the first is selected beforehand.
  ASSERT_GE(text->sizes()->tiles().size(), 2);
  bringIntoView(text->sizes()->tiles().at(1));
  click(text->sizes()->tiles().at(1));
  // Relies on the size tiles standing in the order of state.sizes. The style below is compared
  // with the tile's own style instead and needs no such order.
  EXPECT_EQ(state.selectedSize.get().size_id, state.sizes.at(1).size_id);
  ASSERT_GE(text->styles()->tiles().size(), 2);
  PaintStyleTile* style = text->styles()->tiles().at(1);
  bringIntoView(style);
  click(style);
  EXPECT_EQ(state.selectedStyle.get().style_id, style->style().style_id);
  // Typing and choosing don't have to update the button at once. The cost text is read only after
  // costShown holds, otherwise the number could still be missing from it.
  ASSERT_TRUE(waitUntil([&] { return state.canSubmit.get() && text->createButton()->costShown(); }));
  CreateButton* button = text->createButton();
  const QString cost = QString::number(state.credits.credits);
  // Only the number has to occur in the text, so the wording around it can change. A cost of 12,
  // for instance, is found in any label that contains "12".
  EXPECT_TRUE(button->costText().contains(cost)) << button->costText().toStdString();
  const QImage filled = screenshot(QStringLiteral("t2i_04_form_filled"),
                                   [&](const QImage& s) { return inked(s, inWindow(button)) > 200; });
  EXPECT_GT(inked(filled, inWindow(button)), 200) << "the create button with its cost is on screen";

  // Create: one submission with the form's choices; the work opens on its detail page over
  // the mine page's paint list.
  click(button->findChild<QPushButton*>());
  // The detail page opens only once the submission has been dealt with, so waiting for it also
  // makes the request below ready to be read.
  ASSERT_TRUE(waitUntil([&] { return topPage<AiPaintDetailPage>() != nullptr; }))
      << "top route " << router()->currentRouteName().toStdString();
  // Exactly one, so a click that submits twice fails here. It also guards front() on the next
  // line.
  ASSERT_EQ(answered("/draw/text2imageSubmit").size(), 1u);
  // Compares what the server received with what the form shows, field by field. A choice that is
  // highlighted but not sent would pass all the screen checks above and be caught only here.
  const QJsonObject sent = answered("/draw/text2imageSubmit").front().bodyObject();
  EXPECT_EQ(sent.value("prompt").toString(), prompt);
  EXPECT_EQ(sent.value("size_id").toString(), state.sizes.at(1).size_id);
  EXPECT_EQ(sent.value("style_id").toString(), style->style().style_id);
  EXPECT_EQ(sent.value("model").toString(), state.selectedModel.get().model);
  AiPaintDetailPage* detail = topPage<AiPaintDetailPage>();
  EXPECT_EQ(detail->logic()->state.from, "create");
  // The form must have left the route stack, or Back from the detail page would return to it
  // instead of to the frame, which is what the later wait for /nav expects.
  EXPECT_FALSE(router()->stackNames().contains("/paintCreate"));
  EXPECT_EQ(nav()->shownIndex(), kMineTab) << "the frame moved to the mine tab";
  ASSERT_NE(minePaintList(), nullptr) << "on its paintings sub-tab";

  // The detail page counts the work's waiting time down.
  ASSERT_TRUE(waitUntil([&] {
    // The id shows that the work's information has arrived. The non-empty time matters for the
    // next step: if an empty text were kept as the first value, its first filling would pass for
    // counting down.
    return detail->logic()->state.info.works_id == "9001" &&
           detail->pictureArea()->shows() == paint_detail::PictureArea::Shows::creating &&
           !detail->pictureArea()->leftTime().isEmpty();
  })) << "the detail page shows the creating mark with the time left";
  const QString firstLeft = detail->pictureArea()->leftTime();
  // Any text other than the first one ends the wait, so the test doesn't depend on how the time is
  // worded or on which second it looks.
  ASSERT_TRUE(waitUntil([&] { return detail->pictureArea()->leftTime() != firstLeft; }, 10000))
      << "the time left counts down from " << firstLeft.toStdString();
  const QImage counting = screenshot(QStringLiteral("t2i_05_detail_counting"), [&](const QImage& s) {
    return inked(s, inWindow(detail->pictureArea())) > 100;
  });
  EXPECT_GT(inked(counting, inWindow(detail->pictureArea())), 100)
      << "the creating mark and the time left are on screen";

  // Back to the mine page: its paint list shows the new work at the top.
  click(findWidget<AppBarBackButton>(detail));
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/nav"; }));
  // Asked afresh each turn: the mine page may build its sub-tab's list again.
  PicCard* card = nullptr;
  // The assignment inside the condition leaves the found card in the outer variable once the wait
  // succeeds.
  ASSERT_TRUE(waitUntil([&] {
    AiPaintListPage* list = minePaintList();
    return list && (card = listCard(list, "9001")) != nullptr;
  })) << "the paint list shows work 9001";
  // The condition looks the card up again and overwrites the pointer, so the lines after it use
  // the card this picture was measured on. If the list was being rebuilt at the last turn the
  // pointer is null, hence the second null check.
  const QImage listed = screenshot(QStringLiteral("t2i_06_paint_list"), [&](const QImage& s) {
    AiPaintListPage* list = minePaintList();
    card = list ? listCard(list, "9001") : nullptr;
    return card && inked(s, inWindow(card)) > 100;
  });
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->work().prompt, prompt);
  EXPECT_GT(inked(listed, inWindow(card)), 100) << "the work's card is on screen";

  // Its card opens the detail again, which polls until the finished picture shows.
  click(card);
  // The pointer is set anew because Back closed the first detail page; this is another instance,
  // opened from the list, as its "from" value shows.
  ASSERT_TRUE(waitUntil([&] { return (detail = topPage<AiPaintDetailPage>()) != nullptr; }));
  EXPECT_EQ(detail->logic()->state.from, "list");
  ASSERT_TRUE(waitUntil(
      [&] {
        // The area can switch to its picture before the image has been fetched, so the image's own
        // state is needed as well. The limit is longer here because the work has to be finished by
        // the back end first.
        return detail->pictureArea()->shows() == paint_detail::PictureArea::Shows::picture &&
               detail->pictureArea()->picture()->state() == PictureState::loaded;
      },
      20000))
      << "the finished picture arrives; shows " << int(detail->pictureArea()->shows());
  EXPECT_EQ(detail->logic()->state.info.status, "2");
  // A lower bound, since the number of polls depends on timing. Requests from both visits to the
  // detail page count towards it.
  EXPECT_GE(answered("/draw/worksInfo").size(), 3u) << "made over three polls";
  // Counts distinct colours instead of ink, because the creating mark and the time left put ink
  // into this area too. A single flat fill would give one colour, far below 40.
  const QImage done = screenshot(QStringLiteral("t2i_07_detail_done"), [&](const QImage& s) {
    return colourCount(s, inWindow(detail->pictureArea())) > 40;
  });
  EXPECT_GT(colourCount(done, inWindow(detail->pictureArea())), 40) << "a picture, not a fill";

  // Save: the save dialog's choice receives the picture the server drew.
  const QString target = files.filePath(QStringLiteral("my-painting.png"));
  // The answer has to be queued before the click, since the save dialog takes its path from here
  // while the click is being handled.
  saveAnswers << target;
  ASSERT_TRUE(detail->saveButton()->isActive());
  bringIntoView(detail->saveButton());
  // Captures from before the click, so the line that reports the result can't be logged unseen.
  LogCapture logs;
  click(detail->saveButton());
  // Waits for the log line and not for the file, because a file that already exists may still be
  // only partly written.
  ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("saveMedia result")); }))
      << "the save flow did not report success";
  EXPECT_GT(QFileInfo(target).size(), 0);
  ASSERT_FALSE(dialogs.isEmpty());
  // Dialog calls pile up in the order they were made, so the save dialog is looked for at the end.
  EXPECT_EQ(dialogs.last().method, "getSavePath");
  EXPECT_TRUE(dialogs.last().args.value("suggestedName").toString().endsWith(".png"))
      << dialogs.last().args.value("suggestedName").toString().toStdString();
  const QImage saved(target);
  // Draws the expected picture again from the works id. The comparison needs drawPng to give the
  // same picture each time for the same id.
  const QImage drawn = QImage::fromData(QByteArray::fromStdString(localbackend::DrawStudio::drawPng("9001")));
  ASSERT_FALSE(saved.isNull());
  // QImage's comparison also compares formats. Bringing both to RGB32 leaves only size and pixels
  // to decide, so a file stored with another pixel format still matches.
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32))
      << "the saved file is the work's picture";
  screenshot(QStringLiteral("t2i_08_saved"));
}

// A local picture with something to crop: bands of colour and a disc off centre.
QString writeLocalPicture(const QString& path) {
  // Wider than high on purpose: a 1:1 crop has to cut something off, and its side can't be more
  // than 800.
  QImage image(1200, 800, QImage::Format_RGB32);
  QPainter p(&image);
  // Band i starts at x = i * 200 with hue i * 60, so the last one, i = 5, covers 1000 to 1200 with
  // hue 300. With the disc that makes seven flat colours, just above the 6 asked for in the crop
  // editor.
  for (int i = 0; i < 6; ++i)
    p.fillRect(i * 200, 0, 200, 800, QColor::fromHsv(i * 60, 160, 230));
  p.setBrush(QColor(250, 250, 250));
  p.setPen(Qt::NoPen);
  // Reaches from x 600 to 1040 and from y 160 to 600, so it lies wholly inside the picture.
  p.drawEllipse(QPoint(820, 380), 220, 220);
  // The painter has to let go of the image before the image is saved.
  p.end();
  image.save(path, "PNG");
  return path;
}

// Follows a local file until it is a submitted work, 9002. The first half checks what the screen
// and the crop do, the second reads the back end's request log to prove the order and content of
// the upload.
TEST_F(PaintingE2e, ImageToImageWithALocalPictureThroughCropUploadAndSafetyCheck) {
  const QString original = writeLocalPicture(files.filePath(QStringLiteral("holiday.png")));
  // The original's bytes are kept from before the app touches the file, to show later that the
  // upload is the cut picture and not this one.
  const QByteArray originalBytes = [&] {
    QFile f(original);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  startStudio();
  CreateHomePage* home = openCreateHome();
  ASSERT_NE(home, nullptr);
  AiPaintCreatePage* create = openPainting(home);
  ASSERT_NE(create, nullptr);

  // The type bar's right tab: the image-to-image form.
  TypeTabBar* bar = create->tabBar();
  // The right half of the bar, whose centre lies about three quarters along. In a bar 400 wide the
  // half runs from 200 to 399 and the click lands at x = 299.
  const QRect right(bar->width() / 2, 0, bar->width() / 2, bar->height());
  // The target is a part of one widget, so the click goes to the window at a mapped point. mapTo
  // requires the window to be an ancestor of the bar.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, bar->mapTo(window.get(), right.center()));
  ASSERT_TRUE(waitUntil([&] { return create->imageTab() && loaded(create->imageTab()->logic()->state); }))
      << "the image-to-image form got its configuration";
  AiPaintImage2ImagePage* image = create->imageTab();
  auto& state = image->logic()->state;
  EXPECT_EQ(bar->index(), 1);
  // Makes sure that the indexOf("1:1") below can't give -1.
  ASSERT_TRUE(state.cropRatios.contains("1:1"));
  EXPECT_FALSE(image->createButton()->isTapEnabled()) << "no picture yet";
  screenshot(QStringLiteral("i2i_01_image_tab"));

  // The box opens the file dialog; the picked picture opens the crop sheet.
  openAnswers << original;
  bringIntoView(image->uploadBox()->box());
  click(image->uploadBox()->box());
  ImageCropSheet* sheet = shownCropSheet();
  ASSERT_TRUE(sheet) << "the crop sheet shows the picked picture";
  ASSERT_FALSE(dialogs.isEmpty());
  EXPECT_EQ(dialogs.first().method, "openFile");
  EXPECT_EQ(dialogs.first().args.value("type").toString(), "image");
  // The editor must hold the picture at its full size, because the crop rectangle and the size of
  // the cut are judged in the picture's own pixels.
  EXPECT_EQ(sheet->editor()->pictureSize(), QSize(1200, 800));
  // Taken once the sheet has slid up (its route's transition has ended).
  const QImage cropping = screenshot(QStringLiteral("i2i_02_crop_sheet"), [&](const QImage& s) {
    return colourCount(s, inWindow(sheet->editor())) > 6;
  });
  EXPECT_GT(colourCount(cropping, inWindow(sheet->editor())), 6) << "the picture is in the editor";

  // The 1:1 tile squares the crop; confirm cuts it and closes the sheet.
  const int square = state.cropRatios.indexOf("1:1");
  // The ratio tiles are taken to stand in the order of cropRatios, so the index found in one is
  // used in the other. This check keeps at() within range.
  ASSERT_LT(square, sheet->ratioTiles().size());
  click(sheet->ratioTiles().at(square));
  ASSERT_TRUE(waitUntil([&] {
    // The crop may be absent, so it is tested before it is read. A difference below 2 leaves room
    // for rounding: 800 by 799 passes.
    const auto crop = sheet->editor()->cropRectInImage();
    return crop && std::abs(crop->width() - crop->height()) < 2;
  })) << "the crop is square";
  screenshot(QStringLiteral("i2i_03_crop_square"));
  click(sheet->confirmButton());
  // Closing the sheet and handing over the picture are separate effects, so the wait ends only
  // when both are done. Reading pickedImage on the sheet's closing alone could find an empty path.
  ASSERT_TRUE(waitUntil([&] {
    return findWidget<ImageCropSheet>(window.get()) == nullptr && !state.pickedImage.get().path.isEmpty();
  })) << "the sheet closes with the cut picture taken";
  const PickedImage picked = state.pickedImage.get();
  EXPECT_EQ(picked.image_width, picked.image_height) << "a square picture";
  // The largest square in 1200 by 800 has a side of 800. A side from 700 to 1024 therefore means
  // that nearly the whole height was kept.
  EXPECT_LE(picked.image_width, 1024);
  EXPECT_GE(picked.image_width, 700) << "the full height of the picture was kept";
  // The cut must go to a file of its own; writing it over the picked file would destroy the user's
  // picture.
  EXPECT_NE(picked.path, original);
  EXPECT_TRUE(QFileInfo::exists(original)) << "the user's own picture is never deleted";
  ASSERT_TRUE(waitUntil([&] { return image->uploadBox()->shown() == PaintUploadBox::Shown::picture; }));
  waitForRoutesAtRest();  // the sheet has slid away and takes no clicks

  // A prompt, then create: pre-sign, PUT of the cut picture, safety check, submission.
  click(image->prompt()->box());
  const QString prompt = QStringLiteral("油画风格，阳光明媚");
  type(prompt);
  ASSERT_TRUE(waitUntil([&] { return state.canSubmit.get(); }));
  const QImage ready = screenshot(QStringLiteral("i2i_04_picture_picked"), [&](const QImage& s) {
    return colourCount(s, inWindow(image->uploadBox()->box())) > 6;
  });
  EXPECT_GT(colourCount(ready, inWindow(image->uploadBox()->box())), 6) << "the cut picture is in the box";
  click(image->createButton()->findChild<QPushButton*>());
  // Pre-sign, PUT, safety check and submission all have to finish before the detail page opens, so
  // this wait is given a limit of its own.
  ASSERT_TRUE(waitUntil([&] { return topPage<AiPaintDetailPage>() != nullptr; }, 10000))
      << "top route " << router()->currentRouteName().toStdString();

  const auto preSign = answered("/upload/preSign");
  const auto safety = answered("/upload/checkImageSafety");
  const auto submit = answered("/draw/image2imageSubmit");
  // Each step must have happened exactly once, which also makes the [0] accesses below valid.
  ASSERT_EQ(preSign.size(), 1u);
  ASSERT_EQ(safety.size(), 1u);
  ASSERT_EQ(submit.size(), 1u);
  std::optional<localbackend::Request> put;
  // The object's path isn't known beforehand, so the PUT is found by its method among all
  // requests.
  for (const auto& r : backend.requests())
    if (r.method == "PUT") put = r;
  ASSERT_TRUE(put) << "the picture was PUT to the object store";
  // The sequence numbers must rise from pre-sign to PUT to safety check to submission: the check
  // needs an uploaded picture, and nothing may be submitted before it was checked.
  EXPECT_LT(preSign[0].sequence, put->sequence);
  EXPECT_LT(put->sequence, safety[0].sequence);
  EXPECT_LT(safety[0].sequence, submit[0].sequence);
  EXPECT_EQ(put->answeredStatus, 200);
  // Drops the leading "/cos/", so "/cos/a/b.png" gives the key "a/b.png" under which the store
  // keeps the object.
  const std::string key = put->path.substr(std::string("/cos/").size());
  const auto stored = backend.storedObject(key);
  ASSERT_TRUE(stored);
  QFile pickedFile(picked.path);
  ASSERT_TRUE(pickedFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(QByteArray::fromStdString(stored->bytes), pickedFile.readAll()) << "the cut picture went up";
  EXPECT_NE(QByteArray::fromStdString(stored->bytes), originalBytes);
  // Rebuilds the public address of the stored object. The base URL has to end with a slash, as
  // none is added here. The safety check and the submission must both name this one address.
  const QString address = QString::fromStdString(backend.baseUrl()) + "cos/" + QString::fromStdString(key);
  EXPECT_EQ(safety[0].bodyObject().value("image_url").toString(), address);
  const QJsonObject sent = submit[0].bodyObject();
  EXPECT_EQ(sent.value("image_url").toString(), address);
  EXPECT_EQ(sent.value("prompt").toString(), prompt);
  // Width first, then height, taken from the cut picture and not from the 1200 by 800 original.
  EXPECT_EQ(sent.value("image_size").toArray(), (QJsonArray{picked.image_width, picked.image_height}));

  AiPaintDetailPage* detail = topPage<AiPaintDetailPage>();
  ASSERT_TRUE(waitUntil([&] {
    return detail->logic()->state.info.works_id == "9002" &&
           detail->pictureArea()->shows() == paint_detail::PictureArea::Shows::creating &&
           !detail->pictureArea()->leftTime().isEmpty();
  })) << "the new work's detail page shows the time left";
  const QString firstLeft = detail->pictureArea()->leftTime();
  ASSERT_TRUE(waitUntil([&] { return detail->pictureArea()->leftTime() != firstLeft; }, 10000))
      << "the time left counts down from " << firstLeft.toStdString();
  EXPECT_FALSE(router()->stackNames().contains("/paintCreate"));
  EXPECT_EQ(nav()->shownIndex(), kMineTab);
  ASSERT_NE(minePaintList(), nullptr);
  // Read from the list's state and not from its cards, because the detail page lies over the list
  // and its cards needn't be visible.
  EXPECT_TRUE(waitUntil([&] {
    const auto& items = minePaintList()->logic()->state.items;
    return !items.isEmpty() && items.first().works_id == "9002";
  })) << "the mine page's paint list under the detail starts with the new work";
  const QImage opened = screenshot(QStringLiteral("i2i_05_detail"), [&](const QImage& s) {
    return inked(s, inWindow(detail->pictureArea())) > 100;
  });
  EXPECT_GT(inked(opened, inWindow(detail->pictureArea())), 100);
}

}  // namespace
}  // namespace painting_e2e
