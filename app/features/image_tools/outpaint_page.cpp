/*
 * Shows the outpaint tool: a canvas with the picked picture shrunk inside it, a stepped ratio
 * slider with its labels, a fading warning and the create button. User input goes to the logic,
 * and the page redraws from the logic's observed state, so the slider and the picture follow the
 * same ratio. render() refreshes contents and fonts and ends in layoutPage(), which also runs
 * alone when just the geometry changes. The route is registered by a static initialiser at the
 * end.
 */
#include "app/features/image_tools/outpaint_page.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/app_bar_metrics.h"
#include "app/core/haptic.h"
#include "app/core/units.h"
#include "app/features/image_tools/outpaint_logic.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/media/permissions.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/add_picture_box.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"

namespace {

constexpr ColorPair kOutpaintBackground{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kOutpaintChangeText{argb(0xFF555555), argb(0xFFEEEEEE)};
constexpr ColorPair kHeadingText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kTrackInactive{argb(0xFFEBEBEB), argb(0xFF555555)};
constexpr QColor kTrackActive = argb(0xFF1973F9);
constexpr QColor kGreyText = argb(0xFF888888);
constexpr double kOutpaintColumn = 1024;  // screen units
constexpr double kCanvasSide = 30;
constexpr double kCanvasTop = 10;
constexpr double kChooserHeight = 280;
constexpr double kCreateGap = 59;
constexpr double kLabelInset = 24;
// Both thumb sizes end up as radii. The outer one also insets the track at each end, so the thumb
// stays inside the widget at the first and last stop.
constexpr double kThumbOuter = 20;
constexpr double kThumbInner = 10;
constexpr double kTrackHeight = 4;
constexpr double kCornerMarkUnits = 30;
constexpr int kWarningFadeMs = 300;

}  // namespace

OutpaintRatioSlider::OutpaintRatioSlider(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

// Setting the stops from code does not call onChanged, so render() can push the state here without
// it coming back as a user's choice. A count of 0 is kept as 1, which leaves the clamp a valid
// range.
void OutpaintRatioSlider::setStops(int count, int value) {
  count_ = std::max(1, count);
  value_ = std::clamp(value, 1, count_);
  update();
}

double OutpaintRatioSlider::trackLeft() const { return su(kThumbOuter); }
// A widget narrower than two thumb radii gets a track of length zero instead of a negative one.
double OutpaintRatioSlider::trackRight() const { return std::max(trackLeft(), width() - su(kThumbOuter)); }

QPointF OutpaintRatioSlider::stopCentre(int stop) const {
  // Stop 3 of 5 gives (3 - 1) / 4 = 0.5, the middle of the track. A single stop stands at the left
  // end, which also avoids dividing by zero.
  const double t = count_ > 1 ? double(std::clamp(stop, 1, count_) - 1) / (count_ - 1) : 0;
  return QPointF(trackLeft() + t * (trackRight() - trackLeft()), height() / 2.0);
}

void OutpaintRatioSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double cy = height() / 2.0, th = su(kTrackHeight);
  const QPointF thumb = stopCentre(value_);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kTrackInactive));
  p.drawRoundedRect(QRectF(trackLeft(), cy - th / 2, trackRight() - trackLeft(), th), th / 2, th / 2);
  p.setBrush(kTrackActive);
  // The active part ends under the thumb's centre, so the disc drawn next covers its rounded end.
  p.drawRoundedRect(QRectF(trackLeft(), cy - th / 2, thumb.x() - trackLeft(), th), th / 2, th / 2);
  // The thumb: a white disc ringed in the accent colour round an accent dot.
  const double outer = su(kThumbOuter), inner = su(kThumbInner) / 2;
  p.setBrush(Qt::white);
  p.setPen(QPen(kTrackActive, std::max(1.0, su(3))));
  // The ring's pen straddles the ellipse: radius 18 plus half of the 3 unit pen is 19.5, just
  // inside the 20 units reserved for the thumb.
  p.drawEllipse(thumb, outer - su(2), outer - su(2));
  p.setPen(Qt::NoPen);
  p.setBrush(kTrackActive);
  p.drawEllipse(thumb, inner * 2, inner * 2);
}

