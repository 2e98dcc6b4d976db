#pragma once
// "/aiToolStyle1": the tool's templates as large cards in a pager, and the create button that
// picks a picture and submits it with the template in focus.

#include <QtCore/QSizeF>
#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AiToolStyle1Logic;
class AppBar;
class Carousel;
class CreateButton;
class QAbstractButton;

class AiToolStyle1Page : public Page {
  Q_OBJECT

 public:
  explicit AiToolStyle1Page(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolStyle1Page() override;

  std::shared_ptr<AiToolStyle1Logic> logic() const { return logic_; }
  CreateButton* createButton() const { return create_; }
  // nullptr while there are no templates.
  Carousel* carousel() const { return carousel_; }
  QSizeF cardSize() const { return card_; }
  // The arrows beside the card (shown with two cards or more).
  QAbstractButton* previousButton() const { return previous_; }
  QAbstractButton* nextButton() const { return next_; }
  // The create flow: pick, crop or compress, check, upload and submit.
  Task<> pickPicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void buildBar();
  void render();
  void layoutPage();
  void rebuildCarousel(double fraction);
  void turnPager(int step);
  void placeArrows();

  std::shared_ptr<AiToolStyle1Logic> logic_;
  bool picking_ = false;
  AppBar* bar_ = nullptr;
  QString barTitle_;
  Carousel* carousel_ = nullptr;
  double fraction_ = 0;
  int builtCount_ = -1;
  QSizeF card_;
  CreateButton* create_ = nullptr;
  QAbstractButton* previous_ = nullptr;
  QAbstractButton* next_ = nullptr;
};

void installStyle1Page();
