// The start-up sequence of "/nav" against the local back end: the compliance notice, the
// system popup, the image popup and the upgrade dialog, one at a time, however each closes.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/prefs.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_logic.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_logic.h"
#include "app/shell/nav_page.h"
#include "app/shell/startup_popups.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/shell_startup/startup_studio.h"

namespace startup {
namespace {

using localbackend::Reply;

// The two differ in time: after the button the next step comes kCallbackDelayMs later, after Esc
// it comes at once.
enum class SystemClose { button, escape };
enum class SheetClose { button, maskTap };

// Which of the four overlays of the sequence is open.
struct Shown {
  bool compliance = false;
  bool system = false;
  bool image = false;
  bool upgrade = false;
  int count() const { return int(compliance) + int(system) + int(image) + int(upgrade); }
};

// The notice is a modal route on the router's stack, while the other three are overlays of the
// overlay host. A route marked as leaving is passed over, so the sheet counts as closed from the
// moment its exit begins, even while it is still on the stack.
QWidget* complianceSheet(Router& router) {
  for (const RouteInfo& r : router.stack())
    if (r.modal && !r.leaving && r.widget && r.widget->objectName() == QLatin1String("compliance_sheet"))
      return r.widget;
  return nullptr;
}

// Takes a snapshot that does not follow later changes, so call it again after each action.
// `system` is true for any open confirm card: a confirm dialog opened by a test itself counts as
// the system popup as well.
Shown shown(Router& router) {
  Shown s;
  s.compliance = complianceSheet(router) != nullptr;
  s.system = openConfirmCard() != nullptr;
  s.image = isShowing("image_popup");
  s.upgrade = isShowing("upgrade_dialog");
  return s;
}

std::string describe(const Shown& s) {
  std::string out;
  if (s.compliance) out += "compliance ";
  if (s.system) out += "system ";
  if (s.image) out += "image ";
  if (s.upgrade) out += "upgrade ";
  return out.empty() ? "nothing" : out;
}

QAbstractButton* buttonIn(QWidget* root, const char* name) {
  return root ? root->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
}

QJsonObject cannedPopups(const localbackend::LocalBackend& backend) {
  return backend.cannedData("activity/popup").toObject();
}

class StartupSequenceTest : public StartupStudio {
 protected:
  // Grows when a request arrives and starts again at backend.clearRequests(). A test that repeats
  // the sequence has to clear it before startUntilFetched(), which waits for exactly one.
  size_t popupRequests() const { return backend.requestCount("activity/popup"); }
  size_t versionRequests() const { return backend.requestCount("/client/checkAppVersion"); }

