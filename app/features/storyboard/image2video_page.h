#pragma once
// The image-to-video page "/aiVideoImageCreate": a strip of the user's finished paintings to
// pick from in order, the music and switch-interval rows with their sheets, and the create
// bar. Opened by route name with a `module_info`; without one it closes at once.

#include <memory>

#include "app/core/page.h"

class AiVideoImage2VideoLogic;
class CreateButton;
class OptionRow;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QHBoxLayout;
class RefreshList;

class AiVideoImageCreatePage : public Page {
 public:
  explicit AiVideoImageCreatePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoImageCreatePage() override;

  const std::shared_ptr<AiVideoImage2VideoLogic>& logic() const { return logic_; }
  // The sheets the rows open; each completes when its sheet has closed.
  Task<> openBgmSheet();
  Task<> openSwitchSheet();
  RefreshList* strip() const { return strip_; }
  QWidget* tileAt(int index) const;
  QLabel* emptyText() const { return emptyText_; }
  OptionRow* bgmRow() const { return bgmRow_; }
  OptionRow* switchRow() const { return switchRow_; }
  CreateButton* createBar() const { return create_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void renderTiles();
  void renderRows();
  void placeBar();

  std::shared_ptr<AiVideoImage2VideoLogic> logic_;
  QWidget* appBar_ = nullptr;
  QScrollArea* body_ = nullptr;
  QStackedWidget* pictures_ = nullptr;
  RefreshList* strip_ = nullptr;
  QWidget* tilesBox_ = nullptr;
  QHBoxLayout* tilesLayout_ = nullptr;
  QLabel* emptyText_ = nullptr;
  OptionRow* bgmRow_ = nullptr;
  OptionRow* switchRow_ = nullptr;
  CreateButton* create_ = nullptr;
  int shownPaintings_ = -1;
};

void installAiVideoImageCreatePage();
