/*
 * Declares a page that holds a shared logic and plain pointers to the controls showing its state.
 * The getters hand out those controls, while building, rendering and layout stay private and are
 * driven by the constructor, observers and resize events.
 */
#pragma once
// "/aiToolRemoveBg": the user picks one picture, sees it, and submits it on "立即抠图" to
// have its subject cut out.

#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AddPictureBox;
class AiToolRemoveBgLogic;
class AppBar;
class ChangePhotoAction;
class CreateButton;
class PickedPictureView;
class QAbstractButton;

class AiToolRemoveBgPage : public Page {
  Q_OBJECT

 public:
  explicit AiToolRemoveBgPage(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolRemoveBgPage() override;

  std::shared_ptr<AiToolRemoveBgLogic> logic() const { return logic_; }
  CreateButton* createButton() const { return create_; }
  AddPictureBox* dropBox() const { return dropBox_; }
  PickedPictureView* picture() const { return picture_; }
  QAbstractButton* changePhotoButton() const;
  // Ends at once while another pick is open or a submission runs; otherwise completes after the
  // logic has handled the result.
  Task<> pickPicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void layoutPage();

  std::shared_ptr<AiToolRemoveBgLogic> logic_;
  // True while the chooser is open, which keeps a second one from opening.
  bool picking_ = false;
  AppBar* bar_ = nullptr;
  AddPictureBox* dropBox_ = nullptr;
  PickedPictureView* picture_ = nullptr;
  ChangePhotoAction* change_ = nullptr;
  CreateButton* create_ = nullptr;
};

void installRemoveBgPage();
