// Esc and the mouse back button in the studio as the program builds it: on every route of the
// table each does what a click on the route's back control does (leaves, or shows the same
// confirm dialog, or goes where the click goes); a route without one leaves. The main frame
// stays, and the chat settings sheet closes like the model sheet. BACK_REQUEST_PART "k/N" takes
// every N-th route from the k-th, so CTest runs the parts side by side.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <functional>
#include <iostream>
#include <sstream>

#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/router.h"
#include "app/features/chat/chat_setting_sheet.h"
#include "app/features/chat/model_sheet.h"
#include "app/features/image_tools/erasure_logic.h"
#include "app/features/image_tools/erasure_page.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/tools/ai_writer_search_logic.h"
#include "app/features/tools/ai_writer_search_page.h"
#include "app/shell/app_root.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_page.h"
#include "app/state/works_records.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/support/studio_harness.h"
#include "tests/theme_audit/audit_records.h"

namespace {

using studio_e2e::StudioHarness;

constexpr int kSettleMs = 20000;
// How long a back step may take to show what it does (a confirm dialog's fade, a page's pop).
constexpr int kAnswerMs = 6000;

// Routes not opened here, and why.
const QHash<QString, QString> kNotOpened = {
    {"/splash", "the start screen: the bottom route on the way to the frame, which replaces it"},
    {"/guide", "the first-start guide: the bottom route on the way to the frame"},
    {"/nav", "the frame: the bottom route (its own case below)"},
    {"/webview", "shows a remote web page only"},
};
// Routes that refuse the system back: a back request leaves them as they are.
const QHash<QString, QString> kRefusesBack = {
    {"/callAI", "the call ends only through its hang-up button"},
};
// Routes that show a record handed to them; opened with the records of audit_records.h, left
// out when the back end serves none.
const QSet<QString> kNeedRecords = {"/aiVideoModify", "/aiMusicDetail", "/xingtuTaskDetail", "/aiVideoDetail",
                                    "/aiToolDetail",  "/paintDetail",   "/chat"};
// The module each creation route is opened with (its create card's type).
const std::pair<const char*, const char*> kRouteModuleTypes[] = {
    {"/paintCreate", "text2image"},           {"/aiMusicCreate", "music_lyrics"},
    {"/aiVideoOralCreate", "lips_image"},     {"/aiVideoImageAiVideo", "sora"},
    {"/aiVideoImageAiDaihuo", "sora_daihuo"}, {"/aiVideoImageAiMendian", "sora_mendian"},
    {"/aiVideoDuanju", "sora_dongmanduanju"}, {"/aiVideoTextAiVideo", "sora_text2video"},
    {"/aiVideoImageAiEffect", "sora_image2effect"}, {"/aiToolErasure", "play_inpaint"},
    {"/aiToolRemoveBg", "play_remove_bg"},    {"/aiToolHiresFix", "play_photo_enhance"},
    {"/aiToolOldPhoto", "play_photo_repair"}, {"/aiToolOutPaint", "play_outpaint"},
    {"/aiToolStyle1", "play_common_1"},       {"/aiToolAdd", "play_image_add"},
    {"/aiToolStyle4", "play_common_4"},       {"/aiToolStyle5", "play_common_5"},
    {"/aiVideoExtract", "audio2text_shipin"}, {"/aiVideoTextCreate", "videomix"},
    {"/aiVideoLipSync", "lips_sync"},         {"/aiVideoShow", "video_dance"},
};

// What a back step left on screen, for the route it was made on.
struct Outcome {
  bool left = false;   // the route is gone or leaving
  QString top;         // the top named route
  bool sheet = false;  // an unnamed route (a sheet) on top
  QString dialog;      // the texts of the top dialog of the overlay layer; "" for none
  bool operator==(const Outcome& o) const {
    return left == o.left && top == o.top && sheet == o.sheet && dialog == o.dialog;
  }
  bool operator!=(const Outcome& o) const { return !(*this == o); }
  std::string text() const {
    return (QStringLiteral("%1, top %2%3%4")
                .arg(left ? "left" : "stayed", top, sheet ? ", a sheet" : "",
                     dialog.isEmpty() ? QString() : QStringLiteral(", dialog \"%1\"").arg(dialog)))
        .toStdString();
  }
};

enum class Step { backControl, esc, mouseBack };
const char* stepName(Step s) {
  return s == Step::backControl ? "back control" : s == Step::esc ? "Esc" : "mouse back button";
}

class BackRequest : public StudioHarness {
 protected:
  bool needsDisplay() const override { return false; }

