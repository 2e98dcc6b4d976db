#pragma once
// Shows one tool answer from its WriterStream: a turning loading mark while waiting, then the
// answer as markdown, or, for a picture answer with a web address, the picture (a tap opens
// the full-screen viewer). It never calls the back end.

#include <QtCore/QSize>
#include <QtWidgets/QWidget>
#include <memory>

class WriterStream;
class MarkdownView;
class NetImageView;

class WriterAnswerView : public QWidget {
 public:
  explicit WriterAnswerView(std::shared_ptr<WriterStream> stream, QWidget* parent = nullptr);
  ~WriterAnswerView() override;

  const std::shared_ptr<WriterStream>& stream() const { return stream_; }
  // Redraws from the stream's state (the owner calls it after filling a stored answer).
  void refresh();

  // What is shown (tests and probes).
  bool showsLoading() const;
  MarkdownView* markdown() const { return markdown_; }
  NetImageView* picture() const { return picture_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showText();
  void clearBody();
  // A picture has no height of its own in the column: it takes the view's width at its
  // picture's ratio (a square until the picture's size is known).
  void sizePicture();

  std::shared_ptr<WriterStream> stream_;
  QWidget* loading_ = nullptr;
  MarkdownView* markdown_ = nullptr;
  NetImageView* picture_ = nullptr;
  QSize pictureSize_;
};
