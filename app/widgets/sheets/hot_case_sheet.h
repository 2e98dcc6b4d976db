#pragma once
// The example preview sheet: what one hot example was made with (its input pictures and
// prompt), its result (a video or a picture) and the button "去试试" that hands the
// example's settings back to the page.
//
//   std::optional<QJsonObject> params = co_await showHotCaseSheet(item);
//   if (params) applyRenewData(PaintImage2ImagePostData::fromJson(*params));

#include <QtCore/QJsonObject>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <optional>

#include "app/core/task.h"
#include "app/state/works_records.h"

class QAbstractButton;
class VideoPlayerController;
class VideoPreview;

// The size of an example's media box for a display height (all in design units): width =
// height / ratio, ratio = h / w of the item's `image_size` ("[w, h]"), 1.56 when unknown;
// at most 300 wide (the height then follows the ratio).
QSizeF exampleCardSize(const ExploreItem& item, double height);

class HotCaseSheet : public QWidget {
 public:
  // What the example was made with, read from its settings by its module type.
  struct InputSummary {
    QString pictureCount;
    QString firstPicture;
    QString secondPicture;
    QString prompt;
    // The addresses shown: both for a count of "2" (each when not empty), else the first.
    QStringList shownPictures() const;
  };
  static InputSummary inputSummaryFor(const QString& type, const QJsonObject& settings);

  explicit HotCaseSheet(ExploreItem item, QWidget* parent = nullptr);
  ~HotCaseSheet() override;

  const ExploreItem& item() const { return item_; }
  // Decoded `params` when `use_params` is "1" and `params` is a non-empty JSON object.
  const std::optional<QJsonObject>& settings() const { return settings_; }
  InputSummary inputSummary() const;

  QAbstractButton* makeSameButton() const { return button_; }
  VideoPreview* videoPreview() const { return video_; }
  VideoPlayerController* videoController() const { return controller_; }
  // The sheet's content width for a given width: at most 1024 design units.
  static double contentWidthFor(double width);

  // "去试试": closes the sheet with the settings, or with nothing.
  void makeSame();
  // A tap on an input picture: pauses the example's video, then previews the picture.
  void openInputPicture(const QString& url);
  void onVideoControllerReady(VideoPlayerController* controller);

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void placeButton();

  ExploreItem item_;
  std::optional<QJsonObject> settings_;
  QWidget* column_ = nullptr;
  QAbstractButton* button_ = nullptr;
  VideoPreview* video_ = nullptr;
  VideoPlayerController* controller_ = nullptr;
};

// Opens the sheet (dismissible, draggable, no title) and completes with the example's
// settings after "去试试", or with nothing (no reusable settings, or dismissed).
Task<std::optional<QJsonObject>> showHotCaseSheet(const ExploreItem& item);
