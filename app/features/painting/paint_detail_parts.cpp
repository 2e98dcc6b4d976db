/*
 * Draws the two custom blocks of the painting detail: the picture box and the prompt box. setWork
 * chooses one of four looks from the work's status; the picture and the creating mark are child
 * widgets, while the fill, the texts and the failure mark are painted directly. place positions
 * the children, and paintEvent puts the waiting texts below the mark it placed. The prompt box
 * measures its text in heightForWidth and paints it with the same line breaking, so layout and
 * painting have to stay in step.
 */
#include "app/features/painting/paint_detail_parts.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <cmath>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/failure_mark.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/media/net_image_view.h"

namespace paint_detail {

namespace {

// Empty or non-numeric text becomes 0, which boxHeight treats as an unknown size.
double numberOrZero(const QString& text) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok ? v : 0;
}

// Height of `text` wrapped to `width` in `font`.
double wrappedHeight(const QString& text, const QFont& font, double width) {
  if (text.isEmpty() || width <= 0) return 0;
  QTextLayout layout(text, font);
  layout.beginLayout();
  double h = 0;
  // Each line gets 1.4 times the font's height: a font 20 high takes 28 a line, so three lines
  // need 84.
  const double lineHeight = QFontMetricsF(font).height() * 1.4;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width has to be set before the next createLine, because it decides where the following
    // line starts.
    line.setLineWidth(width);
    h += lineHeight;
  }
  layout.endLayout();
  return h;
}

// Breaks and spaces lines exactly as wrappedHeight does; a change to one needs the same change in
// the other. The box gives the position and width only, its height does not clip, and the
// painter's current pen colours the text.
void drawWrapped(QPainter& p, const QString& text, const QFont& font, const QRectF& box) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  const double lineHeight = QFontMetricsF(font).height() * 1.4;
  double y = box.top();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(box.width());
    line.setPosition(QPointF(0, y - box.top() + (lineHeight - line.height()) / 2));
    y += lineHeight;
  }
  layout.endLayout();
  p.setFont(font);
  layout.draw(&p, box.topLeft());
}

}  // namespace

// ---- PictureArea

PictureArea::PictureArea(QWidget* parent) : QWidget(parent) {}

// Keeps the work's proportions: 1024 by 1536 shown 600 wide gives 600 * 1536 / 1024 = 900. If
// either side is unknown the height is fixed, which also avoids a division by zero.
double PictureArea::boxHeight(const PaintWorksInfo& work, double width) {
  const double w = numberOrZero(work.width);
  const double h = numberOrZero(work.height);
  if (w != 0 && h != 0) return width * h / w;
  return su(1100);
}

// Low boxes get the smaller gap; a height of exactly 300 still counts as low.
double PictureArea::textGap() const { return box_.height() <= 300 ? su(46) : su(64); }

// The work's own reason comes first, then the text for a refused work, then the general one.
QString PictureArea::failureText() const {
  if (!work_.status_desc.isEmpty()) return work_.status_desc;
  if (work_.status == QLatin1String(works_status::kRefused))
    return tr_("aivideo_create_fail_violations");
  return tr_("aivideo_create_fail_desc");
}

// Runs on every render of the page, so the children are created on first need, then reused and
// hidden rather than deleted.
void PictureArea::setWork(const PaintWorksInfo& work, const QSizeF& box) {
  work_ = work;
  box_ = box;
  setFixedSize(box.toSize());
  const QString& status = work.status;
  // A finished work without a picture address does not take this branch, so an empty address is
  // never loaded.
  if (status == QLatin1String(works_status::kDone) && !work.works_url.isEmpty())
    shows_ = Shows::picture;
  else if (works_status::isUnfinished(status))
    shows_ = Shows::creating;
  else if (status == QLatin1String(works_status::kFailed) ||
           status == QLatin1String(works_status::kRefused))
    shows_ = Shows::failure;
  else
    shows_ = Shows::placeholder;

  if (shows_ == Shows::picture) {
    if (!picture_) {
      PictureViewOptions options;
      options.fit = BoxFit::cover;
      options.radius = su(24);
      picture_ = new NetImageView(work.works_url, options, this);
      // Lets mouse events pass through to this box.
      picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
      picture_->setUrl(work.works_url);
    }
    picture_->show();
  } else if (picture_) {
    picture_->hide();
  }
  if (shows_ == Shows::creating) {
    if (!creating_) creating_ = buildCreatingAnimation(su(122));
    // Giving a widget a new parent hides it, so show has to come afterwards.
    creating_->setParent(this);
    creating_->show();
  } else if (creating_) {
    creating_->hide();
  }
  // Called even though a resize also does it: a child may have just been created while the box
  // kept its size, and then no resize event comes.
  place();
  update();
}

