#pragma once
// The short-drama page ("/aiVideoDuanju"): a top bar with the examples action on the accent
// colour, a type switch (live action, anime) in a 128-unit header that collapses as the tab
// scrolls, and a pager that only the switch turns. Each tab is the model-argument template
// over its own controller; both are built when the page opens and kept while it lives, and
// the route's renew data goes only to the tab shown first.

#include <memory>

#include "app/core/page.h"
#include "app/features/generators/pages/sora_form_page.h"
#include "app/features/generators/pages/sora_tab_container.h"

class AiVideoDuanjuAnimeLogic;
class AiVideoDuanjuLiveLogic;
class AiVideoDuanjuLogic;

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

class AiVideoDuanjuPage : public SoraTabContainerPage {
 public:
  explicit AiVideoDuanjuPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoDuanjuPage() override;

  const std::shared_ptr<AiVideoDuanjuLogic>& logic() const { return logic_; }
  AiVideoDuanjuLivePage* liveTab() const { return live_; }
  AiVideoDuanjuAnimePage* animeTab() const { return anime_; }

  void openExamples();

 private:
  std::shared_ptr<AiVideoDuanjuLogic> logic_;
  AiVideoDuanjuLivePage* live_ = nullptr;
  AiVideoDuanjuAnimePage* anime_ = nullptr;
};

// Gives "/aiVideoDuanju" its page.
void installAiVideoDuanjuPage();
