// The text-to-video creation page offscreen against the local back end: the sections each
// configuration gives, the grid and strips, the counters and toolbar, the create step with its
// cut and the editor's arguments, the AI writing sheet and the example return.

#include <gtest/gtest.h>

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/option_row.h"
#include "app/widgets/layout/drag_move_box.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/sheets/prompt_sheet.h"
#include "tests/backend/storyboard_studio.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

ModuleInfo pageModule(const QString& type) {
  ModuleInfo m;
  m.type = type;
  m.from = QStringLiteral("create");
  m.title = QStringLiteral("AI文字成片");
  return m;
}

// The fixture replaces what surrounds the page: toasts are collected as text, loading indicators
// are counted, and the routes the page opens are plain pages whose arguments are recorded. Tests
// set the configuration with serveConfig before calling openPage, which returns once it has been
// applied.
class AvtcPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    clock->setWallMs(QDateTime(QDate(2026, 12, 17), QTime(12, 0)).toMSecsSinceEpoch());
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    app = AppLogic::ensureRegistered();
    // Settings left behind would be restored by the next page and change its choices. The template
    // key is written again just below with the clock's date, which marks the examples as already
    // offered today.
    for (const char* key : {"AI_VIDEO_POST_DATA", "AI_VIDEO_MIX_POST_DATA", "AI_VIDEO_STYLE_DATA", "AI_VIDEO_TEMPLATE"})
      prefs().remove(QString::fromLatin1(key));
    // No daily examples dialog over the form.
    prefs().setText("AI_VIDEO_TEMPLATE", R"({"text2video":"2026-12-17","videomix":"2026-12-17"})");
    // This needs the app controller fetched above, since it writes the flag into its state.
    setWide(false);
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    // At this scale a length of 352 units is 176 pixels. Expected pixel values go through
    // suRounded, so they follow the scale.
    Units::setScale(0.5);
    OverlayHost::install(window.get());
    OverlayLook look;
    look.toast = [this](const QString& text) -> QWidget* {
      toasts << text;
      return new QWidget;
    };
    look.loading = [this]() -> QWidget* {
      auto* w = new QWidget;
      ++loadingShown;
      // The lambda writes to the fixture, so each indicator has to be destroyed while the fixture
      // is alive; deleting the window in TearDown sees to those still shown in it.
      QObject::connect(w, &QObject::destroyed, [this] { ++loadingGone; });
      return w;
    };
    setOverlayLook(look);
    // The slot starts empty, so the prompt sheet has no inner page unless a test installs a
    // factory.
    setPromptSwitchPageFactory({});
    installAVTCPage();
    RouteTable table;
    table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none)
        .add("/aiVideoTextCreate", appRoutes().find("/aiVideoTextCreate")->build, Transition::none);
    for (const char* name : {"/aiVideoCut", "/inspireList", "/xingtuTask"}) {
      const QString route = QString::fromLatin1(name);
      // These routes lead to empty pages. What matters is the recorded route and its arguments,
      // which tests read from opened in the order of opening.
      table.add(route, [this, route](const RouteArgs& a) -> Page* {
        opened.append({route, a});
        return new Page(a);
      }, Transition::none);
    }
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/nav"));
    window->show();
  }
  // Router and pages go before the window, and the client and the clock go last. The overlay look
  // and the sheet's layout query are global and hold lambdas from this fixture, so they are
  // cleared for the next test.
  void TearDown() override {
    router.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    setRouter(nullptr);
    setOverlayLook({});
    setPromptSwitchPageFactory({});
    MiSheet::setWideLayoutQuery({});
    testsupport::disconnectClient(backend);
    clock.reset();
  }
  void setWide(bool wide) {
    app->state.isWideLayout = wide;
    // The query is global and outlives the call, so it holds the controller weakly and doesn't
    // keep it alive. If the controller is gone it throws, and the margin test further down checks
    // how the sheet copes with that.
    std::weak_ptr<AppLogic> weak = app;
    MiSheet::setWideLayoutQuery([weak] {
      auto a = weak.lock();
      if (!a) throw std::runtime_error("application controller not registered");
      return a->state.isWideLayout;
    });
  }
  // The configuration is taken by value and copied into the handler, so later changes to the
  // caller's object don't reach the back end. Call it before openPage, because the page asks while
  // it starts.
  void serveConfig(QJsonObject config) {
    backend.on("/tweetText2Video/config", [config](const Request&) { return Reply::ok(config); });
  }
  // Gives the full configuration as a starting point that tests cut down or change before handing
  // it to serveConfig.
  QJsonObject served(const QString& type) {
    Request r;
    r.path = "/tweetText2Video/config";
    r.body = QJsonObject{{"type", type}};
    return localbackend::StoryboardStudio::answer(r, backend.baseUrl())->data.toObject();
  }
  // The page of `type`, its configuration applied.
  AVTCPage* openPage(const QString& type = QStringLiteral("text2video")) {
    // Capturing starts before the navigation, as the line waited for below could otherwise be
    // logged unseen.
    LogCapture logs;
    RouteArgs args;
    args.insert("module_info", QVariant::fromValue(pageModule(type)));
    router->toNamed(QStringLiteral("/aiVideoTextCreate"), args);
    AVTCPage* page = nullptr;
    // The page object exists before its configuration has arrived, so finding it isn't enough; the
    // "content" line is logged once the configuration has been handled. The result is null if no
    // page turned up.
    pumpUntil([&] {
      for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<AVTCPage*>(w); p && !p->isDisposed()) page = p;
      return page != nullptr && logs.contains("AVTC logic content ");
    });
    if (page) page->resize(window->size());
    return page;
  }
  // A text the controller sets, drawn as its update draws it.
  static void setText(AVTCPage* page, const QString& text) {
    // setDesc changes the controller's text; the field shows it after update().
    page->logic()->setDesc(text);
    page->logic()->update();
  }
  // A fully chosen form for the cut.
  void fill(AVTCPage* page, const QString& text) {
    // The page has to be open with a configuration that offers voices and music, because first()
    // needs a list that isn't empty.
    AVTCLogic& l = *page->logic();
    l.setDesc(text);
    l.speakerSelect(l.state.speakers.first());
    l.bgmSelect(l.state.bgms.first());
  }
  // Hidden sheets are passed over, so a null result means that no sheet is on show; tests wait on
  // it for opening as well as closing.
  QWidget* promptSheet() const {
    for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("prompt_sheet")))
      if (w->isVisible()) return w;
    return nullptr;
  }
  QImage shot(QWidget* w) {
    // Pending layout and paint events run first, so the picture shows the state the test has just
    // set.
    QCoreApplication::processEvents();
    return w->grab().toImage();
  }
  // Counts pixels whose three channel differences add up to less than the tolerance. Against (245,
  // 34, 45) the pixel (250, 50, 50) differs by 5 + 16 + 5 = 26 and counts at the default of 40.
  // The slack takes in the softened edges of drawn text.
  static int pixelsNear(const QImage& img, QColor c, int tolerance = 40) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor p = img.pixelColor(x, y);
        if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < tolerance) ++n;
      }
    return n;
  }

  struct Opened {
    QString route;
    RouteArgs args;
  };
  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::shared_ptr<AppLogic> app;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QStringList toasts;
  QList<Opened> opened;
  // The two counters are equal once each indicator shown has also been destroyed.
  int loadingShown = 0;
  int loadingGone = 0;
};

