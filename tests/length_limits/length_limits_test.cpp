// Length limits across the pages, offscreen against the local back end under FakeClock: what
// each counter shows for a typed or pasted text (an emoji text too), whether it is in the
// over-limit red, whether the page's action goes out, and what the user is told.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/obs.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/generators/controllers/ai_video_text_ai_video_logic.h"
#include "app/features/generators/pages/ai_video_text_ai_video_page.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/features/music/music_form_parts.h"
#include "app/features/storyboard/ai_video_cut_logic.h"
#include "app/features/storyboard/ai_video_cut_page.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/features/talking_head/oral_system_page.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "app/widgets/text/typed_limit.h"
#include "tests/backend/storyboard_studio.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace {

// The dubbing page is the one opened with a `from` of its own; the generator, the storyboard and
// the replace page take the default.
ModuleInfo limitsModule(const QString& type, const QString& from = QStringLiteral("create")) {
  ModuleInfo m;
  m.type = type;
  m.from = from;
  m.title = type;
  return m;
}

// A page as the table drives it: where the text goes, its counter (none on pages without
// one), its action and how many requests the action sent.
struct LimitedPage {
  std::function<void(const QString&)> type;   // into the field, one edit (a paste into it)
  std::function<void(const QString&)> paste;  // by the page's own paste (button or menu)
  QLabel* counter = nullptr;
  std::function<void()> act;
  // A running count, so the caller compares two readings rather than one with zero. `act` and
  // `sent` stay empty on the lyrics, chat and tool-field pages, whose rows have no action to
  // check.
  std::function<size_t()> sent;
};

enum class Where { dubbing, generator, storyboard, segmentReplace, lyrics, chat, toolField };
enum class How { typed, pasted };

