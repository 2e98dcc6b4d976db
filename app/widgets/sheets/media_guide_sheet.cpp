/*
 * Guide sheets are built from a MediaGuideContent record, which holds translation keys, picture
 * paths and optional literal texts. The content functions fill the record, the constructor turns
 * it into child widgets, and place() does the arithmetic for both measuring and positioning them.
 * The button closes the sheet with the kMediaGuideGallery string, and showMediaGuideSheet() turns
 * that string back into an ImageSource once the awaited sheet has ended. The per-use functions at
 * the end differ just in which sheet they create.
 */
#include "app/widgets/sheets/media_guide_sheet.h"

#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <algorithm>

#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

// Lengths in design units, turned into pixels by su() at the point of use. The two picture heights
// serve only as ratio terms (480:640 and 256:346), so changing one changes a shape, not a fixed
// height.
constexpr double kMediaGuideMaxSu = 1500;
constexpr double kMediaGuideCorrectW = 480;
constexpr double kMediaGuideCorrectH = 640;
constexpr double kMediaGuideWrongW = 256;
constexpr double kMediaGuideWrongH = 346;
constexpr double kMediaGuideGapSu = 30;
constexpr double kMediaGuideTickSu = 40;
constexpr double kMediaGuideButtonSu = 88;
constexpr double kMediaGuideBelowSu = 20;
// Deep enough that the select button's white label reads on it (5:1).
constexpr QRgb kMediaGuideGreen = 0xFF15803D;
constexpr QRgb kMediaGuideRed = 0xFFFF4D4F;
constexpr ColorPair kMediaGuideText{argb(0xFF222222), argb(0xFFEEEEEE)};

// The green square with its tick, or the red round cross of a bad example.
class MediaGuideMark final : public QWidget {
 public:
  MediaGuideMark(bool good, QWidget* parent) : QWidget(parent), good_(good) {
    // Presses on a mark go to whatever lies beneath it, as if the mark were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r(rect());
    if (good_) {
      p.setBrush(QColor::fromRgba(kMediaGuideGreen));
      p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
      // The tick fills 80% of the square and is centred: a 40 px mark gives a 32 px box at offset
      // 4. The floor of 1 keeps the requested picture size from being empty on a tiny mark.
      const int inner = std::max(1, qRound(width() * 0.8));
      const QRect box((width() - inner) / 2, (height() - inner) / 2, inner, inner);
      p.drawPixmap(box, builtinPicture(QStringLiteral("dance_tick"), box.size()));
      return;
    }
    p.setBrush(QColor::fromRgba(kMediaGuideRed));
    p.drawEllipse(r);
    // The pen is set only now because the disc above is drawn without an outline. The stroke is
    // 12% of the width but at least 1.5 px, so a small cross stays visible; the 30% inset below
    // leaves the middle 40% for its arms.
    p.setPen(QPen(Qt::white, std::max(1.5, r.width() * 0.12), Qt::SolidLine, Qt::RoundCap));
    const QRectF c = r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
  }

 private:
  bool good_;
};

// `kind` goes into both the translation keys and the picture names, so a new kind needs both sets.
// The title and the tip lists stay empty, which tells the sheet to look its texts up by key.
MediaGuideContent mediaGuideContent(const QString& kind, const QString& button) {
  MediaGuideContent c;
  c.keyPrefix = QStringLiteral("aivideo_oral_create_%1_sheet_select").arg(kind);
  c.correctPicture = QStringLiteral("assets/images/vindera_oral_upload_%1_correct.jpg").arg(kind);
  for (int i = 1; i <= 4; ++i) c.wrongPictures << QStringLiteral("assets/images/vindera_oral_upload_%1_error_%2.jpg").arg(kind).arg(i);
  c.buttonKey = button;
  return c;
}

