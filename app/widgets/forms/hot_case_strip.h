#pragma once
// The hot examples of the creation forms (painting tabs, video generators): a header with its
// grey note, then one sideways row of cards, 170 x 226 units scaled by 1.2, each the example's
// cover (through NetImageView only), a play mark for a video and its title over a dark band, in
// two lines or one (setTitleLines), ending in an ellipsis. Hidden while there are no examples.
//
//   strip_ = new HotCaseStrip([this]() -> const QList<ExploreItem>& { return state_.hotCases; },
//                             HotCaseStrip::Header::full, kPageColour, [this](int i) { open(i); });
//   strip_->render();  // after every change of the list

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/paint/colors.h"
#include "app/state/works_records.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class HotCaseStrip : public QWidget {
 public:
  // The examples the strip shows at most: a page of them is ten or twenty, nobody scrolls a
  // sideways strip through hundreds, and each card downloads and decodes its cover.
  static constexpr int kMaxCards = 50;
  static constexpr double kCardScale = 1.2;
  static constexpr double kCardWidth = 170, kCardHeight = 226;

  // buildSectionHeader or buildSectionHeaderSimple.
  enum class Header { full, simple };
  using Source = std::function<const QList<ExploreItem>&()>;

  // `pageColour`: the background the rounded corners of the cards stand on.
  HotCaseStrip(Source items, Header header, ColorPair pageColour, std::function<void(int index)> onTap,
               QWidget* parent = nullptr);
  // The lines a card's title takes at most (1 or 2, the default); set before render().
  void setTitleLines(int lines) { titleLines_ = lines < 2 ? 1 : 2; }
  void render();
  int cardCount() const { return int(cards_.size()); }
  QWidget* card(int i) const;

 private:
  Source items_;
  ColorPair pageColour_;
  std::function<void(int)> onTap_;
  int titleLines_ = 2;
  QLabel* desc_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QList<QAbstractButton*> cards_;
  QStringList shownIds_;
};
