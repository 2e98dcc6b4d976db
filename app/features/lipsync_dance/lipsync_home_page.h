#pragma once
// "/aiVideoLipSync": the lip-sync home. Top bar with the module's title and the examples
// action; below it a pull-to-refresh grid of the back end's templates, headed (while the
// configuration allows it) by the card that leads to lip sync with one's own video. A card
// grows into the template's page ("/aiVideoLipSyncCreate") by a hero flight.

#include <QtCore/QVariant>
#include <memory>

#include "app/core/page.h"
#include "app/state/lipsync_records.h"

class AppBar;
class AppLogic;
class HeaderedTemplateGrid;
class LipSyncHomeLogic;
class RefreshList;

class LipSyncHomePage : public Page {
 public:
  explicit LipSyncHomePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~LipSyncHomePage() override;

  const std::shared_ptr<LipSyncHomeLogic>& logic() const { return logic_; }
  static QString heroTagOf(const LipSyncTemplate& t);

  void openTemplate(const LipSyncTemplate& t);
  void openCustom();
  void openExamples();
  void onExampleReturned(const QVariant& result);

  int columns() const;
  AppBar* appBar() const { return appBar_; }
  RefreshList* list() const { return list_; }
  HeaderedTemplateGrid* grid() const { return grid_; }
  QWidget* customEntry() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  QWidget* buildCustomEntry();

  std::shared_ptr<LipSyncHomeLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  AppBar* appBar_ = nullptr;
  RefreshList* list_ = nullptr;
  HeaderedTemplateGrid* grid_ = nullptr;
  bool headerShown_ = false;
  quint64 shownResets_ = 0;
  int shownCount_ = 0;
};

void installLipSyncHomePage();
