/*
 * Lays out the body of a sheet by hand: an example photo at the left, a heading and four badged
 * rules beside it, and one button underneath. The constructor creates the children once; place()
 * gives them their geometry again on each resize, since no layout object is involved. A click on
 * the button closes the enclosing sheet through MiSheet, which carries kPictureGuideGallery back
 * to whoever awaits the sheet.
 */
#include "app/features/lipsync_dance/picture_guide_sheet.h"

#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <algorithm>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr double kGuidePictureW = 300;
constexpr double kGuidePictureH = 368;
constexpr double kGuideGapSu = 30;
constexpr double kGuideBadgeSu = 30;
constexpr double kGuideRuleGapSu = 24;
constexpr double kGuideButtonSu = 88;
constexpr double kGuideButtonMaxSu = 1024;
constexpr double kGuideBelowSu = 10;
constexpr QRgb kGuideBlue = 0xFF1973F9;
constexpr QRgb kGuideRed = 0xFFFF5E3E;
constexpr ColorPair kGuideText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kGuideCross{argb(0xFFFFFFFF), argb(0xFF121212)};

// A round badge: blue with the tick for what a photo should be, orange-red with a cross for
// what it should not.
class GuideBadge final : public QWidget {
 public:
  GuideBadge(bool good, QWidget* parent) : QWidget(parent), good_(good) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(good_ ? kGuideBlue : kGuideRed));
    p.drawEllipse(QRectF(rect()));
    // The symbol fills the middle 80 %: a 30 px badge gets a 24 px box with 3 px free on either
    // side. The lower bound of 1 keeps the picture's size positive on a very small widget.
    const int inner = std::max(1, qRound(width() * 0.8));
    const QRect box((width() - inner) / 2, (height() - inner) / 2, inner, inner);
    if (good_)
      p.drawPixmap(box, builtinPicture(QStringLiteral("dance_tick"), box.size()));
    else
      p.drawPixmap(box, builtinPicture(QStringLiteral("dance_cross"), box.size(), pickThemeColor(kGuideCross)));
  }

 private:
  bool good_;
};

}  // namespace

PictureGuideSheet::PictureGuideSheet(QWidget* parent) : QWidget(parent) {
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(16);
  picture_ = new NetImageView(QStringLiteral("assets/images/vindera_videoshow_upload_correct.jpg"), o, this);
  heading_ = new ThemedText(tr_("aivideo_videoshow_template_sheet_select_correct"), kGuideText, sp(30), QFont::Bold, this);
  heading_->setAlignment(Qt::AlignLeft);
  for (int i = 0; i < 4; ++i) {
    // The first two rules get the blue tick, the last two the cross, so the order of the
    // translated tips matters. Their keys count from 1: i = 2 reads tips_3 and is the first
    // "don't".
    badges_[i] = new GuideBadge(i < 2, this);
    rules_[i] = new ThemedText(tr_(QStringLiteral("aivideo_videoshow_template_sheet_select_correct_tips_%1").arg(i + 1)),
                               kGuideText, sp(26), QFont::Normal, this);
    rules_[i]->setAlignment(Qt::AlignLeft);
  }
  button_ = new QPushButton(tr_("aivideo_videoshow_template_sheet_select_btn_gallery"), this);
  button_->setCursor(Qt::PointingHandCursor);
  QFont f = button_->font();
  f.setPixelSize(std::max(1, qRound(sp(30))));
  f.setBold(true);
  button_->setFont(f);
  // Half the button's height as radius makes both ends semicircles.
  button_->setStyleSheet(QStringLiteral("QPushButton{background:#1973F9;color:white;border:none;border-radius:%1px;}")
                             .arg(qRound(su(kGuideButtonSu) / 2)));
  connect(button_, &QPushButton::clicked, this, [this] { MiSheet::close(this, kPictureGuideGallery); });
  setAttribute(Qt::WA_TranslucentBackground);
}

// The width plays no part: photo, gap, button and the space below add up to 368 + 30 + 88 + 10 =
// 496 units. The text column isn't measured, so the height rests on the rules fitting beside the
// photo.
int PictureGuideSheet::heightForWidth(int) const {
  return qRound(su(kGuidePictureH) + su(kGuideGapSu) + su(kGuideButtonSu) + su(kGuideBelowSu));
}

QSize PictureGuideSheet::sizeHint() const {
  const int w = qRound(su(750 - 80));
  return QSize(w, heightForWidth(w));
}

void PictureGuideSheet::resizeEvent(QResizeEvent*) { place(width()); }

// With one unit as one pixel and a width of 670, the texts start at 330 and are 340 wide; the
// rules start at 372, after the 30 px badge and 12 px of space, and are 298 wide.
void PictureGuideSheet::place(int width) {
  const int pw = qRound(su(kGuidePictureW)), ph = qRound(su(kGuidePictureH));
  picture_->setGeometry(0, 0, pw, ph);
  const int left = pw + qRound(su(kGuideGapSu));
  const int textW = std::max(0, width - left);
  int y = qRound(su(10));
  const int headH = heading_->heightForWidth(textW);
  heading_->setGeometry(left, y, textW, headH);
  y += headH + qRound(su(kGuideRuleGapSu));
  const int badge = qRound(su(kGuideBadgeSu));
  const int ruleLeft = left + badge + qRound(su(12));
  const int ruleW = std::max(0, width - ruleLeft);
  for (int i = 0; i < 4; ++i) {
    // A row is as high as the taller of badge and text, and both are centred in it: beside a 50 px
    // text the 30 px badge sits 10 px down.
    const int h = std::max(badge, rules_[i]->heightForWidth(ruleW));
    badges_[i]->setGeometry(left, y + (h - badge) / 2, badge, badge);
    rules_[i]->setGeometry(ruleLeft, y + (h - rules_[i]->heightForWidth(ruleW)) / 2, ruleW, rules_[i]->heightForWidth(ruleW));
    y += h + qRound(su(kGuideRuleGapSu));
  }
  const int bw = std::min(width, qRound(su(kGuideButtonMaxSu)));
  button_->setGeometry((width - bw) / 2, ph + qRound(su(kGuideGapSu)), bw, qRound(su(kGuideButtonSu)));
}
