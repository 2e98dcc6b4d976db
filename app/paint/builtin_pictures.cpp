/*
 * Renders SVG resources into pixmaps and composes the names they are stored under. A request first
 * looks in the pixmap cache, then takes the parsed renderer from a store that lives as long as the
 * program, and draws it at device resolution. builtinPictureInside only works out a fitting size
 * and leaves the drawing to builtinPicture.
 */
#include "app/paint/builtin_pictures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QPixmapCache>
#include <QtSvg/QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/log.h"

namespace {

const QString kResourceDir = QStringLiteral(":/tavrin/images");

QString resourcePath(const QString& purpose) {
  return kResourceDir + QLatin1Char('/') + purpose + QStringLiteral(".svg");
}

// A purpose is a plain name; anything with a path separator is not one of ours.
bool isPlainName(const QString& purpose) {
  // Keeps a name such as "../x" from leading out of the resource folder.
  return !purpose.isEmpty() && !purpose.contains(QLatin1Char('/')) &&
         !purpose.contains(QLatin1Char('\\')) && !purpose.contains(QLatin1String(".."));
}

struct PictureStore {
  QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  QSet<QString> reportedMissing;
};

PictureStore& store() {
  static PictureStore s;
  return s;
}

// A failed lookup is stored as a null renderer, so a bad name costs one file check and one parse
// at most.
std::shared_ptr<QSvgRenderer> rendererFor(const QString& purpose) {
  auto& s = store();
  if (auto it = s.renderers.constFind(purpose); it != s.renderers.constEnd()) return *it;
  std::shared_ptr<QSvgRenderer> renderer;
  if (isPlainName(purpose) && QFile::exists(resourcePath(purpose))) {
    renderer = std::make_shared<QSvgRenderer>(resourcePath(purpose));
    if (!renderer->isValid()) renderer.reset();
  }
  s.renderers.insert(purpose, renderer);
  return renderer;
}

QPixmap transparentPixmap(QSize size, qreal dpr) {
  // A pixmap without area would be null, so an empty size becomes 1 x 1.
  if (size.isEmpty()) size = QSize(1, 1);
  QPixmap pixmap(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))));
  pixmap.fill(Qt::transparent);
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

}  // namespace

QPixmap builtinPicture(const QString& purpose, QSize size, const QColor& tint,
                       qreal devicePixelRatio) {
  // With no ratio given, the application object must already exist.
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : qApp->devicePixelRatio();
  auto& s = store();
  // Sizes follow the window's scale, so a drag-resize asks for many: the bounded pixmap cache
  // keeps that from growing without end.
  const QString key = QStringLiteral("builtin|%1x%2|%3|%4|")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(tint.isValid() ? tint.rgba() : 0u)
                          .arg(dpr) +
                      purpose;
  if (QPixmap cached; QPixmapCache::find(key, &cached)) return cached;

  const auto renderer = rendererFor(purpose);
  if (!renderer) {
    if (!s.reportedMissing.contains(purpose)) {
      s.reportedMissing.insert(purpose);
      log("builtinPicture missing ", purpose);
    }
    return transparentPixmap(size, dpr);
  }

  // The view box gives the picture's shape; the default size stands in when the view box is empty.
  const QSizeF own = renderer->viewBoxF().size().isEmpty() ? QSizeF(renderer->defaultSize())
                                                           : renderer->viewBoxF().size();
  // Has to come before the pixel size is worked out, or an empty request would give an image
  // without area.
  if (size.isEmpty()) size = own.toSize();
  // Rounded up so that a fractional ratio leaves no side short: 10 at 1.25 is 12.5, so 13 pixels.
  const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is moved into the pixmap.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover: scale until both sides fill the box and centre; the image cuts the rest.
    const qreal scale = std::max(pixels.width() / own.width(), pixels.height() / own.height());
    // A 100 x 50 picture in a 40 x 40 box takes the scale 0.8, not 0.4: it is drawn 80 x 40 from x
    // = -20, and 20 pixels are lost on each side.
    const QSizeF drawn = own * scale;
    const QRectF target(QPointF((pixels.width() - drawn.width()) / 2,
                                (pixels.height() - drawn.height()) / 2),
                        drawn);
    renderer->render(&painter, target);
    if (tint.isValid()) {
      // SourceIn keeps the alpha already drawn and replaces the colour, so this must follow the
      // render; soft edges stay soft.
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(image.rect(), tint);
    }
  }
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  // Tells Qt the logical size: 50 pixels at 1.25 are laid out as 40.
  pixmap.setDevicePixelRatio(dpr);
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QPixmap builtinPictureInside(const QString& purpose, QSize box, const QColor& tint) {
  const auto renderer = rendererFor(purpose);
  if (!renderer || box.isEmpty()) return builtinPicture(purpose, box, tint);
  const QSizeF own = renderer->viewBoxF().size().isEmpty() ? QSizeF(renderer->defaultSize())
                                                           : renderer->viewBoxF().size();
  const QSizeF fitted = own.scaled(QSizeF(box), Qt::KeepAspectRatio);
  // Rounded down to stay within the box, but at least 1, since an empty size would mean the
  // picture's own size. A 100 x 50 picture in a 40 x 40 box asks for 40 x 20.
  return builtinPicture(purpose, QSize(std::max(1, int(std::floor(fitted.width()))), std::max(1, int(std::floor(fitted.height())))),
                        tint);
}

// Reads the resource itself, past the renderer store, so the text comes back even if it does not
// parse as SVG.
QByteArray builtinPictureData(const QString& purpose) {
  if (!isPlainName(purpose)) return {};
  QFile file(resourcePath(purpose));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The first call for a name parses the picture and keeps its renderer, so a later draw reuses it.
bool hasBuiltinPicture(const QString& purpose) { return rendererFor(purpose) != nullptr; }

QStringList builtinPicturePurposes() {
  QStringList purposes;
  const QStringList files =
      QDir(kResourceDir).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
  // Drops the four characters of ".svg": "logo.svg" gives "logo".
  for (const QString& file : files) purposes << file.chopped(4);
  return purposes;
}

// Index 1, selected and dark, gives "nav_create_selected_dark"; index 7 gives "nav_unknown7_" and
// the same endings. The bound 5 must match the length of kItems.
QString navItemPicturePurpose(int index, bool selected, bool dark) {
  static const char* const kItems[] = {"chat", "create", "inspire", "tools", "mine"};
  const QString item = (index >= 0 && index < 5) ? QString::fromLatin1(kItems[index])
                                                 : QStringLiteral("unknown%1").arg(index);
  return QStringLiteral("nav_%1_%2_%3")
      .arg(item, selected ? QStringLiteral("selected") : QStringLiteral("normal"),
           dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

QString chromeIconPurpose(const QString& iconName, bool dark) {
  return iconName + (dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
}

// ---- The upgrade dialog's header pictures

QString upgradeHeaderPicturePurpose(bool band, bool dark) {
  // Only the dark theme has a suffix here, unlike the caption icons: a dark band is
  // "vindera_upgrade_bg1_dark", a light one "vindera_upgrade_bg1".
  return QStringLiteral("vindera_upgrade_bg") + (band ? QStringLiteral("1") : QString()) +
         (dark ? QStringLiteral("_dark") : QString());
}