// Closes the sheet it sits in with `value` when clicked.
class FakeSwitchPage : public QPushButton {
 public:
  explicit FakeSwitchPage(QVariant value, int modules) : value_(std::move(value)) {
    setObjectName(QStringLiteral("fake_switch_page"));
    setText(QStringLiteral("modules %1").arg(modules));
    setFixedHeight(200);
    // The click closes the sheet around this widget and hands value_ over as the sheet's result,
    // as a real choice in it would.
    connect(this, &QPushButton::clicked, this, [this] { MiSheet::close(this, value_); });
  }

 private:
  QVariant value_;
};

}  // namespace

TEST_F(AvtcPageTest, SectionsAreThoseTheConfigurationOffers) {
  // Each row serves either the whole configuration or only the parts in keep, and lists the
  // sections expected from top to bottom.
  struct Row {
    const char* name;
    QString type;
    QStringList keep;  // empty: the whole configuration
    QStringList sections;
  };
  const QStringList all{"avtc_banner", "avtc_gap_top", "avtc_title", "avtc_text",    "avtc_style",
                        "avtc_size",   "avtc_voice",   "avtc_caption", "avtc_gap_bottom"};
  QStringList mix = all;
  // Index 5 is where "avtc_size" stands, so the material section comes between style and size.
  mix.insert(5, "avtc_material");
  const Row rows[] = {
      {"text, voices and music only", "text2video", {"text_config", "commentator_config", "bgm_config"},
       {"avtc_gap_top", "avtc_text", "avtc_voice", "avtc_gap_bottom"}},
      {"the whole text2video configuration", "text2video", {}, all},
      {"the whole videomix configuration", "videomix", {}, mix},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QJsonObject config = served(r.type);
    // keys() returns a list of its own, so removing entries during the loop doesn't disturb it.
    if (!r.keep.isEmpty())
      for (const QString& key : config.keys())
        if (!r.keep.contains(key)) config.remove(key);
    serveConfig(config);
    AVTCPage* page = openPage(r.type);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownSections(), r.sections);
    EXPECT_TRUE(page->speakerRow()->isVisibleTo(page));
    EXPECT_TRUE(page->bgmRow()->isVisibleTo(page));
    EXPECT_TRUE(page->createBar()->isVisibleTo(page));
    router->back();
    // The next row's page uses the same tag and would share this controller, with its old state,
    // if it were still registered.
    ASSERT_TRUE(pumpUntil([&] { return registry().tryFind<AVTCLogic>("normal") == nullptr; }));
  }
}

TEST_F(AvtcPageTest, StyleRowsSizeShapesMaterialCardsAndTurnedOffTexts) {
  QJsonObject config = served("videomix");
  QJsonArray styles;
  // The first style has no icon and the second no name, so incomplete entries are laid out with
  // the rest.
  for (int i = 0; i < 23; ++i)
    styles.append(QJsonObject{{"style_id", QStringLiteral("st%1").arg(i)}, {"style_name", i == 1 ? "" : "风格"},
                              {"style_icon", i == 0 ? "" : backend.baseUrl().c_str() + QStringLiteral("static/create/cover_paint.png")}});
  config["style_config"] = styles;
  QJsonArray sizes;
  // "1080P" is last on purpose of position: the end of this test picks it with last() as the size
  // that has no ratio.
  for (const char* s : {"16:9", "9:16", "3:4", "4:3", "1:1", "1080P"})
    sizes.append(QJsonObject{{"size_id", s}, {"size", s}});
  config["size_config"] = sizes;
  config["videomix_material_config"] =
      QJsonArray{QJsonObject{{"material_id", "w"}, {"width", "1920"}, {"height", "1080"}, {"direction", "1"}},
                 QJsonObject{{"material_id", "t"}, {"width", "1080"}, {"height", "1920"}},
                 QJsonObject{{"material_id", "z"}, {"width", "1080"}, {"height", "0"}}};
  serveConfig(config);
  AVTCPage* page = openPage("videomix");
  ASSERT_NE(page, nullptr);
  // 23 styles at ten to a row make two full rows and one of three.
  EXPECT_EQ(page->styleRowSizes(), (QList<int>{10, 10, 3}));

  EXPECT_EQ(page->findChildren<QWidget*>("avtc_size_tile").size(), 6);
  // At a width of 32 the ratio 9:16 gives a height of 32 × 16 / 9 = 56.9.
  const QSizeF tall = avtcSizeShape("9:16");
  EXPECT_NEAR(tall.width(), 32, 0.01);
  EXPECT_NEAR(tall.height(), 56.9, 0.05);

  // The third material has a height of 0, from which no ratio can be worked out; it still gets a
  // card, 152 units wide.
  QList<int> widths;
  for (QWidget* card : page->findChildren<QWidget*>("avtc_material_card")) widths << card->width();
  EXPECT_EQ(widths, (QList<int>{suRounded(202.67), suRounded(114), suRounded(152)}));

  AVTCLogic& l = *page->logic();
  // An empty colour is what marks a caption as turned off; the two styles are otherwise the same.
  CaptionStyle on = l.state.titleStyle.get(), off = on;
  on.color = "#ffffff";
  off.color = "";
  struct Row {
    CaptionStyle title, subtitle;
    const char* text;
  };
  const Row rows[] = {{off, off, "已关闭标题和字幕"}, {on, off, "已关闭字幕"}, {off, on, "已关闭标题"}, {on, on, ""}};
  for (const Row& r : rows) {
    l.state.titleStyle.set(r.title);
    l.state.subtitleStyle.set(r.subtitle);
    // Nothing calls update() here: setting a style in the state is enough for the row to show the
    // new text.
    EXPECT_EQ(page->captionRow()->value(), QString::fromUtf8(r.text));
  }
  // A size without two numbers opens no style or background sheet; the form stays usable.
  LogCapture logs;
  // The last size is "1080P". Both tasks below end by themselves, because they log and return
  // without putting a sheet up.
  l.sizeSelect(l.state.sizes.last());
  waitFor(page->openStyleSheet());
  waitFor(page->openBackgroundSheet());
  EXPECT_TRUE(logs.contains("AVTC page style sheet no size of two positive numbers chosen"));
  EXPECT_TRUE(logs.contains("AVTC page background sheet no size of two positive numbers chosen"));
  EXPECT_TRUE(window->findChildren<QWidget*>("sheet_frame").isEmpty());
}

