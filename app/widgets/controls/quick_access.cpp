/*
 * Builds a sideways scrolling row of module buttons and passes taps on to one opener shared by the
 * whole program. setModules stores the records and makes a button for each; a click goes back to
 * the stored record by its index and on through onButtonTap to the opener. Sizes are kept in
 * design units and converted when needed, so applyScale only has to refresh margins, spacing,
 * height and size hints after a scale change.
 */
#include "app/widgets/controls/quick_access.h"

#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollBar>
#include <cmath>

#include "app/core/log.h"
#include "app/core/text_cut.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/state/module_kind.h"

namespace {

// Design units of the strip.
constexpr double kStripHeight = 70;
constexpr double kLeadInset = 30;
constexpr double kButtonGap = 16;
constexpr double kButtonHeight = 56;
constexpr double kIcon = 32;
constexpr double kPadding = 16;
constexpr double kIconGap = 8;
constexpr double kFont = 24;

constexpr ColorPair kButtonFill{argb(0xFFF2F4F7), argb(0xFF2A2A2A)};

const char* const kImageToolIcon = "quick_image_tool";

// Returned by reference so that the setter can replace the stored function. It starts out empty,
// which onButtonTap checks before calling.
std::function<void(const ModuleInfo&)>& quickOpener() {
  static std::function<void(const ModuleInfo&)> open;
  return open;
}

QFont buttonFont() {
  QFont f;
  f.setPixelSize(std::max(1, int(std::lround(sp(kFont)))));
  return f;
}

}  // namespace

void setQuickModuleOpener(std::function<void(const ModuleInfo&)> open) { quickOpener() = std::move(open); }

QuickAccessButton::QuickAccessButton(const ModuleInfo& module, QWidget* parent)
    : QAbstractButton(parent), module_(module) {
  setCursor(Qt::PointingHandCursor);
  setText(shownText(module.quick_button_title));
  // Never squeezed below its text: a row too long for the strip scrolls instead.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QuickAccessButton::sizeHint() const {
  const int advance = QFontMetrics(buttonFont()).horizontalAdvance(text());
  // Room for padding, icon, gap and padding again, 16 + 32 + 8 + 16 = 72 units, plus the text's
  // advance. paintEvent places icon and text by the same constants.
  return QSize(int(std::ceil(su(kPadding) * 2 + su(kIcon) + su(kIconGap))) + advance,
               int(std::ceil(su(kButtonHeight))));
}

void QuickAccessButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor fill = pickThemeColor(kButtonFill);
  if (isDown()) fill = fill.darker(108);
  p.setBrush(fill);
  const QRectF box = rect();
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  // Rounded to whole pixels, so the picture is requested at exactly the size the layout below
  // counts with.
  const QSize icon(int(std::lround(su(kIcon))), int(std::lround(su(kIcon))));
  const QPointF at(su(kPadding), (height() - icon.height()) / 2.0);
  p.drawPixmap(at, builtinPicture(QuickAccess::iconPurposeFor(module_), icon));
  p.setFont(buttonFont());
  p.setPen(pickThemeColor(colorBodyText));
  const double x = su(kPadding) + icon.width() + su(kIconGap);
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

QuickAccess::QuickAccess(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row fills the strip when there is room, yet is not made narrower than its buttons need,
  // and that excess is what scrolls.
  setWidgetResizable(true);
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
  row_ = new QWidget;
  layout_ = new QHBoxLayout(row_);
  setWidget(row_);
  row_->setAutoFillBackground(false);  // setWidget turned it on
  // Starts as an empty, hidden strip with its margins already set.
  setModules({});
  // The buttons' text and room follow the window's scale.
  Units::observe(this, [this] { applyScale(); });
}

