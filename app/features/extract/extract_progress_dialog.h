#pragma once
// The modal dialog of an extraction submission: a ring of extractProgress() over a grey track
// and extractProgressMessage() under it. Both values are reset when it opens.

#include <QtWidgets/QWidget>
#include <functional>

// The ring alone, for the dialog and its tests.
class ExtractProgressRing : public QWidget {
 public:
  explicit ExtractProgressRing(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Opens the dialog; the close function may be called any time, more than once.
std::function<void()> showExtractProgressDialog();
