#pragma once
// The "/webview" page: its top bar over an empty body while the system browser takes the
// address. Several can be open at once; each registers its own controller under its tag.

#include <QtCore/QString>
#include <memory>

#include "app/core/page.h"

class WebViewLogic;
class AppBar;

class WebViewPage : public Page {
 public:
  explicit WebViewPage(const RouteArgs& args = RouteArgs());

  // The time in milliseconds since the epoch when the page was made, as decimal text (one
  // more for each page already registered under that time).
  const QString& tag() const { return tag_; }
  const std::shared_ptr<WebViewLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return bar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString tag_;
  std::shared_ptr<WebViewLogic> logic_;
  AppBar* bar_ = nullptr;
};
