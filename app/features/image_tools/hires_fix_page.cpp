/*
 * Shows a before/after sample until a picture is chosen, then previews that picture and submits
 * it. Whether the logic's renewData holds a value decides both what is visible and what the create
 * button does: pick without it, submit with it. A pick goes to the logic, and the resulting state
 * change comes back through render(), which swaps sample and preview and lays the page out again.
 * Title and body scroll, while the app bar and the create button stay fixed above a painted
 * gradient.
 */
#include "app/features/image_tools/hires_fix_page.h"

#include <QtCore/QPointer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <algorithm>

#include "app/core/app_bar_metrics.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/media/image_provider.h"
#include "app/media/permissions.h"
#include "app/paint/builtin_pictures.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/sparkle_compare_view.h"

namespace {

// Enlarges the sample and title sizes together: 750 x 1105 becomes 900 x 1326 units, and the
// title's 182 becomes 218.4.
constexpr double kHiresScale = 1.2;
constexpr double kSampleWidth = 750 * kHiresScale;   // screen units
constexpr double kSampleHeight = 1105 * kHiresScale;
constexpr double kHiresTitleHeight = 182 * kHiresScale;
constexpr double kPreviewWidthLimit = 1024;
constexpr QColor kHiresTop = argb(0xFF2B3A4A);

// A translucent black disc, 77 of 255 or about 30 percent opaque, with a white cross. The
// clickable area is the whole square, not just the disc.
class HiresRemoveButton : public QAbstractButton {
 public:
  explicit HiresRemoveButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 77));
    p.drawEllipse(QRectF(rect()));
    // The icon takes half of each side: a 50 pixel button gets a 25 pixel icon at offset 12.
    const QSize icon(width() / 2, height() / 2);
    p.drawPixmap(QRect(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon),
                 builtinPicture(QStringLiteral("close"), icon, Qt::white));
  }
};

// Draws a built-in picture scaled to the widget's height with its proportions kept: 300 x 100 in a
// 50 pixel high widget becomes 150 x 50. A result wider than the widget gets a negative x and is
// cut equally on both sides.
class TitlePicture : public QWidget {
 public:
  TitlePicture(QString purpose, QWidget* parent) : QWidget(parent), purpose_(std::move(purpose)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QSize natural = builtinPicture(purpose_).size();
    // Also protects the division by the natural height below.
    if (natural.isEmpty()) return;
    // Fitted to its height, centred.
    const double w = natural.width() * double(height()) / natural.height();
    const QSize size(int(w), height());
    p.drawPixmap(QPoint((width() - size.width()) / 2, 0), builtinPicture(purpose_, size));
  }

 private:
  QString purpose_;
};

}  // namespace

AiToolHiresFixPage::AiToolHiresFixPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiToolHiresFixLogic>());
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.picture.observe(this, [this] { render(); });
  Units::observe(this, [this] { layoutPage(); });
  // Runs after the listeners are attached, so state set while the tool starts can be drawn; the
  // render() that follows covers a start that signals nothing.
  startOnePictureTool(*this, *logic_, true);
  render();
}

AiToolHiresFixPage::~AiToolHiresFixPage() = default;

void AiToolHiresFixPage::buildUi() {
  AppBarOptions bar;
  auto* back = new AppBarBackButton(AppBarIcon::back, 40, {});
  back->setIconColor(Qt::white);
  bar.leading = back;
  // Transparent in both themes so that the gradient from paintEvent() shows through, which is also
  // why the back icon is fixed to white.
  bar.background = ColorPair{QColor(Qt::transparent), QColor(Qt::transparent)};
  bar_ = new AppBar(bar, this);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setStyleSheet(QStringLiteral("background: transparent"));
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scrolled by wheel and drag, like the other pages; a bar under the transparent style shows as
  // a bare frame over the backdrop.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  content_->setAttribute(Qt::WA_TranslucentBackground);
  title_ = new TitlePicture(QStringLiteral("tool_hires_title"), content_);
  // Both sides use the same kind of sample and differ only in treatment: the first is shown in low
  // resolution, the second unchanged.
  auto* before = new ToolSamplePicture(ToolSamplePicture::Treatment::lowResolution);
  auto* after = new ToolSamplePicture(ToolSamplePicture::Treatment::none);
  samples_ = new BeforeAfterView(before, after, su(kSampleWidth), su(kSampleHeight), su(kSampleWidth), 1.0, 0.0,
                                 content_);
  // Occupies the same rectangle as the samples; render() shows one of the two.
  previewBox_ = new QWidget(content_);
  PictureViewOptions options;
  options.fit = BoxFit::fill;
  options.radius = su(24);
  preview_ = new PictureView({}, options, previewBox_);
  auto* shadow = new QGraphicsDropShadowEffect(preview_);
  shadow->setColor(QColor(0, 0, 0, 29));
  shadow->setOffset(0, 1);
  shadow->setBlurRadius(20);
  // The preview takes ownership of the effect, so it needs no deletion here.
  preview_->setGraphicsEffect(shadow);
  // Created after the preview and therefore stacked above it, where it can receive clicks.
  remove_ = new HiresRemoveButton(previewBox_);
  QObject::connect(remove_, &QAbstractButton::clicked, this, [this] { logic_->removeRenewPicture(); });
  // The scroll area now owns the content. It does not resize it, so layoutPage() has to set the
  // content's size.
  scroll_->setWidget(content_);
  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create_ = buildCreateButton(this, logic_->state.cost, tr_("ai_tool_common_btn"), [this] { onButtonTap(); },
                              create);
}

