#pragma once
// The two option sheets of the generator pages' argument panel: a grid of labels (sound,
// duration, resolution) and a grid of aspect-ratio cells that draw each ratio's shape. A tap
// marks the cell and closes the sheet with its index.
//
//   std::optional<int> i = co_await showModelArgOptionSheet(labels, 3, tr_("..."), current);

#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <optional>

#include "app/core/task.h"

class ModelArgOptionSheet : public QWidget {
 public:
  ModelArgOptionSheet(QStringList labels, QString current, int columns, QWidget* parent = nullptr);

  const QString& currentLabel() const { return current_; }
  // The given number, or 2 when there are at most two options.
  int columns() const { return columns_; }
  int markedIndex() const { return int(labels_.indexOf(current_)); }
  // A cell in the sheet's pixels, for the sheet's current width.
  QRectF cellRect(int index) const;
  // A tap on cell `index`: marks it and closes the sheet with the index.
  void choose(int index);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QStringList labels_;
  QString current_;
  int columns_;
};

class ModelRatioSheet : public QWidget {
 public:
  ModelRatioSheet(QStringList ratios, QString current, QWidget* parent = nullptr);

  const QString& currentRatio() const { return current_; }
  int markedIndex() const { return int(ratios_.indexOf(current_)); }
  // The shape a ratio text draws, in design units (16:9: 136.5 x 76.8).
  static QSizeF shapeSize(const QString& ratio);
  QRectF cellRect(int index) const;
  void choose(int index);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int perRow(int width) const;

  QStringList ratios_;
  QString current_;
  // Each ratio's part before the ":" and its part after it.
  QList<QPair<QString, QString>> parts_;
};

// The option grid in a sheet with `title`; the index of the tapped option, or nothing.
Task<std::optional<int>> showModelArgOptionSheet(QStringList labels, int columns, QString title,
                                                 QString current);
// The ratio cells in a sheet with `title` and no side padding; the tapped index, or nothing.
Task<std::optional<int>> showModelRatioSheet(QStringList ratios, QString title, QString current);
