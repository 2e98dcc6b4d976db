/*
 * Builds and refreshes the page that edits one shot: a scrolling strip of shot tiles, the shot's
 * text, its pictures and a larger preview. The widgets are made once by buildUi(); after that each
 * logic update runs render(), which copies the logic's state into them, while taps go back to the
 * logic and come round again as an update. Strip tiles exist only near the visible part and are
 * made and dropped as the strip scrolls. The repaint and text sheets run as coroutines, so the
 * code after each wait first checks that the page or its logic is still open. The tile, bar and
 * button classes at the top hold no page state and show what they are handed.
 */
#include "app/features/storyboard/ai_video_modify_footage_page.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/dialog_widths.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/core/url_cache_key.h"
#include "app/features/storyboard/ai_video_modify_footage_logic.h"
#include "app/features/storyboard/sheet_input.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/widgets/animation/looping_animations.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kAmfPage{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kAmfText{argb(0xFF222222), argb(0xFFEDEDED)};
constexpr ColorPair kAmfCaptionDeleted{argb(0xFFAAAAAA), argb(0xFFAAAAAA)};
constexpr ColorPair kAmfWarnText{argb(0xFFD8A000), argb(0xFFD8A000)};
constexpr ColorPair kAmfWarnBack{argb(0xFFFFF8E3), argb(0xFF554F3F)};
constexpr ColorPair kAmfFailBar{argb(0xFFCACACA), argb(0xFF181818)};
constexpr ColorPair kAmfDisabled{argb(0xFFBBBBBB), argb(0xFF5A5A5E)};
// Sizes here are in design units and go through su() or suRounded() before use. A shot tile is 158
// wide with a picture of 142, so the picture sits (158 - 142) / 2 = 8 in from the edges, and 194 -
// 158 = 36 units stay below for the caption.
constexpr double kAmfSide = 40;
constexpr double kAmfTileW = 158, kAmfTileH = 194, kAmfTilePic = 142;
constexpr double kAmfCandidate = 134, kAmfCandidatePic = 120, kAmfLabelBar = 34;
constexpr int kAmfSpinMs = 2200;
constexpr int kAmfScrollMs = 300;

void amfFill(QWidget* w, ColorPair c = kAmfPage) {
  fillWithThemeColour(w, c);
}

// Qt accepts only pixel sizes above zero, so a very small scale is held at 1.
QFont amfFont(const QFont& base, double units, bool bold = false) {
  QFont f = base;
  f.setPixelSize(std::max(1, int(std::lround(sp(units)))));
  f.setBold(bold);
  return f;
}

// The label comes back without a parent, so the caller has to put it in a layout or give it one.
QLabel* amfLabel(const QString& text, double units, ColorPair color, bool bold, const char* name) {
  auto* l = new QLabel(text);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(amfFont(l->font(), units, bold));
  followThemeColour(l, QPalette::WindowText, color);
  return l;
}

// Statuses that count as still painting. amfCandidateLook() treats "2" as finished and "3" as
// failed, and gives other values a look of their own.
bool amfPaintingStatus(const QString& s) {
  return s == QLatin1String("0") || s == QLatin1String("1") || s == QLatin1String("4");
}

// Our in-progress mark: three quarters of a ring.
class AmfProgressMark : public QWidget {
 public:
  explicit AmfProgressMark(double side, QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(int(side), int(side));
    // Lets a tap fall through to the tile underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(2.0, width() / 10.0);
    p.setPen(QPen(kPrimaryColor, w, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 90 and sweeping 270 leaves the top right quarter open; the gap is what makes the turning
    // visible. The inset by a full pen width keeps the stroke inside the widget.
    p.drawArc(QRectF(rect()).adjusted(w, w, -w, -w), 90 * 16, 270 * 16);
  }
};

// Our failed mark: a ring with a cross.
void amfPaintFailed(QPainter& p, const QRectF& box) {
  // For a picture of 100 by 100 the ring is 36 across and the cross reaches 7.2 from the centre
  // each way, well inside the ring.
  const double side = std::min(box.width(), box.height()) * 0.36;
  const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pickThemeColor(kAmfFailBar), std::max(2.0, side / 10), Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(r);
  p.drawLine(r.center() + QPointF(-side / 5, -side / 5), r.center() + QPointF(side / 5, side / 5));
  p.drawLine(r.center() + QPointF(side / 5, -side / 5), r.center() + QPointF(-side / 5, side / 5));
  p.restore();
}

// The sections' button mark: a circling arrow.
void amfPaintButtonIcon(QPainter& p, const QRectF& r, const QColor& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c, std::max(1.5, r.width() / 9), Qt::SolidLine, Qt::RoundCap));
  const QRectF ring = r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15);
  // The arc runs from 30 to 330 degrees, leaving a gap around three o'clock for the arrow head.
  p.drawArc(ring, 30 * 16, 300 * 16);
  // The arc starts at 30 degrees, where its height above the centre is half the radius, a quarter
  // of the ring's height. The tip uses that same height, so the head joins the start of the arc.
  const QPointF tip(ring.right(), ring.center().y() - ring.height() * 0.25);
  p.drawLine(tip, tip + QPointF(-r.width() * 0.2, 0));
  p.drawLine(tip, tip + QPointF(0, -r.height() * 0.2));
  p.restore();
}

