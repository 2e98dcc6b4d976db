#pragma once
// The subtitle background sheet: how the empty area of a frame is filled when the material
// has another shape than the video (a blurred copy of the picture or a colour), with a live
// preview of one frame and a strip of options. It works on its own copy of the choice and
// hands it over only on confirm.

#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/state/storyboard_records.h"

class QHBoxLayout;
class NetImageView;

// Uniform numbers in [0, 1) for the colour draws; tests pass a fixed sequence.
using SbgRandom = std::function<double()>;

// The preview box in design units for a video of w x h: 1020 wide when not portrait, else
// 630 high. A size without two positive numbers gives the square box.
QSizeF sbgBoxUnits(double w, double h);
// The material fitted into `box` at its own shape, each side rounded up; a material whose
// sides are not two positive numbers takes the whole box (the video's shape).
QSize sbgFittedSize(QSize box, double mw, double mh);
// A decimal text as a side; 0 when it is no positive number.
double sbgSide(const QString& text);

class SheetSBG : public QWidget {
 public:
  SheetSBG(QSizeF videoSize, VideomixMaterial material, QList<BackgroundOptionPtr> options,
           SubtitleBackground selected, std::function<void(const SubtitleBackground&)> onConfirm,
           SbgRandom random = {}, QWidget* parent = nullptr);
  ~SheetSBG() override;

  // A tile's tap: "blur", or a new colour drawn in the option's ranges on every tap.
  void select(const BackgroundOptionPtr& option);
  void confirm();
  const SubtitleBackground& current() const { return current_; }
  QSize boxSize() const { return box_; }
  QSize pictureSize() const { return fitted_; }
  QWidget* preview() const;
  QList<QWidget*> tiles() const { return tiles_; }
  // The picture the layers are drawn from (the material's, or the sample).
  const QImage& picture() const;
  void setPicture(const QImage& picture);

 private:
  class Preview;
  class Tile;
  void render();

  QSizeF videoSize_;
  VideomixMaterial material_;
  QList<BackgroundOptionPtr> options_;
  SubtitleBackground current_;
  std::function<void(const SubtitleBackground&)> onConfirm_;
  SbgRandom random_;
  QSize box_;
  QSize fitted_;
  bool confirmed_ = false;
  Preview* preview_ = nullptr;
  NetImageView* loader_ = nullptr;
  QList<QWidget*> tiles_;
};
