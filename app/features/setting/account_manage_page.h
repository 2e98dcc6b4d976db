#pragma once
// The account management page "/account_manage": up to three cards decided by AppState's
// AccountManage (a visitor's, a verified account's, the deletion card), rebuilt on every
// change of it.

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <memory>

#include "app/core/page.h"

class AccountManageLogic;
class AppBar;
class SettingColumn;
class SettingEntryRow;

class AccountManagePage : public Page {
 public:
  // The deletion row's red, in both themes.
  static constexpr unsigned kDeleteColour = 0xFFE34F47;

  explicit AccountManagePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AccountManagePage() override;

  const std::shared_ptr<AccountManageLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return bar_; }
  // Cards top to bottom, each as the keys of its rows.
  const QList<QStringList>& cards() const { return cards_; }
  SettingEntryRow* row(const QString& key) const { return rows_.value(key); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  void layoutBody();

  std::shared_ptr<AccountManageLogic> logic_;
  AppBar* bar_ = nullptr;
  SettingColumn* column_ = nullptr;
  QList<QStringList> cards_;
  QHash<QString, SettingEntryRow*> rows_;
};