// One fixture serves the whole table: SetUp runs once, so the back end, the preferences, the
// router and the toast list carry over from row to row. The loop in the test therefore clears,
// closes and deletes between rows what a fresh fixture would otherwise have given it.
class LengthLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pages are installed first, since the route table below takes their builders out of
    // appRoutes().
    installOralSystemPage();
    installAiVideoTextAiVideoPage();
    installAVTCPage();
    installAiVideoCutPage();
    clock = std::make_unique<FakeClock>();
    // A failed ASSERT here leaves SetUp and gtest then skips the test body, yet TearDown still
    // runs. That is why TearDown has to cope with an overlay host that was never installed.
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    AppLogic::ensureRegistered();
    // The theme is fixed because inOverLimitRed() asks for the red of the current theme.
    setDarkTheme(false);
    prefs().setBool(kAiPrivacyAgreedKey, true);
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    // The scale is taken from the same 1200 by 800 as the window; the two have to change together.
    Units::setScale(Units::scaleFor(1200, 800));
    OverlayHost::install(window.get());
    OverlayLook look;
    // Each toast is recorded before its label is built, so `toasts` keeps the order in which the
    // user saw them. The lambda holds `this`, so TearDown replaces the look before the fixture is
    // gone.
    look.toast = [this](const QString& text) -> QWidget* {
      toasts << text;
      return new QLabel(text);
    };
    look.loading = []() -> QWidget* { return new QWidget; };
    setOverlayLook(look);
    RouteTable table;
    // A bare page is the floor of the stack: SetUp starts on it and the test returns to it after
    // each row.
    table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none);
    for (const char* name : {"/aiVideoOralSystem", "/aiVideoTextAiVideo", "/aiVideoTextCreate", "/aiVideoCut"})
      table.add(QString::fromLatin1(name), appRoutes().find(QString::fromLatin1(name))->build, Transition::none);
    // Routes a page may go on to get blank pages, because a row looks at the request that went out
    // and not at what opens afterwards.
    for (const char* name : {"/aiVideoDetail", "/aiVideoIntercept"})
      table.add(QString::fromLatin1(name), [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none);
    // The table is moved into the router here, so a route has to be added above this line.
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/nav"));
    window->show();
  }
  // The order matters: overlays close while their window lives, the router goes before the window
  // it was built on, and the clock goes last because pages and client may still be using it until
  // then.
  void TearDown() override {
    if (overlayHost()) overlayHost()->closeAll();
    router.reset();
    // processEvents() leaves deleteLater() requests waiting, so they are delivered by hand, while
    // the window is still there for the widgets that hang on it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    setRouter(nullptr);
    setOverlayLook({});
    testsupport::disconnectClient(backend);
    clock.reset();
  }
  bool until(const std::function<bool()>& done) { return testsupport::settleInRealTime(*clock, done, 15000); }
  // The wait's condition does the assignment: the cast gives null until the top page is a P. If
  // that never happens the result is null, open() returns its LimitedPage with empty functions,
  // and the row stops at the check that it can take the text.
  template <class P>
  P* openRoute(const QString& route, const RouteArgs& args) {
    router->toNamed(route, args);
    P* page = nullptr;
    until([&] { return (page = dynamic_cast<P*>(router->top().widget)) != nullptr; });
    return page;
  }
  // An ASSERT in a helper leaves only the helper. After a null widget the row goes on, marked as
  // failed.
  void tap(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QCoreApplication::processEvents();
  }
  // The whole text goes in as one insertion at the end, so the field's limit meets the full excess
  // at once and not key by key. The closure holds a bare pointer and is good only while the page
  // is open.
  static std::function<void(const QString&)> typeInto(QPlainTextEdit* field) {
    return [field](const QString& text) {
      field->setFocus();
      field->moveCursor(QTextCursor::End);
      field->insertPlainText(text);
    };
  }

  // Opens the page, waits until it has what its action needs, and fills in the ways to drive it.
  // Pages with a route go through the router; the lyrics, chat and tool fields are built straight
  // into the window, which is why the test deletes those itself.
  LimitedPage open(Where where) {
    LimitedPage p;
    RouteArgs args;
    switch (where) {
      case Where::dubbing: {
        // Capturing starts before the route opens; otherwise the line that marks the end of the
        // page's request could be written before anyone listens.
        LogCapture logs;
        args.insert(QStringLiteral("module_info"), QVariant::fromValue(limitsModule("lips_video", "aiVideoOralCreate")));
        auto* page = openRoute<OralSystemPage>(QStringLiteral("/aiVideoOralSystem"), args);
        EXPECT_TRUE(page && until([&] { return logs.contains(QStringLiteral(" logic 请求结束: ")); }));
        if (!page) return p;
        EXPECT_FALSE(page->logic()->voice().postData.voice_id.isEmpty()) << "a voice is chosen";
        page->logic()->setScriptText(QString());  // not the script an earlier row left
        OralScriptSection* script = page->scriptSection();
        p.type = typeInto(script->field());
        p.paste = [this, script](const QString& text) {
          QGuiApplication::clipboard()->setText(text);
          tap(script->pasteButton());
        };
        p.counter = script->counter();
        p.act = [this, page] { tap(page->submitButton()); };
        p.sent = [this] { return backend.requestCount("/tweetLipsVideo/submitTextToAudio"); };
        break;
      }
      case Where::generator: {
        args.insert(QStringLiteral("module_info"), QVariant::fromValue(limitsModule("sora_text2video")));
        auto* page = openRoute<AiVideoTextAiVideoPage>(QStringLiteral("/aiVideoTextAiVideo"), args);
        if (!page) return p;
        const AiVideoTextAiVideoState& s = page->logic()->state;
        EXPECT_TRUE(until([&] {
          // A model has to be chosen only if there are models at all. The credits request is
          // awaited too, so that the page's own start-up traffic is over before the row acts.
          return s.loaded && (!s.hasModels || !s.selectedModel.get().model_id.isEmpty()) &&
                 backend.requestCount("/credits/check") > 0;
        }));
        // The text goes into the form's logic first and syncText() then carries it into the prompt
        // widget, whose counter the row reads.
        p.paste = [page](const QString& text) {
          page->formLogic()->setPrompt(text);
          page->prompt()->syncText();
        };
        p.counter = page->prompt()->counter();
        p.act = [this, page] { tap(page->createButton()->findChild<QPushButton*>()); };
        p.sent = [this] { return backend.requestCount("/tweetSora/text2videoSubmit"); };
        break;
      }
      case Where::storyboard: {
        args.insert(QStringLiteral("module_info"), QVariant::fromValue(limitsModule("text2video")));
        auto* page = openRoute<AVTCPage>(QStringLiteral("/aiVideoTextCreate"), args);
        if (!page) return p;
        const AVTCState& s = page->logic()->state;
        // The configuration in: the stand-in's text limit of 2,000 (an earlier row's stored
        // choices are there before it).
        EXPECT_TRUE(until([&] {
          return s.textConfig.max_length == 2000 && !s.postData->commentator_id.isEmpty() && !s.postData->bgm_id.isEmpty();
        }));
        p.type = typeInto(page->textField());
        p.paste = [page](const QString& text) { page->logic()->setDesc(text); };
        p.counter = page->textCounter();
        p.act = [this, page] {
          // The task stays in this local until it is done, so act() returns with the outcome
          // settled. A refusal can then be read from the request count at once.
          Task<> cut = page->logic()->submitData();
          until([&] { return cut.isDone(); });
        };
        p.sent = [this] { return backend.requestCount("/tweetText2Video/textCutting"); };
        break;
      }
      case Where::segmentReplace: {
        // 13 pieces of 144 characters and one of 112: 1,984 of the 2,000 the text may hold.
        const QString text = QStringLiteral("春风拂面花自开。").repeated(248);
        auto cut = std::make_shared<CutSegments>(
            CutSegments::fromJson(localbackend::StoryboardStudio::signedCut(QStringLiteral("春天"), text)));
        auto post = std::make_shared<AVTCPostData>();
        post->type = QStringLiteral("text2video");
        post->text = text;
        args.insert(QStringLiteral("titleModel"), QVariant::fromValue(TextConfig{12, {}, 40, 90}));
        // The 2000 is the max that the refused replace row expects to be named in its toast.
        args.insert(QStringLiteral("textModel"), QVariant::fromValue(TextConfig{2000, {}, 30, 70}));
        args.insert(QStringLiteral("postData"), QVariant::fromValue(post));
        args.insert(QStringLiteral("segments"), QVariant::fromValue(cut));
        args.insert(QStringLiteral("module_info"), QVariant::fromValue(limitsModule("text2video")));
        args.insert(QStringLiteral("local_artInfo"), QVariant::fromValue(std::make_shared<VideoWorksInfo>()));
        auto* page = openRoute<AiVideoCutPage>(QStringLiteral("/aiVideoCut"), args);
        if (!page) return p;
        clock->advance(Clock::kFrameMs);
        // The replace dialog's confirm: "花" becomes the given text everywhere.
        p.type = [page](const QString& dst) { page->logic()->replaceText(QStringLiteral("花"), dst); };
        p.act = [this, page] {
          Task<> next = page->logic()->checkData();
          until([&] { return next.isDone(); });
        };
        // This is the address the storyboard rows count as well; clearing the requests between
        // rows keeps them apart.
        p.sent = [this] { return backend.requestCount("/tweetText2Video/textCutting"); };
        break;
      }
      case Where::lyrics: {
        MusicTextAreaOptions o;  // as the lyrics tab builds its field
        o.maxLength = 1000;
        o.visibleLines = 10;
        o.dropBreaks = false;
        o.enterIsDone = false;
        // The text and the count are fixture members because the area goes on using them after
        // open() has returned. The callback writes the new length into the same count the area was
        // given.
        auto* area = new MusicTextArea(lyricsText, lyricsCount, o,
                                       [this](const QString& t) { lyricsCount.set(int(t.size())); }, [] {}, window.get());
        area->show();
        p.type = typeInto(area->edit());
        p.counter = area->counter();
        break;
      }
      case Where::chat: {
        chat = std::make_shared<ChatLogic>();
        ChatBot bot;
        bot.bot_id = QStringLiteral("b1");
        // The bot carries its max as text; 800 is the number the chat row expects in its toast.
        bot.max_length = QStringLiteral("800");
        chat->state.bot = bot;
        auto* bar = new ChatInputBar(chat, window.get());
        bar->setGeometry(0, 500, 1200, 300);
        bar->show();
        p.paste = [bar](const QString& text) {
          QGuiApplication::clipboard()->setText(text);
          // The field takes the focus before pasteAtCursor(), as it would have when a user pastes
          // from the menu.
          bar->field()->setFocus();
          bar->pasteAtCursor();
        };
        break;
      }
      case Where::toolField: {
        ToolTextFieldOptions o;  // a writing tool's 补充要求 without a max_length of its own
        o.lines = 6;
        o.maxLength = 510;
        o.pasteButton = true;
        auto* field = new ToolTextField(std::make_shared<Obs<QString>>(), o, window.get());
        // The field needs a size and has to be shown, because the paste is a real click on the
        // centre of its button.
        field->setGeometry(0, 0, 1200, 300);
        field->show();
        p.paste = [this, field](const QString& text) {
          QGuiApplication::clipboard()->setText(text);
          tap(field->pasteButton());
        };
        break;
      }
    }
    QCoreApplication::processEvents();
    return p;
  }

  localbackend::LocalBackend backend;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QStringList toasts;
  Obs<QString> lyricsText;
  Obs<int> lyricsCount{0};
  std::shared_ptr<ChatLogic> chat;
};

