#pragma once
// The thumbnail of the picture attached to the chat input, above the field: the local file,
// the uploaded picture over it, and the upload's state: a dimmed layer with a turning mark
// and the percentage while uploading, the failure text after a failure, and a remove button
// whenever no upload runs.

#include <QtWidgets/QWidget>

#include "app/state/chat_state.h"

class QLabel;
class QPushButton;
class PictureView;
class NetImageView;

class ChatImagePreview : public QWidget {
 public:
  explicit ChatImagePreview(QWidget* parent = nullptr);

  // Shows `image` in `status` with `progress` (0..1).
  void present(const PickedImage& image, ChatImageStatus status, double progress);
  // Called by the remove button.
  void onRemove(std::function<void()> fn) { remove_ = std::move(fn); }

  QPushButton* removeButton() const { return removeButton_; }
  QWidget* uploadingLayer() const { return uploading_; }
  QWidget* failedLayer() const { return failed_; }
  QLabel* percentLabel() const { return percent_; }
  QLabel* failedLabel() const { return failedText_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PictureView* local_;
  NetImageView* remote_;
  QWidget* uploading_;
  QLabel* percent_;
  QWidget* failed_;
  QLabel* failedText_;
  QPushButton* removeButton_;
  std::function<void()> remove_;
};
