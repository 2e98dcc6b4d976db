/*
 * Lets the user cut a picture to one of several ratios and hands the result to the caller's
 * callback. The constructor builds the widgets, selects the first ratio and starts loading the
 * file into the editor. Each edit there restarts a timer, and when it fires the current crop is
 * compared with the rectangle recorded by the last reset to decide whether the bar offers a reset
 * button. Confirming cuts from the bytes held by the editor, awaits the callback and then removes
 * the sheet's route. The sheet can be destroyed while a coroutine is suspended, so each one checks
 * a QPointer before touching members again.
 */
#include "app/widgets/media/image_crop_sheet.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollArea>
#include <cmath>
#include <exception>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/image_crop.h"
#include "app/media/media_cache.h"
#include "app/media/permissions.h"
#include "app/media/picture_decode.h"
#include "app/paint/colors.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/image_crop_editor.h"

namespace {

// The sum of the panel's column in buildUi: 40 margin, 118 tile row, 70 gap, 96 buttons and 40
// margin make 364. A change to one of those must be carried over here.
constexpr double kPanelHeight = 364;
constexpr double kRowHeight = 118;
constexpr double kButtonHeight = 96;
constexpr int kResetCheckMs = 400;
constexpr int kResetAfterPickMs = 100;
constexpr ColorPair kResetColor{argb(0xFF888888), argb(0xFF999999)};
constexpr ColorPair kTileSelected{argb(0xFF1973F9), argb(0xFFFFFFFF)};
constexpr ColorPair kTileNormal{argb(0xFFBBBBBB), argb(0xFF666666)};
constexpr ColorPair kTileLabel{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kOutlinedFill{argb(0xFFFFFFFF), argb(0xFF121212)};

// A real number as the log lines print one: whole numbers with ".0".
QString realText(double v) {
  // For example, 1 prints as "1.0", while 16.0 / 9 prints with 16 significant digits as
  // "1.777777777777778".
  if (v == std::trunc(v)) return QString::number(v, 'f', 1);
  return QString::number(v, 'g', 16);
}

QString rectText(const QRectF& r) {
  return QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)")
      .arg(r.left(), 0, 'f', 1).arg(r.top(), 0, 'f', 1).arg(r.right(), 0, 'f', 1).arg(r.bottom(), 0, 'f', 1);
}

// The selection is fixed at construction; when another ratio is chosen, rebuildTiles replaces the
// tiles instead of updating them.
class RatioTile final : public QAbstractButton {
 public:
  RatioTile(QString ratio, bool selected) : ratio_(std::move(ratio)), selected_(selected) {
    setObjectName(QStringLiteral("crop_ratio_tile"));
    setText(ImageCropSheet::ratioLabel(ratio_));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suPx(kRowHeight), suPx(kRowHeight));
  }
  const QString& ratio() const { return ratio_; }
  bool isSelectedTile() const { return selected_; }
  // The frame as painted, in tile pixels.
  QRectF frameRect() const {
    // The frame is centred in the space above the 40-unit label. At one pixel per unit, "1:1"
    // gives a 50 x 50 frame in a 118-pixel tile: 78 pixels remain above the label, so it starts at
    // (34, 14).
    const QSizeF f = ImageCropSheet::ratioFrameSize(ratio_);
    const QSizeF px(su(f.width()), su(f.height()));
    const double area = height() - su(40);  // above the label
    return {(width() - px.width()) / 2, (area - px.height()) / 2, px.width(), px.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(pickThemeColor(selected_ ? kTileSelected : kTileNormal), su(2));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Half the 2-unit pen width, so the stroke stays inside the frame instead of straddling its
    // edge.
    const double inset = su(1);
    p.drawRoundedRect(frameRect().adjusted(inset, inset, -inset, -inset), su(8), su(8));
    QFont font = p.font();
    // QFont rejects a pixel size of zero or less, which rounding could give at a very small scale.
    font.setPixelSize(std::max(1, int(std::lround(sp(24)))));
    p.setFont(font);
    p.setPen(pickThemeColor(kTileLabel));
    p.drawText(QRectF(0, height() - su(40), width(), su(40)), Qt::AlignCenter, text());
  }

 private:
  QString ratio_;
  bool selected_;
};

class CropButton final : public QAbstractButton {
 public:
  CropButton(const QString& text, bool filled) : filled_(filled) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(suPx(kButtonHeight));
  }
  QSize sizeHint() const override { return {suPx(300), suPx(kButtonHeight)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half the outline's width keeps the stroke from being cut off at the widget's
    // edge; the filled style uses the same shape so both buttons match in size.
    const QRectF r = QRectF(rect()).adjusted(su(1), su(1), -su(1), -su(1));
    const double radius = r.height() / 2;
    QFont font = p.font();
    font.setPixelSize(std::max(1, int(std::lround(sp(30)))));
    if (filled_) {
      p.setPen(Qt::NoPen);
      p.setBrush(kPrimaryColor);
      p.drawRoundedRect(r, radius, radius);
      font.setBold(true);
      p.setPen(Qt::white);
    } else {
      p.setPen(QPen(kPrimaryColor, su(2)));
      p.setBrush(pickThemeColor(kOutlinedFill));
      p.drawRoundedRect(r, radius, radius);
      p.setPen(kPrimaryColor);
    }
    p.setFont(font);
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool filled_;
};

}  // namespace

// The base is the length of the shorter side, and the longer one follows from the ratio. "16:9"
// has a 9, so its base is 32 and the frame is about 56.9 x 32; "3:4" has base 40 and gives 40 x
// 53.3. A 3 on either side wins over a 9. A free ratio returns a square before any division by its
// parts.
QSizeF ImageCropSheet::ratioFrameSize(const QString& ratio) {
  const CropRatio r = CropRatio::parse(ratio);
  double base = 50;
  if (r.w == 3 || r.h == 3) base = 40;
  else if (r.w == 9 || r.h == 9) base = 32;
  if (r.isFree()) return {base, base};
  if (r.w > r.h) return {base * r.w / r.h, base};
  return {base, base * r.h / r.w};
}

QString ImageCropSheet::ratioLabel(const QString& ratio) {
  return CropRatio::parse(ratio).isFree() ? tr_("image_cropper_ratio_free") : ratio;
}

// The route is captured during construction, because closeSheet later removes exactly that one.
// The ratio is applied before the picture is loaded, so the editor already has its aspect when the
// bytes arrive. Nothing here waits for that load.
ImageCropSheet::ImageCropSheet(Args args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), route_(registry().buildingRoute()) {
  setObjectName(QStringLiteral("image_crop_sheet"));
  state_.topPadding = su(88);  // no top system inset on the desktop
  buildUi();
  state_.selectedRatio.observe(this, [this] { rebuildTiles(); });
  // Start.
  state_.ratios = args_.ratios;
  if (!state_.ratios.isEmpty()) state_.selectedRatio = state_.ratios.first();
  rebuildTiles();  // also when the first ratio is the starting "1:1", which notifies nobody
  applyRatio(state_.selectedRatio.get());
  setPicture(args_.picture);
  log("ImageCropper ratio: ", realText(state_.aspectRatio));
}

ImageCropSheet::~ImageCropSheet() {
  // Cancels a pending reset check, so that no timer outlives the sheet.
  if (state_.debounceTimer) appClock().stopTimer(state_.debounceTimer);
  // A crop-done callback that closed every route (a submission) still holds its answer back
  // while it waits on the page it opened; the overlay this sheet showed goes with the sheet.
  if (closeLoading_) closeLoading_();
}

void ImageCropSheet::buildUi() {
  editor_ = new ImageCropEditor(this);
  ImageCropEditor::Settings settings;
  settings.maxZoom = 10;
  // The editor's area starts at the sheet's top edge, beneath the bar, so the top padding adds the
  // bar's 88 units to the usual 40 and keeps the crop area clear of it.
  settings.padding = QMarginsF(su(40), su(40) + state_.topPadding, su(40), su(40));
  settings.handleTouchSize = su(60);
  settings.aspectRatio = state_.aspectRatio;
  editor_->setSettings(settings);
  editor_->setOnChanged([this] { onCropEdited(); });

  barHolder_ = new QWidget(this);
  auto* barLayout = new QVBoxLayout(barHolder_);
  barLayout->setContentsMargins(0, 0, 0, 0);

  auto* panel = new RoundedPanel(colorPageBackground, 0, false, this);
  panel->setObjectName(QStringLiteral("crop_panel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(suPx(40), suPx(40), suPx(40), suPx(40));
  column->setSpacing(0);
  auto* scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setFixedHeight(suPx(kRowHeight));
  // Lets the tile row grow to the viewport's width; the stretch at the end of the row then keeps
  // the tiles to the left.
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  tileRow_ = new QWidget();
  tileRow_->setAutoFillBackground(false);
  tileLayout_ = new QHBoxLayout(tileRow_);
  tileLayout_->setContentsMargins(0, 0, 0, 0);
  tileLayout_->setSpacing(suPx(20));
  scroll->setWidget(tileRow_);
  tileRow_->setAutoFillBackground(false);  // setWidget turns it on
  column->addWidget(scroll);
  column->addSpacing(suPx(70));
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(suPx(30));
  change_ = new CropButton(tr_("image_cropper_btn_change"), false);
  change_->setObjectName(QStringLiteral("crop_change"));
  confirm_ = new CropButton(tr_("image_cropper_btn_confirm"), true);
  confirm_->setObjectName(QStringLiteral("crop_confirm"));
  buttons->addWidget(change_, 1);
  buttons->addWidget(confirm_, 1);
  column->addLayout(buttons);
  column->addStretch(1);
  connect(change_, &QAbstractButton::clicked, this, [this] { changePicture(); });
  connect(confirm_, &QAbstractButton::clicked, this, [this] { confirmCrop(); });

  rebuildBar();
  rebuildTiles();
}

// Asks for the whole host area, which makes the sheet full height; without a router or host it
// falls back to the design size.
QSize ImageCropSheet::sizeHint() const {
  if (Router* r = installedRouter(); r && r->host()) return r->host()->size();
  return {suPx(Units::kDesignWidth), suPx(Units::kDesignHeight)};
}

void ImageCropSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void ImageCropSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int panelH = suPx(kPanelHeight);
  // The panel keeps its fixed height and the editor takes the rest, down to zero when the sheet is
  // shorter than the panel. The bar overlaps the editor and therefore has to be raised above it.
  editor_->setGeometry(0, 0, width(), std::max(0, height() - panelH));
  if (QWidget* panel = findChild<QWidget*>(QStringLiteral("crop_panel")))
    panel->setGeometry(0, height() - panelH, width(), panelH);
  barHolder_->setGeometry(0, 0, width(), suPx(88));
  barHolder_->raise();
}

void ImageCropSheet::rebuild() {
  rebuildBar();
  update();
}

// The bar is replaced only when the reset button has to appear or vanish, so the frequent calls
// through rebuild cost little. The first call always builds one, as appBar_ is still null.
void ImageCropSheet::rebuildBar() {
  const bool wantReset = state_.resetVisible;
  if (appBar_ && (reset_ != nullptr) == wantReset) return;
  // Deletion is deferred because a click on the reset button leads here through resetCrop;
  // deleting the bar at once would destroy the button while it is still emitting its signal.
  if (appBar_) appBar_->deleteLater();
  reset_ = nullptr;
  AppBarOptions o;
  o.title = tr_("image_cropper_title");
  o.backIcon = AppBarIcon::close;
  o.leading = new AppBarBackButton(AppBarIcon::close, 40, [this] { closeSheet(); });
  if (wantReset) {
    auto* reset = new FlatTextButton(tr_("image_cropper_btn_reset"), kResetColor, sp(28), QFont::Normal);
    reset->setObjectName(QStringLiteral("crop_reset"));
    connect(reset, &QAbstractButton::clicked, this, [this] { resetCrop(); });
    reset_ = reset;
    o.actions << reset;
  }
  appBar_ = buildAppBar(o);
  barHolder_->layout()->addWidget(appBar_);
  appBar_->show();
}

void ImageCropSheet::rebuildTiles() {
  // A tapped tile can cause its own replacement, so it must survive until its click handler has
  // returned. The layout items are deleted separately below, since takeAt passes their ownership
  // to the caller and they don't own the widgets.
  for (QAbstractButton* t : tiles_) t->deleteLater();
  tiles_.clear();
  while (QLayoutItem* item = tileLayout_->takeAt(0)) delete item;
  for (const QString& ratio : state_.ratios) {
    auto* tile = new RatioTile(ratio, ratio == state_.selectedRatio.get());
    connect(tile, &QAbstractButton::clicked, this, [this, ratio] { selectRatio(ratio); });
    tileLayout_->addWidget(tile);
    tiles_ << tile;
  }
  tileLayout_->addStretch(1);
}

// Passes the ratio to the state and the editor but doesn't record a new initial rectangle;
// selectRatio does that by calling resetCrop afterwards.
void ImageCropSheet::applyRatio(const QString& ratio) {
  const CropRatio r = CropRatio::parse(ratio);
  state_.aspectRatio = r.aspect();
  const QSize nominal = r.nominalSize();
  log("ImageCropper size: ", ratio, ", ratio: ", realText(state_.aspectRatio), ", w: ",
      realText(nominal.width()), ", h: ", realText(nominal.height()));
  editor_->setAspectRatio(state_.aspectRatio);
  rebuild();
}

Task<> ImageCropSheet::selectRatio(const QString& ratio) {
  // Tapping the selected tile again changes nothing, so the user's current edit is kept.
  if (ratio == state_.selectedRatio.get()) co_return;
  // The argument refers to the string held by the tapped tile's click handler. It stays valid
  // through the tile rebuild because the old tiles are deleted later, and it isn't used after the
  // await.
  state_.selectedRatio = ratio;
  applyRatio(ratio);
  co_await resetCrop();
}

// The old picture is removed from the editor before the read starts, so a confirm during loading
// finds no picture instead of cutting the previous one. A failed read ends as an empty array,
// which leaves the editor empty.
Task<> ImageCropSheet::setPicture(LocalFile file) {
  QPointer<ImageCropSheet> self(this);
  // Must come before current_ is overwritten, as it deletes by the old path. On the first call
  // current_ is empty and nothing is deleted.
  deleteTempImage();
  current_ = file;
  state_.pictureFile = file.path();
  // Guards against overlapping loads: if load 1 is still reading when load 2 starts, the counter
  // is 2 when load 1 resumes, and its bytes are dropped.
  const quint64 generation = ++pictureGeneration_;
  editor_->setPictureBytes({});
  rebuild();
  // The view keeps the file's bytes, so the crop is cut from exactly what is shown.
  std::optional<QByteArray> bytes = co_await readFileBytes(file.path());
  if (!self || generation != pictureGeneration_) co_return;
  editor_->setPictureBytes(bytes.value_or(QByteArray()));
  rebuild();
}

void ImageCropSheet::deleteTempImage() {
  // Removes only the app's own temporary files; a picture the user picked stays.
  if (current_) deleteFileByPath(current_->path());
}

// Postpones the check until editing pauses, so a drag doesn't rebuild the bar on every mouse move.
// Edits at 0 and 300 ms lead to one check at 700 ms.
void ImageCropSheet::onCropEdited() {
  if (state_.debounceTimer) appClock().stopTimer(state_.debounceTimer);
  QPointer<ImageCropSheet> self(this);
  state_.debounceTimer = appClock().startTimer(kResetCheckMs, false, [self] {
    if (!self) return;
    // The timer has fired, so its id is cleared before anything else; otherwise the next edit or
    // the destructor would stop a spent timer.
    self->state_.debounceTimer = 0;
    self->updateResetVisible();
  });
}

void ImageCropSheet::updateResetVisible() {
  const std::optional<QRectF> rect = editor_ ? editor_->cropRectInImage() : std::nullopt;
  // Without a picture or a laid-out crop there is nothing to reset, so the button is hidden.
  state_.resetVisible = rect ? !isInitialRect(*rect) : false;
  rebuild();
}

bool ImageCropSheet::isInitialRect(const QRectF& rect) const {
  const bool initial = isInitialCropRect(state_.initialRect, rect);
  log("rect: ", rectText(rect), ", initRect: ", rectText(state_.initialRect), ", ", initial);
  return initial;
}

// Hides the button at once, then records the fresh crop as the reference for later checks. The
// editor reports its reset as a change too, so onCropEdited also schedules a check.
Task<> ImageCropSheet::resetCrop() {
  QPointer<ImageCropSheet> self(this);
  state_.resetVisible = false;
  rebuild();
  if (editor_) editor_->reset();
  // The editor lays the crop out afresh for the next frame; the rectangle is read after it.
  Completer<bool> frame;
  afterNextFrame(this, [frame]() mutable { frame.complete(true); });
  co_await frame.task();
  if (!self) co_return;
  // The sheet may still have no picture here; an all-zero rectangle is then recorded.
  const QRectF rect = self->editor_->cropRectInImage().value_or(QRectF(0, 0, 0, 0));
  log("_reset: ", rectText(rect));
  self->state_.initialRect = rect;
}

// A picker that returns nothing leaves the current picture and edit alone. After a new picture has
// loaded, a short pause and a reset record its initial crop. Every await is followed by a check,
// since the sheet may close while the picker is open.
Task<> ImageCropSheet::changePicture() {
  QPointer<ImageCropSheet> self(this);
  if (!args_.changePicture) co_return;
  std::optional<LocalFile> file = co_await args_.changePicture();
  if (!self || !file) co_return;
  co_await self->setPicture(*file);
  if (!self) co_return;
  co_await delayFor(std::chrono::milliseconds(kResetAfterPickMs));
  if (!self) co_return;
  co_await self->resetCrop();
}

Task<> ImageCropSheet::confirmCrop() {
  QPointer<ImageCropSheet> self(this);
  if (cropping_) co_return;  // a second tap while cutting
  // Set before the first suspension so a second tap returns early, and cleared on both success and
  // failure so the user can try again.
  cropping_ = true;
  QString error;
  bool loading = false;
  bool close = false;
  try {
    if (!editor_ || !editor_->hasPicture()) throw std::runtime_error("未获取到裁剪对象");
    // This copy keeps the data alive across the awaits, even if the sheet is destroyed or another
    // picture is loaded.
    const QByteArray bytes = editor_->pictureBytes();
    const std::optional<QRectF> rect = editor_->cropRectInImage();
    if (!rect) throw std::runtime_error("未获取到裁剪区域");
    // Only this sheet's own overlay: the callback may have shown another one meanwhile.
    closeLoading_ = showLoading();
    // The copy lives in the coroutine and can be called after the sheet and its member are gone.
    // The destructor calls the member too, so the same closer can run more than once.
    const std::function<void()> closeLoading = closeLoading_;
    loading = true;
    const QString ratio = state_.selectedRatio.get();
    const int limit = args_.sizeLimit;
    CropOutcome outcome = co_await cropPictureBytes(bytes, *rect, limit);
    if (!self) {
      closeLoading();
      co_return;
    }
    if (!outcome.ok()) throw std::runtime_error(outcome.error.toStdString());
    // The source file goes only after a successful cut. The editor still holds its bytes, so a
    // retry after a failing callback doesn't need the file.
    deleteTempImage();
    std::optional<bool> answer = true;
    if (args_.cropDone) {
      Task<std::optional<bool>> done = args_.cropDone(ratio, outcome.jpeg);
      answer = co_await done;
    }
    // The caller may have closed the sheet meanwhile; the overlay goes all the same.
    closeLoading();
    loading = false;
    if (!self) co_return;
    // Only an explicit false keeps the sheet open; true, no value or no callback closes it.
    close = answer.value_or(true);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  if (!self) co_return;
  cropping_ = false;
  if (!error.isEmpty()) {
    // A failed crop tells the user and keeps the sheet, so they can try again.
    log("图片裁剪失败: ", error);
    // The flag is set only between showing the overlay and closing it, so a failure before that,
    // such as a missing picture, has no overlay to remove.
    if (loading && closeLoading_) closeLoading_();
    showToast(tr_("image_cropper_fail"));
    co_return;
  }
  if (close) closeSheet();
}

// Acts once, and checks that the route still exists because the crop callback may already have
// closed it.
void ImageCropSheet::closeSheet() {
  if (closed_) return;
  closed_ = true;
  if (Router* r = installedRouter(); r && r->hasRoute(route_)) r->removeRoute(route_);
}

// Completes when the sheet's route ends, or at once when no router is installed. No result is
// returned; the cut picture reaches the caller only through onCropDone.
Task<> showImageCropSheet(LocalFile picture, CropDoneAction onCropDone, PickAgainAction onPickAgain,
                          QStringList ratios, int sizeLimit) {
  Router* r = installedRouter();
  if (!r) {
    log("showImageCropSheet no router");
    co_return;
  }
  ImageCropSheet::Args args{picture, ratios, std::move(onPickAgain), std::move(onCropDone), sizeLimit};
  ModalOptions options;
  options.dismissible = true;
  options.maskArgb = 0x8A000000;
  options.placement = ModalOptions::Placement::bottom;
  options.curve = Curve::cubic(0.4, 0.0, 0.2, 1.0);
  // The builder owns a copy of the arguments and copies them again into the sheet, so neither
  // refers to this function's parameters.
  std::function<QWidget*()> build = [args] { return new ImageCropSheet(args); };
  Task<QVariant> route = r->pushModal(build, options);
  co_await route;
}

