// The main frame: tab switches and their delayed event, the dialog-open flag, the splash and
// started layouts, and pixel probes of the title bar and the side bar.

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include "app/core/category_tabs.h"
#include "app/paint/builtin_pictures.h"
#include "app/shell/tab_placeholder_page.h"
#include "tavrin/channels.h"
#include "tests/shell_frame/frame_studio.h"

using namespace frametest;

namespace {

// Null when there is no nav page or the tab's body is not a placeholder, so a caller can assert on
// it. The pointer is borrowed and must not be kept past the page.
TabPlaceholderLogic* placeholder(NavPage* nav, int index) {
  auto* page = dynamic_cast<TabPlaceholderPage*>(nav ? nav->tabBody(index) : nullptr);
  return page ? page->logic().get() : nullptr;
}

QLabel* dialogBody() {
  auto* body = new QLabel(QStringLiteral("确认"));
  body->resize(300, 150);
  return body;
}

}  // namespace

TEST(DexLogicTest, JumpSwitchesAtOnceAndPostsItsTabEvent100msLater) {
  Studio s;
  s.openNav();
  s.push(QStringLiteral("/paintCreate"));
  // Created after the set-up, so events from opening the routes are not in it. It is also
  // destroyed before the studio, being declared later.
  EventLog events;

  // The 3 is the sub-tab inside the mine tab; the mine tab's own index is 4, and both are checked
  // below.
  s.dex().jumpPage(TabType::mine, QVariantMap{{"index", 3}});
  // The routes above "/nav" close and the mine tab shows at once, on works sub-tab 3.
  EXPECT_EQ(s.router->stackNames(), QStringList{"/nav"});
  EXPECT_EQ(s.dex().state.currentIndex.get(), 4);
  EXPECT_EQ(s.dex().state.pageController->page.get(), 4);
  ASSERT_NE(placeholder(s.nav(), 4), nullptr);
  EXPECT_EQ(placeholder(s.nav(), 4)->state.tabController->index(), 3);
  EXPECT_FALSE(s.dex().jumpData().has_value()) << "building the mine tab consumes the jump data";

  // 99 ms and then 1 ms fix the delay at exactly 100 ms.
  s.clock.advance(99);
  EXPECT_TRUE(events.tabs.empty());
  s.clock.advance(1);
  ASSERT_EQ(events.tabs.size(), 1u);
  EXPECT_EQ(events.tabs[0].index, 4);
  EXPECT_EQ(events.tabs[0].tabType, TabType::mine);
  // The event still carries the map although the tab has consumed `jumpData()` by now, so it
  // cannot be read back from there when the delay ends.
  EXPECT_EQ(events.tabs[0].data, (QVariantMap{{"index", 3}}));
  // Nothing repeats: the count stays at one long after the delay.
  s.clock.advance(500);
  EXPECT_EQ(events.tabs.size(), 1u);
}

