/*
 * Builds a placeholder page that shows its route's name in an app bar over a plain themed
 * background.
 */
#include "app/shell/route_name_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>

#include "app/paint/colors.h"
#include "app/widgets/controls/app_bar.h"

RouteNamePage::RouteNamePage(const QString& routeName, const RouteArgs& args)
    : Page(args), routeName_(routeName) {
  setObjectName(QStringLiteral("route_name_page"));
  AppBarOptions bar;
  bar.title = routeName;
  bar_ = buildAppBar(std::move(bar));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar_);
  // The stretch takes the remaining height, which keeps the bar at the top.
  column->addStretch(1);
}

void RouteNamePage::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), pickThemeColor(colorPageBackground));
}

PageFactory routeNamePageFactory(const QString& routeName) {
  // The name is captured by value, since the factory can be called after the caller's string is
  // gone.
  return [routeName](const RouteArgs& args) -> Page* { return new RouteNamePage(routeName, args); };
}