void PictureArea::setLeftTime(const QString& text) {
  if (text == leftTime_) return;
  // Stored in every look, so a later switch to the creating one already has the latest time.
  leftTime_ = text;
  if (shows_ == Shows::creating) update();
}

void PictureArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PictureArea::place() {
  if (picture_) picture_->setGeometry(rect());
  if (creating_) {
    const QSize s = creating_->size();
    // The mark and the texts under it sit together in the middle of the box.
    const double texts = textGap() + sp(36) * 1.4 + su(16) + sp(26) * 1.4 * 2;
    const double top = (height() - s.height() - texts) / 2;
    // When the box is too low for everything, the mark stays at the top edge instead of moving
    // above it.
    creating_->move((width() - s.width()) / 2, int(std::max(0.0, top)));
  }
}

void PictureArea::paintEvent(QPaintEvent*) {
  // The picture child covers the whole box, so there is nothing to paint under it.
  if (shows_ == Shows::picture) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = rect();
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kPlaceholderFill));
  p.drawRoundedRect(box, su(24), su(24));

  const double side = su(40);
  if (shows_ == Shows::creating && creating_) {
    // Starts from where place left the mark, so the texts move with it.
    double y = creating_->geometry().bottom() + textGap();
    const QFont timeFont = pixelFont(sp(36), QFont::DemiBold);
    p.setFont(timeFont);
    p.setPen(pickThemeColor(colorBodyText));
    const double timeH = QFontMetricsF(timeFont).height() * 1.4;
    p.drawText(QRectF(side, y, box.width() - 2 * side, timeH), Qt::AlignCenter, leftTime_);
    y += timeH + su(16);
    const QFont descFont = pixelFont(sp(26));
    p.setPen(kGreyText);
    p.setFont(descFont);
    p.drawText(QRectF(side, y, box.width() - 2 * side, box.bottom() - y),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, tr_("paint_detail_left_desc"));
  } else if (shows_ == Shows::failure) {
    const double d = su(200);
    const QFont f = pixelFont(sp(28));
    const double textH = wrappedHeight(failureText(), f, box.width() - 2 * side);
    // Centres mark and reason as one block: in a box 900 high, a mark of 200, a gap of 30 and a
    // text of 70 start at 300.
    const double top = (box.height() - d - su(30) - textH) / 2;
    p.drawPixmap(QPointF((box.width() - d) / 2, top), failureMark(int(d)));
    p.setPen(kGreyText);
    p.setFont(f);
    p.drawText(QRectF(side, top + d + su(30), box.width() - 2 * side, textH + 4),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, failureText());
  }
}

// ---- PromptBox

PromptBox::PromptBox(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Makes the layout ask heightForWidth, so the box grows as a narrower window wraps the prompt
  // into more lines.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QFont PromptBox::titleFont() const { return pixelFont(sp(30), QFont::DemiBold); }
QFont PromptBox::promptFont() const { return pixelFont(sp(28)); }
double PromptBox::padding() const { return su(30); }

void PromptBox::setTexts(const QString& title, const QString& prompt) {
  // The page sets the texts on every render; unchanged ones must not start another layout pass.
  if (title == title_ && prompt == prompt_) return;
  title_ = title;
  prompt_ = prompt;
  // A new text can need another height, so the layout has to ask again.
  updateGeometry();
  update();
}

int PromptBox::heightForWidth(int width) const {
  const double inner = width - 2 * padding();
  const double titleH = QFontMetricsF(titleFont()).height() * 1.4;
  // With a padding of 30, a title of 42, a gap of 16 and a prompt of 84 this gives 60 + 42 + 16 +
  // 84 = 202. Rounding up keeps a fraction from cutting the last line.
  return int(std::ceil(2 * padding() + titleH + su(16) + wrappedHeight(prompt_, promptFont(), inner)));
}

QSize PromptBox::sizeHint() const {
  // Uses a stand-by width while the box has none, since the height cannot be worked out without
  // one.
  const int w = width() > 0 ? width() : int(su(670));
  return QSize(w, heightForWidth(w));
}

void PromptBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kPromptFill));
  p.drawRoundedRect(QRectF(rect()), su(20), su(20));
  // Padding, title height and gap repeat those in heightForWidth; if they differ, the prompt no
  // longer fits the box.
  const double pad = padding();
  const QFont tf = titleFont();
  const double titleH = QFontMetricsF(tf).height() * 1.4;
  p.setFont(tf);
  p.setPen(pickThemeColor(colorBodyText));
  p.drawText(QRectF(pad, pad, width() - 2 * pad, titleH), Qt::AlignLeft | Qt::AlignVCenter,
             title_);
  p.setPen(pickThemeColor(kPromptText));
  drawWrapped(p, prompt_, promptFont(),
              QRectF(pad, pad + titleH + su(16), width() - 2 * pad, height()));
}

}  // namespace paint_detail
