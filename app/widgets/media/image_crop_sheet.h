#pragma once
// The picture crop sheet: a full-height page in a bottom sheet that cuts a newly picked
// picture to one of a tool's aspect ratios before it is uploaded.
//
//   co_await showImageCropSheet(LocalFile::picked(path),
//       [](QString ratio, std::optional<QByteArray> jpeg) -> Task<std::optional<bool>> {...},
//       []() -> Task<std::optional<LocalFile>> { co_return co_await pickImage(); },
//       config.crop);
//
// It never deletes the user's own picture: only a file inside the app's temporary folder
// (an earlier crop, a download) goes when it is replaced or cut.

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/media/image_ops.h"
#include "app/media/local_file.h"
#include "app/media/media_hooks.h"
#include "app/state/image_cropper_state.h"

class AppBar;
class ImageCropEditor;
class QAbstractButton;
class QHBoxLayout;

class ImageCropSheet : public QWidget {
 public:
  struct Args {
    LocalFile picture;
    QStringList ratios;
    PickAgainAction changePicture;
    CropDoneAction cropDone;
    int sizeLimit = 1024;
  };

  explicit ImageCropSheet(Args args, QWidget* parent = nullptr);
  ~ImageCropSheet() override;

  ImageCropperState& state() { return state_; }
  ImageCropEditor* editor() const { return editor_; }
  AppBar* appBar() const { return appBar_; }
  // The reset action in the bar while reset is visible, else nullptr.
  QAbstractButton* resetButton() const { return reset_; }
  QAbstractButton* changeButton() const { return change_; }
  QAbstractButton* confirmButton() const { return confirm_; }
  QList<QAbstractButton*> ratioTiles() const { return tiles_; }
  // A crop is being cut.
  bool isCropping() const { return cropping_; }

  // The tile frame of a ratio text in screen units, and its label.
  static QSizeF ratioFrameSize(const QString& ratio);
  static QString ratioLabel(const QString& ratio);

  void applyRatio(const QString& ratio);
  Task<> selectRatio(const QString& ratio);  // a tap on a tile
  // Shows another picture (the current one goes when it is the app's own temporary file);
  // completes once it is decoded.
  Task<> setPicture(LocalFile file);
  // Completes after the frame that shows the reset crop.
  Task<> resetCrop();
  Task<> changePicture();
  Task<> confirmCrop();
  void updateResetVisible();
  bool isInitialRect(const QRectF& rect) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void rebuild();
  void rebuildTiles();
  void rebuildBar();
  void onCropEdited();
  void deleteTempImage();
  void closeSheet();

  Args args_;
  quint64 route_ = 0;
  quint64 pictureGeneration_ = 0;
  ImageCropperState state_;
  std::optional<LocalFile> current_;
  bool cropping_ = false;
  bool closed_ = false;
  std::function<void()> closeLoading_;  // the loading overlay a confirm put up
  QWidget* barHolder_ = nullptr;
  AppBar* appBar_ = nullptr;
  QAbstractButton* reset_ = nullptr;
  ImageCropEditor* editor_ = nullptr;
  QWidget* tileRow_ = nullptr;
  QHBoxLayout* tileLayout_ = nullptr;
  QList<QAbstractButton*> tiles_;
  QAbstractButton* change_ = nullptr;
  QAbstractButton* confirm_ = nullptr;
};

// Opens the sheet (full height, slid up on the curve (0.4, 0, 0.2, 1)) and completes when it
// closes.
// `sizeLimit` caps the crop's shorter side (jpegSideLimitFor a page's minimum side).
Task<> showImageCropSheet(LocalFile picture, CropDoneAction onCropDone, PickAgainAction onPickAgain,
                          QStringList ratios, int sizeLimit = kJpegSideLimit);
