/*
 * Runs the window manager plugin against a real widget window through its method channel, then
 * checks the edge hit test by itself. The fixture gives each test a fresh registrar with its
 * window and a plugin built on it. A test sends calls through ok(), which returns the reply's
 * value, and compares the result with the state of the widget and of its native window. Where a
 * test changes the window directly, it usually lets the event loop settle before it goes on, and
 * tear-down checks that no reply had to be given at the time limit.
 */
#include <gtest/gtest.h>

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include "plugin_test_support.h"
#include "window_manager/resize_edges.h"
#include "window_manager/window_manager_plugin.h"

using plugin_test::call;
using plugin_test::FakeRegistrar;
using tavrin::plugins::WindowManagerPlugin;

namespace {

const QString kWm = QStringLiteral("window_manager");

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = std::make_unique<WindowManagerPlugin>(registrar);
    // The probe is fixed to "no compositor", so the background tests give the same result on every
    // desktop.
    plugin->setCompositorProbe([] { return false; });
    // setGeometry places the client area while pos() counts the frame, so the tests read pos()
    // again instead of expecting (50, 60).
    win().setGeometry(50, 60, 800, 600);
    win().show();
    plugin_test::settle();
  }
  void TearDown() override {
    // Every answer came after the window system confirmed its setting, none at the limit.
    EXPECT_EQ(plugin->repliesPastLimit(), 0);
    // The plugin was built on the registrar, so it goes while the registrar and its window still
    // exist.
    plugin.reset();
  }

  QWidget& win() { return registrar.window; }

  // Calls and expects a successful answer; returns its value.
  QVariant ok(const QString& method, const QVariant& args = {}) {
    // No answer and an error answer are reported separately. These are EXPECTs because an ASSERT
    // cannot be used in a function that returns a value; a missing answer therefore yields an
    // invalid QVariant and the test carries on.
    auto reply = call(kWm, method, args);
    EXPECT_TRUE(reply.has_value()) << method.toStdString() << " did not answer";
    if (!reply) return {};
    EXPECT_TRUE(reply->ok) << method.toStdString() << ": " << reply->errorCode.toStdString();
    return reply->value;
  }

  FakeRegistrar registrar;
  // Declared after the registrar, since members are destroyed in reverse order and the plugin has
  // to go first.
  std::unique_ptr<WindowManagerPlugin> plugin;
};

