#pragma once
// The short-drama page ("/aiVideoDuanju"): a top bar with the examples action on the accent
// colour, a type switch (live action, anime) in a 128-unit header that collapses as the tab
// scrolls, and a pager that only the switch turns. Each tab is the model-argument template
// over its own controller; both are built when the page opens and kept while it lives, and
// the route's renew data goes only to the tab shown first.

#include <memory>

#include "app/core/page.h"
#include "app/features/generators/pages/sora_form_page.h"

class AiVideoDuanjuAnimeLogic;
class AiVideoDuanjuLiveLogic;
class AiVideoDuanjuLogic;
class AppBar;
class CodePager;
class TypeTabBar;
struct ModuleInfo;

// The tab pages: no top bar of their own, the prompt kept above the keyboard.
class AiVideoDuanjuLivePage : public SoraFormPage {
 public:
  AiVideoDuanjuLivePage(const GeneratorInputs& inputs, QWidget* parent = nullptr);
  ~AiVideoDuanjuLivePage() override;
  const std::shared_ptr<AiVideoDuanjuLiveLogic>& logic() const { return logic_; }

 private:
  std::shared_ptr<AiVideoDuanjuLiveLogic> logic_;
};

class AiVideoDuanjuAnimePage : public SoraFormPage {
 public:
  AiVideoDuanjuAnimePage(const GeneratorInputs& inputs, QWidget* parent = nullptr);
  ~AiVideoDuanjuAnimePage() override;
  const std::shared_ptr<AiVideoDuanjuAnimeLogic>& logic() const { return logic_; }

 private:
  std::shared_ptr<AiVideoDuanjuAnimeLogic> logic_;
};

class AiVideoDuanjuPage : public Page {
 public:
  explicit AiVideoDuanjuPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoDuanjuPage() override;

  const std::shared_ptr<AiVideoDuanjuLogic>& logic() const { return logic_; }
  int startTab() const { return startTab_; }
  AppBar* appBar() const { return appBar_; }
  TypeTabBar* typeTabBar() const { return tabBar_; }
  QWidget* header() const { return header_; }
  CodePager* pager() const { return pager_; }
  AiVideoDuanjuLivePage* liveTab() const { return live_; }
  AiVideoDuanjuAnimePage* animeTab() const { return anime_; }
  // How far the header has collapsed (logical pixels).
  int collapsed() const { return collapsed_; }

  void onTabChanged(int index);
  void openExamples();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void layoutPage();
  void followScroll();
  void recolour();

  std::shared_ptr<AiVideoDuanjuLogic> logic_;
  int startTab_ = 0;
  AppBar* appBar_ = nullptr;
  QWidget* header_ = nullptr;
  TypeTabBar* tabBar_ = nullptr;
  CodePager* pager_ = nullptr;
  AiVideoDuanjuLivePage* live_ = nullptr;
  AiVideoDuanjuAnimePage* anime_ = nullptr;
  int collapsed_ = 0;
};

// Gives "/aiVideoDuanju" its page.
void installAiVideoDuanjuPage();
