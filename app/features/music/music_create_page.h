#pragma once
// The music create page "/aiMusicCreate": the prompt and lyrics tabs under a two-option switch
// in the top bar, and the examples button whose choice fills the tab of its type.

#include <QtCore/QVariant>
#include <memory>

#include "app/core/page.h"

class AiMusicCreateLogic;
class AiMusicCreateLyricsTab;
class AiMusicCreatePromptTab;
class TabSlider;
class AppBar;
class ToggleSwitch;

// The tab switch slides the pages over this long.
inline constexpr int kMusicTabSlideMs = 260;

class AiMusicCreatePage : public Page {
 public:
  explicit AiMusicCreatePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiMusicCreatePage() override;

  const std::shared_ptr<AiMusicCreateLogic>& logic() const { return logic_; }
  int openingTab() const { return openingTab_; }
  AppBar* appBar() const { return appBar_; }
  ToggleSwitch* tabSwitch() const { return switch_; }
  // The tabs, once built (each is built when first shown).
  AiMusicCreatePromptTab* promptTab() const { return promptTab_; }
  AiMusicCreateLyricsTab* lyricsTab() const { return lyricsTab_; }
  // 0 the prompt tab, 1 the lyrics tab, in between while they slide.
  double tabPosition() const;

  void onTabChanged(int index);
  void openExamples();
  // A closed examples page's result: {renew_data: the example as JSON text}.
  void takeExampleResult(const QVariant& result);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildUi();
  void showTab(int index);
  void placeTabs();
  void layoutBody();

  std::shared_ptr<AiMusicCreateLogic> logic_;
  int openingTab_ = 0;
  AppBar* appBar_ = nullptr;
  ToggleSwitch* switch_ = nullptr;
  QWidget* pages_ = nullptr;
  std::unique_ptr<TabSlider> slider_;
  AiMusicCreatePromptTab* promptTab_ = nullptr;
  AiMusicCreateLyricsTab* lyricsTab_ = nullptr;
};

// Gives "/aiMusicCreate" its page in the route table.
void installMusicCreatePage();