  void SetUp() override {
    StudioHarness::SetUp();
    if (IsSkipped()) return;
    const QByteArray part = qgetenv("BACK_REQUEST_PART");
    if (const qsizetype slash = part.indexOf('/'); slash > 0) {
      part_ = part.left(slash).toInt() - 1;
      parts_ = std::max(1, part.mid(slash + 1).toInt());
    }
    startStudio();
  }

  Outcome outcome(RouteId id) const {
    Outcome o;
    o.left = true;
    for (const RouteInfo& r : router()->stack())
      if (r.id == id) o.left = r.leaving;
    o.top = router()->currentRouteName();
    o.sheet = router()->top().modal;
    for (const Overlay& d : overlayHost()->openOverlays()) {
      if (d.layer() != OverlayLayer::Dialog || !d.content()) continue;
      QStringList texts;
      for (const QWidget* w : d.content()->findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
        else if (const auto* themed = qobject_cast<const ThemedText*>(w)) text = themed->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
        if (!text.isEmpty()) texts << text;
      }
      o.dialog = texts.join(QLatin1Char('|'));
      if (o.dialog.isEmpty()) o.dialog = QStringLiteral("(a dialog)");
    }
    return o;
  }

  void waitForBackendQuiet(int quietMs = 250) {
    QElapsedTimer quiet;
    quiet.start();
    size_t seen = backend.requestCount();
    waitUntil(
        [&] {
          if (const size_t now = backend.requestCount(); now != seen) {
            seen = now;
            quiet.restart();
          }
          const auto open = overlayHost()->openOverlays();
          const bool waiting = std::any_of(open.begin(), open.end(), [](const Overlay& o) {
            return o.layer() == OverlayLayer::Loading || o.layer() == OverlayLayer::Busy;
          });
          if (waiting) quiet.restart();
          return quiet.elapsed() >= quietMs;
        },
        kSettleMs);
  }

  // The frame alone again, whatever the last step left.
  void backToFrame() {
    for (const Overlay& o : overlayHost()->openOverlays()) o.close({}, false);
    router()->until([](const RouteInfo& r) { return r.name == QLatin1String("/nav"); });
    waitUntil([&] { return router()->stackNames() == QStringList{"/nav"} && !router()->isTransitioning(); }, kSettleMs);
  }

  // Opens `name` over the frame and waits for its first screen to settle, its own first-visit
  // dialogs and sheets closed as a user would. False (and why) when it does not stay open.
  bool open(const QString& name, const AuditRecord& record, QString* why) {
    if (record.prepare && !record.prepare()) {
      *why = QStringLiteral("its record could not be stored");
      return false;
    }
    router()->toNamed(name, record.args);
    if (!waitUntil([&] { return router()->currentRouteName() == name; }, kSettleMs)) {
      *why = QStringLiteral("top is %1").arg(router()->currentRouteName());
      return false;
    }
    waitForRoutesAtRest();
    waitForBackendQuiet();
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.layer() == OverlayLayer::Dialog) o.close({}, false);
    router()->until([&](const RouteInfo& r) { return r.name == name; });
    waitUntil([&] { return !router()->top().modal && !router()->isTransitioning(); }, kSettleMs);
    if (router()->currentRouteName() != name) {
      *why = QStringLiteral("went on its own to %1").arg(router()->currentRouteName());
      return false;
    }
    return true;
  }

