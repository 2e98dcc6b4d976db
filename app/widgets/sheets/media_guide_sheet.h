#pragma once
// The sheets shown before a person's picture or video is picked: a good example with four
// ticked tips, four bad examples with their crosses, and one green button that closes the
// sheet with the gallery source; closed any other way it gives nothing. One family, a member
// per use (the content row below); no camera button.
//
//   const std::optional<ImageSource> source = co_await showOralImagePickSheet();

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <optional>

#include "app/core/task.h"
#include "app/media/permissions.h"

class NetImageView;
class QPushButton;
class ThemedText;

inline const QString kMediaGuideGallery = QStringLiteral("gallery");

struct MediaGuideContent {
  QString keyPrefix;  // title key; + "_correct", "_error", "_correct_tips_N", "_error_tips_N"
  QString correctPicture;
  QStringList wrongPictures;  // four
  QString buttonKey;
  // Members whose guide says its texts literally (the try-on guides): the sheet's title, the
  // key prefix of the two section titles, and the tips (as many good ones as given).
  QString title{};
  QString headingPrefix{};
  QStringList correctTexts{};
  QStringList wrongTexts{};
};
MediaGuideContent oralImageGuideContent();
MediaGuideContent oralVideoGuideContent();
// The try-on tools' guides: a full-body photo and an outfit photo.
MediaGuideContent fullBodyGuideContent();
MediaGuideContent outfitGuideContent();

class MediaGuideSheet : public QWidget {
 public:
  explicit MediaGuideSheet(MediaGuideContent content, QWidget* parent = nullptr);

  QPushButton* selectButton() const { return button_; }
  const MediaGuideContent& content() const { return content_; }
  int correctTipCount() const { return int(correctTips_.size()); }
  ThemedText* correctTip(int i) const { return correctTips_[i]; }
  ThemedText* wrongTip(int i) const { return wrongTips_[i]; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;

  MediaGuideContent content_;
  ThemedText* correctHeading_;
  ThemedText* wrongHeading_;
  NetImageView* correct_;
  QList<QWidget*> ticks_;
  QList<ThemedText*> correctTips_;
  NetImageView* wrong_[4];
  QWidget* crosses_[4];
  ThemedText* wrongTips_[4];
  QPushButton* button_;
};

class OralImagePickSheet : public MediaGuideSheet {
 public:
  explicit OralImagePickSheet(QWidget* parent = nullptr) : MediaGuideSheet(oralImageGuideContent(), parent) {}
};
class OralVideoPickSheet : public MediaGuideSheet {
 public:
  explicit OralVideoPickSheet(QWidget* parent = nullptr) : MediaGuideSheet(oralVideoGuideContent(), parent) {}
};

// The sheet under its title key; the gallery from its button, nothing when dismissed.
Task<std::optional<ImageSource>> showMediaGuideSheet(MediaGuideSheet* sheet);
Task<std::optional<ImageSource>> showOralImagePickSheet();
Task<std::optional<ImageSource>> showOralVideoPickSheet();
// The try-on guides under their titles ("上传全身照建议", "上传穿搭建议").
Task<std::optional<ImageSource>> showFullBodyPhotoGuide();
Task<std::optional<ImageSource>> showOutfitPhotoGuide();
