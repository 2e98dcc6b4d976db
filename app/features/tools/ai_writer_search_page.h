#pragma once
// "/toolSearch": the back arrow and the search box on top; below it the suggestions (the last
// words searched with a button that forgets them, and the back end's hot words, as chips) or,
// once a search ran, its results as a grid of tool cards that loads the next page when pulled
// up, or the empty-search picture.

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <memory>

#include "app/core/page.h"

class AiWriterSearchLogic;
class AppLogic;
class MasonryGrid;
class QAbstractButton;
class QLineEdit;
class QStackedLayout;
class RefreshList;
class ToolCard;

class AiWriterSearchPage : public Page {
 public:
  // Design units.
  static constexpr double kSideInset = 40;
  static constexpr double kTopInset = 42;
  static constexpr double kBottomInset = 60;
  static constexpr double kColumnGap = 28;
  static constexpr double kRowGap = 30;
  static constexpr double kChipMaxWidth = 300;

  explicit AiWriterSearchPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiWriterSearchPage() override;

  const std::shared_ptr<AiWriterSearchLogic>& logic() const { return logic_; }
  QLineEdit* field() const { return field_; }
  QAbstractButton* backButton() const { return back_; }
  QAbstractButton* clearButton() const { return clear_; }
  QAbstractButton* trashButton() const { return trash_; }
  QWidget* historySection() const { return history_; }
  QWidget* hotSection() const { return hot_; }
  QList<QAbstractButton*> historyChips() const;
  QList<QAbstractButton*> hotChips() const;
  QWidget* emptyResults() const { return empty_; }
  RefreshList* resultList() const { return list_; }
  MasonryGrid* resultGrid() const { return grid_; }
  ToolCard* cardAt(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void buildUi();
  QWidget* buildTopBar();
  void render();
  void fillChips(QWidget* box, const QStringList& words, QStringList& shown);
  void onBack();

  std::shared_ptr<AiWriterSearchLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  QLineEdit* field_ = nullptr;
  QAbstractButton* back_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  QAbstractButton* trash_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QWidget* suggestions_ = nullptr;
  QWidget* history_ = nullptr;
  QWidget* historyChips_ = nullptr;
  QWidget* hot_ = nullptr;
  QWidget* hotChips_ = nullptr;
  QWidget* results_ = nullptr;
  QWidget* empty_ = nullptr;
  RefreshList* list_ = nullptr;
  MasonryGrid* grid_ = nullptr;
  QStringList shownHistory_;
  QStringList shownHot_;
  int shownResults_ = -1;
};

void installAiWriterSearchPage();
