#pragma once
// The flagged-word check dialog ("检测结果": how many places must be changed) and the card it is
// built from, which the replace result dialog shares: a picture, a bold title, one centred
// line of coloured runs, one button and a round close button. The dialogs sit on the overlay
// host (60 % black, 200 ms); Esc, a tap on the backdrop, the button and the cross close them,
// and a new dialog of a kind replaces the open one.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/paint/colors.h"

// One run of a line and its colour.
struct ColouredRun {
  QString text;
  ColorPair color;
};

// A line of coloured runs, centred, drawn at `pixelSize` with a line height of `lineHeight`
// times it; colours are picked when it paints. It wraps at its width when it must.
class ColouredLine : public QWidget {
 public:
  ColouredLine(QList<ColouredRun> runs, double pixelSize, double lineHeight, QWidget* parent = nullptr);
  const QList<ColouredRun>& runs() const { return runs_; }
  QString text() const;
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<ColouredRun> runs_;
  double pixelSize_;
  double lineHeight_;
};

struct NoticeCard {
  QString name;     // prefix of the object names: "<name>_card", "_title", "_line", "_confirm", "_close"
  QString picture;  // a built-in picture's purpose, drawn 88 x 88 screen units
  QString title;
  QList<ColouredRun> line;
  QString button;
};

// The card in its transparent area, as wide as the dialog width of the window `windowWidth`.
QWidget* buildNoticeCardArea(const NoticeCard& card, double windowWidth);
// Opens `card` as a dialog in `group`, closing the group's open one first; returns its close
// function.
std::function<void()> openNoticeDialog(const NoticeCard& card, const QString& group);

// The check dialog for `count` places: remembers the count and the close function of the open
// dialog (one at a time) and returns that function.
std::function<void()> showReplaceCheckDialog(int count);
// The count the last check dialog showed (0 before the first).
int replaceCheckCount();
// Closes the open check dialog; nothing when none is open.
void closeReplaceCheckDialog();