// The style grid's rows and the material cards are made as they scroll into view.
TEST_F(AvtcPageTest, StyleRowsAndMaterialCardsAreBuiltAsTheyScrollIn) {
  QJsonObject config = served("videomix");
  QJsonArray styles;
  // 95 styles make nine rows of ten and one of five, far more than the window can show at once.
  for (int i = 0; i < 95; ++i)
    styles.append(QJsonObject{{"style_id", QStringLiteral("st%1").arg(i)}, {"style_name", "风格"},
                              {"style_icon", backend.baseUrl().c_str() + QStringLiteral("static/create/cover_paint.png")}});
  config["style_config"] = styles;
  QJsonArray materials;
  for (int i = 0; i < 40; ++i)
    materials.append(QJsonObject{{"material_id", QStringLiteral("m%1").arg(i)}, {"width", "1080"}, {"height", "1920"}});
  config["videomix_material_config"] = materials;
  serveConfig(config);
  AVTCPage* page = openPage("videomix");
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->styleRowSizes().size(), 10);
  auto seen = [&](const std::function<bool()>& done) {
    return testsupport::settleInRealTime(*clock, done);  // visibility is looked at once a frame
  };
  // value(0) gives 0 while the list is still empty, so this can be polled before the first row
  // exists.
  ASSERT_TRUE(seen([&] { return page->builtStyleRowSizes().value(0) == 10; }));
  for (int i = 0; i < 10; ++i) {  // a few frames more: the form at rest
    clock->advance(16);
    QCoreApplication::processEvents();
  }
  QWidget* lastRow = page->findChildren<QWidget*>("avtc_style_row").last();
  QWidget* strip = page->findChild<QWidget*>("avtc_material_strip");
  ASSERT_TRUE(lastRow && strip);
  // The check after this one would mean nothing if the last row were already in view, so that is
  // ruled out first.
  ASSERT_EQ(VisibilityDetector::visibleFractionOf(lastRow), 0) << "the window shows the top of the form";
  EXPECT_EQ(page->builtStyleRowSizes().last(), 0) << "a row below the fold is not built";
  auto* form = page->findChild<QScrollArea*>();
  ASSERT_TRUE(form);
  // The scroll is repeated on each poll, since rows that get built on the way can move the target
  // again.
  auto scrolledTo = [&](QWidget* w, const std::function<bool()>& done) {
    return seen([&] {
      form->ensureWidgetVisible(w, 0, 0);
      return done();
    });
  };
  ASSERT_TRUE(scrolledTo(lastRow, [&] { return page->builtStyleRowSizes().last() == 5; }));
  ASSERT_TRUE(scrolledTo(strip, [&] { return !page->findChildren<QWidget*>("avtc_material_overlay").isEmpty(); }));
  // The cards themselves exist from the start and hold the strip's full length; what is made late
  // is the overlay inside each.
  EXPECT_EQ(page->findChildren<QWidget*>("avtc_material_card").size(), 40);
  EXPECT_LT(page->findChildren<QWidget*>("avtc_material_overlay").size(), 40) << "the cards beyond the strip's end wait";
  QWidget* lastCard = page->findChildren<QWidget*>("avtc_material_card").last();
  // The strip was found by name as a plain widget and the cast isn't checked, so
  // "avtc_material_strip" has to stay a QScrollArea.
  auto* stripArea = static_cast<QScrollArea*>(strip);
  ASSERT_TRUE(seen([&] {
    stripArea->ensureWidgetVisible(lastCard, 0, 0);
    return page->findChildren<QWidget*>("avtc_material_overlay").size() > 30;
  }));
  // styleRowSizes tells how the styles are divided into rows and builtStyleRowSizes how much of
  // that is built, so scrolling changes only the second.
  EXPECT_EQ(page->styleRowSizes(), (QList<int>{10, 10, 10, 10, 10, 10, 10, 10, 10, 5}));
}

// The text field grows with its text up to six lines and then scrolls; the counter and the
// toolbar lie over its bottom edge.
TEST_F(AvtcPageTest, TheTextFieldGrowsToSixLinesUnderItsToolbar) {
  QJsonObject config = served("text2video");
  config["text_config"] = QJsonObject{{"max_length", 5000}, {"placeholder", "写点什么"}};
  serveConfig(config);
  AVTCPage* page = openPage();
  ASSERT_NE(page, nullptr);
  // The condition is never true, so this simply runs the event loop for a while and lets the
  // layout settle before heights are read.
  pumpUntil([] { return false; }, 50);
  EXPECT_EQ(page->textFieldLines(), 1) << "a one-line hint";
  const int oneLine = page->textBox()->height();
  QString text;
  int last = oneLine;
  for (int lines = 2; lines <= 8; ++lines) {
    // Text is added ten characters at a time until the field shows the wanted number of lines. The
    // target stops at six because the field does, and the limit of 3000 characters ends the loop
    // if the field doesn't grow.
    while (page->textFieldLines() < std::min(lines, 6) && text.size() < 3000) {
      text += QStringLiteral("一二三四五六七八九十");
      QGuiApplication::clipboard()->setText(text);
      page->pasteText();
    }
    pumpUntil([] { return false; }, 20);
    // Heights may stay equal but never shrink; for 7 and 8 lines nothing is added, so the height
    // just has to hold.
    EXPECT_GE(page->textBox()->height(), last) << lines;
    last = page->textBox()->height();
  }
  EXPECT_EQ(page->textFieldLines(), 6);
  const int six = page->textBox()->height();
  EXPECT_GT(six, oneLine * 2);
  // Doubling a text that already fills six lines leaves no doubt that it overflows.
  text += text;
  QGuiApplication::clipboard()->setText(text);
  page->pasteText();
  pumpUntil([] { return false; }, 20);
  EXPECT_EQ(page->textBox()->height(), six) << "no taller than six lines";
  EXPECT_TRUE(page->textField()->verticalScrollBar()->maximum() > 0) << "it scrolls beyond";
  // The toolbar lies over the field, at its bottom edge.
  QWidget* tools = page->textBox()->findChild<QWidget*>("avtc_text_tools");
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->geometry().bottom(), page->textField()->geometry().bottom());
  EXPECT_TRUE(page->textField()->geometry().contains(tools->geometry()));
  page->clearText();
  pumpUntil([] { return false; }, 20);
  // Clearing has to undo the growth completely, so the height is compared with the one measured
  // before any text was put in.
  EXPECT_EQ(page->textBox()->height(), oneLine) << "back to one line";
}

