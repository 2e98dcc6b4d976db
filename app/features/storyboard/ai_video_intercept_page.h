#pragma once
// The creation intercept page "/aiVideoIntercept": the work being prepared while the back end
// makes the storyboard's preview, and a failure with its message and a retry. Opened with
// {postData, module_info, local_artInfo}; its controller is registered under the work's tag.
// Continuing the creation and playing the preview are not built yet.

#include <QtCore/QString>
#include <memory>

#include "app/core/page.h"

class AiVideoInterceptLogic;
class QLabel;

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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();

  QString tag_;
  std::shared_ptr<AiVideoInterceptLogic> logic_;
  QWidget* appBar_ = nullptr;
  QWidget* creating_ = nullptr;
  QWidget* failed_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* retry_ = nullptr;
};

void installAiVideoInterceptPage();
