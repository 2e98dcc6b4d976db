#pragma once
// "/paintDetail": one painting work. While it is made, the creating mark with the remaining
// time; when done, the picture, its prompt and the actions (renew, save, to video, HD); when
// it failed, the reason. Finished works can be deleted from the top bar.

#include <QtCore/QPointer>
#include <memory>

#include "app/core/page.h"

class AiPaintDetailLogic;
class AppBar;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QWidget;
class DetailActionButton;

namespace paint_detail {
class PictureArea;
class PromptBox;
using ActionButton = DetailActionButton;
}  // namespace paint_detail

class AiPaintDetailPage : public Page {
 public:
  explicit AiPaintDetailPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiPaintDetailPage() override;

  const std::shared_ptr<AiPaintDetailLogic>& logic() const { return logic_; }

  // Opens the painting home to paint the work again.
  void renew();
  // Opens a module (HD, to video) with the finished picture.
  void openWithModule(bool hd);
  // Asks before deleting the work.
  void confirmDelete();

  // For tests and screenshots.
  QAbstractButton* deleteAction() const;
  paint_detail::ActionButton* renewButton() const { return renew_; }
  paint_detail::ActionButton* saveButton() const { return save_; }
  paint_detail::ActionButton* videoButton() const { return video_; }
  paint_detail::ActionButton* hdButton() const { return hd_; }
  paint_detail::PictureArea* pictureArea() const { return picture_; }
  paint_detail::PromptBox* promptBox() const { return prompt_; }
  // The picture box's size for the current window.
  QSizeF pictureBoxSize() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildUi();
  void render();

  std::shared_ptr<AiPaintDetailLogic> logic_;
  AppBar* appBar_ = nullptr;
  QAbstractButton* delete_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  paint_detail::PictureArea* picture_ = nullptr;
  paint_detail::PromptBox* prompt_ = nullptr;
  QLabel* tip_ = nullptr;
  QWidget* bottomSpace_ = nullptr;
  QWidget* actionBar_ = nullptr;
  paint_detail::ActionButton* renew_ = nullptr;
  paint_detail::ActionButton* save_ = nullptr;
  paint_detail::ActionButton* video_ = nullptr;
  paint_detail::ActionButton* hd_ = nullptr;
};

// Gives "/paintDetail" its page (runs when the library loads; tests call it again).
void installPaintDetailPage();
