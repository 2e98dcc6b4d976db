#pragma once
// What the storyboard's selection sheets share: the cancel and confirm buttons (100 units,
// rounded, bold 30), the round play control of a list row, and the one-decimal text of a
// slider value.

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <functional>

class QHBoxLayout;
class QImage;
class QSize;

// The sample frame behind captions and backgrounds, landscape or portrait (a gradient when the
// assets folder has none).
QImage subtitleSample(bool wide);
// `image` scaled to cover `size`, centred and cropped.
QImage coverImage(const QImage& image, QSize size);

// A value with one decimal, halves away from zero: 1.25 gives "1.3", 0.6 gives "0.6".
QString oneDecimalText(double value);
// A number text as a level; empty or no number counts 1.
double levelOf(const QString& text);

class StoryboardSheetButton : public QAbstractButton {
 public:
  enum class Kind { primary, secondary };
  StoryboardSheetButton(const QString& text, Kind kind, QWidget* parent = nullptr);
  Kind kind() const { return kind_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
};

// `button` as wide as its row up to 1024 units, centred in a wider one; it never widens the
// sheet it stands in.
QHBoxLayout* centredFullWidth(QWidget* button);

// Cancel (secondary) and confirm (primary), 30 units apart, equal widths.
QHBoxLayout* buildSheetButtonsRow(QWidget* owner, std::function<void()> onCancel, std::function<void()> onConfirm);

// The round play control: grey with a play mark, blue with a pause mark while playing, or
// a grey turning arc while loading.
class PlayDisc : public QAbstractButton {
 public:
  enum class Look { play, pause, loading };
  explicit PlayDisc(QWidget* parent = nullptr);
  void setLook(Look look);
  Look look() const { return look_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_ = Look::play;
};
