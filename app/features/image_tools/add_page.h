#pragma once
// "/aiToolAdd": the selection canvas over the lower panel: the tool bar (undo, redo, brush
// size, brush and erase), the class tabs led by "万能增加" with the more-templates button,
// then the template row (its leading card enters the free mode) or, in the free mode, the
// describe-or-upload box, and "确定". A spinner stands in for the panel until the groups come.

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AiToolAddLogic;
class AppBar;
class CanvasIconButton;
class CanvasToolBar;
class ChangePhotoAction;
class CreateButton;
class PickedPictureView;
class QLabel;
class QPlainTextEdit;
class RoundCloseButton;
class SelectionCanvas;
class TemplatePanel;

// The reference slot of the free mode: "参考图" until a picture is given, then the picture
// (a tap shows it full screen) with a remove mark.
class AddReferenceSlot : public QAbstractButton {
 public:
  explicit AddReferenceSlot(QWidget* parent = nullptr);
  // The local file shown; "" shows the empty slot.
  void setFile(const QString& path);
  bool hasPicture() const;
  PickedPictureView* picture() const { return picture_; }
  RoundCloseButton* removeMark() const { return remove_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PickedPictureView* picture_ = nullptr;
  RoundCloseButton* remove_ = nullptr;
};

// The leading card "万能增加".
class AddUniversalCard : public QAbstractButton {
 public:
  explicit AddUniversalCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class AiToolAddPage : public Page {
  Q_OBJECT

 public:
  explicit AiToolAddPage(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolAddPage() override;

  std::shared_ptr<AiToolAddLogic> logic() const { return logic_; }
  SelectionCanvas* canvas() const { return canvas_; }
  CanvasToolBar* toolBar() const { return toolBar_; }
  CanvasIconButton* brushButton() const { return brush_; }
  CanvasIconButton* eraseButton() const { return erase_; }
  TemplatePanel* templatePanel() const { return templates_; }
  QWidget* spinner() const { return spinner_; }
  QWidget* describeBox() const { return describe_; }
  QPlainTextEdit* promptEdit() const { return prompt_; }
  AddReferenceSlot* referenceSlot() const { return reference_; }
  CreateButton* createButton() const { return create_; }
  ChangePhotoAction* changePhotoButton() const { return change_; }
  QAbstractButton* tutorialButton() const { return tutorial_; }

  void changePhoto();
  void showTutorial();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void layoutPage();
  void pushCanvasInputs();

  std::shared_ptr<AiToolAddLogic> logic_;
  AppBar* bar_ = nullptr;
  QAbstractButton* tutorial_ = nullptr;
  QLabel* title_ = nullptr;
  ChangePhotoAction* change_ = nullptr;
  SelectionCanvas* canvas_ = nullptr;
  QWidget* spinner_ = nullptr;
  CanvasToolBar* toolBar_ = nullptr;
  CanvasIconButton* brush_ = nullptr;
  CanvasIconButton* erase_ = nullptr;
  TemplatePanel* templates_ = nullptr;
  QWidget* describe_ = nullptr;
  QPlainTextEdit* prompt_ = nullptr;
  AddReferenceSlot* reference_ = nullptr;
  CreateButton* create_ = nullptr;
  int builtGroups_ = -1;
};

void installAddPage();