TEST_F(AvtcPageTest, CountersPasteClearAndTyping) {
  QJsonObject config = served("text2video");
  // Short limits, ten for the text and four for the title, let the test pass them with a few
  // characters.
  config["text_config"] = QJsonObject{{"max_length", 10}, {"placeholder", "写点什么"}};
  config["title_config"] = QJsonObject{{"max_length", 4}};
  serveConfig(config);
  AVTCPage* page = openPage();
  ASSERT_NE(page, nullptr);
  AVTCLogic& l = *page->logic();

  page->clearText();
  EXPECT_EQ(page->textField()->toPlainText(), "");
  EXPECT_EQ(page->textCounter()->text(), "0/10");

  QGuiApplication::clipboard()->setText(QStringLiteral("一二三四五六七八九十十一十二"));
  page->pasteText();
  EXPECT_EQ(page->textField()->toPlainText(), "一二三四五六七八九十十一十二") << "a paste stays whole";
  EXPECT_EQ(l.state.postData->text, "一二三四五六七八九十十一十二");
  // The pasted text has 14 characters, ten numerals and then two pairs, so the counter goes past
  // its limit and shows 14/10.
  EXPECT_EQ(page->textCounter()->text(), "14/10");
  EXPECT_GT(pixelsNear(shot(page->textCounter()), QColor(0xF5, 0x22, 0x2D)), 10) << "the counter is red";
  QGuiApplication::clipboard()->clear();
  page->pasteText();
  EXPECT_EQ(l.state.postData->text, "一二三四五六七八九十十一十二") << "nothing on the clipboard changes nothing";
  page->clearText();
  EXPECT_EQ(page->textCounter()->text(), "0/10");
  EXPECT_EQ(pixelsNear(shot(page->textCounter()), QColor(0xF5, 0x22, 0x2D)), 0);

  // Typing: the counter redraws, the form does not; the limit never splits a pair.
  const int forms = page->formRenders(), counters = page->counterRenders();
  page->textField()->setFocus();
  QTest::keyClicks(page->textField(), "abc");
  EXPECT_EQ(l.state.postData->text, "abc");
  // One redraw of the counter for each key, and none of the form. Rebuilding the form on each key
  // would be costly and could disturb the field being typed in.
  EXPECT_EQ(page->counterRenders(), counters + 3);
  EXPECT_EQ(page->formRenders(), forms);
  QTest::keyClick(page->textField(), Qt::Key_Return);
  EXPECT_EQ(l.state.postData->text, "abc") << "line breaks are filtered";
  page->titleField()->setFocus();
  QTest::keyClicks(page->titleField(), "abc");
  // The emoji takes two UTF-16 units. With three of four used there is room for one, so the whole
  // character is refused instead of leaving half a pair; the single "d" below still fits.
  page->titleField()->insert(QString::fromUtf8("😀"));
  EXPECT_EQ(page->titleField()->text(), "abc");
  EXPECT_EQ(l.state.postData->title, "abc");
  EXPECT_EQ(l.state.titleLength.get(), 3);
  page->titleField()->insert("d");
  EXPECT_EQ(l.state.postData->title, "abcd");
}

