#pragma once
// The block a list shows instead of its items when it has none: the empty-list illustration
// (light or dark by the theme) and an optional title under it.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <optional>

class QPainter;

class EmptyView : public QWidget {
 public:
  // `topPadding` in logical pixels; 220 screen units when not given.
  explicit EmptyView(std::optional<QString> title = std::nullopt,
                     std::optional<double> topPadding = std::nullopt, QWidget* parent = nullptr);
  QRectF illustrationRect() const;
  // Empty when there is no title.
  QRectF titleRect() const;
  const std::optional<QString>& title() const { return title_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont titleFont() const;
  std::optional<QString> title_;
  double topPadding_;
};

QWidget* buildEmptyView(std::optional<QString> title = std::nullopt,
                        std::optional<double> topPadding = std::nullopt);

// The empty box illustration drawn into `box`.
void paintEmptyIllustration(QPainter& painter, const QRectF& box, bool dark);
