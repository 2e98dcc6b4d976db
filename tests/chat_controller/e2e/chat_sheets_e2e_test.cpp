// The chat's two sheets as a user sees them, on a real X display against the local back end:
// a plain chat page (in the chat's route) opens the share poster with a chosen question and
// answer, then the settings sheet. Each is checked on the screen's own picture, kept in
// E2E_SHOT_DIR: the preview is the poster at 85 %, the chosen disposition card is outlined in
// the primary blue, the clear row is written in its red.

#include <gtest/gtest.h>

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/chat_page.h"
#include "app/features/chat/chat_setting.h"
#include "app/features/chat/chat_setting_sheet.h"
#include "app/features/chat/share_poster.h"
#include "app/shell/app_routes.h"
#include "tests/support/studio_harness.h"

namespace chat_sheets_e2e {
namespace {

using namespace studio_e2e;

ChatMessage sheetMessage(const QString& text, const QString& modelId = {}, const QString& type = {}) {
  ChatMessage m;
  m.msg = text;
  m.msg_type = type;
  if (!modelId.isEmpty()) {
    ChatModel model;
    model.model_id = modelId;
    model.name = modelId;
    m.model_info = model;
  }
  return m;
}

// A chat page of the test's own: its controller, a share selection and the two openers.
class SheetsChatPage : public Page {
 public:
  explicit SheetsChatPage(const RouteArgs& args, const std::string& base) : Page(args) {
    chat = std::make_shared<ChatLogic>();
    ChatBot bot;
    bot.bot_id = QStringLiteral("1");
    chat->state.bot = bot;
    answerPage.logic = chat;

    auto question = std::make_shared<ChatSession>();
    question->id = 7;
    question->type = QStringLiteral("user");
    question->msg_List = {
        sheetMessage(QString::fromStdString(base + "drawn/question.png?w=480&h=320"), {}, QStringLiteral("image")),
        sheetMessage(QStringLiteral("这张图里有什么？"))};
    auto answer = std::make_shared<ChatSession>();
    answer->id = 8;
    answer->type = QStringLiteral("bot");
    answer->msg_List = {sheetMessage(QStringLiteral("第一个模型的回答。"), QStringLiteral("101")),
                        sheetMessage(QStringLiteral("## 图里有什么\n\n一片**春天**的草地，远处有山。"),
                                     QStringLiteral("201"))};
    // The answer first: the poster orders by session id.
    selection = {ShareItem{answer, QStringLiteral("201")}, ShareItem{question, QString()}};

    auto* column = new QVBoxLayout(this);
    posterButton = new QPushButton(QStringLiteral("分享"));
    settingsButton = new QPushButton(QStringLiteral("设置"));
    column->addWidget(posterButton);
    column->addWidget(settingsButton);
    column->addStretch(1);
    connect(posterButton, &QAbstractButton::clicked, this,
            [this] { posterOpened = openPosterSheet(answerPage, this, selection); });
    connect(settingsButton, &QAbstractButton::clicked, this,
            [this] { settingsOpened = ChatPage::openChatSetting(chat); });
  }

  std::shared_ptr<ChatLogic> chat;
  ChatAnswerPage answerPage;
  QList<ShareItem> selection;
  QAbstractButton* posterButton = nullptr;
  QAbstractButton* settingsButton = nullptr;
  std::optional<Task<>> posterOpened;
  std::optional<Task<>> settingsOpened;
};

// Pixels of `area` within `tolerance` of `colour` on each channel.
int pixelsNear(const QImage& img, const QRect& area, QColor colour, int tolerance) {
  const QRect a = area.intersected(img.rect());
  int n = 0;
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (std::abs(qRed(c) - colour.red()) <= tolerance && std::abs(qGreen(c) - colour.green()) <= tolerance &&
          std::abs(qBlue(c) - colour.blue()) <= tolerance)
        ++n;
    }
  return n;
}

// Bluish pixels (blue well above red) in the ring `width` pixels wide just inside `r`.
int bluishRing(const QImage& img, const QRect& r, int width) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const bool ring = x < r.left() + width || x > r.right() - width || y < r.top() + width || y > r.bottom() - width;
      if (!ring || !img.rect().contains(x, y)) continue;
      const QRgb c = img.pixel(x, y);
      if (qBlue(c) - qRed(c) > 60 && qBlue(c) > 150) ++n;
    }
  return n;
}

// The widest run of light pixels (the poster's own) on the rows of `band`, over the dark
// barrier round it.
int widestLightRun(const QImage& img, const QRect& band) {
  int widest = 0;
  const QRect b = band.intersected(img.rect());
  for (int y = b.top(); y <= b.bottom(); y += 4) {
    int first = -1, last = -1;
    for (int x = b.left(); x <= b.right(); ++x)
      if (qGray(img.pixel(x, y)) > 150) {
        if (first < 0) first = x;
        last = x;
      }
    if (first >= 0) widest = std::max(widest, last - first + 1);
  }
  return widest;
}

