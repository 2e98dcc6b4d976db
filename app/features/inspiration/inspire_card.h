#pragma once
// The inspiration card every feed list shows: the item's picture at its own aspect ratio
// (capped at 4:3 tall), a play badge on videos, the Xingtu badge on items from Xingtu tasks,
// and at the bottom the title over a fade of the card's colour and the "make the same" pill
// with the view count. On the home grid the card also shows its video in place while it
// plays.

#include <QtCore/QSizeF>
#include <QtWidgets/QAbstractButton>
#include <functional>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/state/works_records.h"

class NetImageView;
class VideoFrameSurface;
class VideoPlayerController;

// The card's picture ratio (height over width) from `image_size` ("[w, h]", whole numbers):
// 1.56 when there is no usable size; the capped rule takes at most 4/3. A text that cannot be
// read as such a list is logged ("灵感 _buildItem error: ") when `logErrors` holds.
double inspireCardRatio(const ExploreItem& item, bool capped, bool logErrors = true);
// (width, width x ratio) under the plain and the capped rule.
QSizeF inspireCardSize(const ExploreItem& item, double width);
QSizeF inspireCardSizeCapped(const ExploreItem& item, double width);
// The card's full height for a width in logical pixels: the picture and the bottom panel.
double inspireCardHeight(const ExploreItem& item, double width);
// The card's background: `avg_color` ("#RRGGBB" or "#AARRGGBB"), else the theme's grey.
QColor inspireCardColor(const ExploreItem& item);

// The pill at the bottom of every card: "make the same" and the view count. Not tappable by
// itself (the card's tap covers it).
QWidget* buildInspireItemButton(const ExploreItem& item, QWidget* parent = nullptr);
// The Xingtu badge for the card's top-left corner.
QWidget* buildXingtuLabel(QWidget* parent = nullptr);

class InspireCard : public QAbstractButton {
 public:
  using HoverHandler = std::function<void(bool entering)>;

  explicit InspireCard(QWidget* parent = nullptr);
  ~InspireCard() override;

  // Fills the card (a new one or a recycled one) with an item. `playingId` is the page's:
  // the video layer shows while it names this item and the card has a player.
  void setCard(ExploreItemPtr item, double width, std::shared_ptr<VideoPlayerController> player,
               Obs<QString>* playingId, HoverHandler onHover, std::function<void()> onTap);
  void setPlayer(std::shared_ptr<VideoPlayerController> player);
  // The list form of the favourites and the example list: the title alone, no video layer, no
  // hover, the picture at the cache's default size. A card stays in the form it was first
  // filled in.
  void setListCard(ExploreItemPtr item, double width, std::function<void()> onTap);
  bool isListCard() const { return listCard_; }

  const ExploreItemPtr& item() const { return item_; }
  double cardWidth() const { return width_; }
  double pictureHeight() const;
  NetImageView* picture() const { return picture_; }
  VideoFrameSurface* videoLayer() const { return video_; }
  const std::shared_ptr<VideoPlayerController>& player() const { return player_; }
  bool showsVideo() const;
  QWidget* xingtuLabel() const { return xingtu_; }
  bool hasPlayBadge() const;
  QColor background() const { return background_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  class Overlay;
  void syncVideoLayer();
  void place();

  ExploreItemPtr item_;
  double width_ = 0;
  QColor background_;
  std::shared_ptr<VideoPlayerController> player_;
  Obs<QString>* playingId_ = nullptr;
  HoverHandler onHover_;
  std::function<void()> onTap_;
  NetImageView* picture_ = nullptr;
  VideoFrameSurface* video_ = nullptr;
  Overlay* overlay_ = nullptr;
  QWidget* xingtu_ = nullptr;
  Lifetime playingObserver_;
  bool listCard_ = false;
};
