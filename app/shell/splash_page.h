#pragma once
// The page of "/splash": the logo centred above a bottom line "loading <step>" on the page
// background. Building it registers SplashLogic, which starts the start-up steps.

#include <memory>

#include "app/core/page.h"

class SplashLogic;
struct SplashState;

class SplashPage : public Page {
 public:
  explicit SplashPage(const RouteArgs& args = RouteArgs());

  const std::shared_ptr<SplashLogic>& logic() const { return logic_; }
  SplashState& state() const;
  // The bottom line as drawn.
  QString bottomLine() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<SplashLogic> logic_;
};
