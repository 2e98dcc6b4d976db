#pragma once
// The edit-prompt sheet of style 4: the full-body photo, a large field for the change
// request (line breaks removed, cut at the maximum without splitting a character pair), the
// counter, a clear button and "立即制作", which closes the sheet with the text.
//
//   std::optional<QString> request = co_await showEditPromptSheet(state.fullBodyImage.get(), 50);

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/media/picked_image.h"

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class WideButton;

class EditPromptSheet : public QWidget {
 public:
  static constexpr int kDefaultMaxLength = 400;
  static const QString& hint();

  EditPromptSheet(PickedImage picture, int maxLength, QWidget* parent = nullptr);
  ~EditPromptSheet() override;

  QPlainTextEdit* field() const { return field_; }
  QAbstractButton* clearButton() const { return clear_; }
  WideButton* makeButton() const { return make_; }
  int count() const { return count_; }
  int maxLength() const { return max_; }
  QString counterText() const;
  QString text() const;
  // Pastes `text` at the cursor, as the field's paste does (tests and the menu).
  void insertPasted(const QString& text);

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void edited();
  void place();
  void scrollFieldIntoView();

  PickedImage picture_;
  int max_;
  int count_ = 0;
  QString previous_;
  bool syncing_ = false;
  QScrollArea* area_ = nullptr;
  QWidget* content_ = nullptr;
  class EditPromptPicture* pictureView_ = nullptr;
  QWidget* box_ = nullptr;
  QLabel* label_ = nullptr;
  QPlainTextEdit* field_ = nullptr;
  QLabel* counter_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  WideButton* make_ = nullptr;
  struct Private;
  std::unique_ptr<Private> d;
};

// Opens the sheet; the text on "立即制作", none when it was closed another way.
Task<std::optional<QString>> showEditPromptSheet(PickedImage picture, int maxLength);
