#pragma once
// The storyboard editing page "/aiVideoModify": title, size tiles, music and caption styles
// of a finished storyboard work, its shots to delete, restore or open, and the submit bar.
// Opened with {works_id, module_info}; an empty works_id closes it at once.

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"
#include "app/state/storyboard_modify_records.h"

class AiVideoModifyLogic;
class CreateButton;
class OptionRow;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The frame a size tile draws for a size text such as "9:16", in design units. A text
// without two positive whole numbers ("1080P") gets the square base frame.
QSizeF aiVideoSizeFrame(const QString& size);

class AiVideoModifyPage : public Page {
 public:
  explicit AiVideoModifyPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoModifyPage() override;

  const std::shared_ptr<AiVideoModifyLogic>& logic() const { return logic_; }
  // The sheets; each completes when its sheet has closed. The style sheet opens only for a
  // selected size of two positive numbers.
  Task<> openBgmSheet();
  Task<> openStyleSheet();
  Task<> openFootage(FootagePtr footage);

  // For tests and screenshots.
  QLineEdit* titleEdit() const { return titleEdit_; }
  QLabel* titleCounter() const { return counter_; }
  QWidget* sizeTile(int index) const;
  QWidget* shotBlock(int index) const;
  int shotBlockCount() const;
  OptionRow* bgmRow() const { return bgmRow_; }
  OptionRow* styleRow() const { return styleRow_; }
  CreateButton* submitBar() const { return submit_; }
  QScrollArea* body() const { return body_; }
  QWidget* section(const char* name) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildUi();
  void render();
  void renderRows();
  void renderSizes();
  void renderShots();
  void placeBar();
  void onTitleEdited(const QString& text);

  std::shared_ptr<AiVideoModifyLogic> logic_;
  QWidget* appBar_ = nullptr;
  QScrollArea* body_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* titleSection_ = nullptr;
  QWidget* sizeSection_ = nullptr;
  QWidget* bgmSection_ = nullptr;
  QWidget* styleSection_ = nullptr;
  QLineEdit* titleEdit_ = nullptr;
  QLabel* counter_ = nullptr;
  QHBoxLayout* sizeLayout_ = nullptr;
  OptionRow* bgmRow_ = nullptr;
  OptionRow* styleRow_ = nullptr;
  QVBoxLayout* shotsLayout_ = nullptr;
  CreateButton* submit_ = nullptr;
  QString shownTitle_;
  QList<const void*> shownSizes_;
  QList<const void*> shownShots_;
};

void installAiVideoModifyPage();