TEST(DexLogicTest, JumpsAreDroppedWhileADialogIsOpen) {
  struct Case {
    const char* name;
    // Opening and closing are paired per row, because the three kinds of dialog are closed through
    // different objects.
    std::function<std::function<void()>(Studio&)> open;  // returns the close
  };
  const Case cases[] = {
      {"overlay-host dialog",
       [](Studio&) {
         Overlay d = openDialog(dialogBody());
         return std::function<void()>([d] { d.close(); });
       }},
      {"sheet route",
       [](Studio& s) {
         s.pushSheet();
         return std::function<void()>([&s] { s.router->back(); });
       }},
      {"blocking dialog of its own",
       [](Studio& s) {
         // Neither an overlay nor a route is involved here, so the pair of calls alone must raise
         // and drop the flag.
         s.dex().onDialogShown();
         return std::function<void()>([&s] { s.dex().onDialogClosed(); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Studio s;
    s.openNav();
    EventLog events;
    const auto close = c.open(s);
    EXPECT_TRUE(s.dex().state.dialogOpen);

    // Both ways to switch are tried under the dialog: the programmatic jump and the side bar's
    // `changePage`.
    s.dex().jumpPage(TabType::mine, QVariantMap{{"index", 1}});
    s.dex().changePage(s.dex().state.navItems[0]);
    // Three times the 100 ms event delay, so a jump that was wrongly accepted would have posted
    // its event by now. Index 2 is the tab shown at start.
    s.clock.advance(300);
    EXPECT_EQ(s.dex().state.currentIndex.get(), 2);
    EXPECT_TRUE(events.tabs.empty());
    EXPECT_FALSE(s.dex().jumpData().has_value()) << "a dropped jump keeps no data";

    close();
    // Checked before the clock moves, while an overlay or sheet may still be in its closing
    // transition.
    EXPECT_FALSE(s.dex().state.dialogOpen) << "the flag drops as soon as the close starts";
    s.dex().jumpPage(TabType::chat);
    EXPECT_EQ(s.dex().state.currentIndex.get(), 0);
    s.clock.advance(100);
    // One event, for the chat jump: the jump made under the dialog was dropped, not queued for
    // later.
    EXPECT_EQ(events.tabs.size(), 1u);
  }
}

TEST(DexLogicTest, JumpEdgeCases) {
  Studio s;
  s.openNav();
  s.push(QStringLiteral("/paintCreate"));
  EventLog events;

  // A tab no item carries keeps the data and does nothing else.
  s.dex().jumpPage(TabType{42}, QVariantMap{{"index", 2}});
  s.clock.advance(200);
  EXPECT_TRUE(events.tabs.empty());
  // Unlike a jump dropped by a dialog, which leaves no data, this one stores its map. The test of
  // `takeMineIndex` below relies on it to set data without switching tabs.
  EXPECT_EQ(s.dex().jumpData(), (QVariantMap{{"index", 2}}));
  EXPECT_EQ(s.dex().state.currentIndex.get(), 2);

  // The tab already shown: no route closes, and the event still follows.
  s.dex().jumpPage(TabType::inspire);
  EXPECT_EQ(s.router->stackNames(), (QStringList{"/nav", "/paintCreate"}));
  s.clock.advance(100);
  ASSERT_EQ(events.tabs.size(), 1u);
  EXPECT_EQ(events.tabs[0].index, 2);
  // A jump without data replaces what was stored: the map with index 2 from the unknown tab does
  // not leak into this event.
  EXPECT_FALSE(events.tabs[0].data.has_value());
}

TEST(DexLogicTest, TakeMineIndexReadsAWholeNumberOnce) {
  struct Case {
    const char* name;
    std::optional<QVariantMap> data;
    int expected;
  };
  // The type is checked, not just converted: `QVariant` could turn the text "3" into 3, yet the
  // expected result is 0. Both integer widths are accepted.
  const Case cases[] = {
      {"int", QVariantMap{{"index", 3}}, 3},
      {"long", QVariantMap{{"index", qint64(2)}}, 2},
      {"text", QVariantMap{{"index", "3"}}, 0},
      {"fraction", QVariantMap{{"index", 2.5}}, 0},
      {"missing", QVariantMap{{"other", 1}}, 0},
      {"no data", std::nullopt, 0},
  };
  // One studio serves all rows, since each jump overwrites the stored data and each row ends with
  // it consumed.
  Studio s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.dex().jumpPage(TabType{42}, c.data);  // stores the data only
    EXPECT_EQ(s.dex().takeMineIndex(), c.expected);
    EXPECT_EQ(s.dex().takeMineIndex(), 0) << "a read consumes the data";
  }
}

TEST(SideBarTest, ClickSwitchesTheTabWithoutAnEventAndClosesTheRoutesAbove) {
  Studio s;
  s.openNav();
  s.push(QStringLiteral("/aiMusicCreate"));
  EventLog events;

  // Item 1 differs from the start tab 2, so this is a real switch and "/aiMusicCreate" has to
  // close.
  QTest::mouseClick(s.frame->sideItem(1), Qt::LeftButton);
  EXPECT_EQ(s.dex().state.currentIndex.get(), 1);
  EXPECT_EQ(s.router->stackNames(), QStringList{"/nav"});
  EXPECT_DOUBLE_EQ(s.dex().state.dividerWidth.get(), 1.0);

  // The tab already shown: nothing closes.
  s.push(QStringLiteral("/paintCreate"));
  QTest::mouseClick(s.frame->sideItem(1), Qt::LeftButton);
  EXPECT_EQ(s.router->stackNames(), (QStringList{"/nav", "/paintCreate"}));
  // Well past the 100 ms after which `jumpPage` posts its event; a click on the side bar posts
  // none.
  s.clock.advance(500);
  EXPECT_TRUE(events.tabs.empty());
}

TEST(SideBarTest, ClicksAreDroppedUnderTheDialogLayer) {
  Studio s;
  s.openNav();
  s.pushSheet();
  ASSERT_TRUE(s.dex().state.dialogOpen);
  ASSERT_TRUE(s.frame->dialogLayer()->isVisible());
  // The layer covers the side bar exactly, so the page area stays free for the sheet itself.
  EXPECT_EQ(s.frame->dialogLayer()->geometry(), s.frame->sideBar()->geometry());

  // A click where the item lies lands on the layer; one sent to the item itself is dropped too.
  QAbstractButton* chat = s.frame->sideItem(0);
  const QPoint inFrame = chat->mapTo(s.frame, chat->rect().center());
  EXPECT_EQ(s.frame->childAt(inFrame), s.frame->dialogLayer());
  // Sent to the window, this click is routed by position and meets the layer. The next one goes
  // straight to the button and bypasses the layer, so the switch itself must refuse it.
  QTest::mouseClick(s.window->windowHandle(), Qt::LeftButton, {}, s.frame->mapTo(s.window.get(), inFrame));
  QTest::mouseClick(chat, Qt::LeftButton);
  EXPECT_EQ(s.dex().state.currentIndex.get(), 2);
  // "/nav" plus the sheet make two.
  EXPECT_EQ(s.router->depth(), 2) << "the sheet stays";

  // The same button works again once the sheet is gone, which shows that the clicks above failed
  // because of the layer and not because of the item.
  s.router->back();
  s.settle();
  EXPECT_FALSE(s.frame->dialogLayer()->isVisible());
  QTest::mouseClick(chat, Qt::LeftButton);
  EXPECT_EQ(s.dex().state.currentIndex.get(), 0);
}

TEST(DexPageTest, SplashCoversTheWindowAndStartShowsTheSideBar) {
  Studio s(/*started=*/false);
  s.push(QStringLiteral("/splash"));
  EXPECT_FALSE(s.frame->sideBar()->isVisible());
  EXPECT_EQ(s.frame->pageArea()->geometry(), QRect(0, 0, 1200, 800));
  // Row 10 is within the title bar's 32 rows. `childAt` returns the deepest widget, hence the
  // ancestor test beside the direct comparison.
  QWidget* top = s.frame->childAt(600, 10);
  EXPECT_TRUE(top == s.frame->pageArea() || s.frame->pageArea()->isAncestorOf(top))
      << "the splash lies over the title bar";
  // The title bar keeps its place even while covered; it is the stacking that differs.
  EXPECT_EQ(s.frame->titleBar()->geometry(), QRect(0, 0, 1200, 32));

  // Setting the value lays the frame out again at once, without a clock step.
  s.app()->state.isStarted.set(true);
  // Widget geometry needs whole pixels. If `su(126)` came to 63, the side bar would take columns 0
  // to 62 and the page area the remaining 1137, both 800 - 32 = 768 high.
  const int side = int(std::lround(su(126)));
  EXPECT_TRUE(s.frame->sideBar()->isVisible());
  EXPECT_EQ(s.frame->sideBar()->geometry(), QRect(0, 32, side, 768));
  EXPECT_EQ(s.frame->pageArea()->geometry(), QRect(side, 32, 1200 - side, 768));
  // The inset is the unrounded width plus one, so it can differ from `side` by a fraction; the app
  // state must hold the same value.
  EXPECT_DOUBLE_EQ(s.frame->contentLeftInset(), su(126) + 1);
  EXPECT_DOUBLE_EQ(s.app()->state.contentLeftInset, su(126) + 1);
  top = s.frame->childAt(600, 10);
  EXPECT_TRUE(top == s.frame->titleBar() || s.frame->titleBar()->isAncestorOf(top));
}

TEST(DexPageTest, TitleBarButtonsCallTheWindowManager) {
  Studio s;
  // The handler captures these by reference, and the studio outlives them because it is declared
  // first. So the handler has to be removed from the registry before the test ends.
  QStringList calls;
  bool maximized = false;
  bool minimized = false;
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("window_manager"),
      [&](const QString& method, const QVariant& args, tavrin::MethodResult result) {
        // An entry is the bare method name, or the name, a space and its arguments as compact
        // JSON, such as `maximize {"vertically":false}`.
        calls << method + (args.isValid() ? QStringLiteral(" ") + QString::fromUtf8(QJsonDocument(
                                                QJsonObject::fromVariantMap(args.toMap())).toJson(QJsonDocument::Compact))
                                          : QString());
        if (method == QLatin1String("isMaximized")) return result(tavrin::ChannelReply::success(maximized));
        if (method == QLatin1String("isMinimized")) return result(tavrin::ChannelReply::success(minimized));
        result(tavrin::ChannelReply::success());
      });
  s.frame->resize(1100, 700);  // a rebuild asks again
  EXPECT_EQ(s.frame->maximizeIcon(), QStringLiteral("icon_chrome_maximize"));

  // The resize above has already asked for the window state; clearing keeps those questions out of
  // the click's record.
  calls.clear();
  QTest::mouseClick(s.frame->captionButton("icon_chrome_maximize"), Qt::LeftButton);
  EXPECT_TRUE(calls.contains(R"(maximize {"vertically":false})")) << calls.join(" | ").toStdString();
  maximized = true;
  // Changing the flag alone does not reach the frame: the resize makes it ask again and swap the
  // icon.
  s.frame->resize(1200, 800);
  EXPECT_EQ(s.frame->maximizeIcon(), QStringLiteral("icon_chrome_unmaximize"));
  calls.clear();
  // The button is still looked up under "icon_chrome_maximize" although it now shows the other
  // icon, so that name identifies the button, not its picture.
  QTest::mouseClick(s.frame->captionButton("icon_chrome_maximize"), Qt::LeftButton);
  EXPECT_TRUE(calls.contains("unmaximize"));

  calls.clear();
  QTest::mouseClick(s.frame->captionButton("icon_chrome_minimize"), Qt::LeftButton);
  // An exact list fixes the order too: the state is asked first, and the answer picks minimize or
  // restore.
  EXPECT_EQ(calls, (QStringList{"isMinimized", "minimize"}));
  minimized = true;
  calls.clear();
  QTest::mouseClick(s.frame->captionButton("icon_chrome_minimize"), Qt::LeftButton);
  EXPECT_EQ(calls, (QStringList{"isMinimized", "restore"})) << "minimised already: restores";

  calls.clear();
  QWindow* window = s.window->windowHandle();
  // Row 16 is the middle of the 32 px bar. The drag must start on the press, so the calls are
  // compared before the release.
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(300, 16));
  EXPECT_EQ(calls, QStringList{"startDragging"});
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(300, 16));
  // A double-click on the drag area restores the maximised window.
  calls.clear();
  // `maximized` is still true here, so the double-click has to restore. Its presses may record
  // other calls as well, hence `contains`.
  QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(300, 16));
  EXPECT_TRUE(calls.contains("unmaximize")) << calls.join(" | ").toStdString();
  calls.clear();
  QTest::mouseClick(s.frame->captionButton("icon_chrome_close"), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList{"close"});

  // A failing window manager changes nothing and breaks nothing.
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("window_manager"), {});
  s.frame->resize(1000, 700);
  // With no handler to answer, the last known icon stays. The click after it has no check of its
  // own; it must merely not crash.
  EXPECT_EQ(s.frame->maximizeIcon(), QStringLiteral("icon_chrome_unmaximize"));
  QTest::mouseClick(s.frame->captionButton("icon_chrome_minimize"), Qt::LeftButton);
}

