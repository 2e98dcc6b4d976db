#pragma once
// Pieces the one-picture tool pages share: the page start (route arguments into the state,
// then the controller's first load), the sample pictures of their before/after views, the
// "更换照片" action of their bar and the picked picture that opens full screen on a tap.

#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/play_records.h"
#include "app/state/works_records.h"

#include "app/paint/colors.h"
#include "app/widgets/media/image_chooser.h"

class AnimationController;
class OnePictureToolLogic;
class Page;
class QGraphicsOpacityEffect;

// Reads `module_info` (an empty title takes the key's label when `fillTitle`) and, when
// `renew` is given, a `renew_data` that is a PlayPostData (any other value is ignored and
// logged with `prefix`). Without a module the page goes back and false is returned.
bool readToolRoute(Page& page, const QString& prefix, std::optional<ModuleInfo>& module,
                   std::optional<PlayPostData>* renew, bool fillTitle = true);

// Reads `module_info` (an empty title takes the key's label) and, when `takesRenew`, a
// `renew_data` that is a PlayPostData (any other value is ignored); without a module the
// page goes back and false is returned. Otherwise starts the controller's first load.
bool startOnePictureTool(Page& page, OnePictureToolLogic& logic, bool takesRenew);

// The built-in sample scene, drawn to cover the view; `treatment` makes the "before" side.
class ToolSamplePicture : public QWidget {
 public:
  enum class Treatment { none, lowResolution, aged };
  explicit ToolSamplePicture(Treatment treatment, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Treatment treatment_;
};

// "更换照片": fades in (200 ms) while a picture is picked and takes taps only then.
class ChangePhotoAction : public QPushButton {
 public:
  ChangePhotoAction(ColorPair colour, double fontUnits, std::function<void()> onTap, QWidget* parent = nullptr);
  ~ChangePhotoAction() override;
  void setShown(bool shown);
  double opacity() const;

 private:
  void restyle();

  ColorPair colour_;
  double fontUnits_;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  std::unique_ptr<AnimationController> fade_;
};

// The picked picture: a tap gives haptic feedback and shows its local file full screen.
class PickedPictureView : public PictureView {
 public:
  explicit PickedPictureView(PictureViewOptions options, QWidget* parent = nullptr);
  // The local file shown ("" shows nothing).
  void setFile(const QString& path);
  const QString& file() const { return file_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString file_;
};