  // Opens "/nav" and runs time up to the popup request, which is answered.
  void startUntilFetched() {
    openNav();
    settle(Clock::kFrameMs);  // the controller's ready hook starts the sequence
    // Two kinds of time are at work: the FakeClock moves the delay, real time the network. The
    // clock goes to 449 of the 450 ms and the event loop then runs for 30 ms, so that a request
    // sent too early would be seen; the last millisecond must bring it.
    clock->advance(StartupSequence::kFetchDelayMs - 1);
    pumpFor(30);
    EXPECT_EQ(popupRequests(), 0u) << "the popups are fetched 450 ms after the frame is ready";
    clock->advance(1);
    // The request has arrived at this point, but the client may not have handled the answer yet,
    // so callers still pump for the first popup.
    ASSERT_TRUE(pumpUntil([&] { return popupRequests() == 1; }));
  }
};

struct SequenceCase {
  const char* name;
  std::optional<QJsonObject> popups;  // replaces the canned answer
  bool system;
  bool image;
  SystemClose systemClose = SystemClose::button;
  SheetClose sheetClose = SheetClose::button;
};

// Each case walks the whole sequence. A step whose data is missing or unusable is left out and the
// next takes its place: with badSystem, for example, closing the sheet must bring the image popup
// with no clock step in between.
TEST_F(StartupSequenceTest, PopupsShowOneAtATimeAndTheUpgradeComesLast) {
  const QJsonObject canned = cannedPopups(backend);
  ASSERT_TRUE(canned.value("system_popup").isObject());
  ASSERT_TRUE(canned.value("image_popup").isObject());
  QJsonObject badSystem = canned;
  badSystem["system_popup"] = QJsonObject{{"title", 5}, {"content", "x"}};
  QJsonObject badImage = canned;
  badImage["image_popup"] = QJsonObject{{"image_url", QJsonArray{1}}, {"jump_url", ""}};
  QJsonObject systemAsText = canned;
  systemAsText["system_popup"] = "公告";
  QJsonObject emptyLists{{"system_popup", QJsonArray{}}, {"image_popup", QJsonArray{}}};

  const SequenceCase cases[] = {
      {"both popups, buttons", std::nullopt, true, true},
      {"system popup closed by Esc", std::nullopt, true, true, SystemClose::escape},
      {"compliance sheet closed by a tap on the mask", std::nullopt, true, true, SystemClose::button,
       SheetClose::maskTap},
      {"system popup with a number as its title", badSystem, false, true},
      {"system popup given as a text", systemAsText, false, true},
      {"image popup with a list as its address", badImage, true, false},
      {"empty lists", emptyLists, false, false},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh installation each time: a new frame, and the notice not yet shown.
    prefs().clear();
    router->offAllNamed(QStringLiteral("/splash"));
    settle();
    // Cleared after the old page is gone and before the new one opens, because the counts below
    // are absolute: one popup request, no version check before the last popup closes, then exactly
    // one.
    backend.clearRequests();
    if (c.popups) {
      const QJsonObject data = *c.popups;
      backend.on("activity/popup", [data](const localbackend::Request&) { return Reply::ok(data); });
    } else {
      backend.off("activity/popup");
    }
    serveUpgrade("optional");

    startUntilFetched();
    ASSERT_TRUE(pumpUntil([&] { return shown(*router).compliance; })) << describe(shown(*router));
    settle();  // the sheet has slid in; nothing else comes while it is up
    // Real time for replies, then five seconds of fake time for timers: neither may open a popup
    // over the sheet or start the version check.
    pumpFor(50);
    clock->advance(5000);
    EXPECT_EQ(shown(*router).count(), 1) << describe(shown(*router));
    EXPECT_EQ(versionRequests(), 0u);

    QWidget* sheet = complianceSheet(*router);
    if (c.sheetClose == SheetClose::button) {
      QTest::mouseClick(buttonIn(sheet, "compliance_ok"), Qt::LeftButton);
    } else {
      QWidget* mask = sheet->parentWidget();
      QTest::mouseClick(mask, Qt::LeftButton, {}, QPoint(mask->width() / 2, 5));
    }
    // At once after the sheet: the flag is stored and the next step shows.
    EXPECT_TRUE(prefs().getBool(kAlreadyShowenCompliant));
    // Nothing is pumped and no clock moves between the click and these checks, so the sheet has to
    // report its closing from within the click. The next popup must open just as directly.
    EXPECT_FALSE(shown(*router).compliance);

    if (c.system) {
      Shown now = shown(*router);
      EXPECT_TRUE(now.system && now.count() == 1) << describe(now);
      if (c.systemClose == SystemClose::button) {
        QTest::mouseClick(buttonIn(openConfirmCard(), "confirm_confirm"), Qt::LeftButton);
        // The card closes at once, but its callback waits. At 299 ms nothing is open; the 300th
        // brings the image popup, or the version check if there is none.
        clock->advance(ConfirmDialog::kCallbackDelayMs - 1);
        EXPECT_EQ(shown(*router).count(), 0) << "300 ms after the button, not before: "
                                             << describe(shown(*router));
        clock->advance(1);
      } else {
        pressEscape(window.get());
      }
      EXPECT_FALSE(shown(*router).system);
    }

    if (c.image) {
      Shown now = shown(*router);
      EXPECT_TRUE(now.image && now.count() == 1) << describe(now);
      pumpFor(50);
      settle();
      EXPECT_EQ(versionRequests(), 0u) << "the version check waits for the image popup";
      QWidget* popup = openOverlaysNamed("image_popup").value(0).content();
      QTest::mouseClick(buttonIn(popup, "image_popup_close"), Qt::LeftButton);
      EXPECT_FALSE(shown(*router).image);
    }

    // Last, and never over a popup.
    ASSERT_TRUE(pumpUntil([&] { return shown(*router).upgrade; })) << describe(shown(*router));
    const Shown last = shown(*router);
    EXPECT_EQ(last.count(), 1) << describe(last);
    EXPECT_EQ(versionRequests(), 1u);
    EXPECT_TRUE(frame->logic()->state.dialogOpen);
    QTest::mouseClick(openOverlaysNamed("upgrade_dialog").value(0).content()->findChild<QAbstractButton*>(
                          QStringLiteral("upgrade_later")),
                      Qt::LeftButton);
    // The frame's flag must fall within the click itself; settle() comes after it and only clears
    // up for the next case.
    EXPECT_FALSE(frame->logic()->state.dialogOpen);
    settle();
  }
}

TEST_F(StartupSequenceTest, TheNoticeShowsOnlyOnTheFirstStart) {
  prefs().setBool(kAlreadyShowenCompliant, true);
  serveUpgrade("none");
  startUntilFetched();
  ASSERT_TRUE(pumpUntil([&] { return shown(*router).system; }));
  EXPECT_EQ(shown(*router).count(), 1) << describe(shown(*router));
  QTest::mouseClick(buttonIn(openConfirmCard(), "confirm_confirm"), Qt::LeftButton);
  clock->advance(ConfirmDialog::kCallbackDelayMs);
  // Advancing the FakeClock runs the due callback inside advance(), so the image popup can be
  // asserted without pumping.
  ASSERT_TRUE(shown(*router).image);
  QTest::mouseClick(buttonIn(openOverlaysNamed("image_popup").value(0).content(), "image_popup_close"),
                    Qt::LeftButton);
  // Upgrade type "0": the check answers and no dialog opens.
  ASSERT_TRUE(pumpUntil([&] { return versionRequests() == 1 && backend.lastRequest("/client/checkAppVersion")->answeredStatus; }));
  // The back end has answered, but the client still has to read the reply. The extra 50 ms give a
  // wrongly opened dialog time to show before its absence is checked.
  pumpFor(50);
  EXPECT_EQ(shown(*router).count(), 0) << describe(shown(*router));
  EXPECT_FALSE(frame->logic()->state.dialogOpen);
}

// An unsuccessful reply leaves both popups out but not the steps that need no popup data: the
// notice still shows and, once closed, the version check still runs.
TEST_F(StartupSequenceTest, AFailedFetchStillReachesTheNoticeAndTheVersionCheck) {
  backend.on("activity/popup", [](const localbackend::Request&) { return Reply::failure(10003, "参数错误"); });
  serveUpgrade("optional");
  startUntilFetched();
  ASSERT_TRUE(pumpUntil([&] { return shown(*router).compliance; }));
  router->back();  // a back request closes the sheet too
  EXPECT_TRUE(prefs().getBool(kAlreadyShowenCompliant));
  ASSERT_TRUE(pumpUntil([&] { return shown(*router).upgrade; }));
  EXPECT_EQ(shown(*router).count(), 1) << describe(shown(*router));
}

// Guards the sequence against getting stuck when a popup goes without its own button being used.
// The step must end with the closing itself, not with the button's callback, so no clock step
// comes before the image popup is asserted.
TEST_F(StartupSequenceTest, AnotherDialogClosingAPopupEndsItsStep) {
  prefs().setBool(kAlreadyShowenCompliant, true);
  serveUpgrade("optional");
  startUntilFetched();
  ASSERT_TRUE(pumpUntil([&] { return shown(*router).system; }));
  // A confirm dialog of some page closes the system popup (close-others): the step ends.
  showConfirmDialog(QStringLiteral("网络异常"));
  ASSERT_TRUE(shown(*router).image) << describe(shown(*router));
  // And one that closes the image popup too.
  showConfirmDialog(QStringLiteral("网络异常"));
  EXPECT_FALSE(shown(*router).image);
  ASSERT_TRUE(pumpUntil([&] { return shown(*router).upgrade; }));
}

TEST_F(StartupSequenceTest, ASystemPopupWithoutButtonTextStillHasAButton) {
  prefs().setBool(kAlreadyShowenCompliant, true);
  backend.on("activity/popup", [](const localbackend::Request&) {
    return Reply::ok(QJsonObject{{"system_popup", QJsonObject{{"title", "公告"}, {"content", "内容"}, {"confirm", ""}}}});
  });
  serveUpgrade("none");
  startUntilFetched();
  ASSERT_TRUE(pumpUntil([&] { return shown(*router).system; }));
  QAbstractButton* button = buttonIn(openConfirmCard(), "confirm_confirm");
  ASSERT_NE(button, nullptr) << "the popup keeps a way out";
  // An empty `confirm` falls back to the translated default, so the button has a label as well.
  EXPECT_EQ(button->text(), tr_("global_toast_btn_confirm"));
  QTest::mouseClick(button, Qt::LeftButton);
  clock->advance(ConfirmDialog::kCallbackDelayMs);
  ASSERT_TRUE(pumpUntil([&] { return versionRequests() == 1; }));
}

// A text of megabytes in any part of the system popup is cut before the dialog lays it out.
TEST_F(StartupSequenceTest, ASystemPopupOfHugeTextsShowsThemCut) {
  prefs().setBool(kAlreadyShowenCompliant, true);
  serveUpgrade("none");
  const QString huge(2'000'000, u'公');
  // The ellipsis is one QChar, so the expected text is kMaxShownChars + 1 long, however long the
  // input was.
  const QString cut = huge.left(kMaxShownChars) + u'…';
  struct Row {
    const char* field;
    const char* shownBy;
  };
  const Row rows[] = {{"title", "confirm_title"}, {"content", "confirm_message"}, {"confirm", "confirm_confirm"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.field);
    // A new "/nav" for each row, as the sequence starts from that page's controller. The
    // preferences are not cleared, so the notice stays skipped.
    router->offAllNamed(QStringLiteral("/splash"));
    settle();
    backend.clearRequests();
    QJsonObject popup{{"title", "公告"}, {"content", "内容"}, {"confirm", "知道了"}};
    popup[QLatin1String(r.field)] = huge;
    const QJsonObject data{{"system_popup", popup}};
    backend.on("activity/popup", [data](const localbackend::Request&) { return Reply::ok(data); });
    startUntilFetched();
    ASSERT_TRUE(pumpUntil([&] { return shown(*router).system; }));
    QWidget* part = openConfirmCard()->findChild<QWidget*>(QLatin1String(r.shownBy));
    ASSERT_NE(part, nullptr);
    // The title and the message are ThemedText, the confirm text sits on a button. A part that is
    // neither gives an empty string and fails the comparison.
    const auto* label = dynamic_cast<ThemedText*>(part);
    const auto* button = dynamic_cast<QAbstractButton*>(part);
    const QString text = label ? label->text() : button ? button->text() : QString();
    EXPECT_EQ(text.size(), cut.size());
    EXPECT_EQ(text, cut);
    QTest::mouseClick(buttonIn(openConfirmCard(), "confirm_confirm"), Qt::LeftButton);
    clock->advance(ConfirmDialog::kCallbackDelayMs);
    ASSERT_TRUE(pumpUntil([&] { return versionRequests() == 1; })) << "the sequence goes on";
  }
}

TEST_F(StartupSequenceTest, TheSequenceStopsWhenItsFrameGoes) {
  serveUpgrade("optional");
  startUntilFetched();
  ASSERT_TRUE(pumpUntil([&] { return shown(*router).compliance; }));
  // The frame is rebuilt (session expiry): the old frame's sequence does not go on.
  router->offAllNamed(QStringLiteral("/splash"));
  settle();
  // Real time, fake time, real time again: a late reply, a timer that is still set and a request
  // sent by that timer would each get their chance to carry the old sequence on.
  pumpFor(100);
  clock->advance(1000);
  pumpFor(100);
  EXPECT_EQ(shown(*router).count(), 0) << describe(shown(*router));
  EXPECT_EQ(versionRequests(), 0u);
}

// ---- The image popup on its own

class ImagePopupTest : public StartupStudio {
 protected:
  // settle() comes first, so that a running fade does not colour the shot. RGB32 has no alpha, so
  // the pixels compare as plain red, green and blue.
  QImage shotOf(QWidget* w) {
    settle();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

// Two rules at once: a tap hands the address to the launcher only if it is a web address, and Esc
// closes the popup without running the callback. `closed` is captured by reference, so the overlay
// has to be closed before the pass ends.
TEST_F(ImagePopupTest, ShowsThePictureAndOpensOnlyWebAddresses) {
  const QJsonObject popup = cannedPopups(backend).value("image_popup").toObject();
  struct Case {
    const char* name;
    QString jump;
    bool opens;
  } cases[] = {
      {"web page", popup.value("jump_url").toString(), true},
      {"empty", QString(), false},
      {"local file", QStringLiteral("file:///etc/passwd"), false},
      {"custom scheme", QStringLiteral("tavrin://pay"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    launched.clear();
    int closed = 0;
    Overlay o = showImagePopupOverlay(popup.value("image_url").toString(), c.jump, [&] { ++closed; });
    ASSERT_TRUE(o.isOpen());
    EXPECT_TRUE(ModalTracker::instance().anyOpen());
    QWidget* picture = o.content()->findChild<QWidget*>(QStringLiteral("image_popup_picture"));
    ASSERT_NE(picture, nullptr);
    // Loaded from the local back end: the top of the picture is the promotion's blue.
    ASSERT_TRUE(pumpUntil([&] {
      // The FakeClock stands still while pumpUntil() runs, so each try has to move it; otherwise a
      // fade-in of the loaded picture would not progress.
      settle(16);
      const QColor top = shotOf(picture).pixelColor(picture->width() / 5, picture->height() / 10);
      return top.blue() > 200 && top.red() < 140;
    }));
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(launched.size(), c.opens ? 1 : 0);
    if (c.opens) EXPECT_EQ(launched.value(0), c.jump);
    EXPECT_TRUE(o.isOpen()) << "a tap on the picture leaves the popup open";
    pressEscape(window.get());  // Esc closes it too, without the callback
    EXPECT_FALSE(o.isOpen());
    EXPECT_EQ(closed, 0);
    settle();
  }
}

// The canned promotion (600 x 720, its heading in white near the top) shows whole in its
// wider box: nothing of the heading is cut, and the drawn picture keeps the file's shape.
TEST_F(ImagePopupTest, ThePictureShowsWholeWithItsHeading) {
  const QJsonObject popup = cannedPopups(backend).value("image_popup").toObject();
  Overlay o = showImagePopupOverlay(popup.value("image_url").toString(), QString(), [] {});
  QWidget* picture = o.content()->findChild<QWidget*>(QStringLiteral("image_popup_picture"));
  ASSERT_NE(picture, nullptr);
  QImage shot;
  ASSERT_TRUE(pumpUntil([&] {
    settle(16);
    shot = shotOf(picture);
    const QColor low = shot.pixelColor(shot.width() / 2, shot.height() * 95 / 100);
    return low.blue() > 120 && low.red() < 100;  // the promotion's deep blue: loaded
  }));
  // What the grab shows where the popup draws nothing: the top left corner, outside the
  // rounded picture whatever its fit.
  const QRgb nothing = shot.pixel(0, 0);
  auto white = [](const QColor& c) { return c.red() > 250 && c.green() > 250 && c.blue() > 250; };
  // Adds up the differences of the three channels, so slight variations still count as nothing
  // drawn: 8 off in each gives 24 and is ignored, one more in any of them gives 25 and counts.
  auto drawnHere = [&](const QColor& c) {
    return std::abs(c.red() - qRed(nothing)) + std::abs(c.green() - qGreen(nothing)) + std::abs(c.blue() - qBlue(nothing)) > 24;
  };
  int firstWhiteRow = -1;
  QRect drawn;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (drawnHere(c)) drawn |= QRect(x, y, 1, 1);
      // Rows are scanned from the top, so the first hit is the highest white row; -1 stays if
      // there is none, and the check below then fails.
      if (firstWhiteRow < 0 && white(c)) firstWhiteRow = y;
    }
  EXPECT_GT(firstWhiteRow, shot.height() * 3 / 100) << "the heading touches the top edge (row " << firstWhiteRow << "): it is cut";
  // 600 / 720 is about 0.833, so ratios from about 0.783 to 0.883 pass. A picture stretched to its
  // wider box would take the shape of the box instead.
  EXPECT_NEAR(double(drawn.width()) / drawn.height(), 600.0 / 720.0, 0.05)
      << "drawn " << drawn.width() << " x " << drawn.height() << " in a box of " << shot.width() << " x " << shot.height();
  o.close();
}

TEST_F(ImagePopupTest, APictureThatCannotLoadShowsTheGlyphAndStillCloses) {
  int closed = 0;
  Overlay o = showImagePopupOverlay(QString::fromStdString(backend.baseUrl()) + "static/popup/none.png",
                                    QString(), [&] { ++closed; });
  QWidget* picture = o.content()->findChild<QWidget*>(QStringLiteral("image_popup_picture"));
  // The failure glyph is drawn in #888888 in the middle of the picture.
  ASSERT_TRUE(pumpUntil([&] {
    settle(16);
    const QImage shot = shotOf(picture);
    // Scans the whole middle row, since the exact middle may fall in a gap of the glyph. 0x88 is
    // 136, so red and blue from 125 to 147 match.
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, picture->height() / 2);
      if (std::abs(c.red() - 0x88) < 12 && std::abs(c.blue() - 0x88) < 12) return true;
    }
    return false;
  }));
  QTest::mouseClick(o.content()->findChild<QAbstractButton*>(QStringLiteral("image_popup_close")), Qt::LeftButton);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(o.isOpen());
  EXPECT_FALSE(ModalTracker::instance().anyOpen());
}

TEST_F(ImagePopupTest, ItsSizeFollowsTheWindow) {
  Overlay o = showImagePopupOverlay(QStringLiteral("https://127.0.0.1:1/x.png"), QString(), [] {});
  // No event loop runs in this test, so no picture arrives: the size must not depend on one.
  settle();
  const int expected = int(std::lround(500 - 2 * su(22)));
  EXPECT_NEAR(o.content()->width(), expected, 1);
  EXPECT_NEAR(o.content()->height(), su(790), 1);
  // Centred in the window.
  const QPoint at = o.content()->mapTo(window.get(), QPoint(0, 0));
  EXPECT_NEAR(at.x(), (1200 - o.content()->width()) / 2, 1);
  o.close();
}

}  // namespace
}  // namespace startup
