#pragma once
// The caption families of the storyboard: a font option's name gives a VINDERA_ family, and
// each family is one free CJK face the setup installs. Captions are drawn by one rule: an
// outline in the stroke colour only when there is no shadow, then the fill with a hard shadow.

#include <QtCore/QString>
#include <QtGui/QFont>

class QPainter;
class QRectF;
class QSizeF;

// "普惠体" -> "VINDERA_PH"; a name not in the table gives "VINDERA_PH".
QString captionFamilyOf(const QString& fontName);
// The installed face behind a VINDERA_ family (or "PuHui").
QString captionFaceOf(const QString& family);
// Makes the VINDERA_ families and "PuHui" name their faces for QFont (once).
void installCaptionFamilies();

struct CaptionLook {
  QString text, color, stcolor, shcolor, family;
  double size = 0;
  double scale = 1;
  int weight = 400;
};
// The text's box at the look's size, top-left at (0, 0).
QSizeF captionSize(const CaptionLook& look);
// Draws the look with its top-left corner at `box`'s; colours that cannot be read draw nothing.
void paintCaption(QPainter& p, const QRectF& box, const CaptionLook& look);
