#pragma once
// A tab bar over a page view, both driven by one TabController: a tap on a tab animates the
// controller to it; a swipe of the pages moves the controller's animation value with the
// drag and settles on a page; whoever changes the controller (a screen's logic included),
// both follow. Pages are built when first shown.

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/callbacks.h"
#include "app/core/lifetime.h"
#include "app/paint/colors.h"

class AnimationController;
class QPainter;
class TabController;

// Sizes in design units (through su()/sp() when drawn).
struct TabBarStyle {
  double height = 88;
  double fontSize = 30;
  double selectedFontSize = 32;
  QFont::Weight weight = QFont::Normal;
  QFont::Weight selectedWeight = QFont::Bold;
  ColorPair text{argb(0xFF999999), argb(0xFF888888)};
  ColorPair selectedText{argb(0xFF222222), argb(0xFFEEEEEE)};
  ColorPair indicator{argb(0xFF1973F9), argb(0xFF1973F9)};
  double indicatorWidth = 32;  // 0: as wide as the tab's text
  double indicatorPadding = 0;  // added either side of a text-wide indicator (a pill round the text)
  double indicatorHeight = 6;
  double indicatorBottom = 8;  // from the bar's bottom edge
  bool indicatorFades = false;  // the indicator fades from its colour to transparent, left to right
  bool indicatorBehind = false;  // drawn under the labels (a highlighter) instead of over them
  double tabPadding = 24;      // either side of a tab's text
  double tabPaddingEnd = -1;   // after a tab's text when it differs (< 0: tabPadding)
  double indicatorEndInsetPx = 0;  // a text-wide indicator stops this many pixels short of the text's end
  double minTabWidth = 0;      // a scrollable bar's narrowest tab
  bool scrollable = true;      // tabs as wide as their texts; otherwise the width is shared
};

class TabBarView : public QWidget {
 public:
  explicit TabBarView(QWidget* parent = nullptr);
  ~TabBarView() override;

  void setTabs(const QStringList& titles, std::shared_ptr<TabController> controller);
  void setStyle(TabBarStyle style);
  const QStringList& titles() const { return titles_; }
  const std::shared_ptr<TabController>& controller() const { return controller_; }
  // A tab's place in the bar's own coordinates (after its horizontal scroll).
  QRect tabRect(int index) const;
  // Where a tab's label is drawn, in the same coordinates.
  QRectF labelRect(int index) const;
  // The indicator's place as it is drawn now.
  QRectF indicatorRect() const;
  double scrollX() const { return scrollX_; }
  // Told on every tap on a tab, the current one too.
  void onTap(Context owner, std::function<void(int)> fn) { tapped_.add(owner, std::move(fn)); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void measure();
  void paintIndicator(QPainter& p) const;
  int tabAt(QPoint pos) const;
  void scrollToSelected(bool animated);
  void setScrollX(double x);
  double maxScrollX() const;
  QFont fontFor(bool selected) const;

  QStringList titles_;
  std::shared_ptr<TabController> controller_;
  TabBarStyle style_;
  std::vector<double> lefts_, widths_, textWidths_;
  double total_ = 0;
  double scrollX_ = 0;
  double scrollFrom_ = 0, scrollTarget_ = 0;
  int pressed_ = -1;
  std::unique_ptr<AnimationController> scroll_;
  Callbacks<int> tapped_;
  Lifetime controllerLife_;
  Lifetime lifetime_;
};

class TabPageView : public QWidget {
 public:
  using PageBuilder = std::function<QWidget*(int index)>;

  explicit TabPageView(QWidget* parent = nullptr);
  ~TabPageView() override;

  // New tabs: the pages built so far go.
  void setTabs(const QStringList& titles, std::shared_ptr<TabController> controller);
  void setPageBuilder(PageBuilder build);
  // Off: a page is disposed once another one has come to rest.
  void setKeepAlive(bool keep) { keepAlive_ = keep; }
  void setSwipeEnabled(bool on) { swipeEnabled_ = on; }
  void setTabBarVisible(bool visible);

  TabBarView* tabBar() const { return bar_; }
  QWidget* pageArea() const;
  const std::shared_ptr<TabController>& controller() const { return controller_; }
  // A built page; null until it has been shown.
  QWidget* page(int index) const { return pages_.value(index); }
  int builtPageCount() const { return int(pages_.size()); }

  // A horizontal swipe of the pages, in logical pixels (positive drags towards the previous
  // page), and its release; mouse drags arrive here too.
  void swipeBy(double delta);
  void releaseSwipe(double velocity = 0);

 private:
  class Area;
  void placePages();
  QWidget* ensurePage(int index);
  void atRest();
  bool canSwipe() const;

  TabBarView* bar_;
  Area* area_;
  std::shared_ptr<TabController> controller_;
  PageBuilder build_;
  QHash<int, QWidget*> pages_;
  bool keepAlive_ = true;
  bool swipeEnabled_ = true;
  bool swiping_ = false;
  double swipeOffset_ = 0;
  Lifetime controllerLife_;
};
