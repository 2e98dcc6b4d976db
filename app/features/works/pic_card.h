#pragma once
// The card of one painting in the AI painting list: the picture area (the picture when it is
// done, the countdown while it is made, the failure text when it failed), then the title and
// the time. It holds the painting's PicCardLogic through the card tag, and sets the card's
// poll flag to whether more than half of it is visible.

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/features/works/work_card_logic.h"
#include "app/paint/colors.h"

class NetImageView;
class VisibilityDetector;

// The plain fill of an unfinished or failed picture area.
inline constexpr ColorPair colorPicCardFill{argb(0xFFF2F3F5), argb(0xFF1E1F22)};
inline constexpr ColorPair colorPicCardTime{argb(0xFF999999), argb(0xFF777777)};

class PicCard : public QWidget {
  Q_OBJECT

 public:
  // Height / width of a painting that gives no usable size (868 / 650).
  static constexpr double kDefaultRatio = 1.3353846153846154;
  // The picture area's height over its width stays within these.
  static constexpr double kMinPictureRatio = 0.25;
  static constexpr double kMaxPictureRatio = 4;

  PicCard(const PaintWorksInfo& work, double width, const QString& source,
          std::function<void()> onTap, std::function<void(const PaintWorksInfo&)> onUpdate,
          QWidget* parent = nullptr);
  ~PicCard() override;

  // The parent rebuilds the card with `work` (the card starts again when its tag changed).
  void setWork(const PaintWorksInfo& work);
  // A recycled card shows another item: it lets go of its controller and takes the one
  // registered under the new work's tag, as a card built anew would.
  void showWork(const PaintWorksInfo& work, double width, std::function<void()> onTap);
  const PaintWorksInfo& work() const;

  // The picture area's height for `work` on a card `width` wide.
  static double pictureHeight(const PaintWorksInfo& work, double width);
  // The whole card's height (picture, title, time), for grids that place cards before
  // building them.
  static double cardHeight(const PaintWorksInfo& work, double width);
  // What the failure text of a failed work says.
  static QString failureText(const PaintWorksInfo& work);

  QRectF pictureRect() const;
  const std::shared_ptr<PicCardLogic>& logic() const { return binding_.logic(); }
  const QString& tag() const { return binding_.tag(); }
  NetImageView* pictureView() const { return picture_; }
  VisibilityDetector* visibility() const { return visibility_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return sizeHint().height(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void bindTo(const PaintWorksInfo& work);
  void render();
  static QFont titleFont();
  static QFont timeFont();
  static double titleHeight(const PaintWorksInfo& work, double width);
  static double timeHeight(const PaintWorksInfo& work);
  static double gap();
  double radius() const;

  double width_;
  QString source_;
  std::function<void()> onTap_;
  std::function<void(const PaintWorksInfo&)> onUpdate_;
  WorkCardBinding<PicCardLogic> binding_;
  Lifetime bound_;  // listeners on the bound controller
  NetImageView* picture_ = nullptr;
  VisibilityDetector* visibility_ = nullptr;
};
