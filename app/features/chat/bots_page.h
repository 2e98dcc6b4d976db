#pragma once
// The bots list: the category pills over one pull-to-refresh list of bot cards per category
// (cards built as they come into view). Categories change by a tap on a pill or a mouse drag
// of the lists; a card opens the bot's chat.

#include <QtWidgets/QAbstractButton>
#include <memory>

#include "app/core/built_category_views.h"
#include "app/core/page.h"
#include "app/state/chat_bot.h"

class BotsLogic;
class RefreshList;
class TabPageView;

// One bot: the icon circle (only with an icon), the title and the description (only when
// there is one), and an arrow at the end.
class BotCard : public QAbstractButton {
 public:
  // Design units.
  static constexpr double kHeight = 150;
  static constexpr double kPadding = 30;
  static constexpr double kCircle = 84;
  static constexpr double kCircleGap = 24;

  explicit BotCard(const ChatBot& bot, QWidget* parent = nullptr);
  void setBot(const ChatBot& bot);
  const ChatBot& bot() const { return bot_; }
  // Where the circle is drawn (empty without an icon) and where the title starts.
  QRectF circleRect() const;
  QRectF titleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ChatBot bot_;
};

class BotsPage : public Page {
 public:
  static constexpr double kTabBarHeight = 96;
  static constexpr double kSideInset = 30;
  static constexpr double kRowGap = 20;

  explicit BotsPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~BotsPage() override;

  const std::shared_ptr<BotsLogic>& logic() const { return logic_; }
  TabPageView* tabs() const { return tabs_; }
  RefreshList* listOf(const QString& categoryId) const;
  // A built card of a category; null while it is out of view or not built.
  BotCard* cardOf(const QString& categoryId, int index) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class CategoryView;
  void render();
  void syncTabs();
  QWidget* buildCategory(int index);
  void paintPills();
  void reportScroll();

  std::shared_ptr<BotsLogic> logic_;
  TabPageView* tabs_ = nullptr;
  QStringList shownTitles_;
  const void* shownController_ = nullptr;
  bool settled_ = true;
  BuiltCategoryViews<CategoryView> views_;
};
