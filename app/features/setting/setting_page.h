#pragma once
// The settings page "/setting": three cards of rows (account pages, dark mode, the back end's
// links, sharing, feedback; the policies; the cache) and the version line under them.

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <memory>

#include "app/core/page.h"

class AppBar;
class QLabel;
class QScrollArea;
class SettingColumn;
class SettingEntryRow;
class SettingLogic;

class SettingPage : public Page {
 public:
  explicit SettingPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~SettingPage() override;

  const std::shared_ptr<SettingLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return bar_; }
  // The row whose title is `key`'s text; nullptr when it is not shown.
  SettingEntryRow* row(const QString& key) const { return rows_.value(key); }
  // The keys of the shown rows, top to bottom.
  QStringList shownRows() const { return order_; }
  // "" until the application facts are known.
  QString versionText() const;
  int rebuilds() const { return rebuilds_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  void renderValues();
  void layoutBody();

  std::shared_ptr<SettingLogic> logic_;
  AppBar* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  SettingColumn* column_ = nullptr;
  QLabel* version_ = nullptr;
  QHash<QString, SettingEntryRow*> rows_;
  QStringList order_;
  int rebuilds_ = 0;
};
