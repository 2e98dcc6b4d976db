#pragma once
// The image-to-image tab: hot examples, the source picture box, prompt, sizes and models,
// with the create button over the bottom edge.

#include <QtCore/QJsonObject>
#include <QtGui/QColor>
#include <memory>
#include <optional>

#include "app/features/painting/paint_form_page.h"
#include "app/features/painting/paint_form_sections.h"
#include "app/state/works_records.h"

class AiPaintImage2ImageLogic;
class PaintUploadBox;
class QAbstractButton;

class AiPaintImage2ImagePage : public PaintFormPage {
 public:
  AiPaintImage2ImagePage(ModuleInfo module, std::optional<QJsonObject> renewData,
                         QWidget* parent = nullptr);
  ~AiPaintImage2ImagePage() override;

  const std::shared_ptr<AiPaintImage2ImageLogic>& logic() const { return logic_; }
  PaintUploadBox* uploadBox() const { return upload_; }

  // The pick control: the gallery, then the controller's pick steps.
  void pickPicture();

 protected:
  void renderOwn() override;

 private:
  std::shared_ptr<AiPaintImage2ImageLogic> logic_;
  PaintUploadBox* upload_ = nullptr;
  double scrollY_ = 0;  // where the prompt section ends, once the data has loaded
  double keyboardHeight_ = 0;
};

// The source picture box of the image-to-image tab, under its section header.
class PaintUploadBox : public PaintSection {
 public:
  PaintUploadBox(AiPaintImage2ImageLogic& logic, std::function<void()> onPick,
                 QWidget* parent = nullptr);
  enum class Shown { empty, busy, picture };
  Shown shown() const { return shown_; }
  QWidget* box() const { return box_; }
  QAbstractButton* removeButton() const { return remove_; }
  // A tap on the box: pick when empty, preview when a picture is shown, nothing when busy.
  void tapBox();
  void render();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AiPaintImage2ImageLogic& logic_;
  std::function<void()> onPick_;
  QWidget* box_ = nullptr;
  QWidget* empty_ = nullptr;
  class QLabel* icon_ = nullptr;
  class QLabel* desc_ = nullptr;
  QColor iconColour_;
  QWidget* busy_ = nullptr;
  class PictureView* picture_ = nullptr;
  QAbstractButton* remove_ = nullptr;
  QString shownPath_;
  Shown shown_ = Shown::empty;
};
