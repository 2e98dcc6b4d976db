#pragma once
// The creation intercept page "/aiVideoIntercept": the work being prepared while the back end
// makes the storyboard's preview, with a progress bar that reads the preview's status; a done
// preview fills it and, at its end, the creation continues. A failure shows its message and
// a retry. Opened with {postData, module_info, local_artInfo}; its controller is registered
// under the work's tag. Playing the preview is not built yet.

#include <QtCore/QString>
#include <memory>

#include "app/core/page.h"

class AiVideoInterceptLogic;
class QLabel;
class QVBoxLayout;
class TimedProgressAnimation;

class AiVideoInterceptPage : public Page {
 public:
  explicit AiVideoInterceptPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoInterceptPage() override;

  const std::shared_ptr<AiVideoInterceptLogic>& logic() const { return logic_; }
  const QString& tag() const { return tag_; }

  // For tests and screenshots.
  QWidget* creatingView() const { return creating_; }
  QWidget* failedView() const { return failed_; }
  QLabel* errorLabel() const { return error_; }
  QWidget* retryButton() const { return retry_; }
  // None while the failure shows: a retry starts a new bar.
  TimedProgressAnimation* progressBar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void buildProgressBar();

  QString tag_;
  std::shared_ptr<AiVideoInterceptLogic> logic_;
  QWidget* appBar_ = nullptr;
  QWidget* creating_ = nullptr;
  QWidget* failed_ = nullptr;
  QLabel* status_ = nullptr;
  QVBoxLayout* creatingColumn_ = nullptr;
  TimedProgressAnimation* bar_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* retry_ = nullptr;
};

void installAiVideoInterceptPage();