// Looks for the colour's "#rrggbb" name in the counter's style sheet, ignoring case since
// QColor::name() gives small letters. A style that wrote the same red in another notation would
// not be found.
bool inOverLimitRed(const QLabel* counter) {
  return counter->styleSheet().contains(pickThemeColor(kOverLimitInk).name(), Qt::CaseInsensitive);
}

// Rows run in order within one test. An EXPECT that fails lets the next row run, while an ASSERT
// ends the table there; the trace gives the row's name in both cases.
TEST_F(LengthLimits, EachPageCountsShowsAndTellsWhyAsItsRuleSays) {
  // This character is one UTF-16 unit, so 608 of them count 608 under either way of counting. The
  // emoji below is a surrogate pair, so 300 of them make 600 units.
  const QString zi(QChar(0x5B57));
  const QString smile = QString::fromUtf8("😀");
  // 1,974 characters and 26 emoji: 2,000 characters in 2,026 UTF-16 units.
  const QString emojiText = zi.repeated(1974) + smile.repeated(26);
  struct Row {
    const char* name;
    Where where;
    How how;
    QString text;
    QString counter;              // "" where the page has none
    bool red;
    std::optional<bool> submits;  // none where the row has no action
    QString toast;                // what the user is told ("" nothing)
  };
  const Row rows[] = {
      // The script keeps a pasted text whole and its check leaves the max alone; the counter says it.
      {"dubbing: pasted past the max", Where::dubbing, How::pasted, zi.repeated(608), "608/500", true, true, ""},
      {"dubbing: typed past the max is cut", Where::dubbing, How::typed, zi.repeated(608), "500/500", false,
       std::nullopt, cutToLimitText(500)},
      {"generator: past the max", Where::generator, How::pasted, zi.repeated(608), "608/500", true, false,
       overLimitText(500)},
      // This page counts UTF-16 units in its counter as in its check: an emoji is two.
      {"generator: 300 emoji", Where::generator, How::pasted, smile.repeated(300), "600/500", true, false,
       overLimitText(500)},
      {"storyboard: 2,000 characters with emoji", Where::storyboard, How::pasted, emojiText, "2000/2000", false, true,
       ""},
      {"storyboard: pasted past the max", Where::storyboard, How::pasted, emojiText + zi, "2001/2000", true, false,
       overLimitText(2000)},
      {"storyboard: typed past the max is cut", Where::storyboard, How::typed, emojiText + zi, "2000/2000", false,
       std::nullopt, cutToLimitText(2000)},
      // Each piece is cut to its 150, yet together they pass the text's 2,000.
      {"text replace: pieces together past the max", Where::segmentReplace, How::typed, QStringLiteral("花儿"), "",
       false, false, overLimitText(2000)},
      {"text replace: within the max", Where::segmentReplace, How::typed, QStringLiteral("樱"), "", false, true, ""},
      {"lyrics: typed past the max is cut", Where::lyrics, How::typed, zi.repeated(1200), "1000/1000", false,
       std::nullopt, cutToLimitText(1000)},
      {"chat: a paste past the bot's max is cut", Where::chat, How::pasted, zi.repeated(2000), "", false, std::nullopt,
       cutToLimitText(800)},
      {"tool form: a paste past the field's max is cut", Where::toolField, How::pasted, zi.repeated(2000), "", false,
       std::nullopt, cutToLimitText(510)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Cleared before the page opens and not after: the generator's wait for its credits request
    // would otherwise be met at once by an earlier row's.
    backend.clearRequests();
    LimitedPage page = open(r.where);
    const auto& put = r.how == How::typed ? page.type : page.paste;
    ASSERT_TRUE(put) << "the page takes the text that way";
    // What the page said while loading does not count; only the toasts from here on do.
    toasts.clear();
    put(r.text);
    QCoreApplication::processEvents();
    if (!r.counter.isEmpty()) {
      ASSERT_TRUE(page.counter);
      EXPECT_EQ(page.counter->text(), r.counter);
      EXPECT_EQ(inOverLimitRed(page.counter), r.red);
    }
    if (r.submits) {
      ASSERT_TRUE(page.act && page.sent);
      const size_t before = page.sent();
      // For a row with an action the toast compared below is the action's own, so one raised by
      // the paste is dropped here. A row without an action keeps the toast of its edit.
      toasts.clear();
      page.act();
      // Going out is waited for, since the request reaches the back end some time after act(). A
      // refusal is read straight away, as there is nothing to wait for.
      if (*r.submits)
        EXPECT_TRUE(until([&] { return page.sent() > before; })) << "the action goes out";
      else
        EXPECT_EQ(page.sent(), before) << "the action is refused";
    }
    // Only the last toast is compared, and no toast at all equals the table's "".
    EXPECT_EQ(toasts.isEmpty() ? QString() : toasts.last(), r.toast);
    if (overlayHost()) overlayHost()->closeAll();
    // Leaving every page matters for the next row, which may open the same route and has to get a
    // new page with fresh state.
    router->offAllNamed(QStringLiteral("/nav"));
    until([&] { return router->currentRouteName() == QLatin1String("/nav") && router->top().widget; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // findChildren() returns a list of its own, so deleting while walking it is fine. Only the
    // three kinds of widget that open() puts straight into the window are deleted; the other
    // children, such as the router's, stay.
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (dynamic_cast<MusicTextArea*>(w) || dynamic_cast<ChatInputBar*>(w) || dynamic_cast<ToolTextField*>(w))
        delete w;
  }
}

}  // namespace
