#pragma once
// The card of one AI-tool work in a works list: the picture area (the result when done, the
// " Tavrin " face with the remaining time while the back end works, the failure face when it
// failed), then the work's tool title and time. It holds the work's ToolCardLogic through the
// card tag; the card polls only while more than half of it is visible. (The tools tab has a
// ToolCard of its own: this one lives in tool_works.)

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/features/works/work_card_logic.h"
#include "app/paint/colors.h"

class NetImageView;
class VisibilityDetector;

inline constexpr ColorPair colorToolCardFill{argb(0xFFF5F6F8), argb(0xFF1E1F22)};
inline constexpr ColorPair colorToolCardCaption{argb(0xFFD8D8D8), argb(0xFF3A3A3A)};
inline constexpr ColorPair colorToolCardGrey{argb(0xFF999999), argb(0xFF777777)};

namespace tool_works {

class ToolCard : public QWidget {
 public:
  static constexpr double kPictureRatio = 1.56;

  // `place`: work_card_source::kList or kXingtuTask.
  ToolCard(const ToolWorksInfo& work, double width, const QString& place,
           std::function<void()> onTap, std::function<void(const ToolWorksInfo&)> onUpdate,
           QWidget* parent = nullptr);
  ~ToolCard() override;

  // A recycled card shows another item (it takes the controller of the new work's tag).
  void showWork(const ToolWorksInfo& work, double width, std::function<void()> onTap);
  const ToolWorksInfo& work() const;

  static double cardHeight(const ToolWorksInfo& work, double width);
  static QString failureText(const ToolWorksInfo& work);
  // What the done face shows: works_url, or the cover of a video result.
  static QString pictureUrl(const ToolWorksInfo& work);
  // The sizes of the working face's caption and time text, in font units.
  static double captionUnits(const QString& place);
  static double timeUnits(const QString& place);

  // What the picture area shows.
  enum class Face { blank, picture, working, failure };
  Face face() const;
  QRectF pictureRect() const;
  const std::shared_ptr<ToolCardLogic>& logic() const { return binding_.logic(); }
  const QString& tag() const { return binding_.tag(); }
  NetImageView* pictureView() const { return picture_; }
  VisibilityDetector* visibility() const { return visibility_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void bindTo(const ToolWorksInfo& work);
  void render();
  static QFont textFont(double units);

  double width_;
  QString place_;
  std::function<void()> onTap_;
  std::function<void(const ToolWorksInfo&)> onUpdate_;
  WorkCardBinding<ToolCardLogic> binding_;
  Lifetime bound_;
  NetImageView* picture_ = nullptr;
  VisibilityDetector* visibility_ = nullptr;
};

}  // namespace tool_works