class ChatSheetsE2e : public StudioHarness {
 protected:
  void installPages() override {
    const std::string base = backend.baseUrl();
    setRoutePage(QStringLiteral("/chat"), [base](const RouteArgs& a) -> Page* { return new SheetsChatPage(a, base); });
  }
  SheetsChatPage* openChat() {
    router()->toNamed(QStringLiteral("/chat"));
    SheetsChatPage* page = nullptr;
    waitUntil([&] { return (page = topPage<SheetsChatPage>()) != nullptr; });
    waitForRoutesAtRest();
    return page;
  }
  template <class T>
  T* topSheet() {
    T* sheet = nullptr;
    waitUntil([&] { return (sheet = topPage<T>()) != nullptr; });
    waitForRoutesAtRest();
    return sheet;
  }
};

TEST_F(ChatSheetsE2e, ThePageOpensThePosterAndTheSettingsSheet) {
  startStudio();
  SheetsChatPage* page = openChat();
  ASSERT_TRUE(page);
  screenshot(QStringLiteral("chat_sheets_1_page"));

  // The poster: the preview is the full-size poster at 85 %, over the barrier.
  click(page->posterButton);
  auto* poster = topSheet<SharePosterSheet>();
  ASSERT_TRUE(poster) << "no poster sheet";
  const int expected = int(std::lround(poster->poster()->width() * SharePosterSheet::kPreviewScale));
  EXPECT_EQ(poster->preview()->width(), expected);
  const QRect preview = inWindow(poster->preview());
  const QImage posterShot = screenshot(QStringLiteral("chat_sheets_2_poster"),
                                       [&](const QImage& shot) { return colourCount(shot, preview) > 20; });
  EXPECT_GT(colourCount(posterShot, preview), 20) << "the question's picture and the texts show";
  // The rows of the preview above the action panel.
  const QRect sheetArea = inWindow(poster);
  const QRect band(sheetArea.left(), preview.top() + 10, sheetArea.width(),
                   std::min(preview.height(), inWindow(poster->panel()).top() - preview.top()) - 20);
  const int run = widestLightRun(posterShot, band);
  std::cout << "poster " << poster->poster()->width() << " px wide, preview " << run << " px on screen (85 %: "
            << expected << ")\n";
  EXPECT_NEAR(run, expected, 3);
  // Every text of the rows fits its label: no wrapped line is cut off.
  for (QLabel* label : poster->poster()->findChildren<QLabel*>()) {
    if (!label->wordWrap() || label->text().isEmpty()) continue;
    EXPECT_LE(label->heightForWidth(label->width()), label->height())
        << "cut: " << label->text().toStdString() << " at " << label->width() << " px";
  }
  router()->back();
  ASSERT_TRUE(waitUntil([&] { return page->posterOpened && page->posterOpened->isDone(); }));
  waitForRoutesAtRest();

  // The settings sheet: its models from the bot's configuration, the chosen disposition card
  // outlined in blue, the clear row in red.
  click(page->settingsButton);
  auto* settings = topSheet<ChatSettingSheet>();
  ASSERT_TRUE(settings) << "no settings sheet";
  ASSERT_TRUE(waitUntil([&] { return !settings->setting()->state.models.isEmpty(); }));
  QList<QAbstractButton*> cards = settings->optionCards(QStringLiteral("setting_disposition"));
  ASSERT_EQ(cards.size(), 3);
  bringIntoView(cards[1]);
  click(cards[1]);
  ASSERT_TRUE(waitUntil([&] { return settings->setting()->state.disposition.get() == 2; }));
  cards = settings->optionCards(QStringLiteral("setting_disposition"));
  ASSERT_EQ(cards.size(), 3);
  ASSERT_TRUE(cards[1]->property("chosen").toBool());
  bringIntoView(cards[1]);
  const QImage settingsShot = screenshot(QStringLiteral("chat_sheets_3_settings"));
  const int chosenRing = bluishRing(settingsShot, inWindow(cards[1]), 3);
  const int otherRing = bluishRing(settingsShot, inWindow(cards[0]), 3);
  std::cout << "bluish pixels round the chosen card " << chosenRing << ", round another " << otherRing << "\n";
  EXPECT_GT(chosenRing, inWindow(cards[1]).width());
  EXPECT_LT(otherRing, 10);

  QAbstractButton* clear = settings->clearRow();
  ASSERT_TRUE(clear);
  bringIntoView(clear);
  const QImage clearShot = screenshot(QStringLiteral("chat_sheets_4_settings_clear"));
  const int red = pixelsNear(clearShot, inWindow(clear), QColor(0xE3, 0x4F, 0x47), 24);
  std::cout << "clear row pixels of #E34F47: " << red << "\n";
  EXPECT_GT(red, 30);
  router()->back();
  ASSERT_TRUE(waitUntil([&] { return page->settingsOpened && page->settingsOpened->isDone(); }, 15000));
  EXPECT_FALSE(registry().isRegistered<ChatSetting>());
}

}  // namespace
}  // namespace chat_sheets_e2e
