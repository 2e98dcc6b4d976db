#pragma once
// What a page's video box shows while its own video is prepared: a ring of the progress (from
// twelve o'clock, clockwise, over a grey track), 120 units across, with "uploading" under it.
// The page feeds it from its state's progress.

#include <QtWidgets/QWidget>

class ThemedText;

class OwnVideoRing : public QWidget {
 public:
  explicit OwnVideoRing(QWidget* parent = nullptr);

  // 0..1; values outside are held to it.
  void setProgress(double progress);
  double progress() const { return progress_; }
  // The ring's box inside the view.
  QRect ringRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ThemedText* text_ = nullptr;
  double progress_ = 0;
};
