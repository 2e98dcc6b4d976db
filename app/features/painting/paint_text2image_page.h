#pragma once
// The text-to-image tab: hot examples, prompt, sizes, models and, for the model
// "model_sd", the style groups with their grid, with the create button over the bottom edge.

#include <QtCore/QJsonObject>
#include <QtWidgets/QAbstractButton>
#include <memory>
#include <optional>

#include "app/features/painting/paint_form_page.h"
#include "app/state/paint_config.h"
#include "app/state/works_records.h"

class AiPaintText2ImageLogic;
class PaintStylePicker;
class TabBarView;

// Columns of the style grid: 4, or 10 in the wide layout.
int paintStyleColumns(bool wideLayout);
// The grid's cell width in logical pixels for a page width.
double paintStyleCellWidth(double pageWidth, int columns);
// The tile scale for a cell width (logical pixels): cell / 160 design units, cut to two
// decimals.
double paintStyleTileScale(double cellWidth);

class AiPaintText2ImagePage : public PaintFormPage {
 public:
  AiPaintText2ImagePage(ModuleInfo module, std::optional<QJsonObject> renewData,
                        QWidget* parent = nullptr);
  ~AiPaintText2ImagePage() override;

  const std::shared_ptr<AiPaintText2ImageLogic>& logic() const { return logic_; }
  PaintStylePicker* styles() const { return styles_; }

 protected:
  void renderOwn() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<AiPaintText2ImageLogic> logic_;
  PaintStylePicker* styles_ = nullptr;
};

// One style tile: the cover in a 4-unit frame, the selection mark and the title band.
class PaintStyleTile : public QAbstractButton {
 public:
  PaintStyleTile(PaintStyle style, QWidget* parent = nullptr);
  const PaintStyle& style() const { return style_; }
  void setScale(double scale);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PaintStyle style_;
  class NetImageView* cover_ = nullptr;
  QWidget* overlay_ = nullptr;
  double scale_ = 1;
};

// The style section: header, group tabs, 40 units, the grid of the selected group.
class PaintStylePicker : public QWidget {
 public:
  // Shown at most: style groups in the sideways tab row, and styles of a group in the grid
  // (fifteen rows of four); each tile downloads and decodes its cover.
  static constexpr int kMaxGroups = 30;
  static constexpr int kMaxTiles = 60;

  PaintStylePicker(AiPaintText2ImageLogic& logic, QWidget* parent = nullptr);
  // `pageWidth`: the width the page was laid out in.
  void render(double pageWidth);
  TabBarView* tabs() const { return tabs_; }
  QList<PaintStyleTile*> tiles() const { return tiles_; }
  int columns() const { return columns_; }
  double tileScale() const { return scale_; }

 private:
  void layoutGrid();

  AiPaintText2ImageLogic& logic_;
  TabBarView* tabs_ = nullptr;
  QWidget* grid_ = nullptr;
  QList<PaintStyleTile*> tiles_;
  QList<PaintStyle> shown_;
  QStringList shownGroups_;
  std::shared_ptr<class TabController> boundTabs_;
  double pageWidth_ = 0;
  double cell_ = 0;
  double scale_ = 1;
  int columns_ = 4;
};
