#pragma once
// A layout that places its items in a row and wraps them onto further lines when the row is
// full (chips, tags). Spacings in logical pixels; the height follows the width.

#include <QtCore/QList>
#include <QtWidgets/QLayout>

class FlowLayout final : public QLayout {
 public:
  FlowLayout(int hSpacing, int vSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  void setSpacings(int hSpacing, int vSpacing);

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int place(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int hSpacing_;
  int vSpacing_;
};
