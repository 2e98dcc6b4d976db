#pragma once
// WCAG relative luminance and contrast ratio, for tests that measure drawn colours.

#include <QtGui/QColor>
#include <algorithm>
#include <cmath>

inline double wcagLuminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double wcagContrast(const QColor& a, const QColor& b) {
  const double la = wcagLuminance(a), lb = wcagLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

#include <QtCore/QHash>
#include <QtCore/QRect>
#include <QtGui/QImage>

// What a warning mark (an orange triangle with a "!") shows inside `area` of `img`.
struct WarningMarkProbe {
  int orangePixels = 0;   // strongly orange pixels
  QColor triangle;        // their most common colour
  QRect triangleBox;      // where they lie
  double bangContrast = 0;  // the strongest pixel of the box's middle strip against the triangle
};

inline WarningMarkProbe probeWarningMark(const QImage& img, const QRect& area) {
  WarningMarkProbe probe;
  QHash<QRgb, int> counts;
  const QRect inside = area & img.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      const int hue = c.hsvHue();
      if (hue < 18 || hue > 45 || c.hsvSaturationF() < 0.7 || c.valueF() < 0.6) continue;
      ++probe.orangePixels;
      ++counts[c.rgb()];
      probe.triangleBox |= QRect(x, y, 1, 1);
    }
  int best = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > best) best = it.value(), probe.triangle = QColor::fromRgb(it.key());
  if (!probe.orangePixels) return probe;
  // The "!" stands in the triangle's middle, from a third of its height to near its foot.
  const QRect& box = probe.triangleBox;
  const int half = std::max(1, box.width() / 12);
  for (int y = box.top() + box.height() / 4; y <= box.bottom() - box.height() / 8; ++y)
    for (int x = box.center().x() - half; x <= box.center().x() + half; ++x)
      probe.bangContrast = std::max(probe.bangContrast, wcagContrast(img.pixelColor(x, y), probe.triangle));
  return probe;
}

#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>

// How a horizontal slider stands out from the sheet behind it, as `host` (an ancestor) draws.
struct SliderContrast {
  double filled = 0;  // the track before the handle
  double rest = 0;    // the track beyond it
  double handle = 0;  // the handle's strongest edge
};

inline SliderContrast measureSlider(QWidget* host, QSlider* slider) {
  const QImage img = host->grab().toImage();
  const QRect area(slider->mapTo(host, QPoint(0, 0)), slider->size());
  // The slider draws nothing in its corners: the sheet shows there.
  const QColor sheet = img.pixelColor(area.topLeft() + QPoint(1, 1));
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.orientation = Qt::Horizontal;
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.sliderPosition = opt.sliderValue = slider->value();
  opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  const QRect handle = slider->style()
                           ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider)
                           .translated(area.topLeft());
  const int y = handle.center().y();
  const auto at = [&](int x) { return wcagContrast(img.pixelColor(x, y), sheet); };
  SliderContrast c;
  c.filled = at((area.left() + 8 + handle.left()) / 2);
  c.rest = at((handle.right() + area.right() - 8) / 2);
  for (int x = handle.left(); x <= handle.right(); ++x)
    for (int yy = handle.top(); yy <= handle.bottom(); ++yy)
      c.handle = std::max(c.handle, wcagContrast(img.pixelColor(x, yy), sheet));
  return c;
}

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <gtest/gtest.h>

inline QString themeModeName(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

// Both track parts and the handle of `slider` at least 3:1 against what `host` draws behind
// them. With E2E_SHOT_DIR set, the host is saved there as `shot`.png to be looked at.
inline ::testing::AssertionResult sliderStandsOut(QWidget* host, QSlider* slider, const QString& shot) {
  const SliderContrast c = measureSlider(host, slider);
  if (const QByteArray dir = qgetenv("E2E_SHOT_DIR"); !dir.isEmpty())
    host->grab().save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(dir), shot));
  if (c.filled >= 3.0 && c.rest >= 3.0 && c.handle >= 3.0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "track before the handle " << c.filled << ":1, beyond it " << c.rest
                                       << ":1, handle " << c.handle << ":1 (3:1 wanted)";
}

// The most common colour inside `area` of `img` (the fill a text or a mark stands on).
inline QColor commonColour(const QImage& img, const QRect& area) {
  QHash<QRgb, int> counts;
  const QRect inside = area & img.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[img.pixel(x, y) | 0xFF000000u];
  QRgb best = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), best = it.key();
  return QColor::fromRgb(best);
}

// The strongest contrast any pixel inside `area` of `img` makes against `fill`: a text's
// drawn strokes, measured where they stand.
inline double strongestContrast(const QImage& img, const QRect& area, const QColor& fill) {
  double best = 1;
  const QRect inside = area & img.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) best = std::max(best, wcagContrast(img.pixelColor(x, y), fill));
  return best;
}
