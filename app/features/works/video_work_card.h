#pragma once
// The card of one video work (the video works list, the Xingtu task detail): the picture box
// (the cover with a play badge when done, the " Tavrin " face with the remaining time while
// the back end works, the failure face when it failed), then the work's module title and
// time. It holds the work's VideoCardLogic through the card tag; it polls only while more
// than half of it is visible.

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/features/works/work_card_logic.h"
#include "app/paint/colors.h"

class NetImageView;
class VisibilityDetector;

inline constexpr ColorPair colorVideoCardFill{argb(0xFFF0F1F3), argb(0xFF2A2B2E)};
inline constexpr ColorPair colorVideoCardCaption{argb(0xFFD0D2D6), argb(0xFF45474B)};
inline constexpr ColorPair colorVideoCardGrey{argb(0xFF999999), argb(0xFF777777)};

class VideoWorkCard : public QWidget {
 public:
  static constexpr double kDefaultRatio = 1.56;
  // The picture box's height over its width stays within these.
  static constexpr double kMinPictureRatio = 0.25;
  static constexpr double kMaxPictureRatio = 4;

  // `source`: work_card_source::kList or kXingtuTask.
  VideoWorkCard(const VideoWorksInfo& work, double width, const QString& source,
                std::function<void()> onTap, std::function<void(const VideoWorksInfo&)> onUpdate,
                QWidget* parent = nullptr);
  ~VideoWorkCard() override;

  // A recycled card shows another item (it takes the controller of the new work's tag).
  void showWork(const VideoWorksInfo& work, double width, std::function<void()> onTap);
  const VideoWorksInfo& work() const;

  static double pictureHeight(const VideoWorksInfo& work, double width);
  static double cardHeight(const VideoWorksInfo& work, double width);
  static QString failureText(const VideoWorksInfo& work);
  static double captionUnits(const QString& source);
  static double timeUnits(const QString& source);

  // The layers of the picture box, bottom first.
  struct Layers {
    bool cover = false;
    bool playBadge = false;
    bool panel = false;
    bool generating = false;
    bool failure = false;
    bool operator==(const Layers&) const = default;
  };
  static Layers layersFor(const VideoWorksInfo& work);
  Layers layers() const { return layersFor(work()); }

  QRectF pictureRect() const;
  QRectF playBadgeRect() const;
  const std::shared_ptr<VideoCardLogic>& logic() const { return binding_.logic(); }
  const QString& tag() const { return binding_.tag(); }
  NetImageView* coverView() const { return cover_; }
  QWidget* playBadge() const { return badge_; }
  VisibilityDetector* visibility() const { return visibility_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void bindTo(const VideoWorksInfo& work);
  void render();
  static QFont textFont(double units);

  double width_;
  QString source_;
  std::function<void()> onTap_;
  std::function<void(const VideoWorksInfo&)> onUpdate_;
  WorkCardBinding<VideoCardLogic> binding_;
  Lifetime bound_;
  NetImageView* cover_ = nullptr;
  QWidget* badge_ = nullptr;
  VisibilityDetector* visibility_ = nullptr;
};
