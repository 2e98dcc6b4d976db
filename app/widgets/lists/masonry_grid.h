#pragma once
// A masonry grid: n equal columns, each item placed at the foot of the shortest column so
// far (the leftmost of equal ones). Only the items in and near the visible part of the grid
// exist as widgets; the others are recycled, so a grid of thousands of cards scrolls as
// cheaply as one of twenty. "Visible" is the grid's part inside its parent (the scrolling
// viewport that moves it).
//
//   grid->setItemHeight([&](int i, double w) { return w / items[i].aspect + su(80); });
//   grid->setItemBuilder([&](int i, QWidget* reused) {
//     auto* card = reused ? static_cast<WorkCard*>(reused) : new WorkCard();
//     card->show(items[i]);
//     return card;
//   });
//   grid->setItemCount(items.size());

#include <QtCore/QHash>
#include <QtCore/QMarginsF>
#include <QtWidgets/QWidget>
#include <functional>
#include <vector>

class MasonryGrid : public QWidget {
 public:
  // An item's height for the column width.
  using ItemHeight = std::function<double(int index, double columnWidth)>;
  // Makes the widget of an item, or fills `reused` (a recycled item widget, or null) with it
  // and returns it.
  using ItemBuilder = std::function<QWidget*(int index, QWidget* reused)>;

  struct Placement {
    int column = 0;
    double top = 0;
    double height = 0;
  };
  // The placement of items of these heights: each goes into the shortest column, starting at
  // `top`, with `rowGap` between the items of a column.
  static std::vector<Placement> place(const std::vector<double>& heights, int columns,
                                      double rowGap, double top = 0);
  // The tallest an item may be, in column widths: one extreme item must not push the others
  // out of reach.
  static constexpr double kMaxItemAspect = 8;
  // An item height as the grid lays it out: a height that is not a finite positive number
  // takes one column width (square), a taller one kMaxItemAspect column widths.
  static double saneItemHeight(double height, double columnWidth);

  explicit MasonryGrid(QWidget* parent = nullptr);
  ~MasonryGrid() override;

  void setColumns(int columns);
  int columns() const { return columns_; }
  void setSpacing(double columnGap, double rowGap);
  void setPadding(QMarginsF padding);
  void setItemHeight(ItemHeight fn);
  void setItemBuilder(ItemBuilder fn);
  // Off: items that leave the view are deleted instead of recycled.
  void setReuseItems(bool reuse) { reuse_ = reuse; }
  // How far above and below the visible part items are kept built, in logical pixels.
  void setCacheExtent(double px) { cacheExtent_ = px; }

  // A new list of `count` items: every item is placed again and rebuilt.
  void setItemCount(int count);
  // `added` items joined the end (a page loaded): only they are placed.
  void appendItems(int added);
  // The heights or contents changed: everything is placed again and the built items refilled.
  void invalidateItems();
  // Some item heights changed (a card that grew as its work finished): the items are placed
  // again where their heights now say, the built ones kept as they are. Runs by itself when a
  // built item asks for a new geometry, and when the grid shows again (an item that changed
  // while the grid was hidden could not ask). The first item in view moving is told to
  // onShifted.
  void heightsChanged();
  // Told how far (down, in logical pixels) the first item in view moved when heights or the
  // grid's width changed, so the scrolling view can keep it where the user sees it. A
  // RefreshList that takes the grid as its content sets it.
  void onShifted(std::function<void(double)> fn) { shifted_ = std::move(fn); }
  int itemCount() const { return count_; }

  double columnWidth() const { return columnWidthFor(width()); }
  double columnWidthFor(int width) const;
  // In the grid's coordinates, at its current width.
  QRectF itemRect(int index) const;
  int itemColumn(int index) const;
  // The built widget of an item; null while it is out of view.
  QWidget* itemWidget(int index) const { return built_.value(index); }
  QList<int> builtIndexes() const;
  int builderCalls() const { return builderCalls_; }

  // Builds what came into view and recycles what left it. Runs by itself when the grid moves
  // or is resized; call it when the viewport changes in another way. At a new column width
  // the built items are filled again (a card sizes its picture and text by the width it was
  // built for) and the first item in view is kept where it was.
  void updateVisibleItems();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Layout {
    int width = -1;
    double columnWidth = 0;
    std::vector<Placement> items;
    std::vector<double> columnBottoms;
    double height = 0;
  };
  const Layout& layoutFor(int width) const;
  void extend(Layout& l, int from) const;
  void relayout();
  void dropBuilt();
  QRect itemGeometry(const Layout& l, int index) const;
  void watchParent();
  QRectF visiblePart() const;
  void restoreUpdates();
  void keepItemOrder(const std::vector<int>& wanted);
  // Puts a built item's widget in place, filled again first when `refill`.
  void placeBuilt(const Layout& l, int index, bool refill);

  // The first item in view, as last placed: its top less the view's top, at that width and
  // column count (a width of -1: under a placement that has gone since).
  struct Anchor {
    int index = -1;
    double offset = 0;
    int width = -1;
    int columns = 0;
  };

  int columns_ = 2;
  double columnGap_ = 0;
  double rowGap_ = 0;
  QMarginsF padding_;
  ItemHeight height_;
  ItemBuilder build_;
  std::function<void(double)> shifted_;
  bool reuse_ = true;
  double cacheExtent_ = 250;
  int count_ = 0;
  int builderCalls_ = 0;
  mutable Layout layout_;
  double filledColumnWidth_ = -1;  // the column width the built items were filled for
  Anchor anchor_;
  QHash<int, QWidget*> built_;
  std::vector<QWidget*> pool_;
  QWidget* watchedParent_ = nullptr;
  bool updating_ = false;
};
