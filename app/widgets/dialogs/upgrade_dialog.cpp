/*
 * Shows an upgrade card centred on a dimmed stage that covers the window below a free strip at the
 * top. openUpgradeDialog builds the card, wraps it in a stage, opens the stage on the overlay host
 * and then connects the buttons to the caller's callbacks. The stage derives its size from the
 * host's window and places the card again on each resize, while the card arranges its own content
 * with layouts. The returned UpgradeDialog holds just the overlay handle and finds the stage, card
 * and buttons through it on demand.
 */
#include "app/widgets/dialogs/upgrade_dialog.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

// Pairs give the two theme variants of a colour and are resolved during painting. The plain
// colours below them look the same in both themes.
constexpr ColorPair kSurface{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kSecondaryText{argb(0xFF555555), argb(0xFFEEEEEE)};
constexpr ColorPair kSurfaceHigh{argb(0xFFFFFFFF), argb(0xFF3D3D3D)};
constexpr ColorPair kTitleStart{argb(0xFF0C3485), argb(0xFFEEEEEE)};
constexpr ColorPair kTitleEnd{argb(0xFF1F2327), argb(0xFFEEEEEE)};
constexpr ColorPair kDescText{argb(0xFF606372), argb(0xFFEEEEEE)};
constexpr ColorPair kOutline{argb(0xFFEBEBEB), argb(0xFF3D3D3D)};
constexpr ColorPair kUpgradeFill{argb(0xFF1973F9), argb(0xFF1973F9)};
constexpr QColor kBadgeColor = argb(0xFF29C77B);
constexpr QColor kMaskColor = argb(0x99000000);  // black at 60 %

// Screen units of the card.
constexpr double kMaxCardBase = 500;  // logical pixels, before the side margins
// From here on the values pass through su() or suPx() before use, while kMaxCardBase is compared
// with the window width as it is.
constexpr double kCardMargin = 85;
constexpr double kUpgradeCardRadius = 32;
constexpr double kHeaderHeight = 227;
constexpr double kHeaderArtWidth = 289;

QFont displayFont(double pixelSize, QFont::Weight weight) {
  QFont font;
  // The display face; a bold CJK face stands in where it is not installed.
  font.setFamilies({QStringLiteral("PuHui"), QStringLiteral("Noto Sans CJK SC"),
                    QString::fromLatin1(kFontFallback[0]), QString::fromLatin1(kFontFallback[1])});
  // Qt needs a pixel size above zero, so very small scales end at 1.
  font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  font.setWeight(weight);
  return font;
}

// The title, painted with a horizontal gradient from its left edge to its right edge.
class GradientTitle final : public QWidget {
 public:
  explicit GradientTitle(QString text) : text_(std::move(text)) {
    setObjectName(QStringLiteral("upgrade_title"));
    setFont(displayFont(sp(50), QFont::Black));
    // Lets mouse events pass to the widget underneath, so a press on the title ends up at the
    // stage like any other press on the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    // The extra pixel gives the last glyph some room.
    return {fm.horizontalAdvance(text_) + 1, fm.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetrics fm(font());
    const int textWidth = std::max(1, fm.horizontalAdvance(text_));
    // The gradient spans the text, not the widget. If a layout makes the widget wider, the end
    // colour still falls on the last letter; the text is left-aligned to match the gradient's
    // start at 0.
    QLinearGradient gradient(0, 0, textWidth, 0);
    gradient.setColorAt(0, pickThemeColor(kTitleStart));
    gradient.setColorAt(1, pickThemeColor(kTitleEnd));
    // Text is drawn with the pen, so the gradient has to be the pen's brush.
    p.setPen(QPen(QBrush(gradient), 1));
    p.drawText(QRect(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
};

// The version on a green pill.
class VersionBadge final : public QWidget {
 public:
  explicit VersionBadge(QString text) : text_(std::move(text)) {
    setObjectName(QStringLiteral("upgrade_version"));
    setFont(displayFont(sp(28), QFont::Medium));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetrics fm(font());
    const int lineHeight = int(std::lround(font().pixelSize() * 1.3));
    // The size is measured once, so the font must already be set. The text gets 15 units of
    // padding on each side, and the height is the larger of 42 units and 1.3 times the font size.
    // With a 28 pixel font the second value is 36, so 42 units win if a unit is one pixel.
    setFixedSize(fm.horizontalAdvance(text_) + 2 * suPx(15), std::max(suPx(42), lineHeight));
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBadgeColor);
    // Half the height as radius turns both ends into half circles.
    const double r = height() / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

// A filled button with rounded corners and an optional border.
class PillButton final : public QAbstractButton {
 public:
  // borderWidth is in screen units, and 0 means no border. The button refuses focus so that a
  // click leaves the keyboard with the stage.
  PillButton(const QString& text, ColorPair label, ColorPair fill, ColorPair border, double borderWidth)
      : label_(label), fill_(fill), border_(border), borderWidth_(borderWidth) {
    setText(text);
    setFont(displayFont(su(28), QFont::Medium));
    setFixedHeight(suPx(88));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  QSize sizeHint() const override {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * suPx(20), suPx(88)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A requested border stays at least one pixel wide, so it does not vanish at small scales.
    const double bw = borderWidth_ > 0 ? std::max(1.0, su(borderWidth_)) : 0;
    // A stroke is centred on its path. Moving the box in by half the width, 1 pixel for a 2 pixel
    // border, keeps the outer half inside the widget.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    const double r = std::min(su(16), box.height() / 2);
    p.setBrush(pickThemeColor(fill_));
    if (bw > 0)
      p.setPen(QPen(pickThemeColor(border_), bw));
    else
      p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, r, r);
    QColor label = pickThemeColor(label_);
    // The pressed state shows in the label alone, which drops to 70 % opacity.
    if (isDown()) label.setAlphaF(0.7);
    p.setPen(label);
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  ColorPair label_;
  ColorPair fill_;
  ColorPair border_;
  double borderWidth_;
};

// The card: the surface with the header pictures behind the content.
class UpgradeCard final : public QWidget {
 public:
  // Builds the column from top to bottom with margins and spacing at zero, so the vertical gaps
  // come from the explicit addSpacing calls. Widgets created without a parent become children of
  // the card when their row joins the column.
  UpgradeCard(const UpgradeDialogOptions& o) {
    setObjectName(QStringLiteral("upgrade_card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addSpacing(suPx(55));
    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(suPx(58), 0, suPx(58), 0);
    titleRow->addWidget(new GradientTitle(tr_("upgrade_title")));
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    column->addSpacing(suPx(18));
    auto* badgeRow = new QHBoxLayout();
    badgeRow->setContentsMargins(suPx(58), 0, 0, 0);
    badgeRow->addWidget(new VersionBadge(o.version));
    badgeRow->addStretch(1);
    column->addLayout(badgeRow);

    column->addSpacing(suPx(82));
    // The description is the part whose height depends on the card's width. The layout passes that
    // on, which lets the stage ask the card for its height at a given width.
    auto* desc = new ThemedText(o.desc, kDescText, sp(28), QFont::Normal);
    desc->setObjectName(QStringLiteral("upgrade_desc"));
    desc->setAlignment(Qt::AlignLeft);
    auto* descRow = new QHBoxLayout();
    descRow->setContentsMargins(suPx(52), 0, suPx(52), 0);
    descRow->addWidget(desc);
    column->addLayout(descRow);

    column->addSpacing(suPx(40));
    auto* buttons = new QHBoxLayout();
    // A single button gets wider side margins, 60 units against 49 for two. Equal stretch factors
    // make two buttons share the remaining width evenly.
    const int side = suPx(o.forced ? 60 : 49);
    buttons->setContentsMargins(side, 0, side, 0);
    buttons->setSpacing(suPx(25));
    // A forced upgrade leaves later_ null, so users of later() must test it.
    if (!o.forced) {
      later_ = new PillButton(tr_("upgrade_btn_next"), kSecondaryText, kSurfaceHigh, kOutline, 2);
      later_->setObjectName(QStringLiteral("upgrade_later"));
      buttons->addWidget(later_, 1);
    }
    upgrade_ = new PillButton(tr_("upgrade_btn_upgrade"), colorWhite, kUpgradeFill, kUpgradeFill, 0);
    upgrade_->setObjectName(QStringLiteral("upgrade_now"));
    buttons->addWidget(upgrade_, 1);
    column->addLayout(buttons);
    column->addSpacing(suPx(60));
  }

  QAbstractButton* later() const { return later_; }
  QAbstractButton* upgrade() const { return upgrade_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = su(kUpgradeCardRadius);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(shape, pickThemeColor(kSurface));
    // The clip must come before the pictures, or their square corners would cover the card's
    // rounded ones.
    p.setClipPath(shape);
    const bool dark = isDarkTheme();
    const int headerHeight = suPx(kHeaderHeight);
    const QPixmap band = builtinPicture(upgradeHeaderPicturePurpose(true, dark), QSize(width(), headerHeight));
    p.drawPixmap(0, 0, band);
    const QSize artSize(suPx(kHeaderArtWidth), headerHeight);
    const QPixmap art = builtinPicture(upgradeHeaderPicturePurpose(false, dark), artSize);
    // Drawn after the band and aligned to the right edge, so the art lies on top of it.
    p.drawPixmap(width() - artSize.width(), 0, art);
  }

 private:
  QAbstractButton* later_ = nullptr;
  QAbstractButton* upgrade_ = nullptr;
};

// The overlay's content: everything below the free strip at the top, dimmed, with the card
// in its middle. It takes every tap and key itself, so nothing reaches the page below.
class UpgradeStage final : public QWidget {
 public:
  // Taking the card as a child makes the stage its owner. A negative inset counts as 0, here and
  // in setTopInset.
  UpgradeStage(UpgradeCard* card, int topInset) : card_(card), topInset_(std::max(0, topInset)) {
    setObjectName(QStringLiteral("upgrade_dialog"));
    card_->setParent(this);
    // Without a focus policy that accepts focus the stage could still be focused by code but not
    // by a click.
    setFocusPolicy(Qt::StrongFocus);
  }
  UpgradeCard* card() const { return card_; }

  void setTopInset(int px) {
    px = std::max(0, px);
    // An unchanged inset returns early and spares the holder a new layout pass.
    if (px == topInset_) return;
    topInset_ = px;
    updateGeometry();  // the holder lays us out again
  }

  // The overlay host sizes the content by its hint and aligns it to the bottom.
  QSize sizeHint() const override {
    const QWidget* area = hostWindow();
    // Until the stage sits in a holder inside a window it asks for the largest size. Afterwards a
    // window of 800 x 600 with an inset of 32 gives 800 x 568; aligned to the bottom, that leaves
    // the top 32 pixels free.
    if (!area) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return {area->width(), std::max(1, area->height() - topInset_)};
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kMaskColor); }
  void resizeEvent(QResizeEvent*) override { place(); }
  // QWidget's own handlers ignore these events, which would send them on to the parent. Accepting
  // them ends their way here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
  void wheelEvent(QWheelEvent* e) override { e->accept(); }
  void keyPressEvent(QKeyEvent* e) override { e->accept(); }

 private:
  // The content sits in the host's holder, which sits in the host's window.
  const QWidget* hostWindow() const {
    const QWidget* holder = parentWidget();
    return holder ? holder->parentWidget() : nullptr;
  }
  // The card's width follows the window and is capped by the stage. heightForWidth returns -1 when
  // the layout has no width-dependent height, and then the size hint is used. A 330 x 400 card on
  // an 800 x 568 stage lands at 235, 84, so it is centred below the strip and not in the window as
  // a whole.
  void place() {
    const QWidget* area = hostWindow();
    const int windowWidth = area ? area->width() : width();
    const int w = std::min(width(), upgradeCardWidth(windowWidth));
    const int h = std::min(card_->heightForWidth(w) > 0 ? card_->heightForWidth(w)
                                                        : card_->sizeHint().height(),
                           height());
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
  }

  UpgradeCard* card_;
  int topInset_;
};

// Gives null when the overlay has no content or content of another class, which the callers test
// for.
UpgradeStage* stageOf(const Overlay& overlay) { return dynamic_cast<UpgradeStage*>(overlay.content()); }

}  // namespace

const QString& UpgradeDialog::group() {
  static const QString name = QStringLiteral("upgrade");
  return name;
}

void UpgradeDialog::setTopInset(int px) const {
  if (UpgradeStage* stage = stageOf(overlay_)) stage->setTopInset(px);
}

QWidget* UpgradeDialog::card() const {
  UpgradeStage* stage = stageOf(overlay_);
  return stage ? stage->card() : nullptr;
}

// Looks the child up by object name. The result is null without a card and for "upgrade_later" in
// a forced upgrade.
QWidget* UpgradeDialog::button(const char* name) const {
  QWidget* c = card();
  return c ? c->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

// The cap applies before the margins are taken off. If 85 units were 85 pixels, a 400 wide window
// would give 230, and 800 or 1200 would both give 330.
int upgradeCardWidth(int windowWidth) {
  const double base = std::min(double(windowWidth), kMaxCardBase);
  return std::max(1, int(std::lround(base - 2 * su(kCardMargin))));
}

UpgradeDialog openUpgradeDialog(UpgradeDialogOptions options) {
  OverlayHost* host = overlayHost();
  // Tested before anything is created, so this exit leaves no widgets behind.
  if (!host) {
    log("UpgradeDialog no overlay host");
    return {};
  }
  auto* card = new UpgradeCard(options);
  auto* stage = new UpgradeStage(card, options.topInset);

  OverlayOptions o;
  o.layer = OverlayLayer::Dialog;
  o.group = UpgradeDialog::group();
  o.closeOthers = true;  // a second upgrade dialog replaces the first
  // The stage paints the mask below the free strip; the host's own full-window mask stays
  // clear and lets taps through, so the title bar above the stage keeps working.
  o.maskColor = QColor(0, 0, 0, 0);
  o.tapThrough = true;
  o.closeOnMaskTap = false;
  o.back = BackBehavior::Ignore;
  o.modal = true;
  // Bottom alignment works together with the stage's reduced height: what the stage leaves out
  // ends up at the top.
  o.alignment = QPointF(0, 1);
  o.fadeInMs = UpgradeDialog::kFadeMs;
  o.fadeOutMs = UpgradeDialog::kFadeMs;
  Overlay overlay = host->open(stage, o);
  if (!overlay.isOpen()) return {};
  // Closed only now that the new dialog is counted, so the frame's dialog-open flag never
  // drops in between.
  host->closeGroup(QString());

  // Becomes null if the stage is destroyed, in which case the focus call at the end is skipped.
  QPointer<UpgradeStage> alive(stage);
  if (QAbstractButton* upgrade = card->upgrade()) {
    // The callback is copied into the handler because options is gone by the time of a click. This
    // handler does not close the overlay.
    QObject::connect(upgrade, &QAbstractButton::clicked, upgrade, [onUpgrade = options.onUpgrade] {
      if (onUpgrade) onUpgrade();
    });
  }
  if (QAbstractButton* later = card->later()) {
    // Holds its own copy of the overlay handle. Closing comes first, so onLater can open another
    // dialog after this one was told to close.
    QObject::connect(later, &QAbstractButton::clicked, later, [overlay, onLater = options.onLater] {
      overlay.close();
      if (onLater) onLater();
    });
  }
  // Gives the keyboard to the stage, whose key handler then swallows the keys.
  if (alive) alive->setFocus(Qt::OtherFocusReason);
  return UpgradeDialog(overlay);
}
