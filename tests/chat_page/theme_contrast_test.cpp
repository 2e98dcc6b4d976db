// What the chat page draws reads in both themes: the icons of the input box and of its picture
// panel against what is behind them, and the upgrade button's label on its blue, measured in
// the grabbed window; also after the theme switched while the page was shown.

#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <algorithm>
#include <cmath>

#include "app/features/chat/answer_body.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/paint/colors.h"
#include "app/shell/theme.h"
#include "app/widgets/animation/sliding_panel.h"
#include "tests/chat_page/chat_page_fixture.h"
#include "tests/support/contrast.h"

namespace {

using chatpage::bot;
using chatpage::mainArgs;

double luminanceOf(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrastOf(const QColor& a, const QColor& b) {
  const double la = luminanceOf(a), lb = luminanceOf(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Inside `area` of `shot`: the most common colour (what is behind a thin mark or text) and the
// drawn pixel that stands out most from it.
struct DrawnMark {
  QColor backdrop;
  QColor mark;
  double ratio = 0;
};

DrawnMark measureMark(const QImage& shot, const QRect& area) {
  DrawnMark m;
  QHash<QRgb, int> counts;
  const QRect inside = area & shot.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[shot.pixel(x, y) | 0xFF000000u];
  int best = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > best) best = it.value(), m.backdrop = QColor::fromRgb(it.key());
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const double r = contrastOf(QColor::fromRgb(it.key()), m.backdrop);
    if (r > m.ratio) m.ratio = r, m.mark = QColor::fromRgb(it.key());
  }
  return m;
}

QString describe(const DrawnMark& m) {
  return QStringLiteral("%1 on %2 (%3:1)").arg(m.mark.name(), m.backdrop.name()).arg(m.ratio, 0, 'f', 2);
}

class ThemeContrastTest : public chatpage::PageFixture {
 protected:
  void SetUp() override {
    chatpage::PageFixture::SetUp();
    applyThemeMode(QStringLiteral("light"));
  }
  void TearDown() override {
    applyThemeMode(QStringLiteral("light"));
    chatpage::PageFixture::TearDown();
  }
  void switchTo(bool dark) {
    applyThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    settle();
  }
  // With CHAT_PAGE_XSHOT_DIR set (the on-screen run), the measured window is kept there too.
  void keepShot(const QString& name) {
    const QString dir = qEnvironmentVariable("CHAT_PAGE_XSHOT_DIR");
    if (!dir.isEmpty()) window->grab().save(dir + QStringLiteral("/chat_theme_") + name + QStringLiteral(".png"));
  }
  DrawnMark drawn(QWidget* w) {
    const QImage shot = window->grab().toImage();
    return measureMark(shot, QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()));
  }
};

// The voice toggle, the "+" tile and the panel's picture action, each against the box or page
// behind it: built in one theme and measured in another (the same one, or after a switch while
// shown, both ways).
TEST_F(ThemeContrastTest, InputIconsReadInBothThemes) {
  struct Case {
    const char* name;
    bool builtDark;
    bool shownDark;
  };
  const std::vector<Case> cases = {
      {"light", false, false},
      {"dark", true, true},
      {"light, then switched to dark", false, true},
      {"dark, then switched to light", true, false},
  };
  for (const Case& c : cases) {
    switchTo(c.builtDark);
    ChatPage* page = open(mainArgs(bot("1")));
    page->tapTile();
    ASSERT_TRUE(settleUntil([&] { return page->extraPanel()->controller().isCompleted(); })) << c.name;
    switchTo(c.shownDark);
    ASSERT_EQ(isDarkTheme(), c.shownDark);
    auto* picture = page->findChild<QAbstractButton*>(QStringLiteral("chat_pick_picture"));
    ASSERT_TRUE(picture) << c.name;
    const std::vector<std::pair<const char*, QWidget*>> icons = {
        {"voice toggle", page->inputBar()->voiceToggle()}, {"+ tile", page->tileButton()}, {"picture action", picture}};
    for (const auto& [what, icon] : icons) {
      ASSERT_TRUE(icon->isVisible()) << c.name << ", " << what;
      const DrawnMark m = drawn(icon);
      EXPECT_GE(m.ratio, 3.0) << c.name << ", " << what << ": " << describe(m).toStdString();
    }
    keepShot(QString::fromLatin1(c.name).replace(QLatin1String(", then switched to "), QLatin1String("_to_")));
    dropPage(page);
  }
}

// The small grey marks: a stored answer's actions (copy, share, read; save under a picture)
// on the page and the example rows' arrows on their rows, 3:1 against what is behind them in
// both themes, built in one and shown in the other too (the list builds its rows anew then).
TEST_F(ThemeContrastTest, AnswerActionsAndRowArrowsStandOut) {
  const auto stored = [](qint64 id, const QString& text, const QString& type) {
    ChatMessage m;
    m.id = id;
    m.status = 0;
    m.msg = text;
    m.msg_type = type;
    m.displayText->set(text);
    m.model_info = chatctl::model(QStringLiteral("m%1").arg(id));
    return m;
  };
  const auto sessionOf = [](qint64 id, const QString& type, QList<ChatMessage> messages) {
    auto s = std::make_shared<ChatSession>();
    s->id = id;
    s->type = type;
    s->msg_List = std::move(messages);
    return s;
  };
  ExampleQuestion question;
  question.show_question = QStringLiteral("写一首春天的诗");
  for (const auto& [builtDark, shownDark] : {std::pair{false, false}, {true, true}, {false, true}, {true, false}}) {
    const std::string name = "built " + themeModeName(builtDark).toStdString() + ", shown " +
                             themeModeName(shownDark).toStdString();
    switchTo(builtDark);
    ChatPage* page = open(mainArgs(bot("1")));
    ChatState& st = page->logic()->state;
    st.exampleGroups = {{QStringLiteral("写作"), {question}}};
    st.sessions = {sessionOf(1, QStringLiteral("user"), {ChatMessage{}}),
                   sessionOf(2, QStringLiteral("bot"), {stored(7, QStringLiteral("存好的回答"), {}),
                                                        stored(8, QStringLiteral("https://example.invalid/a.png"),
                                                               QStringLiteral("image"))})};
    page->logic()->update();
    settle();
    switchTo(shownDark);
    chatpage::flushDeletes();  // the rows built before a switch
    QList<QWidget*> marks = page->findChildren<QWidget*>(QStringLiteral("chat_question_arrow"));
    ASSERT_FALSE(marks.isEmpty()) << name << ": no example row";
    QStringList actions;
    for (QWidget* bar : page->findChildren<QWidget*>(QStringLiteral("chat_actions")))
      for (QWidget* b : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) marks << b, actions << b->objectName();
    ASSERT_EQ(actions.join(QLatin1Char(' ')).toStdString(),
              "chat_action_copy chat_action_share chat_action_read chat_action_save chat_action_share")
        << name;
    for (QWidget* mark : marks) {
      ASSERT_TRUE(mark->isVisible()) << name << ", " << mark->objectName().toStdString();
      const DrawnMark m = drawn(mark);
      EXPECT_GE(m.ratio, 3.0) << name << ", " << mark->objectName().toStdString() << ": " << describe(m).toStdString();
    }
    dropPage(page);
  }
}

// The upgrade button's label on its accent fill, as text (4.5:1), in both themes and after a
// switch while shown.
TEST_F(ThemeContrastTest, UpgradeLabelReadsOnItsFill) {
  for (const bool builtDark : {false, true}) {
    switchTo(builtDark);
    auto* holder = new QWidget(window.get());
    QWidget* button = buildReplyAction(QStringLiteral("升级模型"), {}, true, holder);
    button->adjustSize();
    holder->resize(button->size());
    holder->show();
    holder->raise();
    settle();
    auto* label = button->findChild<QWidget*>(QStringLiteral("replyLabel"));
    ASSERT_TRUE(label);
    for (const bool shownDark : {builtDark, !builtDark}) {
      switchTo(shownDark);
      keepShot(QStringLiteral("upgrade_%1_%2").arg(builtDark ? "dark" : "light", shownDark ? "dark" : "light"));
      const DrawnMark m = drawn(label);
      EXPECT_TRUE(m.backdrop.hsvHue() > 200 && m.backdrop.hsvHue() < 230 && m.backdrop.hsvSaturationF() > 0.8)
          << "measured on the blue fill: " << m.backdrop.name().toStdString();
      EXPECT_GE(m.ratio, 4.5) << "built dark " << builtDark << ", shown dark " << shownDark << ": "
                              << describe(m).toStdString();
    }
    delete holder;
  }
}

}  // namespace

