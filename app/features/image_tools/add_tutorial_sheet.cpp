/*
 * Shows a sheet of illustrated questions that turn by themselves in a looping carousel.
 * `openAddTutorialSheet` pairs the pictures with the questions, shows the sheet and waits until it
 * closes; the button and the cross both close it by going back in the router. `sizeHint()` and
 * `place()` add up the same heights, so a change to one has to be made in the other.
 */
#include "app/features/image_tools/add_tutorial_sheet.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <algorithm>

#include "app/core/router.h"
#include "app/core/units.h"
#include "app/paint/brand_font.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/sheets/app_sheet.h"

namespace {

constexpr ColorPair kTutorialText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr QColor kTutorialAccent = argb(0xFF1973F9);
constexpr double kTutorialPagerHeight = 640;
constexpr double kTutorialMaxWidth = 1024;  // logical pixels

// One question: its number in the display face, the question, the illustration under them.
class TutorialPage : public QWidget {
 public:
  // `number` counts from 1 and is shown as "Q1", "Q2".
  TutorialPage(int number, QString question, QString picture, QWidget* parent = nullptr)
      : QWidget(parent), number_(number), question_(std::move(question)), picture_(std::move(picture)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = suRounded(40);
    const QFont q = brandCaptionFont(sp(36));
    p.setFont(q);
    p.setPen(kTutorialAccent);
    const QString label = QStringLiteral("Q%1").arg(number_);
    // The label is measured in its own font so that the question can start right after it: at
    // scale 1 with a label 50 wide, at 40 + 50 + 12 = 102. Both are centred in the same line
    // height, which keeps the two font sizes level.
    const int qw = QFontMetrics(q).horizontalAdvance(label);
    const int lineH = QFontMetrics(q).height();
    p.drawText(QRect(side, 0, qw + 4, lineH), Qt::AlignLeft | Qt::AlignVCenter, label);
    QFont t = font();
    t.setPixelSize(std::max(1, int(sp(30))));
    t.setBold(true);
    p.setFont(t);
    p.setPen(pickThemeColor(kTutorialText));
    p.drawText(QRect(side + qw + suRounded(12), 0, width() - 2 * side - qw, lineH), Qt::AlignLeft | Qt::AlignVCenter,
               question_);
    // The whole illustration, centred under the question: a cover fit would cut its top.
    const QRect area(side, lineH + suRounded(24), width() - 2 * side, height() - lineH - suRounded(24));
    // The theme is read at each paint, so both a "_light" and a "_dark" picture must exist for
    // every name passed in.
    const QPixmap art = builtinPictureInside(picture_ + (isDarkTheme() ? QStringLiteral("_dark") : QStringLiteral("_light")),
                                             area.size());
    // Centring needs the size as drawn, not the count of pixels: a pixmap 1200 wide with a pixel
    // ratio of 2 covers 600, and in an area of 800 it starts 100 in.
    const QSizeF drawn = art.deviceIndependentSize();
    p.drawPixmap(QPointF(area.left() + (area.width() - drawn.width()) / 2, area.top()), art);
  }

 private:
  int number_;
  QString question_;
  QString picture_;
};

}  // namespace

AddTutorialSheet::AddTutorialSheet(QStringList pictures, QStringList questions, QWidget* parent)
    : QWidget(parent), pictures_(std::move(pictures)), questions_(std::move(questions)) {
  auto* title = new QLabel(QStringLiteral("万能增加使用教程"), this);
  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(34))));
  f.setBold(true);
  title->setFont(f);
  title->setAlignment(Qt::AlignCenter);
  followThemeColour(title, QPalette::WindowText, kTutorialText);
  title_ = title;
  CarouselOptions options;
  options.loop = true;
  options.autoPlay = true;
  options.intervalMs = kTurnMs;
  options.transitionMs = kMoveMs;
  options.curve = Curve::cubic(0.25, 0.1, 0.25, 1.0);
  options.dots.current = kTutorialAccent;
  options.dots.belowPages = true;  // under the pictures, not over them
  QColor other = kTutorialAccent;
  other.setAlphaF(0.3);
  options.dots.other = other;
  pager_ = new Carousel(options, this);
  // The shorter list sets the number of pages: three pictures with two questions give two, and no
  // index runs past either list. The builder below reads both lists from the sheet, so they must
  // not shrink later.
  const int count = int(std::min(pictures_.size(), questions_.size()));
  pager_->setItems(count, [this](int i) -> QWidget* { return new TutorialPage(i + 1, questions_[i], pictures_[i]); });
  done_ = new WideButton(QStringLiteral("知道了"), [] {
    // Going back leaves the topmost route, which is this sheet while it is open. Without an
    // installed router the tap does nothing.
    if (Router* r = installedRouter()) r->back();
  }, false, this);
  close_ = new RoundCloseButton(this);
  connect(close_, &QAbstractButton::clicked, this, [] {
    if (Router* r = installedRouter()) r->back();
  });
}

// At scale 1 the height is 100 + 640 + 40 + 60 = 840 plus the button. The width follows the
// parent, or is 1200 while there is none.
QSize AddTutorialSheet::sizeHint() const {
  const int w = parentWidget() ? parentWidget()->width() : 1200;
  return {w, suRounded(100) + suRounded(kTutorialPagerHeight) + suRounded(40) + done_->sizeHint().height() + suRounded(60)};
}

void AddTutorialSheet::resizeEvent(QResizeEvent*) { place(); }

void AddTutorialSheet::place() {
  const int titleH = suRounded(100);
  title_->setGeometry(0, 0, width(), titleH);
  const QSize c = close_->sizeHint();
  close_->setGeometry(width() - c.width() - suRounded(30), (titleH - c.height()) / 2, c.width(), c.height());
  // Unlike the heights, this limit is not scaled; a wider sheet centres the pager.
  const int pagerW = std::min(width(), int(kTutorialMaxWidth));
  pager_->setGeometry((width() - pagerW) / 2, titleH, pagerW, suRounded(kTutorialPagerHeight));
  const QSize b = done_->sizeHint();
  // `QRect::bottom()` is the last row inside the rectangle, hence the + 1: a pager at 100 with a
  // height of 640 ends at 739, so the button starts at 740 + 40 = 780.
  done_->setGeometry((width() - b.width()) / 2, pager_->geometry().bottom() + 1 + suRounded(40), b.width(), b.height());
}

Task<> openAddTutorialSheet() {
  // Matched with the questions by position; the theme's suffix is added to these names when a page
  // paints.
  QStringList pictures{QStringLiteral("add_tutorial_q1"), QStringLiteral("add_tutorial_q2")};
  QStringList questions{QStringLiteral("AI增加的效果不好？"), QStringLiteral("AI增加之后一点变化都没有？")};
  auto* sheet = new AddTutorialSheet(std::move(pictures), std::move(questions));
  const QVariant closed = co_await showAppSheet(sheet);
  (void)closed;
}
