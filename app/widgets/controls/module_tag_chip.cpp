/*
 * Turns a module key into a colour and paints a label chip in that colour. The constructor
 * resolves the colour and stores it with the label; sizeHint and paintEvent then work from these
 * two alone. Both use labelFont and the same 8-unit side padding, which keeps the measured width
 * in step with the drawn text.
 */
#include "app/widgets/controls/module_tag_chip.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "app/core/units.h"
#include "app/paint/colors.h"

namespace {

struct KeyColor {
  const char* key;
  quint32 color;
};

// The image tools share one colour; they are tested before the table.
constexpr const char* kImageToolKeys[] = {
    "play_photo_enhance", "play_photo_repair",   "play_inpaint",     "play_remove_people",
    "play_remove_watermark", "play_remove_bg",   "play_outpaint",    "play_image_add",
    "play_image_replace", "play_common_1",       "play_common_4",    "play_common_5"};
constexpr quint32 kImageToolColor = 0xFF00F9BB;
constexpr quint32 kOtherColor = 0xFF37C2FF;

// Keys match as a whole, not by prefix: "sora_daihuo" gets its own colour and not that of "sora".
// The values are ARGB, as fromRgba reads them.
constexpr KeyColor kModuleColors[] = {
    {"audio2text_lianjie", 0xFF00E0F9}, {"audio2text_shipin", 0xFF00E0F9},
    {"music_lyrics", 0xFFFF63A9},       {"music_inspiration", 0xFFFF63A9},
    {"sora", 0xFF2AFFEA},               {"sora_image2frame", 0xFF2AFFEA},
    {"sora_text2video", 0xFF2AFFEA},    {"sora_zhenrenduanju", 0xFFFF73F8},
    {"sora_dongmanduanju", 0xFFFF73F8}, {"sora_daihuo", 0xFFFDAB5D},
    {"sora_mendian", 0xFFD89EFF},       {"sora_image2effect", 0xFFC46CFF},
    {"lips_video", 0xFF75FF52},         {"lips_image", 0xFF75FF52},
    {"lips_sync", 0xFFFF8400},          {"video_dance", 0xFFFF4F4F},
    {"video_dance_pro", 0xFFFF4F4F},    {"text2image", 0xFFCEFF52},
    {"image2image", 0xFFCEFF52},        {"text2video", 0xFFFFD400},
    {"videomix", 0xFFFFD400},
};

}  // namespace

QColor moduleTagColor(const QString& page, const QString& type) {
  // A page that is not empty decides alone: if neither table knows it, the result is kOtherColor,
  // even when the type has an entry. With page "sora" and type "text2image" the colour is
  // 0xFF2AFFEA.
  const QString& key = page.isEmpty() ? type : page;
  for (const char* k : kImageToolKeys)
    if (key == QLatin1String(k)) return QColor::fromRgba(kImageToolColor);
  for (const KeyColor& e : kModuleColors)
    if (key == QLatin1String(e.key)) return QColor::fromRgba(e.color);
  return QColor::fromRgba(kOtherColor);
}

ModuleTagChip::ModuleTagChip(const ModuleTagItem& item, QWidget* parent)
    : QWidget(parent), color_(moduleTagColor(item)), label_(item.label) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont ModuleTagChip::labelFont() const {
  QFont f = font();
  f.setPixelSize(std::max(1, int(std::lround(sp(24)))));
  f.setWeight(QFont::Medium);
  return f;
}

QSize ModuleTagChip::sizeHint() const {
  const double w = QFontMetricsF(labelFont()).horizontalAdvance(label_) + 2 * su(8);
  return QSize(int(std::ceil(w)), int(std::lround(su(40))));
}

void ModuleTagChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double border = su(1);
  // A stroke is centred on its path, so the box shrinks by half the border to keep the whole line
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QColor fill = color_;
  // The fill is the tag's own colour at a tenth of its strength, under a border and text at full
  // strength.
  fill.setAlphaF(0.1f);
  p.setPen(QPen(color_, border));
  p.setBrush(fill);
  p.drawRoundedRect(box, su(8), su(8));
  p.setFont(labelFont());
  p.setPen(color_);
  // One line of fixed height, centred: the strut keeps it from following the glyphs.
  const double line = sp(24);
  // The line is only as high as the font size, so glyphs may reach past it; TextDontClip lets them
  // show.
  const QRectF text(su(8), (height() - line) / 2, width() - 2 * su(8), line);
  p.drawText(text, Qt::AlignCenter | Qt::TextDontClip, label_);
}
