#include "app/features/image_tools/tool_page_parts.h"

#include <QtGui/QPainter>
#include <exception>

#include "app/core/log.h"
#include "app/core/page.h"
#include "app/core/router.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/state/module_kind.h"
#include "app/widgets/builtin_pictures.h"

bool startOnePictureTool(Page& page, OnePictureToolLogic& logic, bool takesRenew) {
  OnePictureToolState& s = logic.toolState();
  const QString prefix = QString::fromUtf8(logic.kind().prefix);
  try {
    if (std::optional<ModuleInfo> module = page.routeArg<ModuleInfo>(QStringLiteral("module_info"))) {
      if (module->title.isEmpty()) module->title = ModuleKind(module->type).displayLabel();
      s.moduleInfo = *module;
    }
  } catch (const std::exception& e) {
    log(prefix, " module_info error ", QString::fromUtf8(e.what()));
  }
  if (takesRenew) {
    const QVariant renew = page.routeArgs().value(QStringLiteral("renew_data"));
    if (renew.metaType() == QMetaType::fromType<PlayPostData>()) s.renewData = renew.value<PlayPostData>();
    else if (!renew.isNull()) log(prefix, " renew_data ignored ", QString::fromLatin1(renew.metaType().name()));
  }
  if (!s.moduleInfo) {
    // Once pushed, the page being built goes.
    if (Router* r = installedRouter()) r->back();
    return false;
  }
  logic.firstLoad();
  return true;
}

ToolSamplePicture::ToolSamplePicture(Treatment treatment, QWidget* parent)
    : QWidget(parent), treatment_(treatment) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToolSamplePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap scene = builtinPicture(QStringLiteral("tool_sample_scene"), size());
  if (treatment_ == Treatment::none) {
    p.drawPixmap(rect(), scene);
    return;
  }
  QImage image = scene.toImage().convertToFormat(QImage::Format_RGB32);
  if (treatment_ == Treatment::lowResolution) {
    // A blurred, blocky copy: what a picture looks like before it is enhanced.
    const QImage small = image.scaled(std::max(1, image.width() / 14), std::max(1, image.height() / 14),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.drawImage(rect(), small.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return;
  }
  // Aged: sepia, faded, with a few scratches.
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int g = qGray(line[x]);
      const int v = 60 + g * 150 / 255;
      line[x] = qRgb(std::min(255, v + 40), std::min(255, v + 20), v);
    }
  }
  p.drawImage(rect(), image);
  p.setPen(QPen(QColor(255, 250, 235, 170), 1.2));
  for (int i = 0; i < 9; ++i) {
    const double x = width() * ((i * 37) % 100) / 100.0;
    p.drawLine(QPointF(x, height() * ((i * 17) % 40) / 100.0), QPointF(x + width() * 0.03, height() * (0.5 + ((i * 23) % 50) / 100.0)));
  }
}
