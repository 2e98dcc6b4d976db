#pragma once
// "/inspireDetail": the inspiration items one per full-window page, turned by the mouse wheel
// (one page per burst, re-armed after 200 ms of rest), by a trackpad gesture (one page per
// gesture) and closed by the back button, Escape, Arrow Left or a turn past the last page.
// Pages do not follow drags. Only the pages in view are built; they share one audio player.
// The opening arguments are InspirePagerLogic's (inspire_pager_logic.h).

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/page.h"
#include "app/core/task.h"

class AnimationController;
class AppBarBackButton;
class AudioPlayer;
class InspirePagerItem;
class InspirePagerLogic;

class InspirePagerPage : public Page {
 public:
  static constexpr int kTurnMs = 400;
  static constexpr int kWheelRestMs = 200;
  // Past the last page by this many pixels, the pager closes.
  static constexpr double kCloseOvershootPx = 100;

  explicit InspirePagerPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~InspirePagerPage() override;

  const std::shared_ptr<InspirePagerLogic>& logic() const { return logic_; }
  const QString& tag() const { return tag_; }
  const std::shared_ptr<AudioPlayer>& audioPlayer() const { return player_; }
  // The page position in pages (may run past the last page while closing).
  double position() const { return position_; }
  // The built page of an index; null while it is out of view.
  InspirePagerItem* pageAt(int index) const;
  QList<InspirePagerItem*> builtPages() const;
  AppBarBackButton* backButton() const { return back_; }
  bool isTurning() const { return turning_; }
  bool isWheelReady() const { return wheelReady_; }
  int closeRequests() const { return closeRequests_; }

  void turnPage(double delta);
  // Closes the pager's route with `result`.
  void close(const QVariant& result = QVariant());

 protected:
  void onDispose() override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setPosition(double pages);
  void onScrollPosition();
  void syncPages();
  void render();
  // The page flies back onto the opener's card of the item it shows.
  void markCurrentHero();

  std::shared_ptr<InspirePagerLogic> logic_;
  QString tag_;
  std::shared_ptr<AudioPlayer> player_;
  std::unique_ptr<AnimationController> turn_;
  QMap<int, QPointer<InspirePagerItem>> pages_;
  AppBarBackButton* back_ = nullptr;
  double position_ = 0;
  double turnFrom_ = 0;
  double turnTo_ = 0;
  int reportedPage_ = 0;
  int closeRequests_ = 0;
  bool onLastPage_ = false;
  bool closedOnce_ = false;
  bool turning_ = false;
  bool wheelReady_ = true;
  Lifetime wheelTimer_;
};

void installInspirePagerPage();