// A section button: the mark and its text; greyed while disabled.
class AmfSectionButton : public QAbstractButton {
 public:
  AmfSectionButton(const QString& text, const char* name, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setText(text);
    setObjectName(QString::fromLatin1(name));
    setCursor(Qt::PointingHandCursor);
    setFont(amfFont(font(), 26));
  }
  // The width allows 36 + 8 units before the text and 8 after it, while paintEvent() starts the
  // text at 30 + 8. The text therefore has 14 units to spare and is not cut by rounding. A change
  // to the icon size has to be made in both places.
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {int(su(36) + su(8) + fm.horizontalAdvance(text()) + su(8)), suRounded(56)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor c = isEnabled() ? kPrimaryColor : pickThemeColor(kAmfDisabled);
    const double icon = su(30);
    amfPaintButtonIcon(p, QRectF(0, (height() - icon) / 2, icon, icon), c);
    p.setPen(c);
    p.drawText(QRectF(icon + su(8), 0, width() - icon - su(8), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

// The stretch pushes the button to the right edge; with a null button the title stands alone.
QWidget* amfHeader(const QString& title, QWidget* button) {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(suRounded(kAmfSide), suRounded(30), suRounded(kAmfSide), suRounded(16));
  l->addWidget(amfLabel(title, 30, kAmfText, true, "section_title"));
  l->addStretch(1);
  if (button) l->addWidget(button);
  return row;
}

// Rounded picture with an optional bar over its bottom and an accent border; shared by the
// strip's shot tiles and the candidate tiles.
struct AmfTileLook {
  // Sizes are in pixels, already scaled by the caller. The bar fields are not read by AmfTile
  // itself: after setLook() the caller also has to pass the look to amfPlaceBar(), or the bar
  // keeps its former state.
  double boxW = 0, boxH = 0, pic = 0;
  bool border = false;
  bool bar = false;
  QColor barColor;
  QString barText;
  bool progress = false;
  bool failed = false;
  QString caption;  // under the picture (shot tiles)
  bool captionDeleted = false;
};

// A tile draws its background, failed mark, border and caption itself and leaves the picture,
// spinner and bar to child widgets, which lie above that painting. It may be given a new look any
// number of times, which lets the page keep its tiles between updates.
class AmfTile : public QWidget {
 public:
  AmfTile(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    picture_ = new NetImageView(QString(), {.fit = BoxFit::cover, .radius = su(12), .errorView = [] { return newBrokenPictureMark(48); }}, this);
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty callback makes a tile that only displays: no hand cursor, and releases do nothing.
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }
  void setLook(const AmfTileLook& look, const QString& url) {
    look_ = look;
    setFixedSize(int(std::lround(look.boxW)), int(std::lround(look.boxH)));
    const double inset = (look.boxW - look.pic) / 2;
    picture_->setGeometry(QRectF(inset, inset, look.pic, look.pic).toRect());
    // A look marked as in progress or failed hides the picture even when there is an address for
    // it.
    const bool showPicture = !url.isEmpty() && !look.progress && !look.failed;
    // The comparison keeps repeated updates, such as those of the poll, from handing the view an
    // address it already has.
    if (showPicture && picture_->url() != url) picture_->setUrl(url);
    picture_->setVisible(showPicture);
    // The spinner is made the first time a look needs it and is then only shown or hidden, so
    // tiles that are never in progress carry none.
    if (look.progress && !spinner_) {
      const double side = look.pic * 0.4;
      spinner_ = new SpinningView(new AmfProgressMark(side), kAmfSpinMs, Curve::linear(), this);
      spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (spinner_) {
      spinner_->setVisible(look.progress);
      const double side = look.pic * 0.4;
      // The vertical centre is that of the picture, not of the box, because a shot tile's box also
      // holds the caption.
      spinner_->setGeometry(QRectF(look.boxW / 2 - side / 2, inset + look.pic / 2 - side / 2, side, side).toRect());
    }
    update();
  }
  const AmfTileLook& look() const { return look_; }
  NetImageView* picture() const { return picture_; }
  QWidget* bar = nullptr;  // the label bar, made at the first look that has one

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = (look_.boxW - look_.pic) / 2;
    const QRectF pic(inset, inset, look_.pic, look_.pic);
    QPainterPath clip;
    clip.addRoundedRect(pic, su(12), su(12));
    // The plain fill stands in for a hidden picture and is also the ground for the spinner and the
    // failed mark.
    if (!picture_->isVisible()) p.fillPath(clip, pickThemeColor(subtleFillColor));
    if (look_.failed) amfPaintFailed(p, pic);
    if (look_.border) {
      const double bw = su(4);
      p.setPen(QPen(kPrimaryColor, bw));
      p.setBrush(Qt::NoBrush);
      // The height is boxW on purpose: the border is a square around the picture and leaves a shot
      // tile's caption outside. Moving it in by half the pen width keeps the whole stroke inside
      // the widget.
      p.drawRoundedRect(QRectF(bw / 2, bw / 2, look_.boxW - bw, look_.boxW - bw), su(14), su(14));
    }
    if (!look_.caption.isEmpty()) {
      QFont f = amfFont(font(), 24);
      f.setStrikeOut(look_.captionDeleted);
      p.setFont(f);
      p.setPen(pickThemeColor(look_.captionDeleted ? kAmfCaptionDeleted : ColorPair{kAmfText}));
      // The caption takes the strip between the square and the bottom of the box, 158 to 194 units
      // on a shot tile. Candidate tiles have boxW equal to boxH and so no room for one.
      p.drawText(QRectF(0, look_.boxW, look_.boxW, look_.boxH - look_.boxW), Qt::AlignCenter, look_.caption);
    }
  }
  // Accepting the press makes Qt send the release here too. It also stops the press from climbing
  // to content_, where the page's event filter would take the keyboard focus away.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the tile does not count, so a tap can be called off by sliding away.
    if (onTap_ && rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
  NetImageView* picture_ = nullptr;
  SpinningView* spinner_ = nullptr;
  AmfTileLook look_;
};

// The label bar over a tile's picture bottom: a child over the picture view.
class AmfBar : public QWidget {
 public:
  explicit AmfBar(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void set(QColor color, QString text) {
    color_ = color;
    text_ = std::move(text);
    update();
  }
  const QString& text() const { return text_; }

 protected:
  // The top corners are square because they lie across the picture; the bottom ones are rounded by
  // 12 units, the picture's own radius, so the bar does not stick out at its corners.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double r = su(12);
    path.moveTo(0, 0);
    path.lineTo(width(), 0);
    path.lineTo(width(), height() - r);
    path.quadTo(width(), height(), width() - r, height());
    path.lineTo(r, height());
    path.quadTo(0, height(), 0, height() - r);
    path.closeSubpath();
    p.fillPath(path, color_);
    p.setPen(Qt::white);
    p.setFont(amfFont(font(), 22));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QColor color_;
  QString text_;
};

// Brings the tile's bar in line with the look and has to follow each setLook(). The cast holds
// only as long as tile->bar is given nothing but an AmfBar. A bar no longer wanted is hidden and
// kept for later, and the tile owns it as its parent.
void amfPlaceBar(AmfTile* tile, const AmfTileLook& look) {
  auto* bar = static_cast<AmfBar*>(tile->bar);
  if (!look.bar) {
    if (bar) bar->hide();
    return;
  }
  if (!bar) {
    bar = new AmfBar(tile);
    tile->bar = bar;
  }
  bar->setObjectName(QStringLiteral("tile_bar"));
  const double inset = (look.boxW - look.pic) / 2;
  const double h = su(kAmfLabelBar);
  // The bar ends flush with the picture's bottom: on a candidate tile the inset is (134 - 120) / 2
  // = 7, so the bar runs from 7 + 120 - 34 = 93 to 127 units.
  bar->setGeometry(QRectF(inset, inset + look.pic - h, look.pic, h).toRect());
  bar->set(look.barColor, look.barText);
  bar->show();
  // The picture and the spinner are siblings, and a spinner made after the bar would otherwise lie
  // over it.
  bar->raise();
}

QColor amfAccentAlpha(double a) {
  QColor c = kPrimaryColor;
  c.setAlphaF(a);
  return c;
}

// Unlike a candidate, a shot being painted keeps showing its present picture: only the bar is set,
// not progress, and the bar is partly see-through.
void amfShowShot(AmfTile* tile, const Footage& f, bool current) {
  AmfTileLook look;
  look.boxW = su(kAmfTileW);
  look.boxH = su(kAmfTileH);
  look.pic = su(kAmfTilePic);
  look.border = current;
  look.bar = f.status == QLatin1String("1");
  look.barColor = amfAccentAlpha(0.6);
  look.barText = tr_("aivideo_footage_label");
  // The prefix is a literal and not a translation key, so it reads the same in each language.
  look.caption = QStringLiteral("镜头") + f.text_index;
  look.captionDeleted = f.deleted();
  tile->setLook(look, f.painting_url);
  amfPlaceBar(tile, look);
}

// Maps a candidate's painting status to its look. Only a finished candidate with an address is
// tappable. A status outside the known ones gets its name on an accent bar, without spinner or
// failed mark, and stays untappable.
AmfTileLook amfCandidateLook(const FootageRepaint& c, bool inPreview, bool* tappable) {
  AmfTileLook look;
  look.boxW = look.boxH = su(kAmfCandidate);
  look.pic = su(kAmfCandidatePic);
  look.border = inPreview;
  look.bar = true;
  // An alpha of 77 out of 255 is black at about 30 per cent.
  const QColor dark(0, 0, 0, 77);
  *tappable = false;
  if (amfPaintingStatus(c.painting_status)) {
    look.progress = true;
    look.barColor = kPrimaryColor;
    look.barText = tr_("aivideo_footage_label");
  } else if (c.painting_status == QLatin1String("2")) {
    look.barColor = dark;
    look.barText = c.repaint_name;
    *tappable = !c.painting_url.isEmpty();
  } else if (c.painting_status == QLatin1String("3")) {
    look.failed = true;
    look.barColor = pickThemeColor(kAmfFailBar);
    look.barText = tr_("aivideo_footage_label_fail");
  } else {
    look.barColor = kPrimaryColor;
    look.barText = c.repaint_name;
  }
  return look;
}

}  // namespace

// The logic has to exist before buildUi(), which hands weak references to it to the tiles. The
// closing render() reads state.current without a null check, so the logic must have set a current
// shot by then.
AiVideoModifyFootagePage::AiVideoModifyFootagePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  createdMs_ = appClock().nowMs();
  amfFill(this);
  logic_ = putLogic(std::make_shared<AiVideoModifyFootageLogic>());
  buildUi();
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.scrollRequests.observe(subscriptions(), [this] { animateStrip(); });
  stripAnimation_ = std::make_unique<AnimationController>(kAmfScrollMs);
  stripAnimation_->setCurve(Curve::cubic(0.42, 0, 0.58, 1));
  stripAnimation_->onValue(subscriptions(), [this] {
    // Moves between the two ends by the eased progress: from 100 to 300 with a curved value of 0.5
    // the strip stands at 200.
    const double v = stripFrom_ + (stripTo_ - stripFrom_) * stripAnimation_->curvedValue();
    // Setting the scroll bar also fires valueChanged, which builds the tiles coming into view
    // during the animation.
    strip_->horizontalScrollBar()->setValue(int(std::lround(v)));
  });
  render();
}

// Disposing here, in the body, means it happens while this class's own members still exist.
AiVideoModifyFootagePage::~AiVideoModifyFootagePage() { dispose(); }

// Builds the fixed frame from top to bottom: app bar, strip or its empty view, deletion notice,
// text section, picture section. Texts and pictures that depend on the shot are filled in later by
// render().
void AiVideoModifyFootagePage::buildUi() {
  AppBarOptions bar;
  bar.title = tr_("aivideo_modify_appbar_title");
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  body_ = new QScrollArea(this);
  body_->setObjectName(QStringLiteral("footage_body"));
  body_->setFrameShape(QFrame::NoFrame);
  body_->setWidgetResizable(true);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  amfFill(content_);
  // The filter sees the presses that no control inside the body has accepted.
  content_->installEventFilter(this);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  strip_ = new QScrollArea;
  strip_->setObjectName(QStringLiteral("footage_strip"));
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setFixedHeight(suRounded(kAmfTileH));
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar is only hidden from sight. It still holds the strip's position, and the animation and
  // tile building both work through it.
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripContent_ = new QWidget;
  amfFill(stripContent_);
  // The strip is not set to resize its content, so the fixed size given in renderStrip() decides
  // how far it scrolls.
  strip_->setWidget(stripContent_);
  connect(strip_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleTiles(); });
  col->addWidget(strip_);
  stripEmpty_ = buildEmptyView(tr_("global_empty_title"));
  stripEmpty_->setObjectName(QStringLiteral("footage_strip_empty"));
  col->addWidget(stripEmpty_);

  auto* tips = amfLabel(tr_("aivideo_footage_tips_delete"), 24, kAmfWarnText, false, "footage_tips_delete");
  tips->setWordWrap(true);
  tips->setContentsMargins(suRounded(24), suRounded(16), suRounded(24), suRounded(16));
  amfFill(tips, kAmfWarnBack);
  // The label sits in a wrapper so that hiding deleteTips_ takes the margins around the notice
  // away as well.
  deleteTips_ = new QWidget;
  auto* tipsRow = new QVBoxLayout(deleteTips_);
  tipsRow->setContentsMargins(suRounded(kAmfSide), suRounded(20), suRounded(kAmfSide), 0);
  tipsRow->addWidget(tips);
  col->addWidget(deleteTips_);

  auto* modify = new AmfSectionButton(tr_("aivideo_footage_prompt_modify"), "footage_prompt_modify");
  connect(modify, &QAbstractButton::clicked, this, [this] { showTextSheet(); });
  modifyText_ = modify;
  col->addWidget(amfHeader(tr_("aivideo_footage_prompt_title"), modify));
  text_ = amfLabel(QString(), 28, kAmfText, false, "footage_text");
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setMinimumHeight(suRounded(136));
  text_->setContentsMargins(suRounded(24), suRounded(20), suRounded(24), suRounded(20));
  amfFill(text_, subtleFillColor);
  auto* textRow = new QHBoxLayout;
  textRow->setContentsMargins(suRounded(kAmfSide), 0, suRounded(kAmfSide), 0);
  textRow->addWidget(text_);
  col->addLayout(textRow);

  auto* rerun = new AmfSectionButton(tr_("aivideo_footage_image_rerun"), "footage_image_rerun");
  connect(rerun, &QAbstractButton::clicked, this, [this] { startRepaint(); });
  rerun_ = rerun;
  col->addWidget(amfHeader(tr_("aivideo_footage_image_title"), rerun));
  pictures_ = new QWidget;
  pictures_->setObjectName(QStringLiteral("footage_pictures"));
  // Needs pictures_ to exist already, as it installs its layout there.
  buildPictures();
  col->addWidget(pictures_);
  bottomGap_ = new QWidget;
  bottomGap_->setFixedHeight(suRounded(10));
  col->addWidget(bottomGap_);
  col->addStretch(1);
  body_->setWidget(content_);
}

void AiVideoModifyFootagePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  place();
}

void AiVideoModifyFootagePage::paintEvent(QPaintEvent* event) {
  Page::paintEvent(event);
  // A negative value means no frame has been painted yet, so the time since construction is logged
  // once, at the first paint.
  if (firstFrameMs_ < 0) {
    firstFrameMs_ = appClock().nowMs() - createdMs_;
    log("AiVideoModifyFootage first frame ms ", firstFrameMs_, " tiles ", builtShotTiles());
  }
}

bool AiVideoModifyFootagePage::eventFilter(QObject* watched, QEvent* event) {
  // A tap on the body outside the controls takes the keyboard focus away.
  if (watched == content_ && event->type() == QEvent::MouseButtonPress) {
    // Focus held by a widget outside this page is left alone.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
  }
  // The press is passed on and not swallowed; clearing the focus is a side effect.
  return Page::eventFilter(watched, event);
}

// Lays out the bar and body by hand. The logic gets the new width for its centring sums, a wider
// strip may show more shots, and the preview's side depends on the page width, hence the two calls
// at the end.
void AiVideoModifyFootagePage::place() {
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  body_->setGeometry(0, barH, width(), std::max(0, height() - barH));
  logic_->state.stripWidth = double(width());
  buildVisibleTiles();
  renderPictures();
}

void AiVideoModifyFootagePage::render() {
  const AiVideoModifyFootageState& s = logic_->state;
  const Footage& cur = *s.current;
  renderStrip();
  deleteTips_->setVisible(cur.is_delete != QLatin1String("0"));
  text_->setText(cur.text);
  // A shot whose painting is under way cannot be sent for another repaint.
  rerun_->setEnabled(cur.status != QLatin1String("1"));
  renderPictures();
}

// Compares the shots by address and in order. If a shot was added, removed, moved or replaced, all
// tiles are dropped and the width is worked out anew; otherwise the built tiles stay and only
// their looks are refreshed.
void AiVideoModifyFootagePage::renderStrip() {
  const QList<FootagePtr>& shots = *logic_->state.footageList;
  strip_->setVisible(!shots.isEmpty());
  stripEmpty_->setVisible(shots.isEmpty());
  QList<const void*> ids;
  for (const FootagePtr& f : shots) ids.append(f.get());
  if (ids != shownShots_) {
    qDeleteAll(tiles_);
    // One slot for each shot, null until its tile is built, so a slot's index is the shot's index.
    tiles_ = QList<QWidget*>(shots.size(), nullptr);
    shownShots_ = ids;
    const AiVideoModifyFootageState& s = logic_->state;
    // With a step of 100, paddings of 20 on each side and 5 shots the content is 5 * 100 + 40 =
    // 540 wide.
    const double total = double(shots.size()) * (s.tileWidth + s.tileGap) + s.stripPaddingLeft + s.stripPaddingRight;
    stripContent_->setFixedSize(int(std::ceil(total)), suRounded(kAmfTileH));
  }
  buildVisibleTiles();
  for (qsizetype i = 0; i < tiles_.size(); ++i)
    if (tiles_[i]) amfShowShot(static_cast<AmfTile*>(tiles_[i]), *shots[i], shots[i] == logic_->state.current);
}

void AiVideoModifyFootagePage::buildVisibleTiles() {
  const QList<FootagePtr>& shots = *logic_->state.footageList;
  // A scroll or resize can come before renderStrip() has taken in a changed list. The slots would
  // then not match the shots, so nothing is built until they do.
  if (tiles_.size() != shots.size()) return;
  const AiVideoModifyFootageState& s = logic_->state;
  const double step = s.tileWidth + s.tileGap;
  const double left = strip_->horizontalScrollBar()->value();
  // Before the first layout the viewport has no useful width, and the page's own width serves
  // instead.
  const double right = left + std::max(1, strip_->viewport()->width() > 1 ? strip_->viewport()->width() : width());
  // With a left padding of 20, a step of 100, the strip scrolled to 250 and a view 400 wide, first
  // is floor(230 / 100) = 2 and last is floor(630 / 100) = 6. For an empty list last is -1 and the
  // loop below does not run.
  const int first = std::max(0, int(std::floor((left - s.stripPaddingLeft) / step)));
  const int last = std::min(int(shots.size()) - 1, int(std::floor((right - s.stripPaddingLeft) / step)));
  // Tiles well out of view go, so a long strip holds about one view of them.
  for (int i = 0; i < int(tiles_.size()); ++i) {
    // One tile beyond each end is kept but not built ahead, so small movements back and forth do
    // not keep destroying and remaking the same tile.
    if (!tiles_[i] || (i >= first - 1 && i <= last + 1)) continue;
    tiles_[i]->hide();
    tiles_[i]->deleteLater();
    tiles_[i] = nullptr;
  }
  // The tiles hold the logic weakly, so a leftover tile neither keeps it alive nor calls into it
  // once it is gone.
  std::weak_ptr<AiVideoModifyFootageLogic> weak = logic_;
  for (int i = first; i <= last; ++i) {
    if (tiles_[i]) continue;
    const FootagePtr shot = shots[i];
    auto* tile = new AmfTile([weak, shot] {
      if (auto l = weak.lock()) l->selectFootage(shot);
    }, stripContent_);
    tile->setObjectName(QStringLiteral("shot_tile"));
    tile->move(int(std::lround(s.stripPaddingLeft + i * step)), 0);
    amfShowShot(tile, *shot, shot == s.current);
    tile->show();
    tiles_[i] = tile;
  }
}

void AiVideoModifyFootagePage::animateStrip() {
  // Starts from where the strip is now, so a request arriving during an earlier movement carries
  // on without a jump.
  stripFrom_ = strip_->horizontalScrollBar()->value();
  stripTo_ = logic_->state.scrollTarget;
  stripAnimation_->forward(0.0);
}

// Makes the parts of the picture section once. The candidates with their divider and the empty
// rowStretch_ take turns filling the space right of the current picture; renderPictures() chooses
// between them.
void AiVideoModifyFootagePage::buildPictures() {
  auto* col = new QVBoxLayout(pictures_);
  col->setContentsMargins(suRounded(kAmfSide), 0, suRounded(kAmfSide), 0);
  col->setSpacing(suRounded(20));
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("footage_picture_row"));
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(suRounded(20));
  auto* currentCol = new QVBoxLayout;
  currentCol->setSpacing(suRounded(12));
  currentCol->addWidget(amfLabel(tr_("aivideo_footage_image_current"), 24, kAmfText, false, "current_title"));
  std::weak_ptr<AiVideoModifyFootageLogic> weak = logic_;
  auto* current = new AmfTile([weak] {
    auto l = weak.lock();
    if (!l) return;
    const FootagePtr shot = l->state.footageById.value(l->state.current->detail_id);
    if (shot && shot->paint_selected && !shot->paint_selected->repaint_id.isEmpty())
      l->previewCandidate(*shot->paint_selected);
  }, row);
  current->setObjectName(QStringLiteral("current_tile"));
  currentTile_ = current;
  currentCol->addWidget(current);
  currentCol->addStretch(1);
  rowLayout->addLayout(currentCol);
  divider_ = new QWidget;
  divider_->setFixedWidth(std::max(1, suRounded(2)));
  amfFill(divider_, subtleFillColor);
  rowLayout->addWidget(divider_);
  candidates_ = new QWidget;
  auto* candCol = new QVBoxLayout(candidates_);
  candCol->setContentsMargins(0, 0, 0, 0);
  candCol->setSpacing(suRounded(12));
  candCol->addWidget(amfLabel(tr_("aivideo_footage_image_candidate"), 24, kAmfText, false, "candidate_title"));
  auto* list = new QScrollArea;
  list->setObjectName(QStringLiteral("candidate_list"));
  list->setFrameShape(QFrame::NoFrame);
  list->setFixedHeight(suRounded(kAmfCandidate));
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setWidgetResizable(true);
  candidateTiles_ = new QWidget;
  amfFill(candidateTiles_);
  auto* tl = new QHBoxLayout(candidateTiles_);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(suRounded(16));
  // This stretch keeps the tiles to the left and must remain the last item. Tiles are inserted
  // before it, and the tile count is taken as the layout's count less one.
  tl->addStretch(1);
  list->setWidget(candidateTiles_);
  candCol->addWidget(list);
  rowLayout->addWidget(candidates_, 1);
  rowStretch_ = new QWidget;
  rowStretch_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  rowLayout->addWidget(rowStretch_, 1);
  col->addWidget(row);

  previewBox_ = new QWidget;
  previewBox_->setObjectName(QStringLiteral("footage_preview_box"));
  auto* boxCol = new QVBoxLayout(previewBox_);
  boxCol->setContentsMargins(0, 0, 0, 0);
  boxCol->setSpacing(suRounded(12));
  boxCol->addWidget(amfLabel(tr_("aivideo_footage_image_preview"), 24, kAmfText, false, "preview_title"));
  auto* line = new QHBoxLayout;
  line->setSpacing(suRounded(24));
  previewPicture_ = new NetImageView(QString(), {.fit = BoxFit::cover, .radius = su(12),
                                                 .errorView = [] { return newBrokenPictureMark(64); }});
  previewPicture_->setObjectName(QStringLiteral("footage_preview"));
  line->addWidget(previewPicture_, 0, Qt::AlignTop);
  usePanel_ = new RoundedPanel(ColorPair{kPrimaryColor, kPrimaryColor}, su(12));
  usePanel_->setObjectName(QStringLiteral("footage_use_panel"));
  auto* use = new FlatTextButton(tr_("aivideo_footage_image_use"), colorWhite, sp(26), QFont::DemiBold, usePanel_);
  use->setObjectName(QStringLiteral("footage_image_use"));
  use_ = use;
  auto* pl = new QHBoxLayout(usePanel_);
  pl->setContentsMargins(suRounded(24), suRounded(12), suRounded(24), suRounded(12));
  pl->addWidget(use);
  connect(use, &QAbstractButton::clicked, this, [weak] {
    auto l = weak.lock();
    if (!l) return;
    // Reads the preview at the moment of the click, so the button needs no rebuilding when the
    // preview changes.
    if (const std::optional<FootageRepaint> c = l->currentPreview()) l->useCandidate(*c);
  });
  line->addWidget(usePanel_, 0, Qt::AlignTop);
  line->addStretch(1);
  boxCol->addLayout(line);
  col->addWidget(previewBox_);
}

// Runs on each logic update and on each resize. It hides the whole section while footageById has
// no entry for the current shot, since value() then gives a null pointer.
void AiVideoModifyFootagePage::renderPictures() {
  const AiVideoModifyFootageState& s = logic_->state;
  const FootagePtr shot = s.footageById.value(s.current->detail_id);
  pictures_->setVisible(bool(shot));
  if (!shot) return;
  const std::optional<FootageRepaint> preview = logic_->currentPreview();
  auto inPreview = [&preview](const FootageRepaint& c) {
    // Empty ids never match; otherwise two pictures without an id would both be marked as the one
    // in the preview.
    return preview && !c.repaint_id.isEmpty() && preview->repaint_id == c.repaint_id;
  };

  const FootageRepaint chosen = shot->paint_selected.value_or(FootageRepaint());
  AmfTileLook look;
  look.boxW = look.boxH = su(kAmfCandidate);
  look.pic = su(kAmfCandidatePic);
  look.border = preview && preview->repaint_id == chosen.repaint_id && preview->painting_url == chosen.painting_url;
  // With no chosen picture the default candidate has an empty address, and the tile shows the
  // spinner.
  look.progress = chosen.painting_url.isEmpty();
  look.bar = !chosen.repaint_name.isEmpty();
  look.barColor = QColor(0, 0, 0, 77);
  look.barText = chosen.repaint_name;
  auto* current = static_cast<AmfTile*>(currentTile_);
  current->setLook(look, chosen.painting_url);
  amfPlaceBar(current, look);
  current->setCursor(chosen.repaint_id.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);

  // Candidates appear only from two entries on. The selected one is left out of the row below, as
  // the current tile already shows it.
  const bool many = shot->paint_list.size() >= 2;
  divider_->setVisible(many);
  candidates_->setVisible(many);
  rowStretch_->setVisible(!many);
  QStringList ids;
  QList<FootageRepaint> shown;
  if (many)
    for (const FootageRepaint& c : shot->paint_list)
      if (c.is_select != QLatin1String("1")) {
        ids << c.repaint_id;
        shown << c;
      }
  auto* tl = static_cast<QHBoxLayout*>(candidateTiles_->layout());
  // Tiles are remade only for another shot or another sequence of ids. A mere change of status or
  // address goes through the loop further down, so the tiles stay in place during the poll.
  if (ids != shownCandidates_ || shot.get() != candidatesOf_) {
    // A tapped tile may be the one going: it goes after this turn.
    while (tl->count() > 1) {
      QLayoutItem* item = tl->takeAt(0);
      if (QWidget* w = item->widget()) {
        w->hide();
        // Tiles waiting for deletion still belong to the row; without their name they are not
        // found by a search for candidate tiles.
        w->setObjectName(QString());
        w->deleteLater();
      }
      // takeAt() hands over the layout item but not the widget in it, so the two are freed
      // separately.
      delete item;
    }
    std::weak_ptr<AiVideoModifyFootageLogic> weak = logic_;
    int at = 0;
    for (const FootageRepaint& c : shown) {
      const QString rid = c.repaint_id;
      const QString detailId = shot->detail_id;
      // The callback keeps ids and not the candidate, because the tile outlives changes to it. The
      // tap looks up the present record and previews it only if it is finished and has an address.
      auto* tile = new AmfTile([weak, rid, detailId] {
        auto l = weak.lock();
        if (!l) return;
        const FootagePtr f = l->state.footageById.value(detailId);
        if (!f) return;
        for (const FootageRepaint& r : f->paint_list)
          if (r.repaint_id == rid && r.painting_status == QLatin1String("2") && !r.painting_url.isEmpty())
            l->previewCandidate(r);
      }, candidateTiles_);
      tile->setObjectName(QStringLiteral("candidate_tile"));
      tl->insertWidget(at++, tile);
    }
    shownCandidates_ = ids;
    candidatesOf_ = shot.get();
  }
  for (int i = 0; i < shown.size(); ++i) {
    // Position i in the layout is shown[i]: the tiles were inserted in that order, and an
    // unchanged id list means the order still holds.
    auto* tile = static_cast<AmfTile*>(tl->itemAt(i)->widget());
    bool tappable = false;
    const AmfTileLook cl = amfCandidateLook(shown[i], inPreview(shown[i]), &tappable);
    tile->setLook(cl, shown[i].painting_status == QLatin1String("2") ? shown[i].painting_url : QString());
    amfPlaceBar(tile, cl);
    tile->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

  previewBox_->setVisible(bool(preview));
  if (!preview) return;
  // The side grows with the page up to twice the base: a scale of 1 gives 410, a scale of 2.5 is
  // held at 2 and gives 820.
  const int side = int(std::lround(410 * std::min(wideScreenScale(double(width())), 2.0)));
  previewPicture_->setFixedSize(side, side);
  if (previewPicture_->url() != preview->painting_url) previewPicture_->setUrl(preview->painting_url);
  // A signed address of the picture in use is still that picture.
  usePanel_->setVisible(urlWithoutQuery(preview->painting_url) != urlWithoutQuery(shot->painting_url));
}

// Fetches the prompt for the previewed candidate and then opens the sheet with it. Without a
// preview, or with one that has no repaint_id, nothing happens.
Task<> AiVideoModifyFootagePage::startRepaint() {
  if (repaintBusy_) co_return;
  const std::optional<FootageRepaint> candidate = logic_->currentPreview();
  if (!candidate || candidate->repaint_id.isEmpty()) co_return;
  repaintBusy_ = true;
  // The page may be deleted during the wait, so no member may be touched afterwards until this
  // pointer has been checked. The logic is held by a shared pointer to last through its own
  // request.
  QPointer<AiVideoModifyFootagePage> self(this);
  std::shared_ptr<AiVideoModifyFootageLogic> logic = logic_;
  const FootagePromptResult r = co_await logic->fetchRepaintPrompt(*candidate);
  if (!self || self->isDisposed()) co_return;
  // The flag covers only the prompt request, so that a second click does not start another one; it
  // is cleared before the sheet opens and also when the request fails.
  repaintBusy_ = false;
  if (!r.success) co_return;
  co_await showRepaintSheet(*candidate, r.prompt, r.max_length, r.credits);
}

// The arguments are taken by value, so the coroutine owns them for as long as the sheet is up.
Task<> AiVideoModifyFootagePage::showRepaintSheet(FootageRepaint candidate, QString prompt, int maxLength,
                                                 CreditsConfig credits) {
  std::weak_ptr<AiVideoModifyFootageLogic> weak = logic_;
  auto* body = new SheetInput(prompt, maxLength, tr_("aivideo_footage_image_prompt_btn"), credits,
                              [weak, candidate](const QString& text, SheetInput::CloseFn close,
                                                SheetInput::UpdateWordsFn mark) {
                                auto l = weak.lock();
                                if (!l) return;
                                // The lambda captures nothing and gets everything as parameters.
                                // Parameters are copied into the coroutine's frame, while captures
                                // would stay in the temporary lambda object, which is gone by the
                                // time the wait ends.
                                [](std::shared_ptr<AiVideoModifyFootageLogic> l, FootageRepaint c, QString text,
                                   SheetInput::CloseFn close, SheetInput::UpdateWordsFn mark) -> Task<> {
                                  const FootageEditResult r = co_await l->submitRepaint(c, text);
                                  if (l->isClosed()) co_return;
                                  // Success closes the sheet, refused words are marked in it, and
                                  // any other failure leaves it open with the text as typed.
                                  if (r.success) {
                                    showToast(tr_("aivideo_footage_image_run_toast"));
                                    close();
                                    l->fetchCandidates(l->state.current, true);
                                  } else if (r.words) {
                                    mark(*r.words);
                                  }
                                }(l, candidate, text, std::move(close), std::move(mark));
                              });
  body->setMaximumHeight(suRounded(1020));
  MiSheetOptions options;
  options.title = tr_("aivideo_footage_image_prompt_title");
  options.draggable = false;
  co_await MiSheet::show(body, options);
}

Task<> AiVideoModifyFootagePage::showTextSheet() {
  std::weak_ptr<AiVideoModifyFootageLogic> weak = logic_;
  // The shot is fixed when the sheet opens, so the text is saved to the shot it came from even if
  // another becomes current meanwhile.
  const FootagePtr shot = logic_->state.current;
  auto* body = new SheetInput(shot->text, std::nullopt, tr_("aivideo_footage_prompt_save"), std::nullopt,
                              [weak, shot](const QString& text, SheetInput::CloseFn close, SheetInput::UpdateWordsFn mark) {
                                auto l = weak.lock();
                                if (!l) return;
                                // Works like the repaint sheet's submission: parameters in place
                                // of captures, and no call to the sheet once the logic is closed.
                                [](std::shared_ptr<AiVideoModifyFootageLogic> l, FootagePtr shot, QString text,
                                   SheetInput::CloseFn close, SheetInput::UpdateWordsFn mark) -> Task<> {
                                  const FootageEditResult r = co_await l->modifyText(shot, text);
                                  if (l->isClosed()) co_return;
                                  if (r.success)
                                    close();
                                  else if (r.words)
                                    mark(*r.words);
                                }(l, shot, text, std::move(close), std::move(mark));
                              });
  body->setMaximumHeight(suRounded(1020));
  MiSheetOptions options;
  options.title = tr_("aivideo_footage_prompt_title");
  options.draggable = false;
  co_await MiSheet::show(body, options);
}

int AiVideoModifyFootagePage::builtShotTiles() const {
  return int(std::count_if(tiles_.begin(), tiles_.end(), [](QWidget* w) { return w != nullptr; }));
}

// Null also for a valid index whose tile is not built because it lies out of view.
QWidget* AiVideoModifyFootagePage::shotTile(int index) const {
  return index >= 0 && index < tiles_.size() ? tiles_[index] : nullptr;
}

QWidget* AiVideoModifyFootagePage::currentTile() const { return pictures_->isVisible() ? currentTile_ : nullptr; }

QWidget* AiVideoModifyFootagePage::candidateTile(int index) const {
  if (!candidates_->isVisible()) return nullptr;
  QLayout* tl = candidateTiles_->layout();
  // The last item is the stretch and not a tile, hence the count less one.
  return index >= 0 && index < tl->count() - 1 ? tl->itemAt(index)->widget() : nullptr;
}

int AiVideoModifyFootagePage::candidateTileCount() const {
  return candidates_->isVisible() ? candidateTiles_->layout()->count() - 1 : 0;
}

QWidget* AiVideoModifyFootagePage::preview() const {
  // isVisibleTo() asks whether the box itself is hidden within the section, whatever the state of
  // the windows above it.
  return pictures_->isVisible() && previewBox_->isVisibleTo(pictures_) ? previewPicture_ : nullptr;
}

QWidget* AiVideoModifyFootagePage::useButton() const {
  return preview() && usePanel_->isVisibleTo(pictures_) ? use_ : nullptr;
}

void installAiVideoModifyFootagePage() {
  setRoutePage(QStringLiteral("/aiVideoModifyFootage"),
               [](const RouteArgs& args) -> Page* { return new AiVideoModifyFootagePage(args); });
}

namespace {

// Registers the page during static initialisation; the constant exists only to run the call, and
// its value is not read.
const bool kAmfPageInstalled = [] {
  installAiVideoModifyFootagePage();
  return true;
}();

}  // namespace
