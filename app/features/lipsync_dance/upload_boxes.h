#pragma once
// The upload column of the own-media pages (a title, tips, a box, and a labelled strip of
// examples) with its two boxes: the video box (add box, the ring while the video is prepared,
// the local preview, a remove button) and the picture box (add box, the local or remote
// picture, remove and preview buttons). Sizes and colours come from an UploadBoxLook, so the
// custom dance tab shows the same parts in its own look.
//
//   auto* box = new VideoUploadBox(look, {.onAdd = add, .onRemove = remove});
//   auto* column = new UploadColumn(look, title, tips, box, demoLabel);
//   column->setExamples(covers, [](int i) { ... });
//   box->show(state.pickedVideo.get(), state.uploading.get(), state.progress.get());
//
// Addresses from the back end show only through the remote picture entry; files the program
// prepared show through the local one.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/media/picked_image.h"
#include "app/media/picked_video.h"
#include "app/paint/colors.h"

class NetImageView;
class OwnVideoRing;
class PictureView;
class QScrollArea;
class ThemedText;
class VideoPreview;

struct UploadBoxLook {
  // Every box size below is in design units and multiplied by `scale`.
  double scale = 1.2;
  double addSide = 300;
  double filledWidth = 300;
  double filledHeight = 400;
  double thumbWidth = 68;
  double thumbHeight = 90;
  double radius = 16;
  double buttonSide = 48;
  ColorPair boxFill{argb(0xFFF5F6F8), argb(0xFF1F1F22)};
  ColorPair dash{argb(0xFFC9CDD4), argb(0xFF5A5A60)};
  ColorPair plus{argb(0xFF86909C), argb(0xFF9A9AA2)};
  ColorPair title{argb(0xFF222222), argb(0xFFEEEEEE)};
  ColorPair tips{argb(0xFF86909C), argb(0xFF8A8A90)};
  double titleSp = 30;
  double tipsSp = 24;
  // The add box: a dashed frame over the fill, or a solid frame in the dash colour.
  bool dashed = true;
  double plusSide = 64;
  // The picture's preview button: at the bottom right corner, or in the middle.
  bool previewCentred = false;
};

// A demo picture with a play badge in its middle, as one button (the picture and the badge let
// taps through); a tap plays the demo clip.
class UploadDemo final : public QAbstractButton {
 public:
  // `radius` in logical pixels, `badgeSu` in design units; the picture is a remote entry (web
  // or assets/).
  UploadDemo(double radius, double badgeSu, QWidget* parent = nullptr);
  NetImageView* cover() const { return cover_; }
  QWidget* badge() const { return badge_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  NetImageView* cover_ = nullptr;
  QWidget* badge_ = nullptr;
  double badgeSu_;
};

// The dashed box with a plus sign; a tap adds.
class UploadAddBox : public QAbstractButton {
 public:
  UploadAddBox(const UploadBoxLook& look, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UploadBoxLook look_;
};

// A round button drawing one built-in picture (remove, preview).
class UploadRoundButton : public QAbstractButton {
 public:
  UploadRoundButton(QString purpose, double sidePx, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString purpose_;
  double side_;
};

struct UploadBoxActions {
  std::function<void()> onAdd;
  std::function<void()> onRemove;
  std::function<void()> onPreview;  // the picture box only
};

class VideoUploadBox : public QWidget {
 public:
  enum class Shows { add, ring, preview, cover };

  VideoUploadBox(const UploadBoxLook& look, UploadBoxActions actions, QWidget* parent = nullptr);

  // While uploading only the ring shows, so neither a pick nor a removal can start.
  void show(const PickedVideo& video, bool uploading, double progress);
  Shows shows() const { return shows_; }
  UploadAddBox* addBox() const { return add_; }
  OwnVideoRing* ring() const { return ring_; }
  VideoPreview* preview() const { return preview_; }
  PictureView* cover() const { return cover_; }
  UploadRoundButton* removeButton() const { return remove_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  UploadBoxLook look_;
  UploadBoxActions actions_;
  Shows shows_ = Shows::add;
  QString previewPath_;
  UploadAddBox* add_ = nullptr;
  OwnVideoRing* ring_ = nullptr;
  VideoPreview* preview_ = nullptr;
  PictureView* cover_ = nullptr;
  UploadRoundButton* remove_ = nullptr;
};

class PictureUploadBox : public QWidget {
 public:
  PictureUploadBox(const UploadBoxLook& look, UploadBoxActions actions, QWidget* parent = nullptr);

  void show(const PickedImage& picture);
  bool hasPicture() const { return has_; }
  UploadAddBox* addBox() const { return add_; }
  PictureView* picture() const { return picture_; }
  UploadRoundButton* removeButton() const { return remove_; }
  UploadRoundButton* previewButton() const { return preview_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  UploadBoxLook look_;
  UploadBoxActions actions_;
  bool has_ = false;
  UploadAddBox* add_ = nullptr;
  PictureView* picture_ = nullptr;
  UploadRoundButton* remove_ = nullptr;
  UploadRoundButton* preview_ = nullptr;
};

// Title, tips, the box, and (when there are examples) a label over a sideways strip of
// example thumbnails, every one a remote picture.
class UploadColumn : public QWidget {
 public:
  UploadColumn(const UploadBoxLook& look, const QString& title, const QString& tips, QWidget* box,
               const QString& examplesLabel, QWidget* parent = nullptr);

  void setExamples(const QStringList& pictures, std::function<void(int)> onTap);
  int exampleCount() const { return thumbs_.size(); }
  QAbstractButton* exampleButton(int index) const;
  QWidget* box() const { return box_; }
  int heightFor(int width) const;
  // Places the parts again, for a box whose size changed with what it shows.
  void relayout() { place(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  UploadBoxLook look_;
  ThemedText* title_ = nullptr;
  ThemedText* tips_ = nullptr;
  QWidget* box_ = nullptr;
  ThemedText* label_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QWidget* row_ = nullptr;
  QList<QAbstractButton*> thumbs_;
  std::function<void(int)> onTap_;
};
