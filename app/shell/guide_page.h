#pragma once
// The "/guide" page: six full-size pages side by side in a pager that only the guide's
// controller moves. Each page shows its looping clip at the top, fitted to the width over
// its cover picture (drawn by the page, so it shows while the player starts), and, over a dark gradient at the bottom, its title, its line of text
// and the next button.

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/page.h"

class GuideLogic;
class VideoPreview;
struct GuideIntroItem;

class GuidePage : public Page {
 public:
  static constexpr double kClipWidth = 720;
  static constexpr double kClipHeight = 1558;

  explicit GuidePage(const RouteArgs& args = RouteArgs());

  // The pager's index-changed callback.
  void onPageChanged(int index);

  const std::shared_ptr<GuideLogic>& logic() const { return logic_; }
  int pageCount() const;
  // Page `index` of the pager and its parts; nullptr out of range.
  QWidget* introPage(int index) const;
  QAbstractButton* nextButton(int index) const;
  VideoPreview* mediaView(int index) const;
  // The cover under the clip.
  QWidget* coverView(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class IntroPage;
  void placePages();

  std::shared_ptr<GuideLogic> logic_;
  QList<IntroPage*> pages_;
};
