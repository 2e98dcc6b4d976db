#pragma once
// The template grids of lip sync and the dance show: a masonry grid whose header (the custom
// entry card) scrolls away above the cards, inside a pull-to-refresh list, and the template
// card: the cover as a hero that grows into the template's page, a badge over it and the
// title below.
//
//   auto* grid = new HeaderedTemplateGrid;
//   grid->setHeader(entryCard, su(210));
//   grid->setCardPadding(QMarginsF(su(30), su(12), su(30), su(60)));
//   list->setContent(grid);

#include <QtCore/QMarginsF>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <functional>

#include "app/widgets/lists/masonry_grid.h"

class HeroFlightShuttle;
class NetImageView;
class ThemedText;

class HeaderedTemplateGrid : public MasonryGrid {
 public:
  explicit HeaderedTemplateGrid(QWidget* parent = nullptr);

  // The grid takes `header`; nullptr or a height of 0: none.
  void setHeader(QWidget* header, double height);
  QWidget* header() const { return header_; }
  double headerHeight() const { return header_ ? headerHeight_ : 0; }
  // The cards' padding; the top one is below the header.
  void setCardPadding(QMarginsF padding);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();

  QPointer<QWidget> header_;
  double headerHeight_ = 0;
  QMarginsF cardPadding_;
};

// The lip-sync card: a badge on the cover and the title below it. The dance card: the title in
// white on a dark band over the cover's foot, no badge; the card is the cover.
enum class TemplateCardLook { titleBelow, titleOnCover };

struct TemplateCardData {
  QString heroTag;
  QString title;
  QString coverUrl;  // a back-end text: only http(s) loads
  QSizeF coverSize;
};

class TemplateCard : public QWidget {
 public:
  explicit TemplateCard(QWidget* parent = nullptr, TemplateCardLook look = TemplateCardLook::titleBelow);

  // Fills the card (a recycled one too); `onTap` runs on a click anywhere on it.
  void showTemplate(const TemplateCardData& data, const HeroFlightShuttle& shuttle,
                    std::function<void()> onTap);
  // The card's height: the cover, then the title box (36 units, or the title's two lines
  // when it wraps).
  static double heightFor(QSizeF coverSize, const QString& title);

  NetImageView* cover() const { return cover_; }
  ThemedText* titleView() const { return title_; }
  const TemplateCardData& data() const { return data_; }
  void tap();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  TemplateCardLook look_;
  NetImageView* cover_;
  QWidget* badge_ = nullptr;
  QWidget* band_ = nullptr;
  ThemedText* title_;
  TemplateCardData data_;
  std::function<void()> onTap_;
};
