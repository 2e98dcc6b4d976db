#pragma once
// The picture switch interval sheet: whole seconds as tiles, the chosen one in blue. Nothing
// reaches the page before confirm.

#include <QtCore/QList>
#include <QtWidgets/QWidget>
#include <functional>

class QAbstractButton;

class ImageSwitchSheet : public QWidget {
 public:
  ImageSwitchSheet(QList<int> options, int selected, std::function<void(int)> onConfirm, QWidget* parent = nullptr);

  // A tile's tap.
  void choose(int seconds);
  void confirm();
  void cancel();
  int current() const { return current_; }
  QList<QAbstractButton*> tiles() const { return tiles_; }

 private:
  void render();

  QList<int> options_;
  int current_;
  std::function<void(int)> onConfirm_;
  bool confirmed_ = false;
  QList<QAbstractButton*> tiles_;
};
