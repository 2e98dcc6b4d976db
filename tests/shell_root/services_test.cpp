// The root's small services: the theme mode and the system's dark setting, the locale,
// event tracking and the web page query, the route table, the application controller's
// account refresh, and the push and attribution connectors without a native side.

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTextEdit>
#include <cmath>
#include <memory>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_reporter.h"
#include "app/shell/app_root.h"
#include "app/shell/app_routes.h"
#include "app/shell/theme.h"
#include "app/shell/track_event.h"
#include "app/shell/webview_page.h"
#include "app/state/events.h"
#include "app/widgets/lists/refresh_list.h"
#include "tavrin/channels.h"

namespace {

// Collects the texts of the theme events for as long as it lives. It has to be created before the
// first mode is applied, since events fired earlier are not seen.
struct ThemeEvents {
  Lifetime life;
  QStringList texts;
  ThemeEvents() {
    appEventBus().on<ThemeModeEvent>(life, [this](const ThemeModeEvent& e) { texts << e.text; });
  }
};

// The theme flag, the application's palette and the stored mode belong to the whole process. Both
// ends of a test bring them back to light with nothing stored, so the order of the tests does not
// matter.
class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag comes before the palette, because applyThemePalette is given no theme and paints
    // with the current one.
    setDarkTheme(false);
    applyThemePalette();
    prefs().remove(QString::fromLatin1(kSettingDarkKey));
  }
  void TearDown() override {
    // A test may install a reader that refers to its local variables, as
    // TheStoredModeAndTheSystemsChoice does. Replacing it here keeps later tests from calling into
    // a finished function.
    setPlatformDarkReader([] { return false; });
    setDarkTheme(false);
    applyThemePalette();
    prefs().remove(QString::fromLatin1(kSettingDarkKey));
  }
};

TEST_F(ThemeTest, DarkTwiceTellsThePagesOnce) {
  ThemeEvents events;
  // The given mode is returned whether or not anything changes, even for "bogus" below. The
  // recorded events are what tells a real switch from a repeated one.
  EXPECT_EQ(applyThemeMode(QStringLiteral("dark")), QStringLiteral("dark"));
  EXPECT_EQ(applyThemeMode(QStringLiteral("dark")), QStringLiteral("dark"));
  EXPECT_EQ(events.texts, QStringList{QStringLiteral("changeModel")});
  EXPECT_TRUE(isDarkTheme());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), colorPageBackground.dark);

  EXPECT_EQ(applyThemeMode(QStringLiteral("bogus")), QStringLiteral("bogus"));
  EXPECT_TRUE(isDarkTheme()) << "an unknown mode changes nothing";
  applyThemeMode(QStringLiteral("light"));
  // One event for the first dark and one for light; the repeated dark and the unknown mode added
  // none.
  EXPECT_EQ(events.texts.size(), 2);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), colorPageBackground.light);
}

TEST_F(ThemeTest, TheStoredModeAndTheSystemsChoice) {
  ThemeEvents events;
  bool systemDark = true;
  setPlatformDarkReader([&] { return systemDark; });
  EXPECT_EQ(readThemeSetting(), QStringLiteral("system"));
  // Called without a mode, it uses the stored setting. Nothing is stored yet, so it reads "system"
  // and follows the reader, which says dark.
  EXPECT_EQ(applyThemeMode(), QStringLiteral("system"));
  EXPECT_TRUE(isDarkTheme()) << "no stored mode follows the system";
  prefs().setText(QString::fromLatin1(kSettingDarkKey), QStringLiteral("light"));
  applyThemeMode();
  EXPECT_FALSE(isDarkTheme());
  // One event for following the system into dark and one for the stored light. systemDark is still
  // true at the second call, so a stored mode outranks the system.
  EXPECT_EQ(events.texts.size(), 2);
}

