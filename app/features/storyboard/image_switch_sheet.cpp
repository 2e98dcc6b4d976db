/*
 * Lets the user pick one whole number of seconds from a wrapping set of checkable tiles and hands
 * the pick to a callback. A tap goes through choose(), which stores the value, and render() then
 * derives every tile's checked state from current_, so the tiles hold no choice of their own.
 * confirm() passes current_ on and closes the sheet, while cancel() closes it without calling
 * back.
 */
#include "app/features/storyboard/image_switch_sheet.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/widgets/layout/flow_layout.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr QColor kSwitchLightBlue = argb(0xFFE8F1FE);
constexpr ColorPair kSwitchGreyBorder{argb(0xFFE0E2E8), argb(0xFF48484A)};

class SwitchTile : public QAbstractButton {
 public:
  SwitchTile(int seconds, QWidget* parent) : QAbstractButton(parent), seconds_(seconds) {
    setText(QString::number(seconds) + tr_("aivideo_create_title_image_switch_unit"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suRounded(202), suRounded(104));
  }
  int seconds() const { return seconds_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so moving the path in by half the border keeps the whole
    // stroke inside the widget.
    const double bw = su(2.56);
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    const bool on = isChecked();
    const bool dark = isDarkTheme();
    p.setPen(QPen(on ? kPrimaryColor : pickThemeColor(kSwitchGreyBorder), bw));
    p.setBrush(on ? (dark ? kPrimaryColor : kSwitchLightBlue) : Qt::transparent);
    p.drawRoundedRect(r, su(16), su(16));
    QFont f = font();
    f.setPixelSize(std::max(1, suRounded(34)));
    p.setFont(f);
    p.setPen(on ? (dark ? QColor(Qt::white) : kPrimaryColor) : pickThemeColor(colorBodyText));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  int seconds_;
};

}  // namespace

ImageSwitchSheet::ImageSwitchSheet(QList<int> options, int selected, std::function<void(int)> onConfirm,
                                   QWidget* parent)
    : QWidget(parent), options_(std::move(options)), current_(selected), onConfirm_(std::move(onConfirm)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, suRounded(32), 0, suRounded(10));
  column->setSpacing(0);
  auto* flow = new FlowLayout(suRounded(26), suRounded(26));
  for (int seconds : options_) {
    auto* tile = new SwitchTile(seconds, this);
    tile->setObjectName(QStringLiteral("switch_tile_%1").arg(seconds));
    // A click has already toggled the checkable tile by now. Tapping the chosen tile would switch
    // it off, and the render() inside choose() checks it again.
    connect(tile, &QAbstractButton::clicked, this, [this, seconds] { choose(seconds); });
    flow->addWidget(tile);
    tiles_.append(tile);
  }
  column->addLayout(flow);
  column->addSpacing(suRounded(53));
  column->addLayout(buildSheetButtonsRow(this, [this] { cancel(); }, [this] { confirm(); }));
  render();
}

void ImageSwitchSheet::choose(int seconds) {
  current_ = seconds;
  render();
}

void ImageSwitchSheet::confirm() {
  // The flag is set before the callback runs, so a second tap while the sheet is closing cannot
  // deliver the value twice.
  if (!confirmed_ && onConfirm_) {
    confirmed_ = true;
    onConfirm_(current_);
  }
  MiSheet::close(this);
}

void ImageSwitchSheet::cancel() { MiSheet::close(this); }

// A value that matches no option leaves all tiles unchecked. The cast holds because the
// constructor fills tiles_ with SwitchTile objects only.
void ImageSwitchSheet::render() {
  for (QAbstractButton* t : tiles_) t->setChecked(static_cast<SwitchTile*>(t)->seconds() == current_);
}
