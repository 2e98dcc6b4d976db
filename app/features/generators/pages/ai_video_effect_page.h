#pragma once
// The video-effects page ("/aiVideoImageAiEffect"): top bar with the examples action, hot
// cases, the effect strip, the upload section with the one/two switch and the picture slots,
// and the create button. It has no prompt, models or arguments.

#include <QtCore/QList>
#include <memory>

#include "app/core/page.h"
#include "app/state/sora_effect_records.h"

class AiVideoImageAiEffectLogic;
class AnimationController;
class AppBar;
class CreateButton;
class HotCaseStrip;
class QAbstractButton;
class QScrollArea;
class SoraPicturePager;
class ToggleSwitch;

// The strip's cards in columns: `rows` (1 below 8 effects, else 2) by ceil(count / rows);
// column j holds the effects rows x j onwards, top first.
QList<QList<int>> effectStripColumns(int count);

class AiVideoImageAiEffectPage : public Page {
 public:
  explicit AiVideoImageAiEffectPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoImageAiEffectPage() override;

  const std::shared_ptr<AiVideoImageAiEffectLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return appBar_; }
  QScrollArea* list() const { return list_; }
  QScrollArea* effectStrip() const { return strip_; }
  // The cards as shown, in list order.
  const QList<QAbstractButton*>& effectCards() const { return cards_; }
  ToggleSwitch* countSwitch() const { return switch_; }
  SoraPicturePager* pictures() const { return pictures_; }
  CreateButton* createButton() const { return create_; }
  int initialSwitchIndex() const { return initialIndex_; }

  void render();
  void onEffectTap(int index);
  void onImageCountChanged(int index);
  void openExamples();
  void openHotCase(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildEffectStrip();
  void layoutPage();
  void scrollStripTo(double offset);

  std::shared_ptr<AiVideoImageAiEffectLogic> logic_;
  AppBar* appBar_ = nullptr;
  QScrollArea* list_ = nullptr;
  HotCaseStrip* hotCases_ = nullptr;
  QWidget* stripSection_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QList<QAbstractButton*> cards_;
  QList<VideoEffectItem> shownEffects_;
  ToggleSwitch* switch_ = nullptr;
  SoraPicturePager* pictures_ = nullptr;
  CreateButton* create_ = nullptr;
  std::unique_ptr<AnimationController> stripScroll_;
  int initialIndex_ = 0;
};

void installAiVideoEffectPage();
