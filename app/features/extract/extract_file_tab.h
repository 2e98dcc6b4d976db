#pragma once
// The file tab: a pick area (or the picked video's preview with its close button), the create
// button, then the result with its copy bar.

#include <memory>

#include "app/features/extract/extract_tab_parts.h"

class AIVEFileLogic;
struct ModuleInfo;
class QAbstractButton;

class AiVideoExtractFilePage : public ExtractTabPage {
 public:
  AiVideoExtractFilePage(const ModuleInfo& module, QWidget* parent = nullptr);
  ~AiVideoExtractFilePage() override;
  const std::shared_ptr<AIVEFileLogic>& logic() const { return logic_; }
  QAbstractButton* pickArea() const { return pick_; }
  QAbstractButton* closeButton() const { return close_; }
  void render();

 private:
  std::shared_ptr<AIVEFileLogic> logic_;
  QWidget* box_ = nullptr;
  QAbstractButton* pick_ = nullptr;
  QAbstractButton* close_ = nullptr;
  QString shownPath_;
};
