#pragma once
// The body of a bottom sheet in which the user types one short line and confirms it: a field
// with its counter, and a confirm button that is enabled while the field holds text. The sheet
// knows nothing of its use: the confirm callback gets the text and a function that closes the
// sheet, and decides whether to call it.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/obs.h"

class CreateButton;
class QLabel;
class QLineEdit;

class MusicTextInputSheet : public QWidget {
 public:
  using Confirm = std::function<void(const QString& text, std::function<void()> close)>;
  static constexpr double kMaxHeightUnits = 1020;

  MusicTextInputSheet(int maxLength, QString buttonTitle, Confirm confirm, QWidget* parent = nullptr);
  ~MusicTextInputSheet() override;

  QLineEdit* edit() const { return edit_; }
  QLabel* counter() const { return counter_; }
  CreateButton* confirmButton() const { return button_; }
  const QString& text() const { return text_.get(); }
  void confirm();

  QSize sizeHint() const override;

 private:
  void onEdited(const QString& typed);
  void render();

  int maxLength_;
  Confirm confirm_;
  Obs<QString> text_;
  Obs<bool> enabled_{false};
  QWidget* box_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QLabel* counter_ = nullptr;
  CreateButton* button_ = nullptr;
};
