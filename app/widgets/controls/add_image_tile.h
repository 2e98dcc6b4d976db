#pragma once
// One tile of a multi-picture upload row: a rounded tile with the upload picture and a label
// under it in the app's blue and, when the tile has an index, its number (index + 1) in a
// badge at the top left. A tap anywhere runs the page's pick handler; there is no highlight.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class AddImageTile : public QWidget {
 public:
  // `width` and `height` in logical pixels; `index` from 0, none for a tile without a number.
  AddImageTile(double width, double height, QString label, std::function<void()> onTap,
               std::optional<int> index = std::nullopt, QWidget* parent = nullptr);

  void setTileSize(double width, double height);
  const QString& label() const { return label_; }
  std::optional<int> index() const { return index_; }
  // "" without an index.
  QString badgeText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString label_;
  std::function<void()> onTap_;
  std::optional<int> index_;
  bool pressed_ = false;
};
