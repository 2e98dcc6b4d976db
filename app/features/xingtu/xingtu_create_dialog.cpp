/*
 * Builds and shows a small modal panel of selectable tiles, and reports the chosen option after
 * the panel has closed. The choice, the confirm callback and the closer live in one static record
 * that the tiles, the panel and the namespace functions share, so only one dialog at a time is
 * supported. show fills that record, a press on a tile writes the choice, and a release inside the
 * tile runs choose, which closes the panel and starts the delayed callback. The close button only
 * closes, without confirming.
 */
#include "app/features/xingtu/xingtu_create_dialog.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <algorithm>

#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/overlay_host.h"
#include "app/core/task.h"
#include "app/core/text_cut.h"
#include "app/core/units.h"
#include "app/features/xingtu/xingtu_task_detail_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"

namespace {

inline constexpr ColorPair kXcSurface{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
inline constexpr ColorPair kXcRaised{argb(0xFFF6F7F9), argb(0xFF2C2C2C)};
inline constexpr ColorPair kXcTag{argb(0xFFEAF2FF), argb(0xFF1B2A44)};
inline constexpr ColorPair kXcGrey{argb(0xFF999999), argb(0xFF888888)};
inline constexpr ColorPair kXcBorderGrey{argb(0xFFE3E5E8), argb(0xFF3A3A3A)};

// The latest dialog only: a new one resets the choice.
struct XcOpenDialog {
  ModuleInfo selected;
  QList<ModuleInfo> options;
  XingtuCreateDialog::OnConfirm onConfirm;
  QString title;
  std::function<void()> close;
};
XcOpenDialog& xcDialog() {
  static XcOpenDialog d;
  return d;
}

// The built-in picture named by an option's "assets/images/vindera_<purpose>.png".
QString xcPicturePurpose(const QString& icon) {
  // Takes the file name after the last slash, drops the prefix and cuts at the first dot:
  // "assets/images/vindera_cover.png" becomes "cover".
  QString p = icon.section(QLatin1Char('/'), -1);
  p.remove(QStringLiteral("vindera_"));
  return p.section(QLatin1Char('.'), 0, 0);
}

class XcTile : public QWidget {
 public:
  XcTile(ModuleInfo option, double scale, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), option_(std::move(option)), scale_(scale), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("xingtu_create_tile_") + option_.type);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(int(su(500) * scale), int(su(170) * scale));
  }
  // Tiles compare by type, so two options with the same type would light up together. An empty
  // type never counts as selected, since it is also what a cleared choice holds.
  bool isSelected() const { return xcDialog().selected.type == option_.type && !option_.type.isEmpty(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double b = su(2);
    const bool on = isSelected();
    p.setPen(QPen(on ? kPrimaryColor : pickThemeColor(kXcBorderGrey), std::max(1.0, b)));
    p.setBrush(pickThemeColor(on ? kXcTag : kXcRaised));
    // The pen is centred on the outline, so the box is inset by half its width to keep the border
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2);
    p.drawRoundedRect(box, su(20), su(20));
    const QSize pic(int(su(140) * scale_), int(su(150) * scale_));
    // At scale 1 the 150-unit picture in a 170-unit tile leaves 10 units above and below, the same
    // as the left gap.
    const QPointF at(su(10) * scale_, (height() - pic.height()) / 2.0);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(at, QSizeF(pic)), su(14), su(14));
    p.save();
    p.setClipPath(clip);
    p.drawPixmap(at, builtinPicture(xcPicturePurpose(option_.background_icon), pic));
    p.restore();
    // At scale 1 the text starts at 10 + 140 + 24 = 174 units, which leaves 500 - 174 - 20 = 306
    // for its width.
    const double x = at.x() + pic.width() + su(24) * scale_;
    const double w = width() - x - su(20);
    const QFont titleFont = pixelFont(sp(30) * scale_, QFont::DemiBold);
    const QFont descFont = pixelFont(sp(24) * scale_);
    const double th = QFontMetricsF(titleFont).height();
    const double dh = QFontMetricsF(descFont).height();
    // Title, 10-unit gap and description are centred as one block, using the measured font
    // heights.
    const double top = (height() - th - su(10) - dh) / 2;
    p.setPen(pickThemeColor(colorBodyText));
    p.setFont(titleFont);
    p.drawText(QRectF(x, top, w, th), Qt::AlignLeft | Qt::AlignVCenter, shownText(option_.title));
    p.setPen(pickThemeColor(kXcGrey));
    p.setFont(descFont);
    p.drawText(QRectF(x, top + th + su(10), w, dh), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(descFont).elidedText(shownText(option_.desc), Qt::ElideRight, w));
  }
  // The press already shows the tile chosen; a release elsewhere takes the choice back.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    xcDialog().selected = option_;
    // Repainting the parent also repaints the sibling tiles, so a tile chosen earlier loses its
    // highlight.
    if (parentWidget()) parentWidget()->update();
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    // Qt sends the release to the pressed widget even when the pointer has left it, hence the
    // bounds test. The return keeps the choice in place for selectedType and touches no member
    // after a callback that closes the dialog.
    if (rect().contains(e->position().toPoint()) && onTap_) return onTap_();
    xcDialog().selected = ModuleInfo();
    if (parentWidget()) parentWidget()->update();
  }

 private:
  ModuleInfo option_;
  double scale_;
  std::function<void()> onTap_;
};

