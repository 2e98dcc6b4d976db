#pragma once
// The once-a-day example dialog of the text-to-video page: one example card, or a carousel of
// cards with page dots when there are two or more. A card plays its example at once (no loop)
// over the example's cover; its button closes the dialog and then hands the example on.
// One example dialog at a time: a new one closes the one open.
//
//   auto close = showExampleDialog(examples, [weak](const ExampleWork& e) { ... });

#include <QtCore/QList>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/state/storyboard_records.h"

class Carousel;
class QAbstractButton;
class VideoPreview;

using ExampleChoice = std::function<void(const ExampleWork&)>;

class ExampleDialog : public QWidget {
 public:
  // Card sizes in design units.
  static constexpr double kVideoWidth = 375;
  static constexpr double kVideoHeight = 508;
  static constexpr double kPad = 30;
  static constexpr double kTitleHeight = 50;
  static constexpr double kGap = 20;
  static constexpr double kButtonHeight = 88;
  static constexpr double kRadius = 30;
  static constexpr double kDotsHeight = 56;
  static constexpr double kCardWidth = kVideoWidth + 2 * kPad;
  static constexpr double kCardHeight = kPad + kTitleHeight + kGap + kVideoHeight + kPad + kButtonHeight + kPad;

  ExampleDialog(QList<ExampleWork> examples, ExampleChoice onChoose, QWidget* parent = nullptr);

  const QList<ExampleWork>& examples() const { return examples_; }
  // nullptr for a single example.
  Carousel* carousel() const { return carousel_; }
  QWidget* card(int index) const { return cards_.value(index); }
  VideoPreview* preview(int index) const { return previews_.value(index); }
  QAbstractButton* chooseButton(int index) const { return buttons_.value(index); }
  QAbstractButton* closeButton(int index) const { return closers_.value(index); }
  // The card of the example on show.
  int currentIndex() const;

 private:
  QWidget* buildCard(int index, QWidget* parent);
  void choose(int index);

  QList<ExampleWork> examples_;
  ExampleChoice onChoose_;
  Carousel* carousel_ = nullptr;
  QList<QWidget*> cards_;
  QList<VideoPreview*> previews_;
  QList<QAbstractButton*> buttons_;
  QList<QAbstractButton*> closers_;
};

// Opens the dialog over the window (nothing for an empty list) and returns its close
// function, safe to call at any time and more than once.
std::function<void()> showExampleDialog(const QList<ExampleWork>& examples, ExampleChoice onChoose);
// The examples of the last dialog; they stay after it closes.
const QList<ExampleWork>& exampleDialogList();
// The dialog open now, or nullptr.
ExampleDialog* openExampleDialog();
