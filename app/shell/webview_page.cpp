#include "app/shell/webview_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>

#include "app/core/clock.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/shell/webview_logic.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

// Two pages made in the same millisecond would share one controller; the later one takes
// the next free millisecond instead.
QString freeTag() {
  qint64 ms = appClock().wallMs();
  while (registry().isRegistered<WebViewLogic>(QString::number(ms))) ++ms;
  return QString::number(ms);
}

// The leading area: 220 units wide, the back button's 90-wide tap area 20 in from the edge.
QWidget* buildLeading() {
  auto* area = new QWidget();
  area->setObjectName(QStringLiteral("webview_leading"));
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(suPx(20), 0, 0, 0);
  row->setSpacing(0);
  auto* back = new AppBarBackButton(AppBarIcon::back, 40);
  back->setFixedWidth(suPx(90));
  row->addWidget(back);
  row->addStretch(1);
  return area;
}

}  // namespace

WebViewPage::WebViewPage(const RouteArgs& args) : Page(args), tag_(freeTag()) {
  logic_ = putLogic(std::make_shared<WebViewLogic>(), tag_);

  AppBarOptions bar;
  if (!logic_->state.ownTitle) bar.title = logic_->state.title;
  bar.leading = buildLeading();
  bar.leadingWidth = 220;
  bar_ = buildAppBar(std::move(bar));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar_);
  column->addStretch(1);
}

void WebViewPage::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), pickThemeColor(colorPageBackground));
}