TEST_F(AvtcPageTest, CreateChecksInOrderCutsOnceAndOpensTheEditorWithThePagesRecords) {
  AVTCPage* page = openPage();
  ASSERT_NE(page, nullptr);
  AVTCLogic& l = *page->logic();
  // The first row lacks everything and still gets just the one toast about the text, so that check
  // comes first. The other two rows each lack a single choice.
  struct Check {
    QString text;
    bool speaker, bgm;
    const char* toast;
  };
  const Check checks[] = {{"", false, false, "请输入内容"},
                          {"文案", false, true, "请选择配音"},
                          {"文案", true, false, "请选择背景音乐"}};
  for (const Check& c : checks) {
    // The fields are set on the record itself, as that is what create() checks; the lists' current
    // choices play no part here.
    l.state.postData->text = c.text;
    l.state.postData->commentator_id = c.speaker ? "c1" : "";
    l.state.postData->bgm_id = c.bgm ? "b1" : "";
    toasts.clear();
    waitFor(page->create());
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(c.toast)});
  }
  EXPECT_EQ(backend.requestCount("/tweetText2Video/textCutting"), 0u);

  // 140 characters, a full stop and 60 more make 201 in all, with one sentence end to cut at: the
  // first segment is 141 long with its stop, the second 60.
  const QString text = QString(140, QChar(u'字')) + QStringLiteral("。") + QString(60, QChar(u'文'));
  fill(page, text);
  // An empty title is allowed and is sent as an empty string.
  l.setVideoTitle("");
  // Holding the answer keeps the first cut running for as long as the test needs, so the second
  // tap really falls inside it.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/tweetText2Video/textCutting", [this, gate](const Request& r) {
    Reply reply = *localbackend::StoryboardStudio::answer(r, backend.baseUrl());
    reply.gate = gate;
    return reply;
  });
  // Both calls are made before the event loop runs, so the second has to be turned away by a mark
  // the first sets at once, not by anything the answer brings.
  Task<> first = page->create();
  Task<> second = page->create();
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/tweetText2Video/textCutting") == 1; }));
  EXPECT_TRUE(second.isDone()) << "the second tap is ignored while the cut runs";
  gate->open();
  waitFor(std::move(first));
  ASSERT_TRUE(pumpUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(backend.requestCount("/tweetText2Video/textCutting"), 1u);
  const QJsonObject body = backend.requestsTo("/tweetText2Video/textCutting").front().bodyObject();
  // The whole body is compared, so one field more or less fails the test.
  EXPECT_EQ(body, (QJsonObject{{"title", ""}, {"text", text}, {"type", "text2video"}}));

  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].route, "/aiVideoCut");
  const RouteArgs& a = opened[0].args;
  EXPECT_EQ(a.keys(), (QStringList{"local_artInfo", "module_info", "postData", "segments", "textModel", "titleModel"}));
  // Pointers are compared here and on the next line: the editor gets the page's own objects, so
  // what it changes in them the page sees as well.
  EXPECT_EQ(a.value("postData").value<AVTCPostDataPtr>(), l.state.postData) << "the page's own record";
  EXPECT_EQ(a.value("local_artInfo").value<std::shared_ptr<VideoWorksInfo>>(), l.state.localWork);
  EXPECT_EQ(a.value("module_info").value<ModuleInfo>().type, "text2video");
  EXPECT_EQ(a.value("titleModel").value<TextConfig>(), l.state.titleConfig);
  const CutSegmentsPtr cut = a.value("segments").value<CutSegmentsPtr>();
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->text.size(), 2);
  EXPECT_EQ(cut->text[0].text.size(), 141);
  EXPECT_EQ(cut->text[1].cur_length, 60);
  EXPECT_FALSE(cut->sign.isEmpty());
  EXPECT_FALSE(l.isCutting());
  EXPECT_EQ(loadingShown, 1);
  // The indicator is destroyed through a deferred delete, which has to be sent by hand while
  // polling.
  EXPECT_TRUE(pumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return loadingGone == loadingShown;
  }));
  // The stored settings keep what was typed.
  EXPECT_EQ(QJsonDocument::fromJson(prefs().getText("AI_VIDEO_POST_DATA").toUtf8()).object().value("text").toString(), text);
  LogCapture logs;
  router->back(QStringLiteral("edited"));
  EXPECT_TRUE(pumpUntil([&] { return logs.contains("detail back edited"); }));
}

// The rows cover answers without usable segments, refusals, and segments with parts of the wrong
// type. After each of them the page has to be ready for another cut, with no indicator left and no
// editor opened.
TEST_F(AvtcPageTest, BadCutAnswersAreLoggedAndLeaveThePageIdle) {
  AVTCPage* page = openPage();
  ASSERT_NE(page, nullptr);
  fill(page, "最好的文案");
  struct Row {
    const char* name;
    Reply reply;
    // A null log means that nothing is looked for in the log; the toasts are compared in every
    // row, so an empty list there means that none may appear.
    const char* log;
    QStringList toasts;
  };
  const Row rows[] = {
      {"data is a list", Reply::ok(QJsonArray{}), "resp.data: []", {}},
      {"no segments", Reply::ok(QJsonObject{{"segments", QJsonValue::Null}}), "resp.data: ", {}},
      {"failure", Reply::failure(10010, "x"), nullptr, {"x"}},
      {"failure without a message", Reply::failure(10010, ""), nullptr, {}},
      {"segments as a list", Reply::ok(QJsonObject{{"segments", QJsonArray{}}}), "AVTC logic submitData error ", {}},
      {"a number among the words", Reply::ok(QJsonObject{{"segments", QJsonObject{{"words", QJsonArray{"a", 3}}}}}),
       "AVTC logic submitData error ", {}},
      {"a numeric title", Reply::ok(QJsonObject{{"segments", QJsonObject{{"title", 5}}}}), "AVTC logic submitData error ", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row replaces the handler for this path, and the reply is copied into it.
    backend.on("/tweetText2Video/textCutting", [reply = r.reply](const Request&) { return reply; });
    LogCapture logs;
    toasts.clear();
    waitFor(page->create());
    if (r.log) {
      EXPECT_TRUE(logs.contains(QString::fromUtf8(r.log)));
    }
    EXPECT_EQ(toasts, r.toasts);
    EXPECT_FALSE(page->logic()->isCutting());
    EXPECT_TRUE(pumpUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return loadingGone == loadingShown;
    }));
  }
  // Checked once for all the rows, since opened is never cleared between them.
  EXPECT_TRUE(opened.isEmpty());
  // Still usable: the built-in cut flags its words and opens the editor.
  backend.off("/tweetText2Video/textCutting");
  waitFor(page->create());
  ASSERT_TRUE(pumpUntil([&] { return opened.size() == 1; }));
  // The text is still the "最好的文案" that fill() set, and the built-in answer flags the word "最好" in
  // it.
  EXPECT_EQ(opened[0].args.value("segments").value<CutSegmentsPtr>()->words, QStringList{"最好"});
  // A marker text the back end refuses: its message.
  router->back();
  page->logic()->setDesc("[refuse] 文案");
  toasts.clear();
  waitFor(page->create());
  EXPECT_EQ(toasts, QStringList{"文案含有不支持的内容"});
}

