/*
 * Declares a page whose widgets are built once and afterwards only refreshed and repositioned. It
 * shares its logic through a shared_ptr, so the coroutine started by a tap can finish its work
 * after the page is gone.
 */
#pragma once
// "/aiToolOldPhoto": a showcase of a repaired photo with one button that picks a photo and
// submits it at once.

#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AiToolOldPhotoLogic;
class AppBar;
class CreateButton;
class QScrollArea;
class QWidget;

class AiToolOldPhotoPage : public Page {
  Q_OBJECT

 public:
  explicit AiToolOldPhotoPage(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolOldPhotoPage() override;

  std::shared_ptr<AiToolOldPhotoLogic> logic() const { return logic_; }
  CreateButton* createButton() const { return create_; }
  QScrollArea* scrollArea() const { return scroll_; }
  Task<> onButtonTap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void layoutPage();

  std::shared_ptr<AiToolOldPhotoLogic> logic_;
  // True from a tap until the picker answers; further taps in that time are ignored.
  bool picking_ = false;
  AppBar* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* title_ = nullptr;
  QWidget* frame_ = nullptr;
  QWidget* compare_ = nullptr;
  CreateButton* create_ = nullptr;
};

void installOldPhotoPage();
