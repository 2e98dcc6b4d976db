#pragma once
// The segment editor's replace dialog ("文本替换": a search text and its replacement) and the
// result dialog ("替换结果": how many places were replaced). One replace dialog at a time; each
// opening starts with both texts empty.

#include <QtCore/QString>
#include <functional>

class MDTextReplace {
 public:
  using Callback = std::function<void(const QString& src, const QString& dst)>;

  // Stores `callback` and opens the dialog (closing an open one); returns its close function.
  static std::function<void()> show(Callback callback);
  // The confirm button: runs the callback with both texts, empties them and closes.
  static void confirm();
  // The cross: empties both texts and closes without replacing.
  static void dismiss();

  static QString& src();
  static QString& dst();
};

// Opens the result dialog for `count` replacements, closing an open one; returns its close
// function.
std::function<void()> showReplaceResultDialog(int count);
// The count the last result dialog showed.
int replaceResultCount();
