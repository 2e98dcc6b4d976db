#pragma once
// The painting list ("/paintList", and the mine page's paintings tab in its embedded form):
// the tip line, then the pull-to-refresh grid of painting cards (2 columns, 6 on the wide
// layout). A card opens "/paintDetail"; a work deleted there leaves the grid at once.

#include <QtCore/QList>
#include <QtGui/QColor>
#include <memory>

#include "app/core/page.h"
#include "app/features/works/works_list_view.h"
#include "app/state/works_records.h"

class AiPaintListLogic;
class AppLogic;
class MasonryGrid;
class RefreshList;

namespace paint_list {

// One piece of the tip line.
struct TipPiece {
  QString text;
  QColor color;
  bool operator==(const TipPiece&) const = default;
};

inline constexpr QColor kTipGrey{136, 136, 136};

// The tip's content split at every "#": a piece that is exactly "value" shows the tip's
// value in its colour (grey when the colour cannot be read), the others grey.
QList<TipPiece> tipPieces(const ListTips& tips);

class TipLine : public QWidget {
 public:
  explicit TipLine(QWidget* parent = nullptr);
  void setTips(const ListTips& tips);
  const QList<TipPiece>& pieces() const { return pieces_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;
  QList<TipPiece> pieces_;
};

}  // namespace paint_list

class AiPaintListPage : public Page {
 public:
  explicit AiPaintListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiPaintListPage() override;

  const std::shared_ptr<AiPaintListLogic>& logic() const { return logic_; }
  bool isEmbedded() const { return embedded_; }

  // Opens the work's detail page; removes its card when that page reports it deleted.
  void openDetail(const PaintWorksInfo& work);

  // For tests and screenshots.
  RefreshList* list() const { return list_; }
  MasonryGrid* grid() const { return grid_; }
  paint_list::TipLine* tipLine() const { return tip_; }
  QWidget* emptyView() const { return empty_; }
  int columns() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Body;
  void buildUi();
  void render();

  bool embedded_ = false;
  std::shared_ptr<AiPaintListLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  paint_list::TipLine* tip_ = nullptr;
  RefreshList* list_ = nullptr;
  Body* body_ = nullptr;
  MasonryGrid* grid_ = nullptr;
  QWidget* empty_ = nullptr;
  bool emptyLoading_ = true;
  WorksGridFeed feed_;
};

// Gives "/paintList" its page (runs when the library loads; tests call it again).
void installPaintListPage();