bool AiToolHiresFixPage::previewShown() const { return logic_->state.renewData.has_value(); }

Task<> AiToolHiresFixPage::onButtonTap() {
  // Keeps the logic alive through the awaits below, during which the page may be closed.
  auto logic = logic_;
  haptic();
  if (logic->state.renewData) {
    // Neither indicator call touches a page member, so the one after the await can run even if the
    // page has gone.
    showBusyIndicator();
    co_await logic->submit();
    dismissBusyIndicator();
    co_return;
  }
  // One pick at a time: a second tap while the first pick runs does nothing.
  if (picking_ || logic->isSubmitting()) co_return;
  // Set before the await, since the second tap arrives while this coroutine is suspended.
  picking_ = true;
  QPointer<AiToolHiresFixPage> self(this);
  std::optional<LocalFile> file = co_await pickImage();
  // The page may have been destroyed during the pick, so its flag is written only if it still
  // exists. The result goes to the logic either way, including an empty one.
  if (self) picking_ = false;
  co_await logic->onPicked(std::move(file));
}

void AiToolHiresFixPage::render() {
  const auto& s = logic_->state;
  create_->setCredits(s.cost, s.costKnown);
  const bool preview = previewShown();
  samples_->setVisible(!preview);
  previewBox_->setVisible(preview);
  const PickedImage& picture = s.picture.get();
  // Renew data can be present before a local file is. In that case the samples are already hidden
  // and the preview stays hidden too, leaving the area blank until a path arrives.
  if (preview && !picture.path.isEmpty()) preview_->setSource(imageProviderForFile(LocalFile::own(picture.path)));
  preview_->setVisible(preview && !picture.path.isEmpty());
  remove_->setVisible(preview_->isVisible());
  layoutPage();
}

// Fits the picture into the preview box, less the margins, without distortion. At one pixel per
// unit the space is 840 x 1276: a 1600 x 1200 picture becomes 840 x 630, and a 1000 x 2000 one 638
// x 1276. Without known dimensions the frame fills the whole space.
void AiToolHiresFixPage::layoutPreview() {
  const auto& picture = logic_->state.picture.get();
  const QRect area = previewBox_->rect().adjusted(suRounded(30), 0, -suRounded(30), -suRounded(50));
  const double maxW = std::min<double>(area.width(), su(kPreviewWidthLimit));
  const double maxH = area.height();
  log("maxw: ", maxW);
  double w = maxW, h = maxH;
  if (picture.image_width > 0 && picture.image_height > 0) {
    const double ratio = double(picture.image_width) / picture.image_height;
    // A landscape picture needs no height check, because the space is higher than it is wide.
    // Portrait and square ones start from the height and may be too wide: a square would be 1276
    // wide, so it is cut back to 840 x 840.
    if (picture.image_width > picture.image_height) {
      w = maxW;
      h = w / ratio;
    } else {
      h = maxH;
      w = h * ratio;
      if (w > maxW) {
        w = maxW;
        h = w / ratio;
      }
    }
  }
  // Centred horizontally but aligned to the top, so a low picture sits directly under the title.
  const QRect frame(int(area.left() + (area.width() - w) / 2), area.top(), int(w), int(h));
  preview_->setGeometry(frame);
  const int side = suRounded(50), inset = suRounded(20);
  remove_->setGeometry(frame.right() - inset - side, frame.top() + inset, side, side);
}

void AiToolHiresFixPage::layoutPage() {
  if (!bar_) return;
  const int barH = int(appBarFullHeight());
  bar_->setGeometry(0, 0, width(), barH);
  // The scroll area was created later and would otherwise cover the bar and take its clicks.
  bar_->raise();
  const int top = int(statusBarInset() + su(65));
  const int titleH = suRounded(kHiresTitleHeight);
  const int sampleW = std::min(width(), suRounded(kSampleWidth));
  const int sampleH = suRounded(kSampleHeight);
  title_->setGeometry(0, top, width(), titleH);
  const int bodyTop = top + titleH;
  samples_->setGeometry((width() - sampleW) / 2, bodyTop, sampleW, sampleH);
  previewBox_->setGeometry((width() - sampleW) / 2, bodyTop, sampleW, sampleH);
  // Must follow the line that sizes previewBox_, whose rectangle it reads.
  layoutPreview();
  // This size determines the scroll range: everything from the top inset to the bottom of the
  // sample.
  content_->setFixedSize(width(), bodyTop + sampleH);
  // The scroll area gets no geometry in this method; passing it here leaves its placement to the
  // helper, together with the button's.
  placeCentredCreateBar(create_, rect(), scroll_);
}

void AiToolHiresFixPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

// Painted on the page, not on the content, so the gradient stays still while the content scrolls.
void AiToolHiresFixPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, kHiresTop);
  g.setColorAt(1, Qt::black);
  p.fillRect(rect(), g);
}

void installHiresFixPage() {
  setRoutePage(QStringLiteral("/aiToolHiresFix"),
               [](const RouteArgs& args) -> Page* { return new AiToolHiresFixPage(args); });
}

namespace {

// Initialising this constant is what registers the route, ahead of any navigation to it.
const bool kHiresFixInstalled = [] {
  installHiresFixPage();
  return true;
}();

}  // namespace

#include "moc_hires_fix_page.cpp"