// ---- Pixel probes

namespace {

// Pending events run first so that posted repaints and layouts are in the picture. Coordinates are
// those of the frame, which fills the window.
QImage shot(Studio& s) {
  QCoreApplication::processEvents();
  return s.frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Compares channel by channel, bounds included: 18 and 21 match at the default tolerance, 18 and
// 22 do not.
bool near(QColor a, QColor b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of the primary blue, which only selected pictures use.
int bluePixels(const QImage& image, const QRect& area) {
  int n = 0;
  // `bottom()` and `right()` are the last row and column of the rectangle, so both loops include
  // them. The wide tolerance also takes in softened picture edges.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (near(image.pixelColor(x, y), kPrimaryColor, 40)) ++n;
  return n;
}

// Mapped to the frame, the coordinate system of `shot()`; the button's own position is relative to
// its parent.
QRect itemRect(Studio& s, int index) {
  QAbstractButton* b = s.frame->sideItem(index);
  return QRect(b->mapTo(s.frame, QPoint(0, 0)), b->size());
}

}  // namespace

TEST(DexPagePixels, TitleBarIs32PxHighAndTheSideBarFollowsTheTheme) {
  struct Case {
    const char* name;
    bool dark;
    QColor sideBar;
    // In the dark row 18 * 0.18 is about 3, the grey left when 82 % black covers 0x12.
    QColor titleBar;
  };
  const Case cases[] = {
      {"light", false, QColor(255, 255, 255), QColor(255, 255, 255)},
      // 82 % black over the frame's #121212.
      {"dark", true, QColor(0x12, 0x12, 0x12), QColor(3, 3, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Studio s;
    s.openNav();
    setDarkTheme(c.dark);
    // The theme is switched first, then announced, so listeners that repaint on the event already
    // read the new colours.
    appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
    const QImage img = shot(s);
    const int side = s.frame->sideBar()->width();

    // Rows 0 and 31 are the first and last of the bar. The probe at column 2 shows that it also
    // runs above the side bar.
    EXPECT_TRUE(near(img.pixelColor(600, 0), c.titleBar)) << img.pixelColor(600, 0).name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(600, 31), c.titleBar));
    EXPECT_TRUE(near(img.pixelColor(2, 31), c.titleBar));
    // The side bar starts on row 32, under the title bar.
    EXPECT_TRUE(near(img.pixelColor(2, 32), c.sideBar)) << img.pixelColor(2, 32).name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(2, 500), c.sideBar));
    // Its edge line: #9E9E9E at 10 %.
    const QColor edge = img.pixelColor(side - 1, 500);
    // 26 of 255 is about 10 %. Over white this gives (158 * 26 + 255 * 229) / 255 = 245, over 0x12
    // it gives 32.
    const QColor expected = QColor((0x9E * 26 + c.sideBar.red() * 229) / 255,
                                   (0x9E * 26 + c.sideBar.green() * 229) / 255,
                                   (0x9E * 26 + c.sideBar.blue() * 229) / 255);
    EXPECT_TRUE(near(edge, expected, 4)) << edge.name().toStdString();
    // Only the dark theme can show this edge: in the light one both rows are white.
    if (c.dark) {
      // The title bar's bottom row is its own colour, the row below the page's.
      EXPECT_FALSE(near(img.pixelColor(600, 31), img.pixelColor(600, 32)));
      EXPECT_TRUE(near(img.pixelColor(600, 32), QColor(0x12, 0x12, 0x12)));
    }
  }
}

