/*
 * Turns a caption style into a font, a measured box and drawn text. One table gives the family for
 * an option name and the face for a family, and Qt font substitutions tie the two together.
 * Measuring and painting both install the substitutions first and share the same font and margin
 * formulas, so a measured box fits what is painted.
 */
#include "app/features/storyboard/caption_fonts.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <optional>

#include "app/core/hex_color.h"

namespace {

struct CaptionFace {
  const char* name;
  const char* family;
  const char* face;
};

// One table: option name, family, the Debian face behind it.
constexpr CaptionFace kCaptionFaces[] = {
    {"普惠体", "VINDERA_PH", "Noto Sans CJK SC"},     {"思源宋体", "VINDERA_SYST", "Noto Serif CJK SC"},
    {"鲨鱼圆体", "VINDERA_SYYT", "WenQuanYi Micro Hei"}, {"得意黑", "VINDERA_DYH", "Smiley Sans"},
    {"泡泡体", "VINDERA_PPT", "WenQuanYi Zen Hei"},   {"拙楷体", "VINDERA_ZKT", "AR PL UKai CN"},
    {"秋鸿楷", "VINDERA_QHK", "LXGW WenKai"},         {"进步体", "VINDERA_JBT", "cwTeXHeiBold"},
    {"欣黑体", "VINDERA_XHT", "AR PL UMing CN"},      {"文艺体", "VINDERA_WYT", "cwTeXKai"},
};

std::optional<QColor> captionColour(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return tryHexToColor(text);
}

QFont captionFont(const CaptionLook& look) {
  QFont f(look.family);
  // Rounds to whole pixels with a floor of 1, since QFont does not accept a pixel size of zero:
  // size 42 at scale 0.5 gives 21.
  f.setPixelSize(std::max(1, int(std::lround(look.size * look.scale))));
  f.setWeight(QFont::Weight(std::clamp(look.weight, 100, 900)));
  return f;
}

}  // namespace

QString captionFamilyOf(const QString& fontName) {
  for (const CaptionFace& f : kCaptionFaces)
    if (fontName == QString::fromUtf8(f.name)) return QString::fromLatin1(f.family);
  return QStringLiteral("VINDERA_PH");
}

QString captionFaceOf(const QString& family) {
  for (const CaptionFace& f : kCaptionFaces)
    if (family == QLatin1String(f.family)) return QString::fromLatin1(f.face);
  return QStringLiteral("Noto Sans CJK SC");
}

void installCaptionFamilies() {
  static const bool installed = [] {
    for (const CaptionFace& f : kCaptionFaces)
      QFont::insertSubstitutions(QString::fromLatin1(f.family), {QString::fromLatin1(f.face), QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("PuHui"), {QStringLiteral("Noto Sans CJK SC")});
    return true;
  }();
  (void)installed;
}

QSizeF captionSize(const CaptionLook& look) {
  installCaptionFamilies();
  const QFontMetricsF m(captionFont(look));
  // This margin is also the stroke width and shadow offset in paintCaption, so the two formulas
  // must change together. Size 42 at scale 0.5 gives 2, adding 6 to the width and 4 to the height.
  const double w = look.size / 21 * 2 * look.scale;
  return {m.horizontalAdvance(look.text) + 2 * w + 2, m.height() + 2 * w};
}

void paintCaption(QPainter& p, const QRectF& box, const CaptionLook& look) {
  installCaptionFamilies();
  const std::optional<QColor> fill = captionColour(look.color);
  if (!fill) return;
  const QFont font = captionFont(look);
  const double w = look.size / 21 * 2 * look.scale;
  const QFontMetricsF m(font);
  const double x = box.left() + (box.width() - m.horizontalAdvance(look.text)) / 2;
  // Text is centred across the box but hangs one margin below its top; addText takes a baseline,
  // hence the ascent.
  const double y = box.top() + w + m.ascent();
  QPainterPath path;
  path.addText(QPointF(x, y), font, look.text);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const std::optional<QColor> shadow = captionColour(look.shcolor);
  const std::optional<QColor> stroke = captionColour(look.stcolor);
  // The outline comes before the fill, which then covers the pen's inner half.
  if (!shadow && stroke) {
    p.setPen(QPen(*stroke, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  p.setPen(Qt::NoPen);
  if (shadow) {
    p.setBrush(*shadow);
    p.drawPath(path.translated(w, w));
  }
  p.setBrush(*fill);
  p.drawPath(path);
  p.restore();
}
