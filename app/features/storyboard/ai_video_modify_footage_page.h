#pragma once
// The shot editing page "/aiVideoModifyFootage": the storyboard's shots in a strip, the
// current shot's text with its edit sheet, its picture, candidates and preview with "use",
// and the repaint from an edited prompt. Opened by the storyboard editing page with
// {footage_list, module_info, footage}; it closes with the top bar's back and returns nothing.
//
// The strip builds a shot's tile when it first scrolls into view, so a long storyboard opens
// as fast as a short one.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"
#include "app/state/storyboard_modify_records.h"

class AiVideoModifyFootageLogic;
class AnimationController;
class NetImageView;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

class AiVideoModifyFootagePage : public Page {
 public:
  explicit AiVideoModifyFootagePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoModifyFootagePage() override;

  const std::shared_ptr<AiVideoModifyFootageLogic>& logic() const { return logic_; }

  // The repaint button; completes when its sheet has opened and closed (or was not opened).
  Task<> startRepaint();
  Task<> showRepaintSheet(FootageRepaint candidate, QString prompt, int maxLength, CreditsConfig credits);
  Task<> showTextSheet();
  bool repaintBusy() const { return repaintBusy_; }

  // For tests and screenshots.
  QScrollArea* strip() const { return strip_; }
  int builtShotTiles() const;
  QWidget* shotTile(int index) const;
  QWidget* currentTile() const;
  QWidget* candidateTile(int index) const;
  int candidateTileCount() const;
  QWidget* preview() const;
  QWidget* useButton() const;
  QWidget* rerunButton() const { return rerun_; }
  QWidget* textModifyButton() const { return modifyText_; }
  QLabel* shotText() const { return text_; }
  QWidget* deleteTips() const { return deleteTips_; }
  QScrollArea* body() const { return body_; }
  // Milliseconds from the page's construction to its first painted frame (-1 before).
  qint64 firstFrameMs() const { return firstFrameMs_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildUi();
  void render();
  void renderStrip();
  void buildVisibleTiles();
  void buildPictures();
  void renderPictures();
  void animateStrip();
  void place();

  std::shared_ptr<AiVideoModifyFootageLogic> logic_;
  QWidget* appBar_ = nullptr;
  QScrollArea* body_ = nullptr;
  QWidget* content_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QWidget* stripContent_ = nullptr;
  QWidget* stripEmpty_ = nullptr;
  QList<QWidget*> tiles_;
  QList<const void*> shownShots_;
  QWidget* deleteTips_ = nullptr;
  QWidget* modifyText_ = nullptr;
  QLabel* text_ = nullptr;
  QWidget* rerun_ = nullptr;
  QWidget* pictures_ = nullptr;
  QWidget* currentTile_ = nullptr;
  QWidget* divider_ = nullptr;
  QWidget* candidates_ = nullptr;
  QWidget* candidateTiles_ = nullptr;
  QWidget* rowStretch_ = nullptr;
  QWidget* previewBox_ = nullptr;
  NetImageView* previewPicture_ = nullptr;
  QWidget* usePanel_ = nullptr;
  QWidget* use_ = nullptr;
  QStringList shownCandidates_;
  const void* candidatesOf_ = nullptr;
  QWidget* bottomGap_ = nullptr;
  std::unique_ptr<AnimationController> stripAnimation_;
  double stripFrom_ = 0;
  double stripTo_ = 0;
  bool repaintBusy_ = false;
  qint64 createdMs_ = 0;
  qint64 firstFrameMs_ = -1;
};

void installAiVideoModifyFootagePage();
