#pragma once
// "/xingtuTaskDetail": one Xingtu task over its own picture, blurred and darkened: the header
// card (picture, name, period, labels, commission and settlement figures, the ended stamp),
// the rule sections and the user's works for the task, and the bottom bar with create and
// release.

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <memory>

#include "app/core/page.h"

class FrostedPanel;
class NetImageView;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class VideoWorkCard;
class XingtuTaskDetailLogic;
struct XingtuTask;

namespace xingtu_detail {
class HeaderCard;
}

class XingtuTaskDetailPage : public Page {
 public:
  explicit XingtuTaskDetailPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~XingtuTaskDetailPage() override;

  const std::shared_ptr<XingtuTaskDetailLogic>& logic() const { return logic_; }
  const QString& tag() const { return tag_; }
  NetImageView* backdrop() const { return backdrop_; }
  FrostedPanel* frost() const { return frost_; }
  QWidget* headerCard() const;
  QWidget* sectionsCard() const { return sections_; }
  // The rule section titles shown, in order.
  QStringList sectionTitles() const;
  const QList<VideoWorkCard*>& workCards() const { return workCards_; }
  QAbstractButton* createButton() const { return create_; }
  QAbstractButton* releaseButton() const { return release_; }
  QWidget* loadingIndicator() const { return loading_; }
  // The stamp's rectangle in the header card (empty while the task runs).
  QRect stampRect() const;
  // The figure blocks in the header card (empty rectangles for blocks not shown) and whether
  // the divider shows.
  QRect commissionBlock() const;
  QRect settlementBlock() const;
  bool dividerShown() const;

  void openCreateDialog();
  void openWork(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildUi();
  void render();
  void renderSections();
  void layoutBackdrop();

  std::shared_ptr<XingtuTaskDetailLogic> logic_;
  QString tag_;
  NetImageView* backdrop_ = nullptr;
  FrostedPanel* frost_ = nullptr;
  QWidget* appBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  xingtu_detail::HeaderCard* header_ = nullptr;
  QWidget* sections_ = nullptr;
  QList<VideoWorkCard*> workCards_;
  QStringList titles_;
  QWidget* bottomBar_ = nullptr;
  QWidget* loading_ = nullptr;
  QAbstractButton* create_ = nullptr;
  QAbstractButton* release_ = nullptr;
  QString shownTask_;
  QString shownSections_;
};