void QuickAccess::applyScale() {
  layout_->setContentsMargins(int(std::lround(su(kLeadInset))), 0, int(std::lround(su(kLeadInset))), 0);
  layout_->setSpacing(int(std::lround(su(kButtonGap))));
  // The buttons work out their hints from the current scale; this makes the layout ask for them
  // again.
  for (QuickAccessButton* b : buttons()) b->updateGeometry();
  setFixedHeight(modules_.isEmpty() ? 0 : int(std::lround(su(kStripHeight))));
  updateGeometry();
}

void QuickAccess::setModules(const QList<ModuleInfo>& modules) {
  modules_ = modules;
  while (QLayoutItem* item = layout_->takeAt(0)) {
    // The button may be the one whose click led to this rebuild, so it is deleted only after
    // control returns to the event loop. The layout item is ours once taken and can go at once.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (int i = 0; i < modules_.size(); ++i) {
    auto* button = new QuickAccessButton(modules_[i], row_);
    // The index is captured rather than the record, because onButtonTap may change the title and
    // that change has to land in modules_. The bounds check covers a list that has become shorter
    // since the button was made.
    connect(button, &QAbstractButton::clicked, this, [this, i] {
      if (i < modules_.size()) onButtonTap(modules_[i]);
    });
    layout_->addWidget(button);
  }
  // The stretch takes up spare width and keeps the buttons at the left. It has no widget, so
  // buttons() passes over it.
  layout_->addStretch(1);
  applyScale();
  setVisible(!modules_.isEmpty());
}

QList<QuickAccessButton*> QuickAccess::buttons() const {
  QList<QuickAccessButton*> all;
  for (int i = 0; i < layout_->count(); ++i)
    if (auto* b = dynamic_cast<QuickAccessButton*>(layout_->itemAt(i)->widget())) all.append(b);
  return all;
}

QString QuickAccess::iconPurposeFor(const ModuleInfo& module) {
  static const QList<ModuleKind> ownPictures{
      ModuleKind::sora_zhenrenduanju, ModuleKind::sora_dongmanduanju, ModuleKind::sora_daihuo,
      ModuleKind::sora_mendian,       ModuleKind::audio2text_lianjie, ModuleKind::audio2text_shipin,
      ModuleKind::music_lyrics,       ModuleKind::music_inspiration,  ModuleKind::sora,
      ModuleKind::sora_text2video,    ModuleKind::sora_image2frame,   ModuleKind::sora_image2effect,
      ModuleKind::lips_video,         ModuleKind::lips_image,         ModuleKind::lips_sync,
      ModuleKind::text2image,         ModuleKind::image2image,        ModuleKind::text2video,
      ModuleKind::videomix};
  const ModuleKind kind(module.type);
  // Image tools are tested first and share one picture. A kind that is neither an image tool nor
  // in the list falls back to the picture of sora.
  if (kind.isImageTool()) return QString::fromLatin1(kImageToolIcon);
  if (ownPictures.contains(kind)) return QStringLiteral("quick_") + kind.key();
  return QStringLiteral("quick_") + ModuleKind::sora.key();
}

QByteArray QuickAccess::iconFor(const ModuleInfo& module) {
  return builtinPictureData(iconPurposeFor(module));
}

void QuickAccess::onButtonTap(ModuleInfo& module) {
  if (module.title.isEmpty()) module.title = module.quick_button_title;
  if (quickOpener())
    quickOpener()(module);
  else
    log("QuickAccess open unavailable ", module.type);
}

QSize QuickAccess::sizeHint() const {
  return QSize(QScrollArea::sizeHint().width(), modules_.isEmpty() ? 0 : int(std::lround(su(kStripHeight))));
}

void QuickAccess::wheelEvent(QWheelEvent* event) {
  // A vertical wheel scrolls the row sideways.
  const QPoint d = event->angleDelta();
  QScrollBar* bar = horizontalScrollBar();
  // Turning the wheel down gives a negative delta, so subtracting it moves the row on: -120 adds
  // 120 to the bar's value. The bar itself limits the value to its range. A sideways delta, when
  // present, wins over the vertical one.
  bar->setValue(bar->value() - (d.x() != 0 ? d.x() : d.y()));
  event->accept();
}