  // The back step on the open top page, and what it left once it has shown (or nothing came).
  Outcome step(Step s, const Outcome* expected, QString* control) {
    auto* page = qobject_cast<Page*>(router()->top().widget);
    const RouteId id = router()->top().id;
    const Outcome before = outcome(id);
    switch (s) {
      case Step::backControl: {
        QAbstractButton* back = page ? page->backControl() : nullptr;
        *control = back ? QStringLiteral("%1 \"%2\"").arg(back->metaObject()->className(), back->objectName())
                        : QStringLiteral("none");
        if (back)
          back->click();
        else
          router()->back();  // no control: the route closes, as a back request does
        break;
      }
      case Step::esc:
        // Through the window, to its focus widget as the platform delivers it.
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        break;
      case Step::mouseBack:
        QTest::mouseClick(window->windowHandle(), Qt::BackButton, {}, window->rect().center());
        break;
    }
    // What the click showed is the mark; a step that changes nothing is told apart after as long.
    waitUntil([&] { return expected ? outcome(id) == *expected : outcome(id) != before; }, kAnswerMs);
    waitForRoutesAtRest();
    return outcome(id);
  }

  // Closes whatever is left over the chat page (a failed case's sheets).
  void backToChat(RouteId chat) {
    router()->until([&](const RouteInfo& r) { return r.id == chat; });
    waitUntil([&] { return router()->top().id == chat && !router()->isTransitioning(); }, kSettleMs);
  }

  // The module record each creation route gets: its create card's.
  void learnModules() {
    CreateHomePage* home = openCreateHome(1);
    ASSERT_TRUE(home) << "the create tab shows no cards";
    QHash<QString, DisplayItem> cards;
    for (DisplayCard* card : home->cards()) cards.insert(card->item().type, card->item());
    for (const auto& [route, type] : kRouteModuleTypes) {
      ModuleInfo m;
      m.type = QString::fromLatin1(type);
      m.page = cards.value(m.type).page;
      m.title = cards.value(m.type).title;
      modules_.insert(QString::fromLatin1(route), m);
    }
    click(root->frame()->sideItem(0));
  }

  int part_ = 0;
  int parts_ = 1;
  QHash<QString, ModuleInfo> modules_;
};

TEST_F(BackRequest, EveryRouteAnswersAsItsBackControlDoes) {
  learnModules();
  backToFrame();
  int index = 0;
  int checked = 0;
  // The survey, printed at the end (the studio's log lines would split its rows).
  std::ostringstream table;
  table << "\n| route | back control | its click | Esc | mouse back |\n|---|---|---|---|---|\n";
  for (const QString& name : appRouteNames()) {
    if (kNotOpened.contains(name)) {
      if (part_ == 0) table << "| " << name.toStdString() << " | not opened: " << kNotOpened.value(name).toStdString() << " | | | |\n";
      continue;
    }
    QList<AuditRecord> records = auditRecords(name, backend);
    if (records.isEmpty()) {
      if (kNeedRecords.contains(name)) {
        if (index++ % parts_ == part_) table << "| " << name.toStdString() << " | not opened: the back end serves no record | | | |\n";
        continue;
      }
      records.push_back({QString(), {{QStringLiteral("module_info"), QVariant::fromValue(modules_.value(name))}}, {}});
    }
    for (const AuditRecord& record : records) {
      if (index++ % parts_ != part_) continue;
      const QString shown = auditRecordName(name, record);
      QString why;
      QString control;
      if (!open(name, record, &why)) {
        table << "| " << shown.toStdString() << " | not opened: " << why.toStdString() << " | | | |\n";
        backToFrame();
        continue;
      }
      Outcome clicked;
      if (kRefusesBack.contains(name)) {
        control = QStringLiteral("refuses: ") + kRefusesBack.value(name);
        clicked = outcome(router()->top().id);
      } else {
        clicked = step(Step::backControl, nullptr, &control);
      }
      backToFrame();
      table << "| " << shown.toStdString() << " | " << control.toStdString() << " | " << clicked.text();
      for (Step s : {Step::esc, Step::mouseBack}) {
        if (!open(name, record, &why)) {
          ADD_FAILURE() << shown.toStdString() << ": opened once, not again: " << why.toStdString();
          break;
        }
        QString unused;
        const Outcome got = step(s, &clicked, &unused);
        EXPECT_TRUE(got == clicked) << shown.toStdString() << " " << stepName(s) << ": " << got.text()
                                << "; its back control: " << clicked.text();
        table << " | " << (got == clicked ? "same" : got.text());
        backToFrame();
      }
      table << " |\n";
      ++checked;
    }
  }
  std::cout << table.str() << checked << " routes checked" << std::endl;
  EXPECT_GT(checked, 0);
}