class XcClose : public QAbstractButton {
 public:
  explicit XcClose(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kXcRaised));
    p.drawEllipse(QRectF(rect()));
    const int icon = std::max(8, int(width() * 0.5));
    p.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
                 builtinPicture(QString::fromLatin1(picture::close), QSize(icon, icon), pickThemeColor(kXcGrey)));
  }
};

class XcPanel : public QWidget {
 public:
  XcPanel(const QString& title, const QList<ModuleInfo>& options, double scale) : scale_(scale), title_(title) {
    setFixedSize(int(su(580) * scale), int(su(526) * scale));
    close_ = new XcClose(this);
    const int c = suPx(45);
    // The button keeps its 45-unit size at each dialog scale; only its margins from the top and
    // right edges grow.
    close_->setGeometry(width() - int(su(29) * scale) - c, int(su(24) * scale), c, c);
    // The closer is read at click time because show stores it only after this panel has been built
    // and opened.
    QObject::connect(close_, &QAbstractButton::clicked, this, [] {
      if (xcDialog().close) xcDialog().close();
    });
    // Tiles stack downwards from 110 units, below the title. At scale 1 two of them end at 110 +
    // 170 + 24 + 170 = 474 of the panel's 526.
    int y = int(su(110) * scale);
    for (const ModuleInfo& option : options) {
      auto* tile = new XcTile(option, scale, [this, option] { choose(option); }, this);
      tile->move((width() - tile->width()) / 2, y);
      y += tile->height() + int(su(24) * scale);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kXcSurface));
    p.drawRoundedRect(QRectF(rect()), su(40), su(40));
    p.setPen(pickThemeColor(colorBodyText));
    p.setFont(pixelFont(sp(30) * scale_, QFont::DemiBold));
    p.drawText(QRectF(0, su(24) * scale_, width(), su(60) * scale_), Qt::AlignCenter, title_);
  }

 private:
  void choose(const ModuleInfo& option) {
    haptic();
    XcOpenDialog& d = xcDialog();
    d.selected = option;
    for (QWidget* w : findChildren<QWidget*>()) w->update();  // every tile repaints
    // Copied out before closing, so a dialog opened during the delay can replace the stored
    // callback without changing which one this tap reaches.
    XingtuCreateDialog::OnConfirm confirm = d.onConfirm;
    if (d.close) d.close();
    // The lambda captures nothing and takes both values as parameters: the coroutine frame then
    // owns them across the delay, whereas captures would vanish with the temporary lambda. An
    // empty callback is simply skipped.
    [](XingtuCreateDialog::OnConfirm confirm, ModuleInfo option) -> Task<> {
      co_await delay(XingtuTaskDetailLogic::kConfirmDelayMs);
      if (confirm) confirm(option);
    }(std::move(confirm), option);
  }

  double scale_;
  QString title_;
  XcClose* close_ = nullptr;
};

}  // namespace

namespace XingtuCreateDialog {

double dialogScale(double windowWidth) {
  // A width of 0, which show passes when there is no window, also lands here. Above 400 the factor
  // jumps to about 1.07, reaches 1.2 at 450 and stops at 1.5 from 562.5 on.
  if (windowWidth <= 400) return 1.0;
  return std::min(1.5, windowWidth * 2 / 750);
}

QWidget* show(const QString& title, const QList<ModuleInfo>& options, OnConfirm onConfirm) {
  XcOpenDialog& d = xcDialog();
  // The record outlives each dialog, so the previous choice must be cleared before the new tiles
  // first paint.
  d.selected = ModuleInfo();
  d.options = options;
  d.onConfirm = std::move(onConfirm);
  d.title = title;
  OverlayHost* host = overlayHost();
  const double windowWidth = host && host->window() ? host->window()->width() : 0;
  auto* panel = new XcPanel(title, options, dialogScale(windowWidth));
  DialogOptions o;
  o.maskColor = QColor(0, 0, 0, 153);
  o.fadeMs = 200;
  o.back = BackBehavior::Close;
  const Overlay overlay = openDialog(panel, o);
  // Replaces the previous dialog's closer; from here on the close button and choose end this
  // overlay.
  d.close = overlay.closer();
  return panel;
}

// Closing does not clear the choice, so the type stays readable until the next show or until a
// press is released outside its tile.
QString selectedType() { return xcDialog().selected.type; }

}  // namespace XingtuCreateDialog
