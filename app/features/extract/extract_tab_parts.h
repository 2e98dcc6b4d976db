#pragma once
// What both extraction tabs draw alike: the scrolling column, the result card with its copy
// bar, the cost button and the visibility watch that asks the cost.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/obs.h"
#include "app/core/page.h"

class CreateButton;
class ExtractTabLogic;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class VideoPreview;
class VisibilityDetector;

class ExtractTabPage : public Page {
 public:
  ~ExtractTabPage() override;
  QScrollArea* list() const { return list_; }
  CreateButton* createButton() const { return create_; }
  QWidget* resultCard() const { return resultCard_; }
  QLabel* resultLabel() const { return resultLabel_; }
  QWidget* copyBar() const { return copyBar_; }
  VideoPreview* preview() const { return preview_; }
  // The visibility watch's report (also called by tests).
  void onVisibleFraction(double fraction);

 protected:
  ExtractTabPage(QString watchKey, QWidget* parent);
  void setTabLogic(std::shared_ptr<ExtractTabLogic> logic) { logic_ = std::move(logic); }
  // Builds the column with `top` first, then the create button, the result card and the end
  // space; the copy bar lies over the bottom.
  void buildFrame(QWidget* top, std::function<bool()> createEnabled);
  void renderCommon();
  // Whether the create button shows at all (the link tab: only with a video).
  void setCreateShown(std::function<bool()> shown) { createShown_ = std::move(shown); }
  void setPreview(VideoPreview* preview) { preview_ = preview; }
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void placeCopyBar();
  std::shared_ptr<ExtractTabLogic> logic_;
  QString watchKey_;
  std::function<bool()> createEnabled_;
  std::function<bool()> createShown_;
  Obs<bool> canCreate_{false};
  QScrollArea* list_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  CreateButton* create_ = nullptr;
  QWidget* resultCard_ = nullptr;
  QLabel* resultLabel_ = nullptr;
  QWidget* copyBar_ = nullptr;
  VideoPreview* preview_ = nullptr;
  VisibilityDetector* watch_ = nullptr;
};

inline constexpr double kExtractBoxHeightSu = 388;

// A box that tells its owner when the column gives it a new size.
class ExtractBox : public QWidget {
 public:
  explicit ExtractBox(std::function<void()> onResize) : onResize_(std::move(onResize)) {}

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (onResize_) onResize_();
  }

 private:
  std::function<void()> onResize_;
};