// The inverse of stopCentre(). With 5 stops on a track from 40 to 440, x = 250 gives t = 0.525,
// then 0.525 * 4 = 2.1, which rounds to 2 and selects stop 3. Positions beyond the track's ends
// clamp to the first or last stop.
void OutpaintRatioSlider::moveToX(double x) {
  if (count_ < 2) return;
  const double t = std::clamp((x - trackLeft()) / std::max(1.0, trackRight() - trackLeft()), 0.0, 1.0);
  const int stop = 1 + int(std::lround(t * (count_ - 1)));
  // A drag within the reach of one stop reports nothing more, so onChanged runs once per stop
  // entered and not once per mouse event.
  if (stop == value_) return;
  value_ = stop;
  update();
  if (onChanged) onChanged(stop);
}

void OutpaintRatioSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) moveToX(e->position().x());
}

void OutpaintRatioSlider::mouseMoveEvent(QMouseEvent* e) {
  // A move event carries no button of its own, so the set of buttons held down is tested here,
  // unlike in the press handler.
  if (e->buttons() & Qt::LeftButton) moveToX(e->position().x());
}

OutpaintRatioLabels::OutpaintRatioLabels(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OutpaintRatioLabels::setLabels(QList<Label> labels) {
  labels_ = std::move(labels);
  update();
}

void OutpaintRatioLabels::paintEvent(QPaintEvent*) {
  if (labels_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(22))));
  p.setFont(f);
  const QFontMetricsF fm(f);
  const double mark = su(18), markGap = su(4);
  // The widths are measured in a first pass because the gap depends on their sum, the marks
  // included.
  QList<double> widths;
  double total = 0;
  for (const Label& l : labels_) {
    widths << fm.horizontalAdvance(l.name) + (l.marked ? mark + markGap : 0);
    total += widths.last();
  }
  // Spread from edge to edge; a single label stands at the left.
  const double gap = labels_.size() > 1 ? (width() - total) / (labels_.size() - 1) : 0;
  double x = 0;
  p.setPen(kGreyText);
  for (int i = 0; i < labels_.size(); ++i) {
    const Label& l = labels_[i];
    double tx = x;
    if (l.marked) {
      p.drawPixmap(QPointF(x, (height() - mark) / 2),
                   builtinPicture(QStringLiteral("outpaint_default_mark"), QSize(int(mark), int(mark))));
      tx += mark + markGap;
    }
    // The rectangle is as wide as the whole widget, so a name is not cut at its own measured
    // width.
    p.drawText(QRectF(tx, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, l.name);
    x += widths[i] + gap;
  }
}

AiToolOutPaintPage::AiToolOutPaintPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<AiToolOutPaintLogic>());
  const bool started = startOnePictureTool(*this, *logic_, true);
  // The widgets have to exist before the observers below are attached, since those call render(),
  // layoutPage() or the fade. The title and the cost are read from the state at this point.
  buildUi();
  auto& s = logic_->state;
  logic_->onUpdate(this, [this] { render(); });
  s.picture.observe(this, [this] { render(); });
  s.ratioIndex.observe(this, [this] { render(); });
  // A new ratio changes just the size of the picture in the canvas, so a layout is enough. A
  // changed picture or index also alters contents and needs render().
  s.outpaintRatio.observe(this, [this] { layoutPage(); });
  s.lastRatioTip.observe(this, [this] {
    if (logic_->state.lastRatioTip.get() > 0) warningFade_->forward();
    else warningFade_->reverse();
  });
  Units::observe(this, [this] { render(); });
  if (started) render();
}

AiToolOutPaintPage::~AiToolOutPaintPage() = default;

QAbstractButton* AiToolOutPaintPage::changePhotoButton() const { return change_; }

double AiToolOutPaintPage::warningOpacity() const { return warningOpacity_->opacity(); }