// The rows also fix which source wins. KDE's text outranks the GNOME scheme, as both KDE scheme
// rows set the two against each other; an explicit GNOME scheme outranks the GTK theme, while
// "default" leaves the choice to the theme's name.
TEST_F(ThemeTest, DesktopSettingsTable) {
  const QString kdeDark = QStringLiteral("[General]\nColorScheme=BreezeDark\n");
  const QString kdeLight = QStringLiteral("[General]\nColorScheme=BreezeLight\n");
  // No scheme is named here, so the window colour decides. 35,38,41 has a weighted brightness of
  // about 0.15 on a scale from 0 to 1, hence dark.
  const QString kdeByColour = QStringLiteral("[Colors:Window]\nBackgroundNormal=35,38,41\n");
  struct Case {
    const char* name;
    // An empty text stands for a source that tells nothing.
    QString scheme, gtkTheme, env, kde;
    bool dark;
  };
  const Case cases[] = {
      {"nothing tells", {}, {}, {}, {}, false},
      {"GNOME prefers dark", QStringLiteral("prefer-dark"), {}, {}, {}, true},
      {"GNOME prefers light over a dark GTK theme", QStringLiteral("prefer-light"), QStringLiteral("Adwaita-dark"), {}, {}, false},
      {"GNOME default with a dark GTK theme", QStringLiteral("default"), QStringLiteral("Adwaita-dark"), {}, {}, true},
      {"GTK_THEME asks for dark", {}, {}, QStringLiteral("Adwaita:dark"), {}, true},
      {"KDE dark scheme", QStringLiteral("prefer-light"), {}, {}, kdeDark, true},
      {"KDE light scheme", QStringLiteral("prefer-dark"), {}, {}, kdeLight, false},
      {"KDE by its window colour", {}, {}, {}, kdeByColour, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktopTextsPreferDark(c.scheme, c.gtkTheme, c.env, c.kde), c.dark);
  }
}

// Averages the weighted sum of red, green and blue over all pixels. The weights add up to 1, so
// black gives 0 and white 1. The stored channel values are used without being made linear: a grey
// of 128 gives about 0.50, and the bounds in the scroll bar test are on that scale.
double meanLuminance(const QImage& img) {
  double sum = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      sum += 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    }
  // The divisor is at least 1, so an empty image gives 0 and not a division by zero.
  return sum / std::max(1, img.width() * img.height());
}

// The platform's own style draws light bars whatever the palette (as Windows' native style
// does; the "Windows" style stands in for it here): every kind of scroll bar the pages show
// takes the theme's colours, when built in a theme and when the theme changes under it.
TEST_F(ThemeTest, ScrollBarsTakeTheThemesColoursWhateverThePlatformStyle) {
  // The name is kept and not the pointer, because QApplication owns its style and deletes it when
  // another is set.
  const QString before = QApplication::style()->name();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  // A new style can bring its own palette, so the theme's is applied over it, here and again after
  // the old style is restored.
  applyThemePalette();
  // build returns the widget to show and the bar to look at, which are the same object for the bar
  // on its own. The caller owns the widget.
  struct Kind {
    const char* name;
    std::function<std::pair<QWidget*, QScrollBar*>()> build;
  } kinds[] = {
      {"scroll area", [] {
         auto* a = new QScrollArea;
         auto* c = new QWidget;
         // The content is 2000 high in a window of 300, so the vertical bar is needed and shows.
         // The 200 lines in the text edits do the same.
         c->setMinimumSize(200, 2000);
         a->setWidget(c);
         return std::pair<QWidget*, QScrollBar*>(a, a->verticalScrollBar());
       }},
      {"text edit", [] {
         auto* e = new QTextEdit;
         e->setPlainText(QString(QStringLiteral("line\n")).repeated(200));
         return std::pair<QWidget*, QScrollBar*>(e, e->verticalScrollBar());
       }},
      {"plain text edit", [] {
         auto* e = new QPlainTextEdit;
         e->setPlainText(QString(QStringLiteral("line\n")).repeated(200));
         return std::pair<QWidget*, QScrollBar*>(e, e->verticalScrollBar());
       }},
      {"sideways bar of its own", [] {
         auto* b = new QScrollBar(Qt::Horizontal);
         // A bar on its own has no content to take a range from. With these values the handle
         // covers about 100 of 1100 parts, so both the groove and the handle are in the picture.
         b->setRange(0, 1000);
         b->setPageStep(100);
         return std::pair<QWidget*, QScrollBar*>(b, b);
       }},
  };
  for (const Kind& k : kinds) {
    // Each kind is built once under either theme, since a widget may hold on to colours it was
    // made with.
    for (const bool startDark : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (startDark ? ", built dark" : ", built light"));
      applyThemeMode(startDark ? QStringLiteral("dark") : QStringLiteral("light"));
      auto [w, bar] = k.build();
      // Owned from here on, so the widget is also deleted when the ASSERT below returns from the
      // test.
      std::unique_ptr<QWidget> owner(w);
      w->resize(300, 300);
      w->show();
      QCoreApplication::processEvents();
      ASSERT_TRUE(bar->isVisible());
      // First the theme the widget was built in, then the other: built dark, it is checked dark
      // and then light.
      for (const bool dark : {startDark, !startDark}) {
        applyThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QCoreApplication::processEvents();
        // Over the page, as a page's bar stands.
        QImage shot(bar->size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, and the render below leaves out the window
        // background. The page colour has to be there first, or see-through parts of the bar would
        // show leftovers.
        shot.fill(pickThemeColor(colorPageBackground));
        bar->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        const double l = meanLuminance(shot);
        // The bounds lie far apart: a brightness between 0.15 and 0.6 fails in both themes.
        if (dark)
          EXPECT_LT(l, 0.15) << "a light bar in the dark theme";
        else
          EXPECT_GT(l, 0.6) << "a dark bar in the light theme";
      }
    }
  }
  QApplication::setStyle(QStyleFactory::create(before));
  applyThemePalette();
}

