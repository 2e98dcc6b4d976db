#pragma once
// A rounded button of the detail pages' bottom bars: a fill, an optional icon and a title.
// While inactive it is drawn at 60 % opacity; whether a tap still does something is the
// page's choice.

#include <QtWidgets/QAbstractButton>

#include "app/paint/colors.h"

class DetailActionButton : public QAbstractButton {
 public:
  enum class Icon { none, video, hd };
  DetailActionButton(const QString& title, ColorPair fill, ColorPair titleColor,
                     Icon icon = Icon::none, QWidget* parent = nullptr);
  void setActive(bool active);
  bool isActive() const { return active_; }
  Icon icon() const { return icon_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorPair fill_;  // picked when painted, so a theme change shows at once
  ColorPair titleColor_;
  Icon icon_;
  bool active_ = true;
};