void AiToolOutPaintPage::buildUi() {
  change_ = new ChangePhotoAction(kOutpaintChangeText, 26, [this] { pickPicture(); });
  AppBarOptions bar;
  const auto& module = logic_->state.moduleInfo;
  bar.title = module ? module->title : QString();
  bar.actions = {change_};
  bar.background = kOutpaintBackground;
  bar_ = new AppBar(bar, this);
  canvasBox_ = new AddPictureBox(100, 100, [this] { pickPicture(); }, QStringLiteral("选择图片"), this);
  canvasBox_->setCornerMarkSize(kCornerMarkUnits);
  PictureViewOptions options;
  options.fit = BoxFit::contain;
  picture_ = new PickedPictureView(options, this);
  warning_ = new QLabel(QStringLiteral("填充面积过大可能导致生成结果不稳定哦"), this);
  warning_->setAlignment(Qt::AlignCenter);
  warning_->setAttribute(Qt::WA_TransparentForMouseEvents);
  warningOpacity_ = new QGraphicsOpacityEffect(warning_);
  // The warning starts fully transparent. layoutPage() shows it along with the other widgets, so
  // its opacity alone decides whether it can be seen.
  warningOpacity_->setOpacity(0);
  warning_->setGraphicsEffect(warningOpacity_);
  warningFade_ = std::make_unique<AnimationController>(kWarningFadeMs);
  warningFade_->onValue(this, [this] { warningOpacity_->setOpacity(warningFade_->value()); });
  heading_ = new QLabel(QStringLiteral("选择扩展比例"), this);
  slider_ = new OutpaintRatioSlider(this);
  // Reached by presses and drags, not by setStops(). The logic clamps the stop, updates the ratio
  // and raises or clears the warning.
  slider_->onChanged = [this](int stop) {
    haptic();
    logic_->selectRatio(stop);
  };
  labels_ = new OutpaintRatioLabels(this);
  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  // The button gets the address of the flag that checkSubmit() writes, so the logic decides
  // whether it is enabled.
  create.enabled = &logic_->state.submitEnabled;
  create_ = buildCreateButton(this, logic_->state.cost, QStringLiteral("立即扩展"), [this] { logic_->submit(); },
                              create);
}

// The page can be destroyed while the picker is open. The local `logic` keeps the logic alive for
// onPicked(), and the QPointer tells whether `picking_` still exists to be reset. A second call
// during picking, or one during a submission, returns at once.
Task<> AiToolOutPaintPage::pickPicture() {
  auto logic = logic_;
  if (picking_ || logic->isSubmitting()) co_return;
  picking_ = true;
  QPointer<AiToolOutPaintPage> self(this);
  std::optional<LocalFile> file = co_await pickImage();
  if (self) picking_ = false;
  // The result is passed on even when no file was chosen; the logic receives the empty optional.
  co_await logic->onPicked(std::move(file));
}

// Rebuilds the contents from the state and can be run at any time after buildUi(). It runs on
// changes of units too, which is why the fonts are set here and not once at construction.
void AiToolOutPaintPage::render() {
  const auto& s = logic_->state;
  create_->setCredits(s.cost, s.costKnown);
  const PickedImage& picked = s.picture.get();
  const bool has = !picked.path.isEmpty();
  picture_->setFile(picked.path);
  change_->setShown(has);
  QList<OutpaintRatioLabels::Label> labels;
  for (const OutpaintRatio& r : s.ratios) labels.append({r.name, r.default_ == 1});
  labels_->setLabels(labels);
  // The state's index starts at 0 and the slider's value at 1. With no ratios the slider falls
  // back to a single stop.
  slider_->setStops(int(s.ratios.size()), s.ratioIndex.get() + 1);
  QFont f = font();
  // setPixelSize() needs a positive size, so very small units still give 1.
  f.setPixelSize(std::max(1, int(sp(26))));
  warning_->setFont(f);
  warning_->setStyleSheet(QStringLiteral("color: %1").arg(kGreyText.name()));
  f.setPixelSize(std::max(1, int(sp(32))));
  f.setWeight(QFont::DemiBold);
  heading_->setFont(f);
  followThemeColour(heading_, QPalette::WindowText, kHeadingText);
  // Comes last because the layout measures the heights of the fonts set above.
  layoutPage();
}

QRect AiToolOutPaintPage::pictureRect() const {
  // The picture inside the canvas, shrunk about its centre by 100 / ratio: the band left free
  // is what the back end adds.
  const int ratio = logic_->state.outpaintRatio.get();
  // At ratio 200 the factor is 0.5, so a 600 x 400 canvas holds a 300 x 200 picture with 150 free
  // at each side and 100 above and below. At 100 the picture fills the canvas, as it does for a
  // ratio of 0 or less.
  const double k = ratio > 0 ? 100.0 / ratio : 1.0;
  const QPointF c = QRectF(canvas_).center();
  const double w = canvas_.width() * k, h = canvas_.height() * k;
  return QRectF(c.x() - w / 2, c.y() - h / 2, w, h).toAlignedRect();
}

