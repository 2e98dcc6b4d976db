#pragma once
// The picture slots of the picture generators in view: a pager that only the one/two switch
// and the controller move, page 0 the single slot with its note, page 1 the left slot, the
// swap button and the right slot with their titles and the joining note. Every slot follows
// its picture and download flag by itself (SoraPictureBox).

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/state/sora_picture_slots.h"

class CodePager;
class QAbstractButton;
class SoraPictureBox;
struct PageController;

struct SoraPicturePagerActions {
  std::function<void(SoraSlot slot, int index)> pick;
  std::function<void(SoraSlot slot, int index)> remove;
  std::function<void()> swap;
  // The pair's slot titles and whether the joining note shows (the frames tab: its own
  // titles, no note).
  const char* leftTitleKey = "aivideo_image_ai_video_upload_two_title_1";
  const char* rightTitleKey = "aivideo_image_ai_video_upload_two_title_2";
  bool pairNote = true;
};

class SoraPicturePager : public QWidget {
 public:
  SoraPicturePager(SoraPictureSlots& pictures, std::shared_ptr<PageController> pages, SoraPicturePagerActions actions,
                   QWidget* parent = nullptr);
  CodePager* pager() const { return pager_; }
  // The slots of the page once it was shown; nullptr before.
  SoraPictureBox* box(SoraSlot slot) const;
  QAbstractButton* swapButton() const { return swap_; }

 private:
  QWidget* buildSinglePage();
  QWidget* buildPairPage();

  SoraPictureSlots& pics_;
  SoraPicturePagerActions actions_;
  CodePager* pager_ = nullptr;
  SoraPictureBox* single_ = nullptr;
  SoraPictureBox* left_ = nullptr;
  SoraPictureBox* right_ = nullptr;
  QAbstractButton* swap_ = nullptr;
};
