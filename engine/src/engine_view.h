#pragma once
// The engine's view: the widget the application builds its interface in. Until the
// application paints over it, it shows the page colour.

#include <QtWidgets/QWidget>

namespace tavrin::detail {

class EngineView final : public QWidget {
  Q_OBJECT

 public:
  explicit EngineView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavrin::detail
