/*
 * Starts the one-picture tool pages and draws the small widgets they share. A page start copies
 * the route arguments into the tool's state and only then triggers the first load, so the load can
 * count on a module being set; without one the page goes back and nothing loads. The widgets stand
 * apart from that path: a painted sample scene, a button that fades in and out, and a picture that
 * opens full screen.
 */
#include "app/features/image_tools/tool_page_parts.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <exception>

#include "app/core/animation.h"
#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/units.h"
#include "app/media/image_provider.h"
#include "app/state/events.h"
#include "app/widgets/media/image_preview.h"

#include "app/core/log.h"
#include "app/core/page.h"
#include "app/core/router.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/state/module_kind.h"

bool readToolRoute(Page& page, const QString& prefix, std::optional<ModuleInfo>& module,
                   std::optional<PlayPostData>* renew, bool fillTitle) {
  try {
    // When the argument is absent or reading it throws, `module` keeps what the caller passed in,
    // and the check further down decides on that.
    if (std::optional<ModuleInfo> m = page.routeArg<ModuleInfo>(QStringLiteral("module_info"))) {
      if (fillTitle && m->title.isEmpty()) m->title = ModuleKind(m->type).displayLabel();
      module = *m;
    }
  } catch (const std::exception& e) {
    log(prefix, " module_info error ", QString::fromUtf8(e.what()));
  }
  if (renew) {
    const QVariant value = page.routeArgs().value(QStringLiteral("renew_data"));
    // The exact type is compared, so a value that is merely convertible is not taken and `*renew`
    // stays as it was.
    if (value.metaType() == QMetaType::fromType<PlayPostData>()) *renew = value.value<PlayPostData>();
    else if (!value.isNull()) log(prefix, " renew_data ignored ", QString::fromLatin1(value.metaType().name()));
  }
  if (!module) {
    // Once pushed, the page being built goes.
    if (Router* r = installedRouter()) r->back();
    return false;
  }
  return true;
}

bool startOnePictureTool(Page& page, OnePictureToolLogic& logic, bool takesRenew) {
  OnePictureToolState& s = logic.toolState();
  // A null `renew` pointer makes readToolRoute skip `renew_data` altogether, so it is not even
  // logged.
  if (!readToolRoute(page, QString::fromUtf8(logic.kind().prefix), s.moduleInfo, takesRenew ? &s.renewData : nullptr))
    return false;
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
  // RGB32 stores each pixel in four bytes, which the QRgb access to the scan lines below depends
  // on.
  QImage image = scene.toImage().convertToFormat(QImage::Format_RGB32);
  if (treatment_ == Treatment::lowResolution) {
    // A blurred, blocky copy: what a picture looks like before it is enhanced.
    const QImage small = image.scaled(std::max(1, image.width() / 14), std::max(1, image.height() / 14),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Scaling up without smoothing keeps the block edges hard: an image 280 pixels wide shrinks to
    // 20, so each block covers a twentieth of the view.
    p.drawImage(rect(), small.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return;
  }
  // Aged: sepia, faded, with a few scratches.
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int g = qGray(line[x]);
      // Squeezes the grey range to fade the contrast: black (0) becomes 60 and white (255) becomes
      // 210. With the offsets below, white ends as 250, 230, 210, a warm tint.
      const int v = 60 + g * 150 / 255;
      line[x] = qRgb(std::min(255, v + 40), std::min(255, v + 20), v);
    }
  }
  p.drawImage(rect(), image);
  p.setPen(QPen(QColor(255, 250, 235, 170), 1.2));
  for (int i = 0; i < 9; ++i) {
    // Fixed arithmetic instead of random numbers, so every repaint draws the same scratches: i =
    // 1, 2, 3 start at 37 %, 74 % and 11 % of the width.
    const double x = width() * ((i * 37) % 100) / 100.0;
    p.drawLine(QPointF(x, height() * ((i * 17) % 40) / 100.0), QPointF(x + width() * 0.03, height() * (0.5 + ((i * 23) % 50) / 100.0)));
  }
}

namespace {

constexpr int kChangePhotoFadeMs = 200;

}  // namespace

ChangePhotoAction::ChangePhotoAction(ColorPair colour, double fontUnits, std::function<void()> onTap, QWidget* parent)
    : QPushButton(QStringLiteral("更换照片"), parent), colour_(colour), fontUnits_(fontUnits) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  opacity_ = new QGraphicsOpacityEffect(this);
  opacity_->setOpacity(0);
  setGraphicsEffect(opacity_);
  fade_ = std::make_unique<AnimationController>(kChangePhotoFadeMs);
  fade_->onValue(this, [this] { opacity_->setOpacity(fade_->value()); });
  QObject::connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
    haptic();
    if (onTap) onTap();
  });
  // Invisible, it takes no tap.
  setEnabled(false);
  restyle();
  Units::observe(this, [this] { restyle(); });
  appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) { restyle(); });
}

ChangePhotoAction::~ChangePhotoAction() = default;

void ChangePhotoAction::setShown(bool shown) {
  if (shown && fade_->value() < 1 && !fade_->isAnimating()) fade_->forward();
  else if (!shown && fade_->value() > 0 && !fade_->isAnimating()) fade_->reverse();
  // Switches at once rather than at the end of the fade, so a button that is still fading out
  // already refuses taps.
  setEnabled(shown);
  restyle();
}

double ChangePhotoAction::opacity() const { return opacity_->opacity(); }

void ChangePhotoAction::restyle() {
  // The size is cut to whole pixels (13.7 gives 13) and kept at 1 or more. The colour is fixed
  // when the style is built, which is why a theme change has to run this again.
  setStyleSheet(QStringLiteral("color: %1; font-size: %2px")
                    .arg(pickThemeColor(colour_).name())
                    .arg(std::max(1, int(sp(fontUnits_)))));
}

PickedPictureView::PickedPictureView(PictureViewOptions options, QWidget* parent) : PictureView({}, options, parent) {
  setCursor(Qt::PointingHandCursor);
}

void PickedPictureView::setFile(const QString& path) {
  // Setting the same path again does not reload the picture.
  if (path == file_) return;
  file_ = path;
  if (!path.isEmpty()) setSource(imageProviderForFile(LocalFile::own(path)));
}

void PickedPictureView::mouseReleaseEvent(QMouseEvent* e) {
  // A press that is dragged off the view before the release opens nothing.
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) || file_.isEmpty()) return;
  haptic();
  showImagePreview(QList<ImageProvider>{imageProviderForFile(LocalFile::own(file_))});
}
