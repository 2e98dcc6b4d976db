#pragma once
// "/aiToolStyle4": the full-body photo above; below, the class tabs, the template row (the
// own-outfit card first when the tool offers one) and "立即制作". While the templates have
// not arrived the lower part shows a spinner only.

#include <QtWidgets/QAbstractButton>
#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/core/task.h"
#include "app/features/image_tools/style4_logic.h"
#include "app/media/permissions.h"

class AddPictureBox;
class AppBar;
class ChangePhotoAction;
class CreateButton;
class PickedPictureView;
class TemplatePanel;

// The own-outfit card: the upload box with the tool's label, or the outfit photo with its
// remove button; blue-framed while the own outfit is chosen and present.
class OwnOutfitCard : public QAbstractButton {
 public:
  OwnOutfitCard(AiToolStyle4Logic& logic, std::function<void()> onUpload, QWidget* parent = nullptr);
  bool isMarked() const;
  PickedPictureView* photo() const { return photo_; }
  QAbstractButton* removeButton() const { return remove_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();

  AiToolStyle4Logic& logic_;
  PickedPictureView* photo_ = nullptr;
  QAbstractButton* remove_ = nullptr;
};

class AiToolStyle4Page : public Page {
  Q_OBJECT

 public:
  explicit AiToolStyle4Page(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolStyle4Page() override;

  std::shared_ptr<AiToolStyle4Logic> logic() const { return logic_; }
  CreateButton* createButton() const { return create_; }
  AddPictureBox* dropBox() const { return dropBox_; }
  PickedPictureView* picture() const { return picture_; }
  QAbstractButton* changePhotoButton() const;
  // nullptr until the templates arrive.
  TemplatePanel* templatePanel() const { return panel_; }
  OwnOutfitCard* outfitCard() const;
  QWidget* spinner() const { return spinner_; }

  Task<> pickImageFor(AiToolStyle4Logic::Target target, std::optional<ImageSource> source = std::nullopt);
  Task<> onOutfitCardTap();
  Task<> onChangePhoto();
  Task<> openTemplateSheet();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void layoutPage();

  std::shared_ptr<AiToolStyle4Logic> logic_;
  bool picking_ = false;
  AppBar* bar_ = nullptr;
  QString barTitle_;
  ChangePhotoAction* change_ = nullptr;
  AddPictureBox* dropBox_ = nullptr;
  PickedPictureView* picture_ = nullptr;
  QWidget* spinner_ = nullptr;
  TemplatePanel* panel_ = nullptr;
  const void* panelTabs_ = nullptr;  // the tab controller the panel was built for
  bool panelOutfit_ = false;         // the panel's row has the own-outfit card
  CreateButton* create_ = nullptr;
};

void installStyle4Page();