TEST(DexPagePixels, TheInspirationItemIsSelectedAtStart) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Studio s;
    s.openNav();
    setDarkTheme(dark);
    appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
    const QImage img = shot(s);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      // Exactly zero is expected for the unselected items, so no picture may contain a colour near
      // the primary blue unless it is selected.
      const int blue = bluePixels(img, itemRect(s, i));
      if (i == 2)
        EXPECT_GT(blue, 100);
      else
        EXPECT_EQ(blue, 0);
    }
    // A tab switch moves the selection.
    QTest::mouseClick(s.frame->sideItem(4), Qt::LeftButton);
    // A grab is a fixed copy, so the switch needs a new one. The old item must lose its blue as
    // well as the new one gain it.
    const QImage after = shot(s);
    EXPECT_EQ(bluePixels(after, itemRect(s, 2)), 0);
    EXPECT_GT(bluePixels(after, itemRect(s, 4)), 100);
  }
}

TEST(DexPagePixels, TheDialogLayerDimsTheSideBar) {
  Studio s;
  s.openNav();
  s.pushSheet();
  // 255 * 0.7 is 178.5, which the tolerance covers whichever way it is rounded. The probe at
  // column 2 lies on the side bar, the one at row 10 on the title bar.
  const QImage img = shot(s);
  // White under black at 30 %.
  EXPECT_TRUE(near(img.pixelColor(2, 500), QColor(178, 178, 178), 4)) << img.pixelColor(2, 500).name().toStdString();
  EXPECT_TRUE(near(img.pixelColor(600, 10), QColor(255, 255, 255))) << "the title bar is not dimmed";
}