// Pages whose back control does more than leave: Esc and the mouse back button run the same.
TEST_F(BackRequest, OwnBackStepsAndConfirmDialogsRunAsOnAClick) {
  learnModules();
  backToFrame();
  struct Row {
    const char* route;
    const char* name;
    std::function<void(QWidget* page)> arrange;
    std::function<bool(const Outcome&)> clickShows;  // what the click is known to do
  };
  const Row rows[] = {
      {"/toolSearch", "a keyword in the focused field: the back step clears it",
       [](QWidget* page) {
         auto* search = dynamic_cast<AiWriterSearchPage*>(page);
         ASSERT_TRUE(search);
         search->field()->setFocus();
         search->field()->setText(QStringLiteral("诗"));
         search->logic()->setKeyword(QStringLiteral("诗"));
       },
       [](const Outcome& o) { return !o.left && o.top == QLatin1String("/toolSearch") && o.dialog.isEmpty(); }},
      {"/aiToolErasure", "an unsaved result: the leave confirm dialog",
       [](QWidget* page) {
         auto* erasure = dynamic_cast<AiToolErasurePage*>(page);
         ASSERT_TRUE(erasure);
         erasure->logic()->state.resultBase.works_url = QStringLiteral("https://example.com/result.png");
         erasure->logic()->state.resultBase.works_id = QStringLiteral("t-unsaved");
       },
       [](const Outcome& o) { return !o.left && o.dialog.contains(QStringLiteral("确定退出吗？")); }},
  };
  for (const Row& r : rows) {
    const QString route = QString::fromLatin1(r.route);
    const AuditRecord record{QString(), {{QStringLiteral("module_info"), QVariant::fromValue(modules_.value(route))}}, {}};
    Outcome clicked;
    for (Step s : {Step::backControl, Step::esc, Step::mouseBack}) {
      QString why;
      ASSERT_TRUE(open(route, record, &why)) << r.name << ": " << why.toStdString();
      r.arrange(router()->top().widget);
      QString control;
      const Outcome got = step(s, s == Step::backControl ? nullptr : &clicked, &control);
      if (s == Step::backControl) {
        clicked = got;
        EXPECT_TRUE(r.clickShows(got)) << r.name << ": the click gave " << got.text();
      } else {
        EXPECT_TRUE(got == clicked) << r.name << " " << stepName(s) << ": " << got.text() << "; its back control: "
                                    << clicked.text();
      }
      if (auto* search = dynamic_cast<AiWriterSearchPage*>(router()->top().widget)) {
        EXPECT_EQ(search->logic()->state.keyword.get(), QString()) << r.name << " " << stepName(s);
      }
      backToFrame();
    }
  }
}

TEST_F(BackRequest, TheFrameStays) {
  backToFrame();
  const RouteId frame = router()->top().id;
  for (Step s : {Step::esc, Step::mouseBack}) {
    QString unused;
    // The router answers at once: whatever it does is there when the key has been delivered.
    const Outcome before = outcome(frame);
    const Outcome got = step(s, &before, &unused);
    EXPECT_FALSE(got.left) << stepName(s);
    EXPECT_EQ(router()->stackNames(), QStringList{"/nav"}) << stepName(s);
    EXPECT_EQ(router()->top().id, frame) << stepName(s);
  }
}