// An empty field's hint takes the theme's hint grey, also in a field shown before the switch
// (a palette without its own hint colour derives a black one, unreadable on dark fields).
TEST_F(ThemeTest, HintsInEmptyFieldsTakeTheThemesGrey) {
  // One field lives through all the switches, so each new hint colour has to reach a widget that
  // is already shown. SetUp leaves the theme light, which makes the first step a real change.
  QLineEdit field;
  field.setPlaceholderText(QStringLiteral("请输入"));
  field.show();
  for (const bool dark : {true, false, true}) {
    applyThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QCoreApplication::processEvents();
    // name() gives the colour as #rrggbb, so a difference in transparency would not be noticed.
    EXPECT_EQ(field.palette().color(QPalette::PlaceholderText).name().toStdString(),
              pickThemeColor(colorHintText).name().toStdString())
        << (dark ? "dark" : "light");
  }
}

TEST(Locale, LanguageTypes) {
  // A type without a locale of its own, here "fr" and the empty text, falls back to zh_CN.
  const std::pair<const char*, const char*> cases[] = {
      {"zh", "zh_CN"}, {"zh_hant", "zh_TW"}, {"en", "en_US"}, {"fr", "zh_CN"}, {"", "zh_CN"}};
  for (const auto& [type, locale] : cases) {
    SCOPED_TRACE(type);
    EXPECT_EQ(localeFromLanguageType(QString::fromLatin1(type)).name(), QString::fromLatin1(locale));
  }
}

TEST(Locale, TheLocaleIsAppliedTenMillisecondsLater) {
  // Has to exist before applyLocaleLater is called, since it drives the delay. After 9 ms the old
  // locale still holds, and the tenth brings the new one, without any real waiting.
  FakeClock clock;
  const QLocale before;
  QObject owner;
  applyLocaleLater(LocaleTag{QStringLiteral("en"), QString(), QStringLiteral("US")}, &owner);
  clock.advance(9);
  EXPECT_EQ(QLocale().name(), before.name());
  clock.advance(1);
  EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
  EXPECT_EQ(localeRefreshTexts().pullToRefresh, QStringLiteral("Pull to refresh"));
  // The refresh texts follow the applied locale as well. Setting Qt's default alone would not
  // bring those back, so Chinese goes through the same delayed path first.
  applyLocaleLater(LocaleTag{QStringLiteral("zh"), QString(), QStringLiteral("CN")}, &owner);
  clock.advance(10);
  QLocale::setDefault(before);
}