// The entry point's preparation, in its order, on a window the runner left maximised.
TEST_F(WindowManagerTest, StartUpPreparationSequence) {
  const QPoint normalPos = win().pos();
  win().showMaximized();
  plugin_test::settle();
  ASSERT_TRUE(win().isMaximized());

  ok("ensureInitialized");
  ok("waitUntilReadyToShow");
  ok("setTitleBarStyle", QVariantMap{{"titleBarStyle", "hidden"}, {"windowButtonVisibility", true}});
  EXPECT_EQ(ok("isFullScreen"), QVariant(false));
  EXPECT_EQ(ok("isMaximized"), QVariant(true));
  ok("unmaximize");
  EXPECT_EQ(ok("isMinimized"), QVariant(false));
  // Read only after unmaximize: this is the normal position that setBounds, given no x and y, has
  // to keep.
  const QPoint before = win().pos();
  ok("setBounds", QVariantMap{{"devicePixelRatio", 1.0}, {"width", 1200.0}, {"height", 800.0},
                              {"animate", false}});
  ok("setMinimumSize", QVariantMap{{"devicePixelRatio", 1.0}, {"width", 990.0}, {"height", 680.0}});
  ok("setBackgroundColor", QVariantMap{{"backgroundColorA", 0}, {"backgroundColorR", 0},
                                       {"backgroundColorG", 0}, {"backgroundColorB", 0}});
  ok("setSkipTaskbar", QVariantMap{{"isSkipTaskbar", false}});
  EXPECT_EQ(ok("isMinimized"), QVariant(false));
  ok("show", QVariantMap{{"inactive", false}});
  ok("focus");

  EXPECT_TRUE(win().windowFlags() & Qt::FramelessWindowHint);
  ASSERT_NE(win().windowHandle(), nullptr);
  // The window system looks at the native window, so the hint must have reached its flags as well
  // as the widget's.
  EXPECT_TRUE(win().windowHandle()->flags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(win().isMaximized());
  EXPECT_EQ(win().size(), QSize(1200, 800));
  EXPECT_EQ(win().pos(), before) << "setBounds without x and y must keep the position";
  Q_UNUSED(normalPos);
  EXPECT_EQ(win().windowHandle()->minimumSize(), QSize(990, 680));
  EXPECT_TRUE(win().isVisible());
  EXPECT_TRUE(win().isActiveWindow());
  // The mask strips hints such as frameless and leaves the window type, which must still be a
  // plain top-level window after the title bar and taskbar calls.
  EXPECT_EQ((win().windowFlags() & Qt::WindowType_Mask), Qt::Window);
  // No compositor: the see-through request falls back to an opaque page colour.
  EXPECT_EQ(win().palette().color(QPalette::Window).alpha(), 255);
}

TEST_F(WindowManagerTest, SetBoundsArgumentForms) {
  struct Row {
    const char* name;
    QVariantMap args;
    std::optional<QPoint> pos;  // nothing: unchanged
    QSize size;
  };
  const QSize start(800, 600);
  // The last row tells rounding from truncation: 1199.6 becomes 1200, where cutting off would give
  // 1199, and 800.4 becomes 800.
  const std::vector<Row> rows = {
      {"size only keeps the position",
       {{"devicePixelRatio", 1.0}, {"width", 1200.0}, {"height", 800.0}, {"animate", false}},
       std::nullopt, {1200, 800}},
      {"null x and y keep the position",
       {{"x", QVariant()}, {"y", QVariant()}, {"width", 1000.0}, {"height", 700.0}},
       std::nullopt, {1000, 700}},
      {"integers are numbers too", {{"width", 1024}, {"height", 768}}, std::nullopt, {1024, 768}},
      {"x and y move", {{"x", 10.0}, {"y", 20.0}, {"width", 900.0}, {"height", 700.0}},
       QPoint(10, 20), {900, 700}},
      {"x alone keeps y and the size", {{"x", 15.0}}, QPoint(15, -1), start},
      {"fractions round", {{"width", 1199.6}, {"height", 800.4}}, std::nullopt, {1200, 800}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from the same geometry. Without this, "x alone" would keep the size left by
    // the row before it instead of 800x600.
    win().setGeometry(50, 60, start.width(), start.height());
    plugin_test::settle();
    const QPoint before = win().pos();
    ok("setBounds", row.args);
    QPoint want = row.pos.value_or(before);
    // A y of -1 in a row means "unchanged": for x = 15 alone, (15, -1) becomes (15, before.y()).
    if (want.y() == -1) want.setY(before.y());
    EXPECT_EQ(win().pos(), want);
    EXPECT_EQ(win().size(), row.size);
    // The plugin's own report has to agree with the widget, so a caller can read back what it has
    // set.
    const QVariantMap bounds = ok("getBounds").toMap();
    EXPECT_EQ(bounds.value("width").toInt(), row.size.width());
    EXPECT_EQ(bounds.value("x").toInt(), want.x());
  }
}

TEST_F(WindowManagerTest, MinimumSizeHoldsForEveryLaterResize) {
  ok("setMinimumSize", QVariantMap{{"devicePixelRatio", 1.0}, {"width", 990.0}, {"height", 680.0}});
  EXPECT_EQ(win().size(), QSize(990, 680)) << "a smaller window grows to the minimum";
  // The window system enforces the limit on the user's resizes from the native window's hint.
  EXPECT_EQ(win().windowHandle()->minimumSize(), QSize(990, 680));

  // 500x400 is below the minimum both ways and ends as 990x680. The direct resize that follows is
  // short in width only, so 600x900 becomes 990x900.
  ok("setBounds", QVariantMap{{"width", 500.0}, {"height", 400.0}});
  EXPECT_EQ(win().size(), QSize(990, 680));
  win().resize(600, 900);
  EXPECT_EQ(win().size(), QSize(990, 900));

  // A minimum of zero lifts the limit, and the same 500x400 request is now taken as it stands.
  ok("setMinimumSize", QVariantMap{{"width", 0.0}, {"height", 0.0}});
  ok("setBounds", QVariantMap{{"width", 500.0}, {"height", 400.0}});
  EXPECT_EQ(win().size(), QSize(500, 400));
}

TEST_F(WindowManagerTest, MaximizeMinimizeRestoreAndTheirEvents) {
  QStringList events;
  // The listener writes into the local `events`, so it must be cancelled before the test returns.
  // The checks in between are EXPECTs, which do not leave the function early, so the cancel at the
  // end is reached.
  auto id = tavrin::ChannelRegistry::instance().listen(
      WindowManagerPlugin::kEventChannel, {}, [&](const tavrin::EventMessage& m) {
        const QString e = m.value.toMap().value("event").toString();
        // Size, position and focus events come along with the state changes; dropping them leaves
        // a list whose order can be compared exactly.
        if (e != "resize" && e != "move" && e != "focus" && e != "blur") events << e;
      });
  const QRect normal = win().geometry();

  ok("maximize", QVariantMap{{"vertically", false}});
  EXPECT_EQ(ok("isMaximized"), QVariant(true));
  ok("unmaximize");
  EXPECT_EQ(ok("isMaximized"), QVariant(false));
  // Unmaximize has to bring back the exact position and size from before, not just the normal
  // state.
  EXPECT_EQ(win().geometry(), normal);

  ok("minimize");
  EXPECT_EQ(ok("isMinimized"), QVariant(true));
  ok("restore");
  EXPECT_EQ(ok("isMinimized"), QVariant(false));
  EXPECT_EQ(ok("isVisible"), QVariant(true));

  // Restoring a window minimised from maximised brings it back maximised, like the taskbar.
  ok("maximize", QVariantMap{{"vertically", false}});
  ok("minimize");
  EXPECT_EQ(ok("isMaximized"), QVariant(false)) << "a minimised window does not read as maximised";
  ok("restore");
  EXPECT_EQ(ok("isMaximized"), QVariant(true));
  // This restore meets a window that is maximised, not minimised, so it acts as an unmaximize and
  // is recorded as that event.
  ok("restore");
  EXPECT_EQ(ok("isMaximized"), QVariant(false));

  // The last event may still be on its way when the reply arrives, so the loop settles before the
  // lists are compared.
  plugin_test::settle();
  EXPECT_EQ(events, (QStringList{"maximize", "unmaximize", "minimize", "restore", "maximize",
                                 "minimize", "restore", "unmaximize"}));
  tavrin::ChannelRegistry::instance().cancel(id);
}

TEST_F(WindowManagerTest, VerticalMaximizeFillsTheWorkAreaHeightOnly) {
  const QRect area = win().screen()->availableGeometry();
  win().setGeometry(70, 80, 400, 300);
  plugin_test::settle();
  // The frame has to fit into the work area too. With a frame adding 30 and an area 1000 high, for
  // example, the client height would be 970.
  const int frameExtra = win().frameGeometry().height() - win().height();
  ok("maximize", QVariantMap{{"vertically", true}});
  // Filling the height is a change of geometry only: the window stays in the normal state and
  // keeps its width of 400.
  EXPECT_FALSE(win().isMaximized());
  EXPECT_EQ(win().width(), 400);
  EXPECT_EQ(win().height(), area.height() - frameExtra);
  EXPECT_EQ(win().frameGeometry().top(), area.top());
}

TEST_F(WindowManagerTest, ShowInactiveThenFocus) {
  win().hide();
  plugin_test::settle();
  ok("show", QVariantMap{{"inactive", true}});
  EXPECT_TRUE(win().isVisible());
  EXPECT_TRUE(win().windowHandle()->isExposed());
  // What the window system reads to leave the focus where it is (the offscreen platform
  // activates every window it shows, so the focus itself is not observable here).
  EXPECT_TRUE(win().testAttribute(Qt::WA_ShowWithoutActivating));
  // The attribute stays on a widget until it is cleared, so an ordinary show has to switch it off
  // again after an inactive one.
  ok("show", QVariantMap{{"inactive", false}});
  EXPECT_FALSE(win().testAttribute(Qt::WA_ShowWithoutActivating));

  QWidget other;
  other.show();
  plugin_test::settle();
  // Another window takes the activation first; on a window that is already active the focus call
  // would prove nothing.
  QApplication::setActiveWindow(&other);
  ASSERT_FALSE(win().isActiveWindow());
  ok("focus");
  EXPECT_TRUE(win().isActiveWindow());
  EXPECT_EQ(ok("isFocused"), QVariant(true));
}

TEST_F(WindowManagerTest, BackgroundColourAndCompositorFallback) {
  ok("setBackgroundColor", QVariantMap{{"backgroundColorA", 255}, {"backgroundColorR", 18},
                                       {"backgroundColorG", 52}, {"backgroundColorB", 86}});
  EXPECT_EQ(win().palette().color(QPalette::Window), QColor(18, 52, 86));

  // The view gets a colour that appears nowhere else in the test, so the fallback can be
  // recognised: the fully transparent request must end as (250, 240, 230), not as the black it
  // carries or the earlier (18, 52, 86).
  QPalette page = registrar.view()->palette();
  page.setColor(QPalette::Window, QColor(250, 240, 230));
  registrar.view()->setPalette(page);
  // A compositor alone is not enough: the native surface was made without alpha.
  plugin->setCompositorProbe([] { return true; });
  ok("setBackgroundColor", QVariantMap{{"backgroundColorA", 0}, {"backgroundColorR", 0},
                                       {"backgroundColorG", 0}, {"backgroundColorB", 0}});
  EXPECT_EQ(win().palette().color(QPalette::Window), QColor(250, 240, 230));
}

TEST_F(WindowManagerTest, CloseAnswersBeforeTheWindowCloses) {
  auto reply = call(kWm, "close");
  ASSERT_TRUE(reply && reply->ok);
  EXPECT_TRUE(win().isVisible()) << "the answer comes first";
  // The window goes once the event loop runs, which is why it was still visible right after the
  // reply.
  plugin_test::settle();
  EXPECT_FALSE(win().isVisible());
}

TEST_F(WindowManagerTest, UnknownMethodAndBadEdgeAreRefused) {
  auto unknown = call(kWm, "setAlwaysOnTop", QVariantMap{{"isAlwaysOnTop", true}});
  ASSERT_TRUE(unknown);
  // An unknown method gets the "not implemented" reply, while a known method with a bad argument,
  // such as the edge "middle", gets an ordinary error.
  EXPECT_TRUE(unknown->isNotImplemented());
  auto edge = call(kWm, "startResizing", QVariantMap{{"resizeEdge", "middle"}});
  ASSERT_TRUE(edge);
  EXPECT_FALSE(edge->ok);
  EXPECT_TRUE(call(kWm, "startResizing", QVariantMap{{"resizeEdge", "bottomRight"}})->ok);
}

TEST(ResizeEdges, BandsAndCornersOfTheFramelessWindow) {
  using tavrin::plugins::resizeEdgesAt;
  const QSize s(1200, 800);
  struct Row {
    const char* name;
    QPoint p;
    Qt::Edges edges;
  };
  // Coordinates run from 0 to size minus one, so y = 799 is the last row of the 800 high window
  // and x = -1 is outside. A corner reaches further along an edge than a band is deep: x = 6 is
  // already past the left band, yet (3, 10) still counts as top and left.
  const std::vector<Row> rows = {
      {"centre", {600, 400}, {}},
      {"left band", {2, 400}, Qt::LeftEdge},
      {"right band", {1197, 400}, Qt::RightEdge},
      {"top band", {600, 0}, Qt::TopEdge},
      {"bottom band", {600, 799}, Qt::BottomEdge},
      {"just inside the band", {6, 400}, {}},
      {"top-left corner", {1, 1}, Qt::TopEdge | Qt::LeftEdge},
      {"corner run along the left edge", {3, 10}, Qt::TopEdge | Qt::LeftEdge},
      {"corner run along the bottom edge", {1190, 797}, Qt::BottomEdge | Qt::RightEdge},
      {"outside", {-1, 400}, {}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(resizeEdgesAt(row.p, s), row.edges) << row.name;
  // A window narrower than two bands grabs one side, never both.
  EXPECT_EQ(resizeEdgesAt({3, 5}, {8, 8}), Qt::TopEdge | Qt::LeftEdge);
}

}  // namespace