namespace {

// A bot's badge: its letter on the bot's own fill reads whatever the theme (a light fill stays
// light in the dark theme), and on no fill it takes the theme's text colour.
TEST_F(ThemeContrastTest, ABotsBadgeReadsOnItsOwnFill) {
  struct Case {
    const char* name;
    const char* fill;
  };
  const Case cases[] = {{"a light fill", "#FFE8D6"}, {"a dark fill", "#2A3550"}, {"no fill", ""}};
  for (const Case& c : cases)
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
      switchTo(dark);
      ChatBot b = bot("7");
      b.icon = QStringLiteral("W");
      b.background_color = QString::fromLatin1(c.fill);
      ChatPage* page = open(pushedArgs(b));
      QWidget* badge = page->findChild<QWidget*>(QStringLiteral("chat_bot_badge"));
      ASSERT_TRUE(badge);
      settle();
      // Inside the circle, clear of the page at its corners.
      const int inset = badge->width() / 5;
      const DrawnMark m = measureMark(window->grab().toImage(),
                                      QRect(badge->mapTo(window.get(), QPoint(inset, inset)),
                                            badge->size() - QSize(2 * inset, 2 * inset)));
      EXPECT_GE(m.ratio, 4.5) << describe(m).toStdString();
      dropPage(page);
    }
}

}  // namespace
