#pragma once
// The link tab: the link box (field, clear and paste), the analyse button, the analysed
// video's preview with the create button, then the result with its copy bar.

#include <memory>

#include "app/features/extract/extract_tab_parts.h"

class AIVELinkLogic;
class FlatTextButton;
struct ModuleInfo;
class QAbstractButton;
class QPlainTextEdit;

class AiVideoExtractLinkPage : public ExtractTabPage {
 public:
  AiVideoExtractLinkPage(const ModuleInfo& module, QWidget* parent = nullptr);
  ~AiVideoExtractLinkPage() override;
  const std::shared_ptr<AIVELinkLogic>& logic() const { return logic_; }
  QPlainTextEdit* linkField() const { return field_; }
  QAbstractButton* analyseButton() const { return analyse_; }
  FlatTextButton* clearButton() const { return clear_; }
  FlatTextButton* pasteButton() const { return paste_; }
  QWidget* videoCard() const { return videoCard_; }

  void updateLinkFilled();
  void clearLink();
  void pasteLink();
  void unfocusLink();
  void render();

 private:
  void onFieldChanged();
  std::shared_ptr<AIVELinkLogic> logic_;
  QPlainTextEdit* field_ = nullptr;
  FlatTextButton* clear_ = nullptr;
  FlatTextButton* paste_ = nullptr;
  QAbstractButton* analyse_ = nullptr;
  QWidget* videoCard_ = nullptr;
  QWidget* previewBox_ = nullptr;
  QString shownVideo_;
  bool cutting_ = false;
};
