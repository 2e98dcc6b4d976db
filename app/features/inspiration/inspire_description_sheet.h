#pragma once
// The description sheet of an inspiration detail page: from the bottom of the window, the
// item's label and, in a scroll area three fifths of the window high, what the item was made
// from, read from its `params` by module (pictures with their roles, the prompt or text, the
// song's style, prompt and lyrics with a copy chip, the lip-sync picture and video, the Xingtu
// task of an activity item). Addresses from `params` reach the pictures, the viewers and the
// video preview only through their remote entries.

#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/state/works_records.h"

class QScrollArea;

// What the sheet's views do beyond themselves.
struct InspireSheetHooks {
  // The page's pause with leave set: before the picture viewer or the Xingtu task opens.
  std::function<void()> pauseLeaving;
};

// The content area's view for an item: the song view for an audio item (from `music`, the
// page's parsed song), otherwise the view of the item's `type`; null when there is nothing to
// show (empty `params`, an unknown type, or a view whose fields are all empty).
QWidget* buildInspireSheetContent(const ExploreItem& item, const std::optional<MusicWorksInfo>& music,
                                  const InspireSheetHooks& hooks);

// Every backslash-n pair of stored lyrics as a line break.
QString inspireLyricsText(const QString& lyrics);

class InspireDescriptionSheet : public QWidget {
 public:
  // Design units.
  static constexpr double kTopSpace = 38;
  static constexpr double kLabelSpace = 10;
  static constexpr double kLabelFont = 34;
  static constexpr double kContentGap = 24;
  static constexpr double kContentSide = 34;
  static constexpr double kWideCorner = 30;
  static constexpr double kNarrowCorner = 60;
  static constexpr double kCloseInset = 48;
  static constexpr double kCloseSize = 45;

  // `windowSize`: the window the sheet covers (the content area is 3/5 of its height).
  InspireDescriptionSheet(const ExploreItem& item, const std::optional<MusicWorksInfo>& music,
                          InspireSheetHooks hooks, QSize windowSize, bool wideLayout,
                          std::function<void()> close, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }  // null when there is nothing to show
  QScrollArea* contentArea() const { return area_; }
  QWidget* closeButton() const { return close_; }
  double cornerRadius() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void place();
  double labelHeight() const;

  QString label_;
  QSize window_;
  bool wide_ = true;
  QWidget* labelView_ = nullptr;
  QScrollArea* area_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* close_ = nullptr;
};