TEST_F(AvtcPageTest, AiWritingFetchesAnEmptyListFirstAndTakesOnlyATextPrompt) {
  // The list is empty on purpose, so the page's own request leaves it nothing to show and opening
  // the sheet has to ask again.
  auto modules = std::make_shared<QJsonObject>(QJsonObject{{"list", QJsonArray{}}});
  auto gate = std::make_shared<localbackend::Gate>();
  auto calls = std::make_shared<int>(0);
  backend.on("/tweet/toolModule", [modules, gate, calls](const Request&) {
    Reply r = Reply::ok(*modules);
    // The count is read before it is raised: the page's own request sees 0 and is answered at
    // once, while the next sees 1 and is held at the gate.
    if ((*calls)++ > 0) r.gate = gate;
    return r;
  });
  // The value is read when the sheet's inner page is made, so each row below sets it before
  // opening the sheet.
  auto closeWith = std::make_shared<QVariant>();
  auto moduleCount = std::make_shared<int>(-1);
  setPromptSwitchPageFactory([closeWith, moduleCount](const QList<ModuleInfo>& list) -> QWidget* {
    *moduleCount = int(list.size());
    return new FakeSwitchPage(*closeWith, int(list.size()));
  });
  AVTCPage* page = openPage();
  ASSERT_NE(page, nullptr);
  // The page's own request has to be over first, or it could be the one that meets the gate and
  // the counts below would shift.
  ASSERT_TRUE(pumpUntil([&] { return *calls == 1; }));
  AVTCLogic& l = *page->logic();
  setText(page, "原文");

  LogCapture logs;
  Task<> writing = page->openAiWriting();
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/tweet/toolModule") == 2; }));
  // A short wait while the gate is shut, to give a sheet that opened too early time to show.
  pumpFor(50);
  EXPECT_EQ(promptSheet(), nullptr) << "the sheet waits for the list";
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return promptSheet() != nullptr; }));
  EXPECT_EQ(*moduleCount, 0) << "opens even with the list still empty";
  EXPECT_TRUE(logs.contains("PromptSheet margin 0, 0"));
  auto* close = promptSheet()->findChild<QAbstractButton*>("prompt_sheet_close");
  ASSERT_NE(close, nullptr);
  close->click();
  waitFor(std::move(writing));
  EXPECT_TRUE(logs.contains("AVTC page AI生成文案结果 "));
  EXPECT_EQ(page->textField()->toPlainText(), "原文") << "closed without a text";

  struct Row {
    const char* name;
    QVariant value;
    QString text;
  };
  // Only a map whose "ai_prompt" is text changes the field; the other rows expect the text that
  // was there before.
  const Row rows[] = {
      {"a text prompt", QVariantMap{{"ai_prompt", "t"}}, "t"},
      {"a map without the key", QVariantMap{{"other", "t"}}, "原文"},
      {"a null prompt", QVariantMap{{"ai_prompt", QVariant()}}, "原文"},
      {"a prompt that is no text", QVariantMap{{"ai_prompt", 5}}, "原文"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    setText(page, "原文");
    *closeWith = r.value;
    Task<> t = page->openAiWriting();
    ASSERT_TRUE(pumpUntil([&] { return promptSheet() != nullptr; }));
    promptSheet()->findChild<QAbstractButton*>("fake_switch_page")->click();
    waitFor(std::move(t));
    EXPECT_EQ(page->textField()->toPlainText(), r.text);
    EXPECT_EQ(l.state.postData->text, r.text);
    // The next row looks for a visible sheet too, so this one has to be gone or it would be found
    // in its place.
    ASSERT_TRUE(pumpUntil([&] { return promptSheet() == nullptr; }));
  }
  EXPECT_TRUE(logs.contains("PromptSheet error ai_prompt is no text"));
}

TEST_F(AvtcPageTest, PromptSheetMarginsFollowTheLayoutFlag) {
  // An unset wide puts in a query that throws, which the sheet has to treat as the narrow layout,
  // with a margin of 0 and a log line.
  struct Row {
    const char* name;
    std::optional<bool> wide;  // none: no controller to ask
    double margin;
  };
  const Row rows[] = {{"narrow", false, 0}, {"wide", true, 256}, {"no controller", std::nullopt, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.wide)
      setWide(*r.wide);
    else
      MiSheet::setWideLayoutQuery([]() -> bool { throw std::runtime_error("application controller not registered"); });
    LogCapture logs;
    Task<QString> t = PromptSheet::show("AI生成文案", {});
    ASSERT_TRUE(pumpUntil([&] { return promptSheet() != nullptr; }));
    QWidget* body = promptSheet();
    EXPECT_EQ(body->layout()->contentsMargins().left(), suRounded(r.margin));
    EXPECT_EQ(body->layout()->contentsMargins().right(), suRounded(r.margin));
    // The panel takes what the two margins leave: at the test's scale 256 units are 128 pixels a
    // side, so it is 256 pixels narrower than the body.
    EXPECT_EQ(body->findChild<QWidget*>("prompt_sheet_panel")->width(), body->width() - 2 * suRounded(r.margin));
    if (r.margin > 0) {
      // Beside the panel the dimmed page shows, not a white sheet (the sheet slid in).
      clock->advance(1000);
      // The sheet slides in from below, so it has arrived once its lower edge lies within the
      // window; a pixel read earlier could miss it.
      ASSERT_TRUE(pumpUntil([&] { return body->mapTo(window.get(), QPoint()).y() + body->height() <= window->height(); }));
      // The point lies in the middle of the left margin, 64 pixels in, and 30 pixels below the
      // sheet's top edge.
      const QPoint beside = body->mapTo(window.get(), QPoint(suRounded(r.margin) / 2, suRounded(60)));
      // White has a lightness of 255, so a value below 200 means the dimmed page shows through.
      EXPECT_LT(shot(window.get()).pixelColor(beside).lightness(), 200);
    }
    if (!r.wide) {
      EXPECT_TRUE(logs.contains("PromptSheet error application controller not registered"));
    }
    EXPECT_EQ(body->findChildren<QWidget*>("fake_switch_page").size(), 0) << "no switch page while the slot is empty";
    body->findChild<QAbstractButton*>("prompt_sheet_close")->click();
    // Closing without a choice still completes the task, with an empty text.
    EXPECT_EQ(waitFor(std::move(t)), "");
    ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] { return promptSheet() == nullptr; }));
  }
}

