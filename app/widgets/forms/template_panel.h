#pragma once
// The template panel of the style tools and the add page: class tabs (with optional leading
// tabs and a more button that opens the all-templates sheet), the sideways template row
// (with an optional leading card before the templates) and the template card itself.
//
//   TemplatePanelOptions o;             // style 5: o.metrics = {22, 0, 168}
//   o.leadingCard = [this] { return buildOwnOutfitCard(); };
//   o.onClassTab = [l](int tab) { l->selectClassTab(tab); };
//   o.onTemplate = [l](const PlayTemplate& t) { l->selectTemplate(t); };
//   o.onMore = [this] { openSheet(); };
//   panel_ = new TemplatePanel(state.choice, state.rowScroll, o, this);
//
// The panel follows the choice: the row shows the selected class's group, each card marks
// itself when its id is the selected template's. Taps go to the callbacks only; the owner
// changes the choice. `rebuild()` after new groups.

#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/task.h"
#include "app/state/play_records.h"
#include "app/state/template_choice.h"

class NetImageView;
class QScrollArea;
class TabBarView;
class TabController;

// The template card: the thumbnail covering it (cached under its address without the query,
// decoded at three times its shown height), a 4-unit blue frame while selected, the label
// badge top left, the picture-count badge top right and the name over a dark band.
class ToolTemplateCard : public QAbstractButton {
 public:
  ToolTemplateCard(PlayTemplate item, QSizeF size, std::function<void()> onTap, QWidget* parent = nullptr);

  const PlayTemplate& item() const { return item_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  NetImageView* thumbnail() const { return thumb_; }
  // The count the badge shows: image_num as a whole number when above 1, else 0 (no badge;
  // a text that is no number counts as 1).
  static int countBadge(const QString& imageNum);

  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PlayTemplate item_;
  QSize size_;
  bool selected_ = false;
  NetImageView* thumb_ = nullptr;
  QWidget* overlay_ = nullptr;
};

// Builds a page's card for a template at a size (logical pixels) with its tap.
using TemplateCardBuilder = std::function<QWidget*(const PlayTemplate&, QSizeF, std::function<void()>)>;
// The shared ToolTemplateCard, marked while its id is `selected`'s.
TemplateCardBuilder templateCardBuilder(Obs<QString>* selected);

struct TemplatePanelOptions {
  TemplateRowMetrics metrics{};  // design units
  double itemHeight = 218;
  double tabRowHeight = 58;
  QStringList leadingTabTitles{};  // titles of the choice's leading tabs (add page: "万能增加")
  std::function<QWidget*()> leadingCard{};  // a card before the templates, made on each rebuild
  std::function<void(int)> onClassTab{};  // a tapped tab's index in the tab controller
  std::function<void(const PlayTemplate&)> onTemplate{};
  std::function<void()> onMore{};  // none: no more button
  TemplateCardBuilder cardBuilder{};  // none: ToolTemplateCard
};

class TemplatePanel : public QWidget {
 public:
  TemplatePanel(TemplateChoice& choice, std::shared_ptr<RowScrollController> row, TemplatePanelOptions options,
                QWidget* parent = nullptr);
  ~TemplatePanel() override;

  // The groups or the tab controller changed.
  void rebuild();
  // The row again (a leading card's content changed).
  void rebuildRow();

  TabBarView* tabBar() const { return tabs_; }
  QAbstractButton* moreButton() const { return more_; }
  QScrollArea* row() const { return row_; }
  QWidget* leadingCard() const { return leading_; }
  QList<QWidget*> cards() const { return cards_; }
  const TemplatePanelOptions& options() const { return options_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  TemplateChoice& choice_;
  std::shared_ptr<RowScrollController> rowScroll_;
  TemplatePanelOptions options_;
  TabBarView* tabs_ = nullptr;
  QAbstractButton* more_ = nullptr;
  QScrollArea* row_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* leading_ = nullptr;
  QList<QWidget*> cards_;
};

// The tile layout of the all-templates sheet: 4 columns over the width less two 16-unit
// margins, or 8 on the wide layout over the width beside the side panels less the margins;
// no spacing; tiles keep the card's aspect. Logical pixels.
struct TemplateTileLayout {
  QSizeF tile;
  int columns = 4;
};
TemplateTileLayout templateTileLayout(QSizeF cardSize, double screenWidth, bool wideLayout, double sideWidth);
// The sheet's opening scroll: H − (sheet − 93 − 33 units) + (ceil(index / columns) − 0.5) ×
// tile − H / 2, within 0 and the extent (an index of -1 counts as row 0).
double templateSheetScrollTarget(double screenHeight, double sheetHeight, int index, int columns, double tileHeight,
                                 double extent);

struct TemplateSheetArgs {
  QStringList titles;  // one per tab of `tabs`
  std::shared_ptr<TabController> tabs;
  int leadingTabs = 0;  // tabs before the groups'
  QList<PlayTemplateGroup> groups;
  TemplateCardBuilder cardBuilder{};  // none: ToolTemplateCard
  QSizeF cardSize{168, 218};          // design units
  Obs<QString>* selectedClassId = nullptr;
  Obs<QString>* selectedTemplateId = nullptr;
  std::function<void(int)> onClass{};  // a tapped tab's index
  std::function<void(const PlayTemplate&)> onTemplate{};  // then the sheet closes
  bool wideLayout = false;  // AppState::isWideLayout
  double sideWidth = 0;     // AppState::contentLeftInset
};

// Every template of a tool, class by class: a drag handle, the class tabs (the page's tab
// controller, so both move together) and a grid of the selected class's templates. 100 ms
// after it opens the grid scrolls to the selected template (400 ms).
class TemplateSheet : public QWidget {
 public:
  explicit TemplateSheet(TemplateSheetArgs args, QWidget* parent = nullptr);
  ~TemplateSheet() override;

  TabBarView* tabBar() const { return tabs_; }
  QScrollArea* gridArea() const { return area_; }
  class MasonryGrid* grid() const { return grid_; }
  const TemplateTileLayout& tileLayout() const { return layout_; }
  // The templates the grid shows.
  const QList<PlayTemplate>& shown() const { return shown_; }
  double sheetHeight() const;
  // The opening scroll's target; none when it did not run (no group for the class).
  std::optional<double> openingTarget() const { return openingTarget_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void fillGrid();
  void place();
  void startOpeningScroll();

  TemplateSheetArgs args_;
  TabBarView* tabs_ = nullptr;
  QScrollArea* area_ = nullptr;
  class MasonryGrid* grid_ = nullptr;
  TemplateTileLayout layout_;
  QList<PlayTemplate> shown_;
  std::optional<double> openingTarget_;
  bool opened_ = false;
  struct Private;
  std::unique_ptr<Private> d;
};

// Opens the sheet with showAppSheet; completes when it closes.
Task<> openTemplateSheet(TemplateSheetArgs args);
