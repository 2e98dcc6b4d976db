#pragma once
// The create tab: the app bar, and in a pull-to-refresh list the banner carousel and the
// sections of colour cards. A tap on a banner or a card opens its module (with the guide
// check). Every tab change restarts the carousel; a change to the create tab refreshes.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <memory>

#include "app/core/page.h"
#include "app/state/create_home_state.h"

class AppBar;
class Carousel;
class CarouselController;
class CreateHomeLogic;
class NetImageView;
class RefreshList;
struct TabChangeEvent;

// One card: its colours, title, subtitle and picture; wide cards add the "try it" pill.
class DisplayCard : public QAbstractButton {
 public:
  DisplayCard(const DisplayItem& item, bool tall, QWidget* parent = nullptr);
  const DisplayItem& item() const { return item_; }
  bool isTall() const { return tall_; }
  NetImageView* picture() const { return picture_; }
  // The background: the first colour, a left-to-right gradient through all of them, or the
  // theme's blue when there is none.
  QBrush background() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  DisplayItem item_;
  bool tall_;
  NetImageView* picture_ = nullptr;
};

// One banner page: the picture sharp in the middle, a blurred, white-tinted copy filling
// the rest of the rounded box.
class BannerView : public QAbstractButton {
 public:
  explicit BannerView(const BannerItem& item, QWidget* parent = nullptr);
  const BannerItem& item() const { return item_; }
  QWidget* box() const { return box_; }
  NetImageView* sharpPicture() const { return sharp_; }
  NetImageView* blurredPicture() const { return blurred_; }

 protected:
  void paintEvent(QPaintEvent*) override {}
  void resizeEvent(QResizeEvent* event) override;

 private:
  BannerItem item_;
  QWidget* box_ = nullptr;
  NetImageView* blurred_ = nullptr;
  QWidget* frost_ = nullptr;
  NetImageView* sharp_ = nullptr;
};

class CreateHomePage : public Page {
 public:
  // Cards shown at most, over all sections: the home lists the studio's modules (36 kinds),
  // so this is three of each, dozens of rows to scroll, and every card fetches a picture.
  static constexpr int kMaxCards = 120;

  explicit CreateHomePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);

  const std::shared_ptr<CreateHomeLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return appBar_; }
  RefreshList* list() const { return list_; }
  // Null while there are no banners.
  Carousel* carousel() const;
  const std::shared_ptr<CarouselController>& carouselController() const { return carouselController_; }
  QList<DisplayCard*> cards() const;
  QList<BannerView*> banners() const;
  // The unit card width for the page's current width, in logical pixels.
  int cardWidth() const;

  void onTabChange(const TabChangeEvent& event);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class Content;
  void buildUi();
  void render();
  void openCard(const DisplayItem& item);
  void openBanner(const BannerItem& item);

  std::shared_ptr<CreateHomeLogic> logic_;
  std::shared_ptr<CarouselController> carouselController_;
  AppBar* appBar_ = nullptr;
  RefreshList* list_ = nullptr;
  Content* content_ = nullptr;
  QPointer<Carousel> carousel_;
};

// Makes the create home the body of the frame's create tab. Runs by itself when the
// application library loads; tests call it.
void installCreateHomePage();
