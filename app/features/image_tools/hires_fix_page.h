#pragma once
// "/aiToolHiresFix": one button picks a picture and submits it at once; opened with a picture
// to enhance (renew data) it shows that picture and submits it.

#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AiToolHiresFixLogic;
class AppBar;
class CreateButton;
class PictureView;
class QAbstractButton;
class QScrollArea;
class QWidget;

class AiToolHiresFixPage : public Page {
  Q_OBJECT

 public:
  explicit AiToolHiresFixPage(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolHiresFixPage() override;

  std::shared_ptr<AiToolHiresFixLogic> logic() const { return logic_; }
  CreateButton* createButton() const { return create_; }
  // The shown part: the before/after samples, or the picture preview.
  bool previewShown() const;
  PictureView* previewPicture() const { return preview_; }
  QAbstractButton* removeButton() const { return remove_; }
  Task<> onButtonTap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void layoutPage();
  void layoutPreview();

  std::shared_ptr<AiToolHiresFixLogic> logic_;
  bool picking_ = false;
  AppBar* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* title_ = nullptr;
  QWidget* samples_ = nullptr;
  QWidget* previewBox_ = nullptr;
  PictureView* preview_ = nullptr;
  QAbstractButton* remove_ = nullptr;
  CreateButton* create_ = nullptr;
};

void installHiresFixPage();