// Places the bar, then works upwards from the create button: the chooser's top is measured from
// that button, and the canvas gets what remains between the bar and the chooser.
void AiToolOutPaintPage::layoutPage() {
  // A layout requested before buildUi() has made the bar has nothing to place.
  if (!bar_) return;
  const auto& s = logic_->state;
  const int barH = int(appBarFullHeight());
  bar_->setGeometry(0, 0, width(), barH);
  // Nothing to choose yet: only the bar, so nothing is submitted at the starting value.
  const bool ready = !s.ratios.isEmpty();
  for (QWidget* w : std::initializer_list<QWidget*>{canvasBox_, warning_, heading_, slider_, labels_, create_})
    w->setVisible(ready);
  const bool has = !s.picture.get().path.isEmpty();
  picture_->setVisible(ready && has);
  // The pill inviting the user to choose a picture gives way once there is one.
  canvasBox_->pill()->setVisible(!has);
  if (!ready) return;

  placeCentredCreateBar(create_, rect());
  // The column is capped at 1024 units and centred, so a wide window gets margins at both sides.
  const int columnW = std::min(width(), suRounded(kOutpaintColumn));
  const int x0 = (width() - columnW) / 2;
  const int chooserTop = create_->y() - suRounded(kCreateGap) - suRounded(kChooserHeight);
  const QRect area(x0 + suRounded(kCanvasSide), barH + suRounded(kCanvasTop), std::max(1, columnW - 2 * suRounded(kCanvasSide)),
                   std::max(1, chooserTop - barH - suRounded(kCanvasTop)));
  // The picture's shape, as large as the area holds (a square picture in a wide, low window
  // would otherwise run over the chooser); without a picture the whole area.
  QSize canvas = area.size();
  const PickedImage& p = s.picture.get();
  // A 1000 x 1000 picture in a 600 x 400 area gives a 400 x 400 canvas, centred with 100 at each
  // side and aligned to the top. An extremely long or flat picture still keeps at least one pixel
  // per side.
  if (has && p.image_width > 0 && p.image_height > 0)
    canvas = QSize(p.image_width, p.image_height).scaled(area.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  canvas_ = QRect(QPoint(area.left() + (area.width() - canvas.width()) / 2, area.top()), canvas);
  canvasBox_->setBoxSize(canvas_.width(), canvas_.height());
  // The outline may start inside the box widget. Its offset is read after the new size is set and
  // subtracted, so that the outline and not the widget's corner lands on canvas_.
  const QRectF box = canvasBox_->boxRect();
  canvasBox_->move(canvas_.topLeft() - box.topLeft().toPoint());
  // pictureRect() derives from canvas_, so it has to be asked after canvas_ is updated.
  picture_->setGeometry(pictureRect());
  const int warnH = QFontMetrics(warning_->font()).height() + 2;
  warning_->setGeometry(canvas_.left(), canvas_.top() + suRounded(20), canvas_.width(), warnH);
  // The warning overlaps the picture and has to be stacked above it.
  warning_->raise();

  const int inset = suRounded(kLabelInset);
  const int headingY = chooserTop + suRounded(60);
  const int headingH = QFontMetrics(heading_->font()).height() + 2;
  heading_->setGeometry(x0 + inset, headingY, columnW - 2 * inset, headingH);
  // The thumb is 40 units across; the other 8 leave 4 above and 4 below it.
  const int sliderH = suRounded(2 * kThumbOuter + 8);
  const int sliderY = headingY + headingH + suRounded(40) - suRounded(8);
  // The thumb's centre at each end stands over the first and last label's outer edges.
  slider_->setGeometry(x0 + inset - suRounded(kThumbOuter), sliderY, columnW - 2 * inset + 2 * suRounded(kThumbOuter), sliderH);
  labels_->setGeometry(x0 + inset, sliderY + sliderH, columnW - 2 * inset, suRounded(40));
}

void AiToolOutPaintPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

void AiToolOutPaintPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kOutpaintBackground));
}

// Ties the route to a factory that builds a new page from the arguments of each call.
void installOutPaintPage() {
  setRoutePage(QStringLiteral("/aiToolOutPaint"),
               [](const RouteArgs& args) -> Page* { return new AiToolOutPaintPage(args); });
}

namespace {

// The value itself is of no interest: initialising it runs the registration, without a call from
// elsewhere.
const bool kOutPaintInstalled = [] {
  installOutPaintPage();
  return true;
}();

}  // namespace

#include "moc_outpaint_page.cpp"
