#pragma once
// The full-width two-tab header whose selected half is raised in a tab shape: the first and
// the last item are shown.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>
#include <functional>

struct TypeTabItem {
  int index = 0;
  QString title;
};

class TypeTabBar : public QWidget {
 public:
  using OnChange = std::function<void(int index)>;
  // `items` needs at least one entry.
  TypeTabBar(int initialIndex, OnChange onChange, QList<TypeTabItem> items,
             QWidget* parent = nullptr);

  int index() const { return index_; }
  // Selects the tab of `index` and calls onChange.
  void switchTo(int index);
  // A tap on the left (0) or the right (1) tab.
  void tapTab(int side);
  bool rightSelected() const;
  // The raised area's outline for a box of `size` (logical pixels).
  static QPainterPath tabShape(bool right, QSizeF size);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int index_;
  OnChange onChange_;
  QList<TypeTabItem> items_;
};
