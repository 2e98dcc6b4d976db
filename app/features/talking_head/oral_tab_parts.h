#pragma once
// The parts both talking-head creation tabs show: the upload box (ring while uploading, add
// icon with the placeholder, or the picked medium with its close mark; a video through the
// video preview, neither playing by itself nor looping), a history thumb (a picture or a
// video's cover), and the voice-source card with its "上次使用" badge.

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/state/oral_create_state.h"

class AnimationController;
class VideoPreview;

class OralUploadBox : public QWidget {
 public:
  enum class Mode { empty, uploading, picked };
  struct Actions {
    std::function<void()> onAdd;
    std::function<void()> onPreview;
    std::function<void()> onClear;
  };
  explicit OralUploadBox(Actions actions, QWidget* parent = nullptr);
  ~OralUploadBox() override;

  // The picked medium is a video file: it shows in a video preview.
  void setVideoMode(bool video) { video_ = video; }
  // The picked video's size, so its preview fits the box; empty: the box's own shape.
  void setMediaSize(QSizeF size) { mediaSize_ = size; }

  // The box shows `file` when `address` is set, the ring while uploading, else the add icon.
  void show(bool uploading, double progress, const QString& address, const QString& file, const QString& placeholder,
            const QString& uploadingText);
  Mode mode() const { return mode_; }
  double progress() const { return progress_; }
  QString placeholder() const { return placeholder_; }
  QRect closeRect() const;
  void tapAt(QPoint pos);
  VideoPreview* videoPreview() const { return preview_; }
  QWidget* closeMark() const { return closeMark_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showVideo();
  void placeChildren();

  Actions actions_;
  bool video_ = false;
  QSizeF mediaSize_;
  QSize previewFor_;  // the box size the preview was made for
  VideoPreview* preview_ = nullptr;
  QWidget* closeMark_ = nullptr;
  Mode mode_ = Mode::empty;
  double progress_ = 0;
  QString file_;
  QImage image_;
  QString placeholder_;
  QString uploadingText_;
};

class OralHistoryThumb : public QWidget {
 public:
  OralHistoryThumb(std::function<void()> onTap, std::function<void()> onRemove, QWidget* parent = nullptr);
  ~OralHistoryThumb() override;

  void show(const PickedImage& entry, bool selected);
  // A video shows its cover; the remove mark needs one.
  void show(const PickedVideo& entry, bool selected);
  bool isSelected() const { return selected_; }
  bool isLoading() const { return address_.isEmpty(); }
  bool isRemovable() const { return removable_; }
  const QString& picturePath() const { return picturePath_; }
  QRect removeRect() const;
  void tapAt(QPoint pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  std::function<void()> onRemove_;
  void showEntry(const QString& address, const QString& picture, bool removable, bool selected);

  QString address_;
  QString picturePath_;
  bool removable_ = false;
  QImage image_;
  QString loadedPath_;
  bool selected_ = false;
  std::unique_ptr<AnimationController> loading_;  // one cycle every 2.2 s while it has no address
};

class VoiceSourceCard : public QWidget {
 public:
  VoiceSourceCard(VoiceSourceOption option, std::function<void()> onTap, QWidget* parent = nullptr);
  const VoiceSourceOption& option() const { return option_; }
  void setLast(bool last);
  bool isLast() const { return last_; }
  void tap() { if (onTap_) onTap_(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  VoiceSourceOption option_;
  std::function<void()> onTap_;
  bool last_ = false;
};
