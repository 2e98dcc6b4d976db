#pragma once
// "/aiToolOutPaint": one picture, shrunk inside the canvas it is to be extended to, a stepped
// slider over the back end's ratios and "立即扩展". Until the ratios arrive only the bar shows.

#include <QtCore/QRect>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AddPictureBox;
class AiToolOutPaintLogic;
class AnimationController;
class AppBar;
class ChangePhotoAction;
class CreateButton;
class PickedPictureView;
class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;

// The ratio slider: one stop per ratio, its value from 1 to the count; a press or drag moves
// to the nearest stop.
class OutpaintRatioSlider : public QWidget {
 public:
  explicit OutpaintRatioSlider(QWidget* parent = nullptr);
  void setStops(int count, int value);
  int value() const { return value_; }
  int count() const { return count_; }
  // Told with each new stop the user moves to.
  std::function<void(int)> onChanged;
  // The thumb's centre at `stop`, in the slider's coordinates.
  QPointF stopCentre(int stop) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void moveToX(double x);
  double trackLeft() const;
  double trackRight() const;

  int count_ = 1;
  int value_ = 1;
};

// The ratio names under the slider, spread from its left edge to its right edge; the marked
// default carries a small mark before its name.
class OutpaintRatioLabels : public QWidget {
 public:
  struct Label {
    QString name;
    bool marked = false;
  };
  explicit OutpaintRatioLabels(QWidget* parent = nullptr);
  void setLabels(QList<Label> labels);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<Label> labels_;
};

class AiToolOutPaintPage : public Page {
  Q_OBJECT

 public:
  explicit AiToolOutPaintPage(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolOutPaintPage() override;

  std::shared_ptr<AiToolOutPaintLogic> logic() const { return logic_; }
  CreateButton* createButton() const { return create_; }
  AddPictureBox* canvasBox() const { return canvasBox_; }
  PickedPictureView* picture() const { return picture_; }
  QAbstractButton* changePhotoButton() const;
  OutpaintRatioSlider* slider() const { return slider_; }
  QLabel* warning() const { return warning_; }
  double warningOpacity() const;
  // The canvas (the dashed outline) and the picture inside it, in the page's coordinates.
  QRect canvasRect() const { return canvas_; }
  QRect pictureRect() const;
  Task<> pickPicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void layoutPage();

  std::shared_ptr<AiToolOutPaintLogic> logic_;
  bool picking_ = false;
  AppBar* bar_ = nullptr;
  QWidget* body_ = nullptr;
  AddPictureBox* canvasBox_ = nullptr;
  PickedPictureView* picture_ = nullptr;
  QLabel* warning_ = nullptr;
  QGraphicsOpacityEffect* warningOpacity_ = nullptr;
  std::unique_ptr<AnimationController> warningFade_;
  QLabel* heading_ = nullptr;
  OutpaintRatioSlider* slider_ = nullptr;
  OutpaintRatioLabels* labels_ = nullptr;
  ChangePhotoAction* change_ = nullptr;
  CreateButton* create_ = nullptr;
  QRect canvas_;
};

void installOutPaintPage();