TEST_F(AvtcPageTest, ExampleReturnsFillTheFormScrollOrOnlyLog) {
  AVTCPage* page = openPage();
  ASSERT_NE(page, nullptr);
  page->resize(1200, 800);
  // The form scrolls past the banner when the data carries a task id; "0" counts as none, though
  // its text is still filled in.
  struct Row {
    const char* name;
    QVariant result;
    QString text;
    bool scrolled;
    const char* log;
  };
  const Row rows[] = {
      {"text and a task id", QVariantMap{{"renew_data", R"({"text":"abc","xiaoshuo_id":"12"})"}}, "abc", true, nullptr},
      {"task id 0", QVariantMap{{"renew_data", R"({"text":"def","xiaoshuo_id":"0"})"}}, "def", false, nullptr},
      {"no renew data", QVariantMap{{"other", 1}}, "原文", false, nullptr},
      {"renew data that is no JSON", QVariantMap{{"renew_data", "{nope"}}, "原文", false, "示例返回 创作同款 error "},
      {"renew data that is no text", QVariantMap{{"renew_data", 5}}, "原文", false, "示例返回 创作同款 error "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    setText(page, "原文");
    // Each row starts at the top, or a scroll left over from the row before would pass for a new
    // one.
    page->form()->verticalScrollBar()->setValue(0);
    LogCapture logs;
    page->applyExampleResult(r.result);
    EXPECT_TRUE(logs.contains("示例返回: "));
    if (r.log) {
      EXPECT_TRUE(logs.contains(QString::fromUtf8(r.log)));
    }
    EXPECT_EQ(page->textField()->toPlainText(), r.text);
    EXPECT_EQ(page->form()->verticalScrollBar()->value(), r.scrolled ? suRounded(kAvtcBannerSkip) : 0);
  }
  // The demo action opens the list with the module; its result is applied.
  Task<> list = page->openExampleList();
  ASSERT_TRUE(pumpUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened[0].route, "/inspireList");
  EXPECT_EQ(opened[0].args.value("module_info").value<ModuleInfo>().type, "text2video");
  // The result given to back() reaches the waiting openExampleList, which treats it like the rows
  // above.
  router->back(QVariantMap{{"renew_data", R"({"text":"来自示例"})"}});
  waitFor(std::move(list));
  EXPECT_EQ(page->textField()->toPlainText(), "来自示例");
  // The banner opens the task page with the guide.
  page->openXingtuTask();
  // The list opened before is the first record, so the task page is the second.
  ASSERT_TRUE(pumpUntil([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened[1].route, "/xingtuTask");
  EXPECT_EQ(opened[1].args.value("guid").value<XingtuGuide>().type, "web");
}

namespace {

// Lets the open and close animations of sheets and windows run to their ends.
void runAnimations(FakeClock& clock) {
  // Forty steps of 25 ms make one second of fake time. Events run after each step so that an
  // animation sees the time pass bit by bit and can start what follows it.
  for (int step = 0; step < 40; ++step) {
    clock.advance(25);
    QCoreApplication::processEvents();
  }
}

// Caption styles are JSON text held as values in another JSON map, so tests call this twice: once
// for the store and once for the entry.
QJsonObject captionMapOf(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// The caption boxes a preview shows (the box class has no meta-object of its own).
QList<DragMoveBox*> captionBoxesIn(QWidget* preview) {
  // isHidden() is true only for a box that is hidden itself, so one whose preview isn't on screen
  // yet is counted as well.
  QList<DragMoveBox*> boxes;
  for (QWidget* w : preview->findChildren<QWidget*>())
    if (auto* b = dynamic_cast<DragMoveBox*>(w); b && !b->isHidden()) boxes << b;
  return boxes;
}

// The caption sheet shown over `window`, once both its caption boxes have placed themselves.
SheetSS* placedCaptionSheet(QWidget* window) {
  // Null also stands for a sheet that is up but not yet laid out, so callers poll this until both
  // places can be relied on.
  for (QWidget* w : window->findChildren<QWidget*>())
    if (auto* sheet = dynamic_cast<SheetSS*>(w); sheet && sheet->isVisible()) {
      DragMoveBox* title = sheet->captionBox(SheetSS::kTitleTab);
      DragMoveBox* subtitle = sheet->captionBox(SheetSS::kSubtitleTab);
      if (title && subtitle && title->isPlaced() && subtitle->isPlaced()) return sheet;
    }
  return nullptr;
}

}  // namespace

// Opening and closing the full-size caption preview keeps both places: confirm stores them
// under the size, and the submission sends them as they were set.
TEST_F(AvtcPageTest, TheCaptionPreviewKeepsThePlacesInTheStoreAndTheSubmission) {
  AVTCPage* page = openPage();
  ASSERT_NE(page, nullptr);
  AVTCLogic& l = *page->logic();
  ASSERT_TRUE(l.state.showFont);
  // These are the places the configuration gives. They are pinned here so that the same numbers at
  // the end mean that nothing moved.
  ASSERT_EQ(l.state.titleStyle.get().y, 0.1);
  ASSERT_EQ(l.state.subtitleStyle.get().y, 0.85);
  Task<> styles = page->openStyleSheet();
  SheetSS* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    // The clock moves only when told to, so each poll advances it by a frame; otherwise the sheet
    // would never finish opening.
    clock->advance(16);
    return (sheet = placedCaptionSheet(window.get())) != nullptr;
  }));
  runAnimations(*clock);
  Task<> preview = sheet->openPreview();
  runAnimations(*clock);
  ASSERT_TRUE(pumpUntil([&] {
    clock->advance(32);
    QWidget* view = window->findChild<QWidget*>(QStringLiteral("font_style_view"));
    QWidget* big = view ? view->findChild<QWidget*>(QStringLiteral("ss_preview")) : nullptr;
    if (!big) return false;
    const QList<DragMoveBox*> boxes = captionBoxesIn(big);
    // Both boxes in the large preview must have placed themselves before it is closed, as it is
    // their placing that could shift the values handed back.
    return boxes.size() == 2 && std::all_of(boxes.begin(), boxes.end(), [](DragMoveBox* b) { return b->isPlaced(); });
  }));
  router->back();
  ASSERT_TRUE(pumpUntil([&] {
    clock->advance(32);
    return preview.isDone();
  }));
  EXPECT_EQ(sheet->positionOf(SheetSS::kTitleTab).y(), 0.1);
  EXPECT_EQ(sheet->positionOf(SheetSS::kSubtitleTab).y(), 0.85);
  // The places are stored on confirm, so the store is read after the sheet's task has ended.
  sheet->confirm();
  ASSERT_TRUE(pumpUntil([&] {
    clock->advance(32);
    return styles.isDone();
  }));

  // The size id is part of the store's keys; read from the record, it matches whichever size the
  // page chose.
  const QString size = l.state.postData->size_id;
  const QJsonObject store = captionMapOf(prefs().getText("AI_VIDEO_STYLE_DATA"));
  ASSERT_TRUE(store.contains("title_" + size)) << prefs().getText("AI_VIDEO_STYLE_DATA").toStdString();
  const QJsonObject storedTitle = captionMapOf(store.value("title_" + size).toString());
  const QJsonObject storedSubtitle = captionMapOf(store.value("subtitles_" + size).toString());
  EXPECT_EQ(storedTitle.value("y").toDouble(), 0.1);
  EXPECT_EQ(storedTitle.value("x").toDouble(), 0.5);
  EXPECT_EQ(storedSubtitle.value("y").toDouble(), 0.85);
  EXPECT_EQ(captionMapOf(l.state.postData->title_params).value("y").toDouble(), 0.1);

  fill(page, QStringLiteral("一段文案。"));
  waitFor(page->create());
  ASSERT_TRUE(pumpUntil([&] { return !opened.isEmpty(); }));
  const AVTCPostDataPtr sent = opened.front().args.value("postData").value<AVTCPostDataPtr>();
  ASSERT_TRUE(sent);
  // The submitted text is searched directly, so a place that comes back as a slightly different
  // number, such as 0.0999, fails here.
  EXPECT_TRUE(sent->title_params.contains(QStringLiteral("\"y\":0.1"))) << sent->title_params.toStdString();
  EXPECT_TRUE(sent->subtitle_params.contains(QStringLiteral("\"y\":0.85"))) << sent->subtitle_params.toStdString();
}

// Places an earlier version stored off the frame come back inside it when the page reads
// them; a place inside stays as it was.
TEST_F(AvtcPageTest, StoredCaptionPlacesOffTheFrameComeBackInside) {
  CaptionStyle title, subtitle;
  title.font_id = subtitle.font_id = "1";
  title.font_style_id = subtitle.font_style_id = "fs1";
  title.font_size = 40;
  subtitle.font_size = 24;
  title.x = 0.37;
  // The title lies above the frame and the subtitle below it, so both ends of the range are
  // tested, while the two x values are inside and have to stay.
  title.y = -0.6985;
  subtitle.x = 0.5;
  subtitle.y = 1.5487;
  prefs().setText("AI_VIDEO_STYLE_DATA",
                  json::OrderedMap().text("title_s1", title.toText()).text("subtitles_s1", subtitle.toText()).toText());
  AVTCPage* page = openPage();
  ASSERT_NE(page, nullptr);
  AVTCLogic& l = *page->logic();
  // The styles were stored under s1, so with any other size chosen they wouldn't be read and the
  // checks below would say nothing about them.
  ASSERT_EQ(l.state.postData->size_id, "s1");
  EXPECT_EQ(l.state.titleStyle.get().x, 0.37) << "a place inside the frame is kept";
  EXPECT_EQ(l.state.titleStyle.get().y, 0.0);
  EXPECT_EQ(l.state.subtitleStyle.get().y, caption_place::kLowestTop);
  // The corrected place also has to reach the record that gets submitted, not just the state shown
  // on the page.
  EXPECT_FALSE(l.state.postData->title_params.contains(QStringLiteral("-0.6985")));
  Task<> styles = page->openStyleSheet();
  SheetSS* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    clock->advance(16);
    return (sheet = placedCaptionSheet(window.get())) != nullptr;
  }));
  for (const QString& key : {SheetSS::kTitleTab, SheetSS::kSubtitleTab}) {
    DragMoveBox* box = sheet->captionBox(key);
    // Touching the frame is enough: a caption may reach over an edge, but some of it has to be
    // visible so that it can be dragged.
    EXPECT_TRUE(box->geometry().intersects(sheet->preview()->rect())) << key.toStdString() << " shows in the frame";
  }
  router->back();
  // Nothing is checked here; it lets the sheet close and its task end before the fixture is taken
  // down.
  pumpUntil([&] {
    clock->advance(32);
    return styles.isDone();
  });
}

