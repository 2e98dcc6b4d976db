#pragma once
// The mine tab: the top bar with the credits pill and the settings button, the account card,
// and the user's works in five sub-tabs. Each sub-tab hosts another feature's list, built
// from the route table's factory for that list's route in its embedded form; a route whose
// page has not landed shows the empty view.

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <array>
#include <memory>

#include "app/core/page.h"

class AppBar;
class AppLogic;
class MineLogic;
class QLabel;
class QStackedWidget;
class RouteTable;
class TabBarView;

// The route of the list each works sub-tab shows (0 videos ... 4 favourites).
QString mineWorksRoute(int index);

// The credits balance in a rounded pill, at the left of the top bar.
class MineCreditsPill : public QWidget {
 public:
  explicit MineCreditsPill(QWidget* parent = nullptr);
  void setCredits(const QString& credits);
  const QString& credits() const { return credits_; }
  QSize sizeHint() const override;
  // The pill and the balance's text inside it.
  QRectF pillRect() const;
  QRectF textRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString credits_;
};

// The account card: avatar, account title and a chevron; a tap opens the settings.
class MineAccountCard : public QAbstractButton {
 public:
  explicit MineAccountCard(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QString title() const { return text(); }
  QRect avatarRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The gear of the top bar: a 40-unit icon in a 90-unit wide tap area.
class MineSettingsButton : public QAbstractButton {
 public:
  explicit MineSettingsButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class MinePage : public Page {
 public:
  static constexpr int kTabCount = 5;

  // `initialSubTab`: the frame's jump index; an int `initial_page` in the route arguments
  // wins. `routes`: where the embedded lists come from (the program's table when null).
  explicit MinePage(int initialSubTab = 0, const RouteArgs& args = RouteArgs(),
                    const RouteTable* routes = nullptr, QWidget* parent = nullptr);

  const std::shared_ptr<MineLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return appBar_; }
  MineCreditsPill* creditsPill() const { return pill_; }
  MineAccountCard* accountCard() const { return card_; }
  MineSettingsButton* settingsButton() const { return settings_; }
  TabBarView* tabBar() const { return tabBar_; }
  // The sub-tab shown in the page area.
  int shownSubTab() const;
  // The body of a sub-tab; null until it has been shown.
  QWidget* subTabBody(int index) const;
  // Whole-page rebuilds so far (the credits pill updates on its own).
  int rebuilds() const { return rebuilds_; }

 protected:
  void onDispose() override;

 private:
  void buildUi();
  void render();
  void renderCredits();
  void renderAccountTitle();
  void showSubTab(int index);
  QWidget* buildSubTab(int index);
  void openSettings();

  std::shared_ptr<MineLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  const RouteTable* routes_;
  AppBar* appBar_ = nullptr;
  MineCreditsPill* pill_ = nullptr;
  MineSettingsButton* settings_ = nullptr;
  QWidget* header_ = nullptr;
  MineAccountCard* card_ = nullptr;
  TabBarView* tabBar_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::array<QPointer<QWidget>, kTabCount> slots_{};
  std::array<QPointer<QWidget>, kTabCount> bodies_{};
  int rebuilds_ = 0;
};

// Makes the mine page the body of the frame's mine tab. Runs by itself when the application
// library loads; tests call it.
void installMinePage();