// A try-on guide's own example pictures: "tryon_<kind>_correct.svg" and four "..._error_<n>.svg".
void setTryOnPictures(MediaGuideContent& c, const QString& kind) {
  c.correctPicture = QStringLiteral("assets/images/tryon_%1_correct.svg").arg(kind);
  // The list already holds four pictures from mediaGuideContent() or an earlier call. Without the
  // clear the new ones would land at index 4 and up, while the sheet reads 0 to 3.
  c.wrongPictures.clear();
  for (int i = 1; i <= 4; ++i) c.wrongPictures << QStringLiteral("assets/images/tryon_%1_error_%2.svg").arg(kind).arg(i);
}

ThemedText* mediaGuideText(const QString& text, double size, QFont::Weight weight, QWidget* parent) {
  auto* t = new ThemedText(text, kMediaGuideText, sp(size), weight, parent);
  t->setAlignment(Qt::AlignLeft);
  return t;
}

}  // namespace

MediaGuideContent oralImageGuideContent() {
  return mediaGuideContent(QStringLiteral("image"), QStringLiteral("aivideo_oral_create_image_sheet_select_btn_video"));
}

MediaGuideContent oralVideoGuideContent() {
  return mediaGuideContent(QStringLiteral("video"), QStringLiteral("aivideo_oral_create_video_sheet_select_btn_video"));
}

MediaGuideContent fullBodyGuideContent() {
  // The image guide supplies the key prefix and the button key; the title, section headings,
  // pictures and tips are then replaced. The headings use the video key prefix, so a change to
  // those translations shows here too.
  MediaGuideContent c = mediaGuideContent(QStringLiteral("image"), QStringLiteral("aivideo_oral_create_image_sheet_select_btn_video"));
  c.title = QStringLiteral("上传全身照建议");
  c.headingPrefix = QStringLiteral("aivideo_oral_create_video_sheet_select");
  setTryOnPictures(c, QStringLiteral("fullbody"));
  // The length of this list sets the number of ticked rows, five here.
  c.correctTexts = {QStringLiteral("衣着简单（夏装最佳）"), QStringLiteral("正面站立"), QStringLiteral("全身/大半身"),
                    QStringLiteral("身体无遮挡"), QStringLiteral("无俯仰视角")};
  // The bad examples have four fixed cells, so this list must keep four entries in the order of
  // the pictures.
  c.wrongTexts = {QStringLiteral("大头照"), QStringLiteral("多人合照"), QStringLiteral("复杂背景"), QStringLiteral("衣服臃肿")};
  return c;
}

MediaGuideContent outfitGuideContent() {
  // Starting from the full-body guide carries over its key prefix, heading prefix and button key.
  // A change to those there also changes this guide.
  MediaGuideContent c = fullBodyGuideContent();
  c.title = QStringLiteral("上传穿搭建议");
  setTryOnPictures(c, QStringLiteral("outfit"));
  c.correctTexts = {QStringLiteral("白底平铺图（最佳）"), QStringLiteral("服装细节简单清晰"), QStringLiteral("服装无遮挡"),
                    QStringLiteral("突出衣服主体")};
  c.wrongTexts = {QStringLiteral("多种衣服"), QStringLiteral("复杂背景"), QStringLiteral("折叠遮挡"), QStringLiteral("复杂图案")};
  return c;
}

