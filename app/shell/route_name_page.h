#pragma once
// The page of a route whose screen is not built yet: a top bar with the back button and the
// route's name as its title.

#include <QtCore/QString>

#include "app/core/page.h"
#include "app/core/router.h"

class AppBar;

class RouteNamePage : public Page {
 public:
  RouteNamePage(const QString& routeName, const RouteArgs& args = RouteArgs());
  const QString& routeName() const { return routeName_; }
  AppBar* appBar() const { return bar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString routeName_;
  AppBar* bar_ = nullptr;
};

// A route table factory building a RouteNamePage for `routeName`.
PageFactory routeNamePageFactory(const QString& routeName);