TEST_F(BackRequest, TheChatSettingsSheetClosesOnEscAsTheModelSheetDoes) {
  const QList<AuditRecord> chats = auditRecords(QStringLiteral("/chat"), backend);
  if (chats.isEmpty()) GTEST_SKIP() << "the back end serves no chat";
  QString why;
  ASSERT_TRUE(open(QStringLiteral("/chat"), chats.first(), &why)) << why.toStdString();
  const RouteId chat = router()->top().id;
  auto settingsShown = [&] { return dynamic_cast<ChatSettingSheet*>(router()->top().widget) != nullptr; };
  auto modelsShown = [&] { return router()->top().modal && !settingsShown(); };
  auto openSettings = [&] {
    QWidget* button = router()->top().widget->findChild<QWidget*>(QStringLiteral("chat_settings"));
    ASSERT_TRUE(button);
    click(button);
    ASSERT_TRUE(waitUntil(settingsShown, kSettleMs));
    waitForRoutesAtRest();
    waitForBackendQuiet();
  };
  // The model sheet opens from the settings sheet's own model row.
  auto openModels = [&] {
    QWidget* sheet = router()->top().widget;
    QWidget* row = sheet->findChild<QWidget*>(QStringLiteral("setting_add_model"));
    if (!row) row = sheet->findChild<QWidget*>(QStringLiteral("setting_model_change"));
    ASSERT_TRUE(row) << "no model row on the settings sheet";
    click(row);
    ASSERT_TRUE(waitUntil(modelsShown, kSettleMs));
    waitForRoutesAtRest();
    waitForBackendQuiet();
  };
  auto press = [&](Step s) {
    if (s == Step::esc)
      QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    else
      QTest::mouseClick(window->windowHandle(), Qt::BackButton, {}, window->rect().center());
  };
  // Where the keyboard focus is when the key comes: a choice on the sheet rebuilds its cards,
  // and the focus goes wherever the toolkit sends it, or nowhere (then the window gets the key).
  struct Focus {
    const char* name;
    std::function<void(QWidget* sheet)> put;
  };
  const Focus focuses[] = {
      {"as the sheet opened", [](QWidget*) {}},
      {"after a choice on the sheet",
       [&](QWidget* sheet) {
         const QList<QWidget*> cards = sheet->findChildren<QWidget*>(QStringLiteral("setting_option_card"));
         if (cards.size() > 1) click(cards.at(1));
       }},
      {"with nothing focused",
       [&](QWidget*) {
         if (QWidget* focus = window->focusWidget()) focus->clearFocus();
       }},
  };
  for (Step s : {Step::esc, Step::mouseBack}) {
    // The settings sheet by itself.
    for (const Focus& f : focuses) {
      openSettings();
      if (HasFatalFailure()) return;
      f.put(router()->top().widget);
      press(s);
      EXPECT_TRUE(waitUntil([&] { return !router()->top().modal; }, kAnswerMs))
          << stepName(s) << " " << f.name << ": the settings sheet stays";
      waitForRoutesAtRest();
      EXPECT_EQ(router()->top().id, chat) << stepName(s) << " " << f.name << ": the chat stays";
      backToChat(chat);
    }

    // The model sheet over it: the first press closes the model sheet, the next the settings.
    openSettings();
    openModels();
    if (HasFatalFailure()) return;
    press(s);
    EXPECT_TRUE(waitUntil(settingsShown, kAnswerMs)) << stepName(s) << ": the model sheet stays";
    waitForRoutesAtRest();
    press(s);
    EXPECT_TRUE(waitUntil([&] { return !router()->top().modal; }, kAnswerMs))
        << stepName(s) << ": the settings sheet stays after the model sheet";
    waitForRoutesAtRest();
    EXPECT_EQ(router()->top().id, chat) << stepName(s) << ": the chat stays";
    backToChat(chat);
  }
}

}  // namespace