MediaGuideSheet::MediaGuideSheet(MediaGuideContent content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
  // Everything is read from content_, because the parameter has been moved from by now.
  const QString& k = content_.keyPrefix;
  const QString& heading = content_.headingPrefix.isEmpty() ? k : content_.headingPrefix;
  correctHeading_ = mediaGuideText(tr_(heading + "_correct"), 30, QFont::Bold, this);
  wrongHeading_ = mediaGuideText(tr_(heading + "_error"), 30, QFont::Bold, this);
  PictureViewOptions o;
  o.fit = BoxFit::cover;
  o.radius = su(16);
  correct_ = new NetImageView(content_.correctPicture, o, this);
  // An empty list means the translated tips, of which there are four; otherwise there is one row
  // per given text.
  const int goodTips = content_.correctTexts.isEmpty() ? 4 : int(content_.correctTexts.size());
  for (int i = 0; i < goodTips; ++i) {
    ticks_ << new MediaGuideMark(true, this);
    // Translation keys count from 1, so row 0 reads "_correct_tips_1".
    const QString tip = content_.correctTexts.isEmpty() ? tr_(k + QStringLiteral("_correct_tips_%1").arg(i + 1))
                                                        : content_.correctTexts[i];
    correctTips_ << mediaGuideText(tip, 26, QFont::Normal, this);
  }
  for (int i = 0; i < 4; ++i) {
    // value() yields an empty string for a missing entry, so a short list leaves a cell without a
    // picture instead of reading out of range.
    wrong_[i] = new NetImageView(content_.wrongPictures.value(i), o, this);
    crosses_[i] = new MediaGuideMark(false, this);
    const QString tip = content_.wrongTexts.isEmpty() ? tr_(k + QStringLiteral("_error_tips_%1").arg(i + 1))
                                                      : content_.wrongTexts.value(i);
    wrongTips_[i] = mediaGuideText(tip, 24, QFont::Normal, this);
    wrongTips_[i]->setAlignment(Qt::AlignHCenter);
  }
  button_ = new QPushButton(tr_(content_.buttonKey), this);
  button_->setObjectName(QStringLiteral("media_guide_select"));
  button_->setCursor(Qt::PointingHandCursor);
  QFont f = button_->font();
  f.setPixelSize(std::max(1, qRound(sp(30))));
  f.setBold(true);
  button_->setFont(f);
  // The corner radius is half the button's height, which gives fully round ends.
  button_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;}")
                             .arg(QColor::fromRgba(kMediaGuideGreen).name())
                             .arg(qRound(su(kMediaGuideButtonSu) / 2)));
  connect(button_, &QPushButton::clicked, this, [this] {
    haptic();
    // This answer must stay the same string that showMediaGuideSheet() compares with.
    MiSheet::close(this, kMediaGuideGallery);
  });
  setAttribute(Qt::WA_TranslucentBackground);
}

// A dry run of the layout: the height comes from the same steps that later position the widgets,
// so the two cannot drift apart.
int MediaGuideSheet::heightForWidth(int width) const { return place(width, false); }

QSize MediaGuideSheet::sizeHint() const {
  const int w = qRound(su(kMediaGuideMaxSu));
  return QSize(w, heightForWidth(w));
}

// No layout manager is installed, so this is where the children get their geometry.
void MediaGuideSheet::resizeEvent(QResizeEvent*) { place(width(), true); }

