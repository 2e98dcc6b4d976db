#pragma once
// The model-argument page template of the video generators: one scrolling list (header strip,
// hot examples, picture slot, prompt, models, argument panel, end space) with the create
// button over its bottom edge, and for route pages a top bar with the examples action. A
// member page registers its controller, then calls buildForm with its options; the page
// renders on every controller update and theme change.
//
//   class AiVideoImageAiDaihuoPage : public SoraFormPage {
//     AiVideoImageAiDaihuoPage(const RouteArgs& a) : SoraFormPage(a) {
//       logic_ = putLogic(std::make_shared<AiVideoImageAiDaihuoLogic>());
//       buildForm(logic_, *generatorPageRow("AiVideoImageAiDaihuo"), {.aiWritingLog = "..."});
//     }
//   };
//
// Pages with more sections (effects grid, second picture, frames) pass them as `beforePrompt`
// or `afterPrompt`, or leave out the picture slot (`pictureSlot = false`) and give their own.

#include <QtCore/QString>
#include <functional>
#include <memory>

#include "app/core/page.h"
#include "app/features/generators/pages/generator_start.h"
#include "app/features/generators/pages/sora_prompt_heading.h"

class AppBar;
class CreateButton;
class HotCaseStrip;
class QScrollArea;
class SoraArgsPanel;
class SoraGeneratorLogic;
class SoraModelPicker;
class SoraPictureBox;
class SoraPromptSection;

struct SoraFormOptions {
  QString aiWritingLog;  // "带货视频 AI生成文案结果 "
  QString promptTitleKey = QStringLiteral("aivideo_text_ai_video_prompt");
  QString createTitleKey = QStringLiteral("aivideo_text_ai_video_create");
  bool appBar = true;        // route pages: title, back arrow, examples action
  bool pictureSlot = true;
  SoraPromptHeading promptHeading = SoraPromptHeading::aiWriting;
  // The list opens with a 60-unit anchor instead of the rounded header strip.
  bool topAnchor = false;
  // The prompt's place is measured once the first load's wait is over, not after the load.
  bool measureAfterWait = false;
  QWidget* beforePrompt = nullptr;
  QWidget* afterPrompt = nullptr;
  // A page whose controller starts otherwise than the family's start routine (its own
  // renew record, its own first load); empty: startGeneratorPage.
  std::function<Task<>(const GeneratorInputs&)> start;
};

class SoraFormPage : public Page {
 public:
  ~SoraFormPage() override;

  const std::shared_ptr<SoraGeneratorLogic>& formLogic() const { return form_; }
  const GeneratorPageRow& row() const { return row_; }
  AppBar* appBar() const { return appBar_; }
  QScrollArea* list() const { return list_; }
  HotCaseStrip* hotCases() const { return hotCases_; }
  QWidget* pictureSection() const { return pictureSection_; }
  SoraPictureBox* pictureSlot() const { return slot_; }
  SoraPromptSection* prompt() const { return prompt_; }
  SoraModelPicker* models() const { return models_; }
  SoraArgsPanel* argsPanel() const { return args_; }
  CreateButton* createButton() const { return create_; }
  QWidget* bottomSpace() const { return bottomSpace_; }
  // Bottom of the prompt section from the top of the list's content (0 until measured), and
  // the keyboard height the hook saw last (-1 before).
  double scrollY() const { return scrollY_; }
  double lastKeyboardInset() const { return lastInset_; }
  bool measured() const { return measured_; }

  void render();
  void unfocusPrompt();
  void openHotCase(int index);
  void openExamples();
  void pickPicture();
  void removePicture();
  // Measures scrollY now.
  void measureScrollY();

 protected:
  explicit SoraFormPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  // Builds the page, starts it through the start routine with `inputs` and, for a
  // prompt-visibility row, watches the keyboard and measures after the first load.
  void buildForm(std::shared_ptr<SoraGeneratorLogic> logic, const GeneratorPageRow& row,
                 const GeneratorInputs& inputs, SoraFormOptions options);
  virtual void renderOwn() {}

  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void layoutPage();
  void watchKeyboard();
  double endSpaceUnits() const;

  std::shared_ptr<SoraGeneratorLogic> form_;
  GeneratorPageRow row_;
  SoraFormOptions options_;
  AppBar* appBar_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* topKey_ = nullptr;
  HotCaseStrip* hotCases_ = nullptr;
  QWidget* pictureSection_ = nullptr;
  SoraPictureBox* slot_ = nullptr;
  SoraPromptSection* prompt_ = nullptr;
  SoraModelPicker* models_ = nullptr;
  SoraArgsPanel* args_ = nullptr;
  QWidget* bottomSpace_ = nullptr;
  CreateButton* create_ = nullptr;
  double scrollY_ = 0;
  double lastInset_ = -1;
  bool measured_ = false;
};
