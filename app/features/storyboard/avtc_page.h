#pragma once
// The text-to-video creation page "/aiVideoTextCreate": registers its controller under the
// route's tag ("normal" without one) and scrolls its form past the Xingtu banner when the
// banner-hidden flag changes, and shows the daily examples in the example dialog. The form's
// sections fill its scroll area.

#include <QtCore/QString>
#include <functional>
#include <memory>

#include "app/core/page.h"

class AVTCLogic;
class QScrollArea;

// 26 + 14 + 260 x 1.2 design units: the banner and its margins.
inline constexpr double kAvtcBannerSkip = 26 + 14 + 260 * 1.2;

class AVTCPage : public Page {
 public:
  explicit AVTCPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AVTCPage() override;

  const std::shared_ptr<AVTCLogic>& logic() const { return logic_; }
  const QString& tag() const { return tag_; }
  QScrollArea* form() const { return form_; }
  // Jumps the form past the banner while the banner is shown.
  void scrollPastBanner();
  // The examples of the daily offer in the example dialog; a choice goes to the controller.
  void showExamples();

 private:
  std::shared_ptr<AVTCLogic> logic_;
  QString tag_ = QStringLiteral("normal");
  QScrollArea* form_ = nullptr;
  std::function<void()> closeExamples_;
};

void installAVTCPage();