// Lays the sheet out at `width` (at most 1500 units, centred); its height.
int MediaGuideSheet::place(int width, bool apply) const {
  // Room beyond the cap is split between both sides: at one pixel per unit, a width of 1700 gives
  // w = 1500 and left = 100.
  const int w = std::min(width, qRound(su(kMediaGuideMaxSu)));
  const int left = (width - w) / 2;
  const int gap = qRound(su(kMediaGuideGapSu));
  int y = 0;
  // While measuring, nothing is moved; `y` still advances the same way in both modes.
  auto put = [apply](QWidget* v, int x, int top, int vw, int vh) {
    if (apply) v->setGeometry(x, top, vw, vh);
  };
  int h = correctHeading_->heightForWidth(w);
  put(correctHeading_, left, y, w, h);
  y += h + gap / 2;
  // The good example scales down on a narrow sheet and keeps its 3:4.
  const int cw = std::min(qRound(su(kMediaGuideCorrectW)), w / 2);
  // Multiplying before dividing matters with integers: 300 * 640 / 480 is 400, whereas 640 / 480
  // alone would round down to 1.
  const int ch = cw * int(kMediaGuideCorrectH) / int(kMediaGuideCorrectW);
  put(correct_, left, y, cw, ch);
  const int tipsLeft = left + cw + gap;
  const int tick = qRound(su(kMediaGuideTickSu));
  // What is left beside the picture, the gap, the tick and a half gap. At one pixel per unit and w
  // = 600, that is 600 - 330 - 40 - 15 = 215; the clamp avoids a negative width on a very narrow
  // sheet.
  const int tipW = std::max(0, left + w - tipsLeft - tick - gap / 2);
  int ty = y + gap / 2;
  for (int i = 0; i < int(correctTips_.size()); ++i) {
    // A row is never lower than its tick, and the tick is centred on the text when the tip wraps.
    const int th = std::max(tick, correctTips_[i]->heightForWidth(tipW));
    put(ticks_[i], tipsLeft, ty + (th - tick) / 2, tick, tick);
    put(correctTips_[i], tipsLeft + tick + gap / 2, ty, tipW, th);
    ty += th + gap;
  }
  // The taller of the picture and the tip column decides where the next section starts; the
  // column's height includes the gap after its last row.
  y += std::max(ch, ty - y) + gap;
  h = wrongHeading_->heightForWidth(w);
  put(wrongHeading_, left, y, w, h);
  y += h + gap / 2;
  const int cellGap = gap / 2;
  // Four cells share the width with three gaps. At one pixel per unit and w = 600, that is (600 -
  // 45) / 4 = 138 wide and 186 high.
  const int cellW = std::min(qRound(su(kMediaGuideWrongW)), (w - 3 * cellGap) / 4);
  const int cellH = cellW * int(kMediaGuideWrongH) / int(kMediaGuideWrongW);
  const int cross = std::max(1, qRound(su(36)));
  int cellBottom = y;
  for (int i = 0; i < 4; ++i) {
    const int x = left + i * (cellW + cellGap);
    put(wrong_[i], x, y, cellW, cellH);
    // The cross straddles the picture's bottom edge, half on it and half below, so the tip starts
    // beneath its lower half.
    put(crosses_[i], x + (cellW - cross) / 2, y + cellH - cross / 2, cross, cross);
    const int th = wrongTips_[i]->heightForWidth(cellW);
    put(wrongTips_[i], x, y + cellH + cross / 2 + cellGap / 2, cellW, th);
    // Tips may wrap to different heights; the button has to clear the deepest one.
    cellBottom = std::max(cellBottom, y + cellH + cross / 2 + cellGap / 2 + th);
  }
  y = cellBottom + gap;
  put(button_, left, y, w, qRound(su(kMediaGuideButtonSu)));
  y += qRound(su(kMediaGuideButtonSu)) + qRound(su(kMediaGuideBelowSu));
  return y;
}

Task<std::optional<ImageSource>> showMediaGuideSheet(MediaGuideSheet* sheet) {
  // The options live in the frame: a braced temporary inside co_await is freed twice by GCC 12.
  MiSheetOptions options;
  // A literal title wins; without one the key prefix itself is the title's translation key.
  options.title = sheet->content().title.isEmpty() ? tr_(sheet->content().keyPrefix) : sheet->content().title;
  const QVariant answer = co_await MiSheet::show(sheet, options);
  log(QStringLiteral("_showSelectGuid "), answer);
  // Only the button's string maps to a source; a dismissal carries another answer and ends as
  // nothing.
  if (answer.toString() == kMediaGuideGallery) co_return ImageSource::gallery;
  co_return std::nullopt;
}

Task<std::optional<ImageSource>> showOralImagePickSheet() {
  const std::optional<ImageSource> s = co_await showMediaGuideSheet(new OralImagePickSheet);
  co_return s;
}

Task<std::optional<ImageSource>> showOralVideoPickSheet() {
  const std::optional<ImageSource> s = co_await showMediaGuideSheet(new OralVideoPickSheet);
  co_return s;
}

Task<std::optional<ImageSource>> showFullBodyPhotoGuide() {
  const std::optional<ImageSource> s = co_await showMediaGuideSheet(new MediaGuideSheet(fullBodyGuideContent()));
  co_return s;
}

Task<std::optional<ImageSource>> showOutfitPhotoGuide() {
  const std::optional<ImageSource> s = co_await showMediaGuideSheet(new MediaGuideSheet(outfitGuideContent()));
  co_return s;
}
