#pragma once
// The coloured tag on an inspiration card naming the kind of creation the item was made
// with; every creation module kind has its own colour.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

// The three fields of a feed item the chip reads.
struct ModuleTagItem {
  QString type;
  QString page;
  QString label;
};

// By module key: the item's `page` when not empty, else its `type`. The same in both themes.
QColor moduleTagColor(const QString& page, const QString& type);
inline QColor moduleTagColor(const ModuleTagItem& item) {
  return moduleTagColor(item.page, item.type);
}
// Any feed record with `page` and `type` texts.
template <typename Item>
QColor moduleTagColor(const Item& item) {
  return moduleTagColor(item.page, item.type);
}

class ModuleTagChip : public QWidget {
 public:
  explicit ModuleTagChip(const ModuleTagItem& item, QWidget* parent = nullptr);
  template <typename Item>
  explicit ModuleTagChip(const Item& item, QWidget* parent = nullptr)
      : ModuleTagChip(ModuleTagItem{item.type, item.page, item.label}, parent) {}

  QColor color() const { return color_; }
  const QString& label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont() const;
  QColor color_;
  QString label_;
};

using ModuleLabelChip = ModuleTagChip;