// The text field grows with its laid-out lines, every line break starting one; a text put in
// keeps its paragraphs while the user types; past six lines it scrolls with its bar shown
// and the cursor in view.
TEST_F(AvtcPageTest, TheTextFieldGrowsWithItsParagraphs) {
  QJsonObject config = served("text2video");
  config["text_config"] = QJsonObject{{"max_length", 5000}, {"placeholder", "写点什么"}};
  serveConfig(config);
  AVTCPage* page = openPage();
  ASSERT_NE(page, nullptr);
  QPlainTextEdit* field = page->textField();
  // Fills the field with that many short paragraphs, such as "第1段。" and "第2段。" for two, and
  // returns the height of the box afterwards. Each is meant to take a single line, so paragraphs
  // and lines can be compared.
  auto heightOf = [&](int paragraphs) {
    QStringList parts;
    for (int i = 1; i <= paragraphs; ++i) parts << QStringLiteral("第%1段。").arg(i);
    setText(page, parts.join(QLatin1Char('\n')));
    QCoreApplication::processEvents();
    return page->textBox()->height();
  };
  const int one = heightOf(1);
  // The height of a line is measured as the difference between two paragraphs and one, so the test
  // depends on no particular font.
  const int line = heightOf(2) - one;
  ASSERT_GT(line, 0) << "a second paragraph takes a line of its own";
  struct Row {
    int paragraphs, lines;
    bool scrolls;
  };
  for (const Row& r : {Row{5, 5, false}, Row{6, 6, false}, Row{9, 6, true}}) {
    SCOPED_TRACE(r.paragraphs);
    const int h = heightOf(r.paragraphs);
    EXPECT_EQ(page->textFieldLines(), r.lines);
    // Nine paragraphs count as six lines, so the height is that of one line plus five more; the 2
    // pixels allow for rounding.
    EXPECT_NEAR(h, one + (r.lines - 1) * line, 2);
    EXPECT_EQ(field->toPlainText().count(QLatin1Char('\n')), r.paragraphs - 1) << "shown with its breaks";
    EXPECT_EQ(field->verticalScrollBar()->isVisible(), r.scrolls);
    EXPECT_EQ(field->verticalScrollBar()->maximum() > 0, r.scrolls);
    // The controller puts the text in as a whole, so the cursor could be left outside the visible
    // part once the field scrolls.
    EXPECT_TRUE(field->viewport()->rect().contains(field->cursorRect())) << "the cursor in view";
  }

  // An answer put in keeps its paragraphs while the user types; a typed break is filtered out.
  heightOf(5);
  field->moveCursor(QTextCursor::End);
  field->insertPlainText(QStringLiteral("完"));
  // This break is dropped while the four already in the text stay, so the filter works on what is
  // typed and not on the whole content.
  field->insertPlainText(QStringLiteral("\n"));
  EXPECT_EQ(field->toPlainText(), QStringLiteral("第1段。\n第2段。\n第3段。\n第4段。\n第5段。完"));
  EXPECT_EQ(page->logic()->state.postData->text, field->toPlainText());
  // The added character fits on the last line and the refused break starts no new one, so five
  // lines remain.
  EXPECT_EQ(page->textFieldLines(), 5);
}
