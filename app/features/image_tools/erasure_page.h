#pragma once
// "/aiToolErasure": the selection canvas over a bottom panel of the tool bar (undo, redo,
// brush size, hold-to-compare), the three tool tabs, the four mode buttons and "确定消除".
// Inpaint results stay on the page and chain; "保存" keeps the latest one, and the back
// arrow asks before a result that was not saved is lost.

#include <QtWidgets/QWidget>
#include <array>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AiToolErasureLogic;
class AppBar;
class CanvasIconButton;
class CanvasToolBar;
class ChangePhotoAction;
class CreateButton;
class QLabel;
class QPushButton;
class SelectionCanvas;

class AiToolErasurePage : public Page {
  Q_OBJECT

 public:
  explicit AiToolErasurePage(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolErasurePage() override;

  static const std::array<const char*, 3>& toolKinds();

  std::shared_ptr<AiToolErasureLogic> logic() const { return logic_; }
  SelectionCanvas* canvas() const { return canvas_; }
  CanvasToolBar* toolBar() const { return toolBar_; }
  CanvasIconButton* compareButton() const { return compare_; }
  QPushButton* toolTab(int i) const { return tabs_[size_t(i)]; }
  // "圈选", "涂抹", "擦除", "重置".
  CanvasIconButton* modeButton(int i) const { return modes_[size_t(i)]; }
  CreateButton* createButton() const { return create_; }
  ChangePhotoAction* changePhotoButton() const { return change_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* title() const { return title_; }

  // The back arrow: asks first while a result was not saved.
  void confirmExit();
  void selectTab(int i);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void layoutPage();
  void pushCanvasInputs();

  std::shared_ptr<AiToolErasureLogic> logic_;
  AppBar* bar_ = nullptr;
  QLabel* title_ = nullptr;
  ChangePhotoAction* change_ = nullptr;
  QPushButton* save_ = nullptr;
  SelectionCanvas* canvas_ = nullptr;
  QWidget* panel_ = nullptr;
  CanvasToolBar* toolBar_ = nullptr;
  CanvasIconButton* compare_ = nullptr;
  std::array<QPushButton*, 3> tabs_{};
  std::array<CanvasIconButton*, 4> modes_{};
  CreateButton* create_ = nullptr;
  bool sliderActive_ = false;
};

void installErasurePage();
