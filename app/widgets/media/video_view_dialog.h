#pragma once
// The full-screen view of one video that the works pages open: the video plays at once on
// black, with a close button and, when the opener allows it, a save button.

#include <QtWidgets/QWidget>
#include <functional>

class MediaActionButton;
class VideoPreview;

class VideoViewDialog : public QWidget {
 public:
  // `url` is a text from the back end (a web address or an "assets/" path).
  VideoViewDialog(QString url, std::function<void(const QString&)> onSave = {}, QWidget* parent = nullptr);

  const QString& url() const { return url_; }
  VideoPreview* preview() const { return preview_; }  // nullptr for an empty address
  MediaActionButton* saveButton() const { return save_; }
  MediaActionButton* closeButton() const { return close_; }
  // The app bar's height (transparent, and its leading place empty).
  static int barHeight();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString url_;
  std::function<void(const QString&)> onSave_;
  VideoPreview* preview_ = nullptr;
  MediaActionButton* save_ = nullptr;
  MediaActionButton* close_ = nullptr;
};

// Opens the dialog as a route over the page area and returns at once.
void showVideoViewDialog(const QString& url, std::function<void(const QString&)> onSave = {});

// The full-screen viewer of the works pages: a dialog route over a clear barrier whose content
// grows from the centre (ease-in-out). With `allowSave` its save button runs saveVideo on the
// address. Returns at once.
void showVideoView(const QString& url, bool allowSave = false);