// The extra data goes into the body as compact JSON text and not as a nested object. {"a":1} with
// a source that carries {"a":2} gives the text {"a":2}. The source's first member becomes "from",
// its second goes into data as "source", and an empty source adds no keys.
TEST(TrackEvent, BodyTable) {
  struct Case {
    const char* name;
    std::optional<QJsonObject> data;
    std::optional<TrackSource> source;
    QJsonObject body;
  };
  const QJsonObject bare{{"page_id", "splash"}, {"event_id", "show_splash_page"}};
  // Works on a copy of bare, so an expected body differs from it just by the entries a row names.
  auto with = [&bare](std::initializer_list<std::pair<const char*, QString>> extra) {
    QJsonObject o = bare;
    for (const auto& [k, v] : extra) o.insert(QLatin1String(k), v);
    return o;
  };
  const Case cases[] = {
      {"no data, no source", std::nullopt, std::nullopt, bare},
      {"a source with nothing in it", std::nullopt, TrackSource{}, bare},
      {"the source's extra entries replace data's", QJsonObject{{"a", 1}}, TrackSource{{}, {}, QJsonObject{{"a", 2}}},
       with({{"data", R"({"a":2})"}})},
      {"from and source", std::nullopt, TrackSource{"banner", "home", std::nullopt},
       with({{"from", "banner"}, {"data", R"({"source":"home"})"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trackEventBody("show_splash_page", "splash", c.data, c.source), c.body);
  }
}

TEST(TrackEvent, WebPageQuery) {
  // The whole text is compared, so the order of the keys counts, and a changed value such as the
  // version has to be changed here too.
  EXPECT_EQ(buildWebPageQuery(),
            QStringLiteral("app_name=Tavrin&app_bundle=com.morvane.app&app_version=3.4.0"
                           "&platform=android&market=windows&app_language=zh"));
  // Checks the path and how the query is joined to it; the rest of the query is covered above.
  EXPECT_TRUE(userAgreementUrl().contains(QStringLiteral("web/userAgreement?app_name=Tavrin&")));
}

TEST(Routes, EveryRouteWithItsTransition) {
  const RouteTable& table = appRoutes();
  // The number is fixed on purpose of the check: a route added or dropped fails here until it is
  // updated.
  EXPECT_EQ(appRouteNames().size(), 63);
  for (const QString& name : appRouteNames()) {
    SCOPED_TRACE(name.toStdString());
    const RouteSpec* route = table.find(name);
    // Stops the test before the pointer is used below if a listed name is missing from the table.
    ASSERT_TRUE(route);
    // Two routes have a transition of their own. Any other name is expected to fade, which
    // includes one added later.
    const Transition expected = name == QLatin1String("/nav")      ? Transition::navFrame
                                : name == QLatin1String("/callAI") ? Transition::slideUp
                                                                   : Transition::fade;
    EXPECT_EQ(route->transition, expected) << "a route without its own transition fades";
  }
}

TEST(Routes, APageGivenAfterTheFirstUseReplacesTheEarlierOne) {
  // Taken before either page is given, so the second build has to reach the newer factory through
  // the same table.
  const RouteTable& table = appRoutes();
  const QString name = QStringLiteral("/webview");
  int first = 0, second = 0;
  // Returning null is enough here: the result of build is not used, and the counters tell which
  // factory ran.
  setRoutePage(name, [&](const RouteArgs&) -> Page* { ++first; return nullptr; });
  table.find(name)->build(RouteArgs());
  setRoutePage(name, [&](const RouteArgs&) -> Page* { ++second; return nullptr; });
  table.find(name)->build(RouteArgs());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1) << "the table kept the factory it saw first";
  // The table outlives this test, and the factories above refer to its local counters. Giving the
  // route a real page again drops them.
  setRoutePage(name, [](const RouteArgs& a) -> Page* { return new WebViewPage(a); });
}

// A screen given under a name the table lacks would never open: it fails at load.
TEST(RoutesDeathTest, AnUnknownNameFailsTheCheck) {
  // In this style the child process starts the test program afresh and does not just continue from
  // a fork, which matters once the process may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(setRoutePage("/noSuchRoute", [](const RouteArgs&) -> Page* { return nullptr; }),
               "missing from the route table");
}

TEST(AppLogicAccount, CreditsRefreshTheirReaders) {
  // The registry is shared by the whole process. Clearing it first makes ensureRegistered create a
  // new AppLogic, and clearing it at the end keeps this account from later tests.
  registry().clear();
  auto app = AppLogic::ensureRegistered();
  int told = 0;
  Lifetime life;
  app->state.accountInfo.observe(life, [&] { ++told; });
  app->updateAccountInfo(QStringLiteral("120"));
  EXPECT_EQ(app->state.accountInfo.get().credits, QStringLiteral("120"));
  // Without an argument the balance stays at 120, as the check after the event shows, but the
  // readers are told again.
  app->updateAccountInfo();
  EXPECT_EQ(told, 2) << "without credits the readers are still told";
  EXPECT_TRUE(app->isGuest());

  LogCapture logs;
  // The logged line shows that the event reached AppLogic through the bus; the balance is not
  // affected by it.
  appEventBus().fire(GlobalEvent{GlobalEventType::showRatePop, std::nullopt, 6});
  EXPECT_TRUE(logs.contains(QStringLiteral("AppLogic eventbus global showRatePop")));
  EXPECT_EQ(app->state.accountInfo.get().credits, QStringLiteral("120"));
  EXPECT_EQ(registry().find<AppLogic>(), app) << "a second registration keeps the first";
  // A put under a type that is already registered keeps the earlier object, so holders of app and
  // callers of find go on sharing one state.
  registry().put<AppLogic>(std::make_shared<AppLogic>());
  EXPECT_EQ(registry().find<AppLogic>(), app);
  registry().clear();
}

// The calls walk through the refusals in order: first the registration flag, then the account,
// then the reply of the native side.
TEST(Connectors, PushAliasFailsWithoutItsConnector) {
  registry().clear();
  resetPushFlags();
  auto app = AppLogic::ensureRegistered();
  // Reads a task without waiting. Each outcome has to be there when the call returns; an
  // unfinished one becomes "(pending)" and fails the comparison, where waiting could hang the
  // test.
  auto run = [](Task<QString> t) { return t.isDone() ? t.result() : QStringLiteral("(pending)"); };
  EXPECT_EQ(run(setPushAlias()), QStringLiteral("error")) << "before the push registration";
  markPushRegistered();
  EXPECT_EQ(run(setPushAlias()), QStringLiteral("empty account"));
  app->state.accountInfo.set(AccountInfo{"10086", "u", "", "0"});
  EXPECT_EQ(run(setPushAlias()), QStringLiteral("error")) << "no native side answers";

  int calls = 0;
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QString::fromLatin1(kPushAliasChannel), [&](const QString&, const QVariant&, tavrin::MethodResult result) {
        ++calls;
        result(tavrin::ChannelReply::success());
      });
  // An empty text means success. The failed try just before was not remembered as done, so this
  // call reaches the handler, and the repeat succeeds without reaching it again.
  EXPECT_EQ(run(setPushAlias()), QString());
  EXPECT_EQ(run(setPushAlias()), QString());
  EXPECT_EQ(calls, 1) << "the alias is given once per run";
  // The handler refers to the local counter, so it has to be gone before the test returns. The
  // flags are reset too, or the alias would count as given in later tests.
  tavrin::ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(kPushAliasChannel), {});
  resetPushFlags();
  registry().clear();
}

// The parts are compared as numbers: "14.10" is later than "14.3" because 10 is more than 3, and
// "15" passes without a second part. Text after the leading number does no harm, so "23H2" passes
// by its 23 and "12 (bookworm)" fails by its 12. An empty text fails.
TEST(Connectors, AttributionVersionTable) {
  const std::pair<const char*, bool> cases[] = {
      {"14.3", true},  {"15", true},          {"14.3.1", true},  {"14.10", true}, {"14.2", false},
      {"13.7.1", false}, {"12 (bookworm)", false}, {"23H2", true}, {"", false},
  };
  for (const auto& [version, atLeast] : cases) {
    SCOPED_TRACE(version);
    EXPECT_EQ(isAtLeastVersion143(QString::fromLatin1(version)), atLeast);
  }
}

}  // namespace
