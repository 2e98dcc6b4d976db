#pragma once
// A carousel: one page per item side by side, swiped with the mouse, looping from the last
// page to the first when asked, turning by itself on the clock (every 4 s, a 300 ms ease by
// default) and showing page dots. A single item stands still. The screen's logic may keep a
// CarouselController (before any view exists) and move the carousel through it.

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/animation.h"
#include "app/core/callbacks.h"
#include "app/core/lifetime.h"
#include "app/paint/colors.h"

class Carousel;

// The page dots: sizes in design units.
struct CarouselDotStyle {
  double currentWidth = 22;
  double currentHeight = 6;
  double size = 6;
  double gap = 6;
  double bottom = 10;
  // In a strip of their own under the pages (`bottom` below them and as much above), the
  // pages ending above it; else over the pages' lower edge.
  bool belowPages = false;
  QColor current = QColor(255, 255, 255);
  QColor other = QColor(255, 255, 255, 153);  // 60 % white
};

struct CarouselOptions {
  bool loop = true;
  bool autoPlay = true;
  int intervalMs = 4000;
  int transitionMs = 300;
  Curve curve = Curve::cubic(0.25, 0.1, 0.25, 1.0);  // ease
  // Share of the carousel's width one page takes; the neighbours show beside it.
  double viewportFraction = 1.0;
  // Neighbouring pages drawn at viewportFraction scale, the middle one at full size.
  bool enlargeCenter = false;
  bool showDots = true;
  CarouselDotStyle dots;
  int initialPage = 0;
  // Pages are built while they are on screen and released once they leave it (more than a
  // page away from the middle), with no cap on their number: for pages that hold players.
  bool buildVisibleOnly = false;
};

class CarouselController {
 public:
  CarouselController() = default;
  CarouselController(const CarouselController&) = delete;
  CarouselController& operator=(const CarouselController&) = delete;

  int index() const { return index_; }
  // Without a view the index is only kept, for the view to start on.
  void animateToPage(int index);
  void jumpToPage(int index);
  void nextPage();
  void previousPage();
  void startAutoPlay();
  void stopAutoPlay();
  // Told when the page in the middle changes.
  void onPageChanged(Context owner, std::function<void(int)> fn) { changed_.add(owner, std::move(fn)); }

 private:
  friend class Carousel;
  int index_ = 0;
  Carousel* view_ = nullptr;
  Callbacks<int> changed_;
};

class Carousel : public QWidget {
 public:
  using ItemBuilder = std::function<QWidget*(int index)>;
  // Pages built at most: at one turn every 4 s the twentieth shows after more than a minute,
  // twenty dots still fit a narrow window, and every page holds its pictures.
  static constexpr int kMaxPages = 20;

  explicit Carousel(CarouselOptions options = {}, QWidget* parent = nullptr);
  ~Carousel() override;

  void setController(std::shared_ptr<CarouselController> controller);
  const std::shared_ptr<CarouselController>& controller() const { return controller_; }
  // The pages (the first kMaxPages of `count`), built at once; the carousel starts on the
  // controller's index.
  void setItems(int count, ItemBuilder build);
  // `added` pages joined the end: the built pages and the position stay.
  void appendItems(int added);
  int count() const { return int(items_.size()); }
  // Null for a page not built (buildVisibleOnly).
  QWidget* item(int index) const;
  int builtCount() const;
  // The share of the width one page takes, for a carousel whose page size follows its area.
  void setViewportFraction(double fraction);
  double viewportFraction() const { return options_.viewportFraction; }

  int currentIndex() const;
  // The continuous page position: the middle page's index while at rest, fractional while it
  // moves; not wrapped while a looping carousel moves past its ends.
  double position() const { return pos_; }
  bool loops() const { return options_.loop && count() > 1; }

  void animateToPage(int index);
  void jumpToPage(int index);
  void next();
  void previous();
  // Turning by itself (only with two or more pages).
  void start();
  void stop();
  bool isAutoPlaying() const { return autoPlaying_; }

  // A horizontal drag of the pages, in logical pixels, and its release.
  void dragBy(double delta);
  void releaseDrag(double velocity = 0);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Dots;
  friend class CarouselController;
  void placeItems();
  QWidget* buildItem(int index);
  void moveTo(double target);
  void settled();
  void scheduleTurn();
  void setPos(double pos);
  int wrap(int i) const;
  double pageWidth() const;
  // The pages' height: the carousel's, less the dots' strip when they lie below the pages.
  double pageHeight() const;

  CarouselOptions options_;
  std::shared_ptr<CarouselController> controller_;
  std::vector<QWidget*> items_;
  ItemBuilder build_;
  Dots* dots_;
  double pos_ = 0;
  double from_ = 0, to_ = 0;
  bool autoPlaying_ = false;
  bool dragging_ = false;
  int shownIndex_ = -1;
  AnimationController anim_;
  Lifetime turnTimer_;
  Lifetime lifetime_;
};
