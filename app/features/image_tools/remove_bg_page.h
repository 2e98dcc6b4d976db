#pragma once
// "/aiToolRemoveBg": the user picks one picture, sees it, and submits it on "立即抠图" to
// have its subject cut out.

#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AddPictureBox;
class AnimationController;
class AiToolRemoveBgLogic;
class AppBar;
class CreateButton;
class PictureView;
class QAbstractButton;
class QGraphicsOpacityEffect;

class AiToolRemoveBgPage : public Page {
  Q_OBJECT

 public:
  explicit AiToolRemoveBgPage(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolRemoveBgPage() override;

  std::shared_ptr<AiToolRemoveBgLogic> logic() const { return logic_; }
  CreateButton* createButton() const { return create_; }
  AddPictureBox* dropBox() const { return dropBox_; }
  PictureView* picture() const { return picture_; }
  QAbstractButton* changePhotoButton() const { return change_; }
  Task<> pickPicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void layoutPage();

  std::shared_ptr<AiToolRemoveBgLogic> logic_;
  bool picking_ = false;
  AppBar* bar_ = nullptr;
  AddPictureBox* dropBox_ = nullptr;
  PictureView* picture_ = nullptr;
  QAbstractButton* change_ = nullptr;
  QGraphicsOpacityEffect* changeOpacity_ = nullptr;
  std::unique_ptr<AnimationController> changeFade_;
  CreateButton* create_ = nullptr;
};

void installRemoveBgPage();
