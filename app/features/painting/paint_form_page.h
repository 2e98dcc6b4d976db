#pragma once
// What both painting tabs share as pages: the scrolling list of form sections with the
// create bar over its bottom edge, the hot-case taps, the prompt focus and the re-render on
// every controller update and theme change. Each tab adds its own sections and keyboard
// handling.

#include <memory>

#include "app/core/page.h"

class CreateButton;
class PaintFormLogic;
class HotCaseStrip;
class PaintModelPicker;
class PaintPromptSection;
class PaintSizePicker;
class QScrollArea;
class QVBoxLayout;
enum class PaintHeaderKind;

class PaintFormPage : public Page {
 public:
  ~PaintFormPage() override;

  HotCaseStrip* hotCases() const { return hotCases_; }
  PaintPromptSection* prompt() const { return prompt_; }
  PaintSizePicker* sizes() const { return sizes_; }
  PaintModelPicker* models() const { return models_; }
  CreateButton* createButton() const { return create_; }
  QScrollArea* list() const { return list_; }

  void unfocusPrompt();
  // Copies the state into every section.
  void render();

 protected:
  explicit PaintFormPage(QWidget* parent);

  // Builds the list: 30 units, hot cases, `beforePrompt` (may be null), the prompt, sizes and
  // models, `afterModels` (may be null), the bottom space, then the create bar; afterwards
  // the page re-renders on every update of `logic`.
  void buildForm(std::shared_ptr<PaintFormLogic> logic, PaintHeaderKind headers,
                 QWidget* beforePrompt, QWidget* afterModels);
  // The tab's own sections.
  virtual void renderOwn() {}
  QWidget* bottomSpace() const { return bottomSpace_; }

  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void placeCreateBar();
  void openHotCase(int index);

  std::shared_ptr<PaintFormLogic> form_;
  QScrollArea* list_ = nullptr;
  HotCaseStrip* hotCases_ = nullptr;
  PaintPromptSection* prompt_ = nullptr;
  PaintSizePicker* sizes_ = nullptr;
  PaintModelPicker* models_ = nullptr;
  CreateButton* create_ = nullptr;
  QWidget* bottomSpace_ = nullptr;
};
