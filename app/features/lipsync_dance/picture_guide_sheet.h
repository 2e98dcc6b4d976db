#pragma once
// The sheet shown before the photo of a dance from a template is picked: an example of a
// suitable photo with four short rules, and one button that picks from the gallery. It closes
// with "gallery" from that button; any other way it closes gives nothing.
//
//   const QVariant source = co_await MiSheet::show(new PictureGuideSheet, {.title = ...});

#include <QtWidgets/QWidget>

class NetImageView;
class QPushButton;
class ThemedText;

inline const QString kPictureGuideGallery = QStringLiteral("gallery");

class PictureGuideSheet : public QWidget {
 public:
  explicit PictureGuideSheet(QWidget* parent = nullptr);

  QPushButton* galleryButton() const { return button_; }
  NetImageView* examplePicture() const { return picture_; }
  ThemedText* heading() const { return heading_; }
  // The badge of rule line `i` (0 to 3).
  QWidget* badge(int i) const { return badges_[i]; }
  ThemedText* rule(int i) const { return rules_[i]; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place(int width);

  NetImageView* picture_;
  ThemedText* heading_;
  QWidget* badges_[4];
  ThemedText* rules_[4];
  QPushButton* button_;
};
