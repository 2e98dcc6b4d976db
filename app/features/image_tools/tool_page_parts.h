#pragma once
// Pieces the one-picture tool pages share: the page start (route arguments into the state,
// then the controller's first load) and the sample pictures of their before/after views.

#include <QtWidgets/QWidget>

class OnePictureToolLogic;
class Page;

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
