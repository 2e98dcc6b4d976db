/*
 * Builds the text-to-video creation form and keeps it in step with the AVTCLogic registered under
 * the route's tag. Logic updates come back through render(), which refreshes the whole form, while
 * single observed values refresh just their own part. Typing goes the other way: the edit handlers
 * clean and cut the text, write it back if it changed, and pass it to the logic, with syncing_
 * marking writes made by the page so that they are not taken for typing. Style rows, material
 * cards and size tiles are rebuilt when the identity of their options changes, and pictures are
 * made late, when scrolled into view. Sheets and dialogs report their choice to the logic through
 * weak pointers, so a late choice cannot reach a logic that is gone.
 */
#include "app/features/storyboard/avtc_page.h"

#include <QtCore/QJsonDocument>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/text_lines.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/example_dialog.h"
#include "app/features/storyboard/sheet_sbg.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/media/media_source.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_logic.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/ai_writing_link.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/option_row.h"
#include "app/widgets/forms/section_header.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/sheets/prompt_sheet.h"
#include "app/widgets/text/typed_limit.h"

namespace {

// pickThemeColor takes one colour of a pair for the current theme. A style sheet keeps the colour
// picked at that moment, so whatever puts one into a style sheet has to run again on a theme
// switch.
constexpr ColorPair kAvtcPageColour{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kAvtcFieldFill{argb(0xFFF5F6FA), argb(0xFF1E1E1E)};
constexpr ColorPair kAvtcFieldText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kAvtcGreyText{argb(0xFF999999), argb(0xFF8E8E93)};
constexpr ColorPair kAvtcTileFill{argb(0xFFF5F6FA), argb(0xFF242426)};
constexpr ColorPair kAvtcDivider{argb(0xFFD8D8D8), argb(0xFF48484A)};
constexpr QColor kAvtcLinkFrom = argb(0xFF1973F9);
constexpr QColor kAvtcLinkTo = argb(0xFF5EB1FF);
// Side margin in design units. renderStyles subtracts it twice from the width it shares out among
// the style cells, so a section with other margins would need its own sum there.
constexpr double kAvtcSide = 40;

void fillAvtcColour(QWidget* w, ColorPair c = kAvtcPageColour) {
  fillWithThemeColour(w, c);
}

// Never below 1, because QFont::setPixelSize accepts only sizes above zero and a small scale could
// round down to 0.
int textPx(double units) { return std::max(1, int(std::lround(sp(units)))); }

QString pxFont(double units) { return QStringLiteral("font-size: %1px;").arg(textPx(units)); }

QWidget* avtcGap(double units, const QString& name = QString()) {
  auto* w = new QWidget;
  if (!name.isEmpty()) w->setObjectName(name);
  w->setFixedHeight(suRounded(units));
  return w;
}

// A box with the page's side margins round `inner`.
QWidget* sideBox(QWidget* inner, const QString& name = QString()) {
  auto* box = new QWidget;
  if (!name.isEmpty()) box->setObjectName(name);
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(suRounded(kAvtcSide), 0, suRounded(kAvtcSide), 0);
  l->addWidget(inner);
  return box;
}

// Writes `out` even when it returns false (0 for text that is no number, the negative value for
// "-3"), so a caller must go by the result or replace the value itself.
bool positiveNumber(const QString& text, double* out = nullptr) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (out) *out = v;
  return ok && std::isfinite(v) && v > 0;
}

// The text field with its counter and toolbar laid over the field's bottom edge.
constexpr double kAvtcTextLineUnits = 28 * 1.4;
// Must equal the 20 units of padding that fieldStyle sets: fitTextField subtracts it from the
// field's width to find where lines wrap, and a difference would give a wrong line count.
constexpr double kAvtcTextPadUnits = 20;
// Used in three places that have to agree: the height of the overlaid tools row, the padding kept
// free under the text, and the height fitTextField adds to the box.
constexpr double kAvtcTextToolsUnits = 52;
constexpr int kAvtcTextMaxLines = 6;

// Has no layout: the field fills the box and the tools row covers its lowest strip. Both become
// children of the box and are placed again on each resize. The field's bottom padding, set in
// recolour, keeps the text from running under the tools.
class AvtcTextBox : public QWidget {
 public:
  AvtcTextBox(QWidget* field, QWidget* tools) : field_(field), tools_(tools) {
    field_->setParent(this);
    tools_->setParent(this);
    // The two overlap, so the tools must be the upper one; otherwise the field would cover the
    // buttons and take their clicks.
    tools_->raise();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    field_->setGeometry(rect());
    const int h = suRounded(kAvtcTextToolsUnits);
    tools_->setGeometry(0, height() - h, width(), h);
    // The lines a text takes follow the width.
    if (e->oldSize().width() != width() && onWidthChange) onWidthChange();
  }

 public:
  // Called when the width changes, not the height. fitTextField answers by setting a new height,
  // which resizes the box again; since the width is then the same, the chain ends there.
  std::function<void()> onWidthChange;

 private:
  QWidget* field_;
  QWidget* tools_;
};

// A widget that runs `onTap` on a click inside it.
class Tappable : public QWidget {
 public:
  // Base of the page's clickable widgets. Children that should not swallow the click, such as
  // labels, pictures and overlays, are made transparent for mouse events so that it lands here.
  explicit Tappable(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }
  void tap() {
    if (onTap_) onTap_();
  }

 protected:
  // Accepting the press makes Qt send the matching release to this widget. It also stops the press
  // from travelling up to an enclosing Tappable, so a click on a tile does not run the tap of the
  // form's content as well.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the widget does nothing, so the user can cancel by dragging off before
    // letting go.
    if (rect().contains(e->position().toPoint())) tap();
  }

 private:
  std::function<void()> onTap_;
};

// The selection mark: a blue corner tab with a white tick.
void paintSelectionMark(QPainter& p, const QRectF& box, double radius) {
  // The tab follows the box's rounded corner at the top right and bulges towards the lower left:
  // the second curve's control point is the inner corner of the 40-unit square.
  const double s = su(40);
  QPainterPath tab;
  tab.moveTo(box.right() - s, box.top());
  tab.lineTo(box.right() - radius, box.top());
  tab.quadTo(box.right(), box.top(), box.right(), box.top() + radius);
  tab.lineTo(box.right(), box.top() + s);
  tab.quadTo(box.right() - s, box.top() + s, box.right() - s, box.top());
  p.setPen(Qt::NoPen);
  p.setBrush(kPrimaryColor);
  p.drawPath(tab);
  // The tick's centre lies 0.42 of the tab's side from the top and right edges. For a side of 40
  // that is 16.8 in from both, and the tick reaches 7.2 to the left and 8 to the right of it.
  const QPointF c(box.right() - s * 0.42, box.top() + s * 0.42);
  p.setPen(QPen(Qt::white, std::max(1.2, su(3)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(c.x() - s * 0.18, c.y()), QPointF(c.x() - s * 0.04, c.y() + s * 0.14),
                            QPointF(c.x() + s * 0.2, c.y() - s * 0.12)}));
}

// Over a picture: the border when chosen and a dark strip with the name at the bottom.
class CardOverlay : public QWidget {
 public:
  // Lies over the whole card as a child of the tile, so it has to let the mouse through or the
  // tile would never be clicked.
  CardOverlay(QWidget* parent, double radius) : QWidget(parent), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Takes the full look at once; an empty name or tag leaves out its strip or label. `overPicture`
  // decides the name's ink: white over a picture, the theme's grey over a placeholder.
  void set(bool chosen, QString name, QString tagText, bool overPicture) {
    chosen_ = chosen;
    name_ = std::move(name);
    tag_ = std::move(tagText);
    overPicture_ = overPicture;
    update();
  }
  bool chosen() const { return chosen_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(r, radius_, radius_);
    // The clip cuts the name strip and the tag to the card's rounded corners; both are drawn right
    // up to the edges.
    p.setClipPath(clip);
    if (!name_.isEmpty()) {
      const double h = su(58);
      QLinearGradient g(0, height() - h, 0, height());
      g.setColorAt(0, QColor(0, 0, 0, 0));
      g.setColorAt(1, QColor(0, 0, 0, 150));
      p.fillRect(QRectF(0, height() - h, width(), h), g);
      QFont f = font();
      f.setPixelSize(textPx(22));
      p.setFont(f);
      p.setPen(overPicture_ ? QColor(Qt::white) : pickThemeColor(kAvtcGreyText));
      // Leaves 8 units free on both sides; a name wider than the rest is shortened with an
      // ellipsis at its right end.
      const QRectF textBox(su(8), height() - h, width() - su(16), h);
      p.drawText(textBox, Qt::AlignCenter,
                 QFontMetrics(f).elidedText(name_, Qt::ElideRight, int(textBox.width())));
    }
    if (!tag_.isEmpty()) {
      QFont f = font();
      f.setPixelSize(textPx(20));
      p.setFont(f);
      const QRectF t(0, 0, QFontMetrics(f).horizontalAdvance(tag_) + su(20), su(34));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 120));
      p.drawRoundedRect(t, su(8), su(8));
      p.setPen(Qt::white);
      p.drawText(t, Qt::AlignCenter, tag_);
    }
    // The border and the corner mark follow the radius by themselves, so they are drawn without
    // the clip.
    p.setClipping(false);
    if (chosen_) {
      p.setPen(QPen(kPrimaryColor, std::max(1.0, su(4))));
      p.setBrush(Qt::NoBrush);
      // A stroke is centred on its path: with a pen of 4 units, the inset of 2 puts its outer edge
      // on the card's edge and nothing is cut off by the widget's bounds.
      p.drawRoundedRect(r.adjusted(su(2), su(2), -su(2), -su(2)), radius_, radius_);
      paintSelectionMark(p, r, radius_);
    }
  }

 private:
  double radius_;
  bool chosen_ = false;
  bool overPicture_ = true;
  QString name_, tag_;
};

// A grey box with a picture mark: a style without an icon.
class IconPlaceholder : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kAvtcTileFill));
    p.drawRoundedRect(rect(), su(12), su(12));
    // The mark takes its size from the shorter side, so it keeps its proportions when the cells
    // shrink with the page.
    const double s = std::min(width(), height()) * 0.3;
    const QRectF m(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s * 0.8);
    p.setPen(QPen(pickThemeColor(kAvtcGreyText), std::max(1.0, su(3))));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(m, s * 0.1, s * 0.1);
    p.drawPolyline(QPolygonF({QPointF(m.left(), m.bottom() - s * 0.2), QPointF(m.center().x() - s * 0.1, m.center().y()),
                              QPointF(m.right(), m.bottom() - s * 0.1)}));
  }
};

// One size tile: the ratio's outline and the size text, blue when chosen.
class SizeTile : public Tappable {
 public:
  SizeTile(VideoSizeOptionPtr option, std::function<void()> onTap) : Tappable(std::move(onTap)), option_(std::move(option)) {
    setObjectName(QStringLiteral("avtc_size_tile"));
    setFixedSize(suRounded(118), suRounded(118));
  }
  void setChosen(bool chosen) {
    // renderSizes calls this for every tile on each pass, so an unchanged tile skips its repaint.
    if (chosen_ == chosen) return;
    chosen_ = chosen;
    update();
  }
  bool chosen() const { return chosen_; }
  const VideoSizeOptionPtr& option() const { return option_; }
  // The ratio's outline in pixels: centred across the tile, and centred in a band 64 units high
  // that starts 20 units down. For "9:16" the shape is 32 by 56.9 units, so its top is at 20 + (64
  // - 56.9) / 2 = 23.6. A shape taller than the band would start at its top and run past it, since
  // the difference is held at 0.
  QRectF shapeRect() const {
    const QSizeF s = avtcSizeShape(option_->size) * Units::scale();
    return {(width() - s.width()) / 2, su(20) + (su(64) - std::min(su(64), s.height())) / 2, s.width(), s.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = chosen_ ? kPrimaryColor : pickThemeColor(kAvtcGreyText);
    p.setPen(chosen_ ? QPen(kPrimaryColor, std::max(1.0, su(3))) : Qt::NoPen);
    p.setBrush(pickThemeColor(kAvtcTileFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), su(16), su(16));
    p.setPen(QPen(ink, std::max(1.0, su(3))));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shapeRect(), su(4), su(4));
    QFont f = font();
    f.setPixelSize(textPx(22));
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(0, height() - su(34), width(), su(26)), Qt::AlignCenter, option_->size);
  }

 private:
  VideoSizeOptionPtr option_;
  bool chosen_ = false;
};

// "AI生成文案 >" in a blue gradient after a small spark.
QWidget* avtcAiWritingLink(std::function<void()> onTap) {
  auto* link = new AiWritingLink(tr_("aivideo_create_by_ai"), {36, 40}, std::move(onTap));
  link->setObjectName(QStringLiteral("avtc_ai_writing"));
  return link;
}

// The Xingtu banner: the picture filling a rounded box (a blue band when the picture is not
// there).
class XingtuBanner : public Tappable {
 public:
  explicit XingtuBanner(std::function<void()> onTap) : Tappable(std::move(onTap)) {
    setObjectName(QStringLiteral("avtc_banner_picture"));
    setFixedHeight(suRounded(260 * 1.2));
    // The picture is read once, when the banner is made. A path that is not found and a file that
    // cannot be decoded both leave picture_ null, which paintEvent answers with the gradient.
    if (const std::optional<QString> file = assetFilePath(QStringLiteral("assets/images/vindera_ai_video_text2video_xingtu.jpg")))
      picture_ = QImage(*file);
    if (picture_.isNull()) log("AVTC page banner picture missing");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), su(20), su(20));
    p.setClipPath(clip);
    if (picture_.isNull()) {
      QLinearGradient g(0, 0, width(), height());
      g.setColorAt(0, kAvtcLinkFrom);
      g.setColorAt(1, QColor(0x7A, 0x3C, 0xF0));
      p.fillRect(rect(), g);
      return;
    }
    // Scales the picture until it covers the box in both directions, so one of the offsets below
    // may be negative; the rounded clip then cuts the overhang evenly on both sides.
    const QSizeF scaled = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height()),
                picture_);
  }

 private:
  QImage picture_;
};

// A small text button of the text field's toolbar.
QLabel* toolbarButton(const QString& text, const QString& name, std::function<void()> onTap, QWidget* parent) {
  // Returns the label, not the button, because the callers restyle the text. The clickable widget
  // is the label's parent, and that is what has to go into a layout.
  auto* tap = new Tappable(std::move(onTap), parent);
  tap->setObjectName(name);
  auto* l = new QHBoxLayout(tap);
  l->setContentsMargins(suRounded(8), 0, suRounded(8), 0);
  auto* label = new QLabel(text, tap);
  label->setObjectName(name + QStringLiteral("_text"));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  l->addWidget(label);
  return label;
}

// The grey bar between two toolbar buttons.
QWidget* buildToolbarDivider() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("toolbar_divider"));
  // At least one pixel wide, so the bar does not vanish when the scale is small.
  bar->setFixedSize(std::max(1, suRounded(2)), suRounded(22));
  fillAvtcColour(bar, kAvtcDivider);
  return bar;
}

// The style of a field of class `type`, with `more` declarations: the selector keeps it off
// the field's scroll bar, which it would draw in a style of its own.
QString fieldStyle(const char* type, const QString& more) {
  // `more` comes last on purpose: in a style sheet the later declaration wins, so its
  // padding-right or padding-bottom replaces that side of the general padding.
  return QStringLiteral("%1 { background: %2; color: %3; border: none; border-radius: %4px; padding: %5px; %6 %7 }")
      .arg(QLatin1String(type), pickThemeColor(kAvtcFieldFill).name(), pickThemeColor(kAvtcFieldText).name())
      .arg(suRounded(16))
      .arg(suRounded(20))
      .arg(pxFont(28), more);
}

// The page's own widget classes carry no meta-object, so findChildren<T> cannot tell them.
template <class T>
QList<T*> childrenOf(const QWidget* w, const QString& name = QString()) {
  QList<T*> out;
  // The search goes through all descendants, not just direct children, and an empty name matches
  // any widget; the cast then keeps those of class T.
  for (QWidget* c : w->findChildren<QWidget*>(name))
    if (auto* t = dynamic_cast<T*>(c)) out << t;
  return out;
}

// Object addresses stand for the options' identity. The renderers compare them with the list shown
// last: the same objects in the same order keep the built widgets. An option changed in place
// therefore counts as unchanged, and new texts or pictures need new option objects to show.
template <class T>
QList<const void*> identities(const QList<std::shared_ptr<T>>& items) {
  QList<const void*> out;
  for (const auto& i : items) out << i.get();
  return out;
}

}  // namespace

QSizeF avtcSizeShape(const QString& size) {
  const QStringList ab = size.split(QLatin1Char(':'));
  double a = 0, b = 0;
  if (ab.size() != 2 || !positiveNumber(ab[0], &a) || !positiveNumber(ab[1], &b)) a = b = 1;
  // Just the whole part counts. A part below 1, as in "0.5:1", becomes 0 here, and the check after
  // it falls back to 1:1 before anything is divided by it.
  a = std::trunc(a);
  b = std::trunc(b);
  if (a <= 0 || b <= 0) a = b = 1;
  const double e = (a == 3 || b == 3) ? 40 : (a == 9 || b == 9) ? 32 : 50;
  return a > b ? QSizeF(e * a / b, e) : QSizeF(e, e * b / a);
}

// Width of a material card that is 152 units high. The ratio is held between 3:4 and 4:3, so the
// width stays between 114 and 202.7: 1920 by 1080 has the ratio 1.78 and is cut to 202.7, 1080 by
// 1920 has 0.56 and is raised to 114. Sizes that are no positive numbers give a square of 152.
double avtcMaterialWidth(const QString& width, const QString& height) {
  double w = 0, h = 0;
  const double r = positiveNumber(width, &w) && positiveNumber(height, &h) ? w / h : 1.0;
  return 152 * std::clamp(r, 0.75, 4.0 / 3.0);
}

// Finds the factor at which ten cells of 160 units and nine gaps of 12 fit one row, rounded down
// to hundredths so that the row does not outgrow its space. For 1000 units: (1000 - 108) / 10 =
// 89.2 and 89.2 / 160 = 0.5575, so 0.55; ten cells of 88 and the gaps then take 988. Less than 108
// units would make it negative, hence the floor of 0.
double avtcStyleScale(double availableUnits) {
  const double cell = (availableUnits - 9 * 12) / 10;
  return std::max(0.0, std::floor(cell / 160 * 100) / 100);
}

// An empty colour is how a caption style says that the caption is off. The case of both being off
// must be tested first, since either single test would also match it. With both on, the result is
// empty and the row shows no value.
QString avtcCaptionOffText(const CaptionStyle& title, const CaptionStyle& subtitle) {
  const bool titleOff = title.color.isEmpty(), subOff = subtitle.color.isEmpty();
  if (titleOff && subOff) return tr_("aivideo_create_title_s_t_close_all");
  if (subOff) return tr_("aivideo_create_title_s_t_close_s");
  if (titleOff) return tr_("aivideo_create_title_s_t_close_t");
  return QString();
}

AVTCPage::AVTCPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  try {
    // A tag that cannot be read is logged and tag_ keeps the value it had, so the page still
    // opens.
    if (std::optional<QString> tag = routeArg<QString>(QStringLiteral("tag"))) tag_ = *tag;
  } catch (const std::exception& e) {
    log("AVTC page tag ", e.what());
  }
  fillAvtcColour(this);
  // Must come before buildUi, which already reads the module title and the credits from the
  // logic's state.
  logic_ = putLogic(std::make_shared<AVTCLogic>(), tag_);
  buildUi();
  recolour();
  // Both steps are needed: recolour sets the style sheets of the two fields and the title counter
  // again, and render does so for the text counter and the clear button, whose colours also depend
  // on the length.
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) {
    recolour();
    render();
  });
  // The broad signal for changes such as a newly applied configuration. The observers below handle
  // values that change often or alone, so that typing a character updates the counters and not the
  // whole form.
  logic_->onUpdate(this, [this] { render(); });
  logic_->state.bannerHidden.observe(subscriptions(), [this] {
    log("隐藏星图banner: ", logic_->state.bannerHidden.get());
    scrollPastBanner();
  });
  logic_->state.examples.observe(subscriptions(), [this] { showExamples(); });
  logic_->state.titleLength.observe(subscriptions(), [this] { renderCounters(); });
  logic_->state.textLength.observe(subscriptions(), [this] { renderCounters(); });
  logic_->state.style.observe(subscriptions(), [this] { renderStyles(); });
  logic_->state.material.observe(subscriptions(), [this] { renderMaterials(); });
  logic_->state.size.observe(subscriptions(), [this] { renderSizes(); });
  for (auto* o : {&logic_->state.titleStyle, &logic_->state.subtitleStyle})
    o->observe(subscriptions(), [this] { renderRows(); });
  logic_->state.speaker.observe(subscriptions(), [this] { renderRows(); });
  logic_->state.bgm.observe(subscriptions(), [this] { renderRows(); });
  logic_->state.background.observe(subscriptions(), [this] { renderRows(); });
  // The dialog goes with the page: its choice has no form left to fill.
  subscriptions().add([this] {
    if (closeExamples_) closeExamples_();
  });
  render();
}

// Called here and not left to the base destructor, because the clean-up step added in the
// constructor reads closeExamples_, a member that no longer exists once the base class is being
// destroyed.
AVTCPage::~AVTCPage() { dispose(); }

// Creates every widget once; render later only shows, hides and fills them. The order of the add()
// calls fixes the index of each section in sections_, which render matches by position with its
// list of visibilities.
void AVTCPage::buildUi() {
  AppBarOptions bar;
  // The title is read once, here, and is empty when no module info is set by then; render does not
  // touch the bar.
  bar.title = logic_->state.moduleInfo ? logic_->state.moduleInfo->title : QString();
  bar.actions = {new DemoAppBarButton([this] { openExampleList(); })};
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  form_ = new QScrollArea(this);
  form_->setObjectName(QStringLiteral("avtc_form"));
  form_->setWidgetResizable(true);
  form_->setFrameShape(QFrame::NoFrame);
  form_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A click on an empty part of the form takes the focus out of the inputs. The cursor is set back
  // to an arrow below because Tappable gives itself a pointing hand.
  content_ = new Tappable([this] { unfocusInputs(); });
  content_->setCursor(Qt::ArrowCursor);
  fillAvtcColour(content_);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Names the section, appends it to sections_ and places it. The names are also what
  // shownSections() returns.
  auto add = [&](QWidget* section, const QString& name) {
    section->setObjectName(name);
    sections_ << section;
    col->addWidget(section);
  };

  auto* banner = new XingtuBanner([this] { openXingtuTask(); });
  auto* bannerBox = sideBox(banner);
  // Replaces the margins sideBox has set, to add room above and below the banner.
  bannerBox->layout()->setContentsMargins(suRounded(kAvtcSide), suRounded(26), suRounded(kAvtcSide), suRounded(14));
  add(bannerBox, QStringLiteral("avtc_banner"));
  add(avtcGap(26), QStringLiteral("avtc_gap_top"));

  // Title.
  auto* title = new QWidget;
  auto* tcol = new QVBoxLayout(title);
  tcol->setContentsMargins(0, 0, 0, 0);
  tcol->setSpacing(0);
  tcol->addWidget(buildCreateSectionTitle(tr_("aivideo_create_title_vtitle")));
  titleField_ = new QLineEdit;
  titleField_->setObjectName(QStringLiteral("avtc_title_field"));
  titleField_->setFixedHeight(suRounded(96));
  // A child of the field outside any layout, so placeBar and renderCounters position it by hand.
  // It lets clicks through, so the field can still be entered at that spot.
  titleCounter_ = new QLabel(titleField_);
  titleCounter_->setObjectName(QStringLiteral("avtc_title_counter"));
  titleCounter_->setAttribute(Qt::WA_TransparentForMouseEvents);
  tcol->addWidget(sideBox(titleField_));
  // textChanged also fires when the page itself calls setText, which is why such calls are wrapped
  // in syncing_.
  connect(titleField_, &QLineEdit::textChanged, this, [this] { onTitleEdited(); });
  add(title, QStringLiteral("avtc_title"));

  // Text.
  auto* text = new QWidget;
  auto* xcol = new QVBoxLayout(text);
  xcol->setContentsMargins(0, 0, 0, 0);
  xcol->setSpacing(0);
  xcol->addWidget(buildCreateSectionTitle(tr_("aivideo_create_title_prompt"), avtcAiWritingLink([this] { openAiWriting(); })));
  textField_ = new QPlainTextEdit;
  textField_->setObjectName(QStringLiteral("avtc_text_field"));
  textField_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(textField_, &QPlainTextEdit::textChanged, this, [this] { onTextEdited(); });
  auto* toolsRow = new QWidget;
  toolsRow->setObjectName(QStringLiteral("avtc_text_tools"));
  auto* tools = new QHBoxLayout(toolsRow);
  tools->setContentsMargins(suRounded(20), 0, suRounded(12), 0);
  textCounter_ = new QLabel;
  textCounter_->setObjectName(QStringLiteral("avtc_text_counter"));
  tools->addWidget(textCounter_);
  tools->addStretch(1);
  auto* toolbar = new QWidget;
  auto* tl = new QHBoxLayout(toolbar);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(suRounded(8));
  QLabel* paste = toolbarButton(tr_("tool_detail_paste_btn"), QStringLiteral("avtc_paste"), [this] { pasteText(); }, toolbar);
  // Set once, as the primary colour is not a theme pair. The clear button gets its colour in
  // renderCounters instead, since that depends on whether there is text.
  paste->setStyleSheet(QStringLiteral("color: %1; %2").arg(kPrimaryColor.name(), pxFont(24)));
  tl->addWidget(paste->parentWidget());
  tl->addWidget(buildToolbarDivider(), 0, Qt::AlignVCenter);
  clearButton_ = toolbarButton(tr_("tool_detail_clear_btn"), QStringLiteral("avtc_clear"), [this] { clearText(); }, toolbar);
  tl->addWidget(clearButton_->parentWidget());
  tools->addWidget(toolbar);
  auto* textBox = new AvtcTextBox(textField_, toolsRow);
  textBox->onWidthChange = [this] { fitTextField(); };
  textBox_ = textBox;
  textBox_->setObjectName(QStringLiteral("avtc_text_box"));
  // Gives the box a first height before any text or width is known; later calls correct it.
  fitTextField();
  xcol->addWidget(sideBox(textBox_));
  add(text, QStringLiteral("avtc_text"));

  // Style grid.
  auto* style = new QWidget;
  auto* scol = new QVBoxLayout(style);
  scol->setContentsMargins(0, 0, 0, 0);
  scol->setSpacing(0);
  scol->addWidget(buildCreateSectionTitle(tr_("aivideo_create_title_style")));
  auto* grid = new QWidget;
  styleRows_ = new QVBoxLayout(grid);
  styleRows_->setContentsMargins(0, 0, 0, 0);
  styleRows_->setSpacing(suRounded(20));
  scol->addWidget(sideBox(grid));
  scol->addWidget(avtcGap(20));
  add(style, QStringLiteral("avtc_style"));

  // Builds a section with a row that scrolls sideways and hands its content widget back through
  // `box`, which the renderers keep filling later.
  auto strip = [&](const QString& heading, QWidget*& box, const QString& name, double height) {
    auto* section = new QWidget;
    auto* c = new QVBoxLayout(section);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    c->addWidget(buildCreateSectionTitle(heading));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name + QStringLiteral("_strip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar's height is added to the tiles' height, so that the bar does not cover or
    // squeeze them when it appears.
    scroll->setFixedHeight(suRounded(height) + scroll->horizontalScrollBar()->sizeHint().height());
    box = new QWidget;
    fillAvtcColour(box);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(suRounded(kAvtcSide), 0, suRounded(kAvtcSide), 0);
    row->setSpacing(suRounded(20));
    // The stretch keeps the tiles at the left and stays the last item for good: renderMaterials
    // and renderSizes remove items while more than one is left and insert new ones before it.
    row->addStretch(1);
    scroll->setWidget(box);
    c->addWidget(scroll);
    add(section, name);
  };
  strip(tr_("aivideo_create_title_mix"), materialBox_, QStringLiteral("avtc_material"), 152);
  strip(tr_("aivideo_create_title_size"), sizeBox_, QStringLiteral("avtc_size"), 118);

  // Builds a section of two option rows. Each row sits in its own box, so that render can hide one
  // and keep the other, and the space between them belongs to the first box and goes away with it.
  auto rows = [&](const QString& heading, const QString& name, OptionRow*& first, QWidget*& firstBox,
                  const QString& firstLabel, std::function<void()> firstTap, OptionRow*& second,
                  QWidget*& secondBox, const QString& secondLabel, std::function<void()> secondTap) {
    auto* section = new QWidget;
    auto* c = new QVBoxLayout(section);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    c->addWidget(buildCreateSectionTitle(heading));
    first = buildOptionRow(firstLabel, QString(), std::move(firstTap));
    firstBox = sideBox(first);
    firstBox->layout()->setContentsMargins(suRounded(kAvtcSide), 0, suRounded(kAvtcSide), suRounded(20));
    c->addWidget(firstBox);
    second = buildOptionRow(secondLabel, QString(), std::move(secondTap));
    secondBox = sideBox(second);
    c->addWidget(secondBox);
    add(section, name);
  };
  rows(tr_("aivideo_create_title_config"), QStringLiteral("avtc_voice"), speakerRow_, speakerBox_,
       tr_("aivideo_create_title_config_speaker"), [this] { openSpeakerSheet(); }, bgmRow_, bgmBox_,
       tr_("aivideo_create_title_config_bgm"), [this] { openBgmSheet(); });
  speakerRow_->setObjectName(QStringLiteral("speaker_row"));
  bgmRow_->setObjectName(QStringLiteral("bgm_row"));
  rows(tr_("aivideo_create_title_s_t"), QStringLiteral("avtc_caption"), captionRow_, captionBox_,
       tr_("aivideo_create_title_s_t_sheet"), [this] { openStyleSheet(); }, backgroundRow_, backgroundBox_,
       tr_("aivideo_create_title_s_t_bg_sheet"), [this] { openBackgroundSheet(); });
  captionRow_->setObjectName(QStringLiteral("caption_row"));
  backgroundRow_->setObjectName(QStringLiteral("background_row"));
  add(avtcGap(220), QStringLiteral("avtc_gap_bottom"));
  // Takes up spare height, so the sections stay packed at the top when the content is taller than
  // they need, as after scrollPastBanner.
  col->addStretch(1);
  form_->setWidget(content_);

  CreateButtonOptions options;
  // The button receives the address of the app-wide account info, not a copy, so that object has
  // to outlive the button.
  options.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create_ = buildCreateButton(this, logic_->state.creditsConfig, tr_("aivideo_create_btn"), [this] { create(); }, options);
  create_->setObjectName(QStringLiteral("avtc_create"));
  fillAvtcColour(create_);
  placeBar();
  Units::observe(this, [this] { placeBar(); });
}

// Places by hand what no layout holds: the app bar, the form with the create bar, and the title's
// counter. It returns early while one of the first three is not there yet.
void AVTCPage::placeBar() {
  if (!appBar_ || !form_ || !create_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  // The form and the create bar share what is left under the app bar; the height is held at 0 for
  // a page lower than the bar.
  placeCreateBar(form_, create_, QRect(0, barH, width(), std::max(0, height() - barH)));
  if (titleCounter_ && titleField_) {
    titleCounter_->adjustSize();
    titleCounter_->move(titleField_->width() - titleCounter_->width() - suRounded(20),
                        (titleField_->height() - titleCounter_->height()) / 2);
  }
}

// The form gets its new width first; the text field's lines and the style cells are worked out
// from widths that depend on it.
void AVTCPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  placeBar();
  fitTextField();
  renderStyles();  // the cells follow the width
}

// Refreshes the whole form from the state. It can run at any time and as often as needed: the
// inputs are written only if they differ, and tiles are rebuilt only if their options or cell size
// changed.
void AVTCPage::render() {
  ++formRenders_;
  const AVTCState& s = logic_->state;
  // One entry per section in the order buildUi adds them, so a section added there needs its entry
  // at the same place here. A section past the end of the list would get false from value(i) and
  // stay hidden.
  const QList<bool> shown{s.bannerOn,
                          true,
                          s.showTitle,
                          s.showText,
                          s.showStyle,
                          s.showMaterial,
                          s.showSize,
                          s.showSpeaker || s.showBgm,
                          s.showFont || s.showBackground,
                          true};
  for (int i = 0; i < sections_.size(); ++i) sections_[i]->setVisible(shown.value(i));
  // A section with two rows is shown if either is wanted, so the rows have to be hidden one by one
  // as well.
  speakerBox_->setVisible(s.showSpeaker);
  bgmBox_->setVisible(s.showBgm);
  captionBox_->setVisible(s.showFont);
  backgroundBox_->setVisible(s.showBackground);
  titleField_->setPlaceholderText(s.titleConfig.placeholder);
  textField_->setPlaceholderText(s.textConfig.placeholder);
  create_->setCredits(s.creditsConfig);
  syncInputs();
  renderCounters();
  renderStyles();
  renderMaterials();
  renderSizes();
  renderRows();
}

// Copies the post data's title and text into the inputs. syncing_ makes the edit handlers ignore
// these writes; without it they would be cut and reported to the logic as if typed.
void AVTCPage::syncInputs() {
  const AVTCPostData& p = *logic_->state.postData;
  syncing_ = true;
  // Writing only a differing text keeps the cursor and the undo history when render runs while the
  // user is typing.
  if (titleField_->text() != p.title) titleField_->setText(p.title);
  if (textField_->toPlainText() != p.text) {
    textField_->setPlainText(p.text);
    // setPlainText leaves the cursor at the start; a text put in by paste or by the writing sheet
    // should be continued at its end.
    textField_->moveCursor(QTextCursor::End);
  }
  // The edit handlers compare new input with these, so they must match what the fields now show,
  // or the next keystroke would be measured against an outdated text.
  prevTitle_ = p.title;
  prevText_ = p.text;
  syncing_ = false;
  // onTextEdited returned early during the write, so the new text's height has to be fitted here.
  fitTextField();
}

void AVTCPage::fitTextField() {
  if (!textField_ || !textBox_) return;
  // The field grows with its text's laid-out lines (the hint while empty), each line break
  // starting one, up to six lines; past them it scrolls.
  const QString plain = textField_->toPlainText();
  // With no text, the hint decides the height, so a hint of several lines is shown in full up to
  // the cap.
  const QString text = plain.isEmpty() ? textField_->placeholderText() : plain;
  QFont font = textField_->font();
  // Set explicitly to the 28 units the field's style sheet uses, so the measuring does not depend
  // on the style sheet having reached the field's font yet.
  font.setPixelSize(textPx(28));
  const int margin = int(std::ceil(textField_->document()->documentMargin()));
  // The width the text really has: the field less its padding and the document's own margin on
  // both sides, and at least 1 while the field has no size.
  const int width = std::max(1, textField_->width() - 2 * suRounded(kAvtcTextPadUnits) - 2 * margin);
  const TextLinesFit fit = fitTextLines(text, font, width, kAvtcTextMaxLines);
  // fit.lines may exceed the cap, which is how the need to scroll is recognised below; textLines_
  // is held between 1 and 6.
  textLines_ = std::clamp(fit.lines, 1, kAvtcTextMaxLines);
  const bool scrolls = fit.lines > kAvtcTextMaxLines;
  textField_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // The field counts a line as shown only with a pixel to spare below its margins.
  const int h = int(std::ceil(fit.height)) + 2 * margin + 1 + suRounded(kAvtcTextPadUnits) +
                suRounded(kAvtcTextPadUnits + kAvtcTextToolsUnits);
  // At one pixel per unit, a document margin of 4 and a text height of 39, h is 39 + 8 + 1 + 20 +
  // 72 = 140. An unchanged height is not set again, which spares a needless layout pass on most
  // keystrokes.
  if (textBox_->height() != h || textBox_->minimumHeight() != h) textBox_->setFixedHeight(h);
  // A new height or scroll bar moves the lines: the cursor stays in view.
  textField_->ensureCursorVisible();
}

// Runs on every change of the title. The input loses its line breaks, is cut to the configured
// length, is written back if that changed it, and then goes to the logic.
void AVTCPage::onTitleEdited() {
  if (syncing_) return;
  const QString raw = titleField_->text();
  // The former text goes in too, so the limit can be applied to what was entered and not simply to
  // the end of the whole title.
  const TypedLimit kept = limitTyped(prevTitle_, withoutLineBreaks(raw), logic_->state.titleConfig.max_length);
  tellWhenCut(kept, logic_->state.titleConfig.max_length);
  if (kept.text != raw) {
    // Writing back fires textChanged again; syncing_ makes that inner call return. The cursor is
    // set afterwards because setText moves it to the end, which would disturb typing in the
    // middle.
    syncing_ = true;
    titleField_->setText(kept.text);
    titleField_->setCursorPosition(int(kept.cursor));
    syncing_ = false;
  }
  prevTitle_ = kept.text;
  logic_->videoTitleChange(kept.text);
}

// The counterpart of onTitleEdited for the long text, with two differences: breaks already in the
// text are kept, and the length counts code points instead of UTF-16 units.
void AVTCPage::onTextEdited() {
  if (syncing_) return;
  const QString raw = textField_->toPlainText();
  // Only the breaks the user enters are filtered out: a text put in keeps its paragraphs.
  // Characters, as the counter shows them: an emoji is one.
  const TypedLimit kept =
      limitTypedCodePoints(prevText_, withoutEnteredBreaks(prevText_, raw), logic_->state.textConfig.max_length);
  tellWhenCut(kept, logic_->state.textConfig.max_length);
  if (kept.text != raw) {
    syncing_ = true;
    textField_->setPlainText(kept.text);
    QTextCursor c = textField_->textCursor();
    // The position is held within the kept text, because QTextCursor refuses one beyond the
    // document's end and would stay at the start.
    c.setPosition(int(std::min<qsizetype>(kept.cursor, kept.text.size())));
    textField_->setTextCursor(c);
    syncing_ = false;
  }
  // Set before the logic is told, so that it already holds the kept text if the logic's answer
  // leads back into the page.
  prevText_ = kept.text;
  logic_->descChange(kept.text);
  fitTextField();
}

// The fields' style sheets hold picked colours: set again on a theme switch.
void AVTCPage::recolour() {
  // The right padding of 120 units keeps a long title from running under the counter laid over the
  // field's end.
  titleField_->setStyleSheet(fieldStyle("QLineEdit", QStringLiteral("padding-right: %1px;").arg(suRounded(120))));
  titleCounter_->setStyleSheet(QStringLiteral("background: transparent; color: %1; %2")
                                   .arg(pickThemeColor(kAvtcGreyText).name(), pxFont(24)));
  // Room under the text for the counter and the toolbar laid over the field's bottom edge.
  textField_->setStyleSheet(
      fieldStyle("QPlainTextEdit", QStringLiteral("padding-bottom: %1px;").arg(suRounded(kAvtcTextPadUnits + kAvtcTextToolsUnits))));
}

// Called on each change of a length, so it is kept to the two counters and the clear button.
void AVTCPage::renderCounters() {
  ++counterRenders_;
  const AVTCState& s = logic_->state;
  titleCounter_->setText(LengthCount{s.titleLength.get(), int(s.titleConfig.max_length)}.text());
  const LengthCount text{s.textLength.get(), int(s.textConfig.max_length)};
  textCounter_->setText(text.text());
  textCounter_->setStyleSheet(QStringLiteral("color: %1; %2")
                                  .arg(lengthInk(text, pickThemeColor(kAvtcGreyText)).name(), pxFont(24)));
  // Blue with text and grey without. This is only a look: the button can still be clicked, and
  // clearing an empty text sets it to empty again.
  clearButton_->setStyleSheet(QStringLiteral("color: %1; %2")
                                  .arg(s.textLength.get() > 0 ? kPrimaryColor.name() : pickThemeColor(kAvtcGreyText).name(),
                                       pxFont(24)));
  // The counter's width changes with its digits, so it is measured and aligned to the right edge
  // again after every new text.
  if (titleField_) {
    titleCounter_->adjustSize();
    titleCounter_->move(titleField_->width() - titleCounter_->width() - suRounded(20),
                        (titleField_->height() - titleCounter_->height()) / 2);
  }
}

// Rebuilds the grid if the options or the cell size changed, then moves the selection mark. It is
// called from render, on a resize, on a new choice and after a row has built its cells.
void AVTCPage::renderStyles() {
  const AVTCState& s = logic_->state;
  double side = su(DexState::kSideWidthUnits);
  if (auto dex = registry().tryFind<DexLogic>()) side = dex->state.sideWidth.get();
  const int windowWidth = window() ? window()->width() : width();
  // The grid has the smaller of the window without its two side areas and the page itself, in
  // units, less the margins. At one pixel per unit, a window of 1400 with sides of 150 leaves 1100
  // and a page of 1080 is smaller, so 1080 - 80 = 1000 units are available. That gives a scale of
  // 0.55 and cells of 88 by 117.
  const double avail = std::min(windowWidth - 2 * side, double(std::max(width(), 1))) / Units::scale() - 2 * kAvtcSide;
  const double scale = avtcStyleScale(avail);
  const QSize cell(std::max(1, suRounded(160 * scale)), std::max(1, suRounded(212 * scale)));
  const QList<const void*> ids = identities(s.styles);
  // A resize that leaves the rounded cell size the same keeps the rows and their loaded pictures.
  if (ids != shownStyles_ || cell != styleCell_) {
    shownStyles_ = ids;
    styleCell_ = cell;
    // takeAt only takes the item out of the layout; the row widget and the item both have to be
    // deleted by hand.
    while (QLayoutItem* item = styleRows_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    // Ten cells a row, the number avtcStyleScale reckons with: 23 styles give rows of 10, 10 and
    // 3.
    for (qsizetype i = 0; i < s.styles.size(); i += 10) {
      auto* row = new QWidget;
      row->setObjectName(QStringLiteral("avtc_style_row"));
      // The fixed height gives an empty row its full space, so the scroll length is right before
      // any cell exists and rows further down do not count as seen too early.
      row->setFixedHeight(cell.height());
      const qsizetype end = std::min(i + 10, s.styles.size());
      // Records how many cells the row is meant to hold, so styleRowSizes can tell before they are
      // built.
      row->setProperty("cells", int(end - i));
      styleRows_->addWidget(row);
      // The row's cells (and their pictures) are made once it scrolls into view.
      buildWhenSeen(row, [this, row, i, end, cell, scale] {
        buildStyleRow(row, i, end, cell, scale);
        // New cells start unmarked, so the mark is set by another pass. Options and cell size are
        // already recorded as shown, so that pass does not rebuild the rows and this does not go
        // round in circles.
        renderStyles();
      });
    }
  }
  const QString chosen = s.style.get() ? s.style.get()->style_id : QString();
  for (auto* overlay : childrenOf<CardOverlay>(styleRows_->parentWidget(), QStringLiteral("avtc_style_overlay"))) {
    // An empty id never counts as chosen; otherwise, with nothing chosen, a style without an id
    // would be marked.
    const bool on = overlay->parentWidget()->property("style_id").toString() == chosen && !chosen.isEmpty();
    if (overlay->chosen() != on) {
      const auto it = std::find_if(s.styles.begin(), s.styles.end(), [&](const VideoStyleOptionPtr& o) {
        return o->style_id == overlay->parentWidget()->property("style_id").toString();
      });
      if (it != s.styles.end()) overlay->set(on, (*it)->style_name, QString(), !(*it)->style_icon.isEmpty());
    }
  }
}

// Fills one row with the cells for the options from `from` up to but not including `to`. The end
// is checked against the present list again, because the row is built later than its range was
// worked out.
void AVTCPage::buildStyleRow(QWidget* row, qsizetype from, qsizetype to, QSize cell, double scale) {
  const AVTCState& s = logic_->state;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(suRounded(12));
  for (qsizetype j = from; j < std::min(to, s.styles.size()); ++j) {
    const VideoStyleOptionPtr option = s.styles.at(j);
    std::weak_ptr<AVTCLogic> weak = logic_;
    // The click holds the option itself but only a weak hold on the logic, so a tile does not keep
    // the logic alive.
    auto* tile = new Tappable([weak, option] {
      if (auto lg = weak.lock()) lg->styleSelect(option);
    });
    tile->setObjectName(QStringLiteral("avtc_style_cell"));
    tile->setProperty("style_id", option->style_id);
    tile->setFixedSize(cell);
    // Centres the icon with 4 scaled units free on each side. At a scale of 0.55 and one pixel per
    // unit, the cell is 88 by 117 and the icon 84 by 112, so it starts 2 pixels in from the left
    // and the top.
    const QRect iconBox((cell.width() - suRounded(152 * scale)) / 2, (cell.height() - suRounded(204 * scale)) / 2,
                        suRounded(152 * scale), suRounded(204 * scale));
    QWidget* icon = option->style_icon.isEmpty()
                        ? static_cast<QWidget*>(new IconPlaceholder(tile))
                        : new NetImageView(option->style_icon, {.fit = BoxFit::contain, .radius = su(12)}, tile);
    icon->setGeometry(iconBox);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Made after the icon, so it is stacked above it and its name strip and mark are visible.
    auto* overlay = new CardOverlay(tile, su(12));
    overlay->setGeometry(tile->rect());
    overlay->setObjectName(QStringLiteral("avtc_style_overlay"));
    overlay->set(false, option->style_name, QString(), !option->style_icon.isEmpty());
    l->addWidget(tile);
  }
  // Keeps the cells of a last, shorter row at the left instead of spreading them over the width.
  l->addStretch(1);
}

// Rebuilds the cards when the materials changed, then sets the overlays of those already built.
void AVTCPage::renderMaterials() {
  const AVTCState& s = logic_->state;
  auto* row = static_cast<QHBoxLayout*>(materialBox_->layout());
  const QList<const void*> ids = identities(s.materials);
  if (ids != shownMaterials_) {
    shownMaterials_ = ids;
    // The last item is the strip's stretch, which must stay behind the cards.
    while (row->count() > 1) {
      QLayoutItem* item = row->takeAt(0);
      delete item->widget();
      delete item;
    }
    int at = 0;
    for (const VideomixMaterialPtr& m : s.materials) {
      std::weak_ptr<AVTCLogic> weak = logic_;
      auto* card = new Tappable([this, weak, m] {
        unfocusInputs();
        haptic();
        if (auto lg = weak.lock()) lg->materialSelect(m);
      });
      card->setObjectName(QStringLiteral("avtc_material_card"));
      card->setProperty("material_id", m->material_id);
      // The size is fixed before the picture exists, from the material's own width and height, so
      // the strip does not shift as pictures appear.
      card->setFixedSize(suRounded(avtcMaterialWidth(m->width, m->height)), suRounded(152));
      row->insertWidget(at++, card);
      // The card's picture and marks are made once it scrolls into view.
      buildWhenSeen(card, [this, card, m] {
        auto* picture = new NetImageView(m->thumbnail, {.fit = BoxFit::cover, .radius = su(12)}, card);
        picture->setGeometry(card->rect());
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* overlay = new CardOverlay(card, su(12));
        overlay->setObjectName(QStringLiteral("avtc_material_overlay"));
        overlay->setGeometry(card->rect());
        // A widget added to a parent that is already visible stays hidden until it is shown
        // explicitly, and no layout does it here.
        picture->show();
        overlay->show();
        // Gives the new overlay its name, tag and mark; the list is unchanged, so the cards are
        // not built again.
        renderMaterials();
      });
    }
  }
  // Cards not yet scrolled into view have no overlay and are passed over; their own build step
  // comes back here. Direction "1" gets the first label and every other value the second.
  const QString chosen = s.material.get() ? s.material.get()->material_id : QString();
  for (const VideomixMaterialPtr& m : s.materials)
    for (auto* card : materialBox_->findChildren<QWidget*>(QStringLiteral("avtc_material_card")))
      if (card->property("material_id").toString() == m->material_id)
        for (CardOverlay* overlay : childrenOf<CardOverlay>(card))
          overlay->set(!chosen.isEmpty() && m->material_id == chosen, m->name,
                       m->direction == QLatin1String("1") ? tr_("aivideo_create_title_mix_label_h")
                                                          : tr_("aivideo_create_title_mix_label_v"),
                       true);
}

// Works like renderMaterials, except that the tiles draw themselves without pictures and are
// therefore all built at once.
void AVTCPage::renderSizes() {
  const AVTCState& s = logic_->state;
  auto* row = static_cast<QHBoxLayout*>(sizeBox_->layout());
  const QList<const void*> ids = identities(s.sizes);
  if (ids != shownSizes_) {
    shownSizes_ = ids;
    while (row->count() > 1) {
      QLayoutItem* item = row->takeAt(0);
      delete item->widget();
      delete item;
    }
    int at = 0;
    for (const VideoSizeOptionPtr& option : s.sizes) {
      std::weak_ptr<AVTCLogic> weak = logic_;
      row->insertWidget(at++, new SizeTile(option, [this, weak, option] {
                          unfocusInputs();
                          haptic();
                          if (auto lg = weak.lock()) lg->sizeSelect(option);
                        }));
    }
  }
  const QString chosen = s.size.get() ? s.size.get()->size_id : QString();
  for (auto* tile : childrenOf<SizeTile>(sizeBox_))
    tile->setChosen(!chosen.isEmpty() && tile->option()->size_id == chosen);
}

// Shows the current choices in the four option rows; a missing speaker or music leaves its value
// empty. The caption row does not name a style: it only says which captions are off.
void AVTCPage::renderRows() {
  const AVTCState& s = logic_->state;
  speakerRow_->setValue(s.speaker.get() ? s.speaker.get()->commentator_name : QString());
  bgmRow_->setValue(s.bgm.get() ? s.bgm.get()->bgm_name : QString());
  captionRow_->setValue(avtcCaptionOffText(s.titleStyle.get(), s.subtitleStyle.get()));
  backgroundRow_->setValue(s.background.get().name);
}

// Asks for visibility relative to the content, so the answer is right even while the page itself
// is not on screen.
QStringList AVTCPage::shownSections() const {
  QStringList out;
  for (QWidget* w : sections_)
    if (w->isVisibleTo(content_)) out << w->objectName();
  return out;
}

// The planned number of cells per row, read from the property, whether or not the row has been
// built.
QList<int> AVTCPage::styleRowSizes() const {
  QList<int> out;
  for (int i = 0; i < styleRows_->count(); ++i)
    if (QWidget* row = styleRows_->itemAt(i)->widget()) out << row->property("cells").toInt();
  return out;
}

// The cells that really exist: 0 for a row not yet scrolled into view. Compared with
// styleRowSizes, this shows which rows are built.
QList<int> AVTCPage::builtStyleRowSizes() const {
  QList<int> out;
  for (int i = 0; i < styleRows_->count(); ++i)
    if (QWidget* row = styleRows_->itemAt(i)->widget())
      out << int(row->findChildren<QWidget*>(QStringLiteral("avtc_style_cell"), Qt::FindDirectChildrenOnly).size());
  return out;
}

// Touches the focus only if it lies inside this page, so an input in another window or sheet keeps
// it.
void AVTCPage::unfocusInputs() {
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
}

// An empty list opens nothing. The returned function is kept so that the dialog can be closed
// together with the page, and a choice made after the logic has closed is ignored.
void AVTCPage::showExamples() {
  const QList<ExampleWork>& examples = logic_->state.examples.get();
  if (examples.isEmpty()) return;
  closeExamples_ = showExampleDialog(examples, [weak = std::weak_ptr<AVTCLogic>(logic_)](const ExampleWork& e) {
    if (const std::shared_ptr<AVTCLogic> l = weak.lock(); l && !l->isClosed()) l->selectExample(e);
  });
}

void AVTCPage::scrollPastBanner() {
  if (!logic_->state.bannerOn) return;
  QWidget* content = form_->widget();
  // The jump needs room below the banner even while the sections are still loading.
  content->setMinimumHeight(std::max(content->minimumHeight(), form_->viewport()->height() + suRounded(kAvtcBannerSkip)));
  // The scroll bar learns of the new minimum height only at the next layout pass, and setValue is
  // limited to the present range. Widening the range first makes the jump work at once: a content
  // of viewport height plus the skip can scroll by exactly the skip.
  form_->verticalScrollBar()->setRange(0, std::max(form_->verticalScrollBar()->maximum(), suRounded(kAvtcBannerSkip)));
  form_->verticalScrollBar()->setValue(suRounded(kAvtcBannerSkip));
}

// Lets the user have a text written and puts the result in place of the current one.
Task<> AVTCPage::openAiWriting() {
  unfocusInputs();
  haptic();
  std::weak_ptr<AVTCLogic> weak = logic_;
  // The list is fetched on first need and then reused. The page holds the logic weakly during the
  // wait and locks it afterwards, since it may have been closed meanwhile.
  if (logic_->state.moduleList.isEmpty()) co_await logic_->fetchModuleList();
  auto l = weak.lock();
  if (!l || l->isClosed()) co_return;
  const QString text = co_await PromptSheet::show(tr_("aivideo_create_by_ai"), l->state.moduleList);
  log("AVTC page AI生成文案结果 ", text);
  // An empty result leaves the text as it is, so dismissing the sheet cannot wipe what was typed.
  if (text.isEmpty() || l->isClosed()) co_return;
  l->setDesc(text);
  syncInputs();
}

// The clipboard text replaces the whole text and is not inserted at the cursor; an empty clipboard
// changes nothing.
void AVTCPage::pasteText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
  if (text.isEmpty()) return;
  logic_->setDesc(text);
  syncInputs();
}

void AVTCPage::clearText() {
  logic_->setDesc(QString());
  syncInputs();
}

// Opens the example list and waits for its result, which may take as long as the user stays there.
Task<> AVTCPage::openExampleList() {
  Router* router = installedRouter();
  if (!router) co_return;
  RouteArgs args;
  // Without module info an empty one is passed, so the argument always has the same type.
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(logic_->state.moduleInfo.value_or(ModuleInfo())));
  // The page may be destroyed while the list is open; the QPointer then turns null and the result
  // is dropped.
  QPointer<AVTCPage> self(this);
  const QVariant result = co_await router->toNamed(QStringLiteral("/inspireList"), args);
  if (self && result.isValid() && !result.isNull()) self->applyExampleResult(result);
}

// Expects a map whose "renew_data" is a text holding a JSON object. A result that is no map
// becomes an empty one and ends at the check below, like a map without that key. Wrong content is
// thrown and caught within this method, so it ends in the log and not in the awaiting coroutine.
void AVTCPage::applyExampleResult(const QVariant& result) {
  const QVariantMap map = result.toMap();
  log("示例返回: ", QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact)));
  const QVariant renew = map.value(QStringLiteral("renew_data"));
  if (!renew.isValid() || renew.isNull()) return;
  try {
    // The type is compared exactly because toString would also turn a number or a bool into text
    // and hide the mistake.
    if (renew.metaType() != QMetaType::fromType<QString>()) throw JsonTypeError(QStringLiteral("renew_data is no text"));
    const std::optional<QJsonValue> v = json::parse(renew.toString().toUtf8());
    if (!v || !v->isObject()) throw JsonTypeError(QStringLiteral("renew_data is no JSON map: ") + renew.toString());
    // renewData() works from this field, so it has to be set first; syncInputs comes last, to show
    // the merged title and text.
    logic_->state.renewData = std::make_shared<AVTCPostData>(AVTCPostData::fromJson(v->toObject()));
    logic_->renewData();
    syncInputs();
    const QString x = logic_->state.postData->xiaoshuo_id;
    // An id that is empty or "0" counts as none, and the form then stays where it is scrolled.
    if (!x.isEmpty() && x != QLatin1String("0")) scrollPastBanner();
  } catch (const std::exception& e) {
    log("示例返回 创作同款 error ", e.what());
  }
}

void AVTCPage::openXingtuTask() {
  Router* router = installedRouter();
  if (!router) return;
  RouteArgs args;
  const std::optional<XingtuGuide>& guide = logic_->state.guide;
  // The key is always present; without a guide it holds an invalid QVariant, so the receiver has
  // to test the value and not the key.
  args.insert(QStringLiteral("guid"), guide ? QVariant::fromValue(*guide) : QVariant());
  router->toNamed(QStringLiteral("/xingtuTask"), args);
}

Task<> AVTCPage::openSpeakerSheet() {
  unfocusInputs();
  std::weak_ptr<AVTCLogic> weak = logic_;
  // The callback holds the logic and not the page, so a choice is still handled correctly if the
  // page has gone, and a null item is logged but not applied.
  auto* body = new SheetSelectSpeakerList(logic_->state.speakers, logic_->state.speaker.get(), [weak](const CommentatorOptionPtr& item) {
    log("AVTC page _selectVoiceSpeaker item ", item ? item->toText() : QStringLiteral("null"));
    if (auto l = weak.lock(); l && item) l->speakerSelect(item);
  });
  body->setMaximumHeight(suRounded(1020));
  MiSheetOptions options;
  options.title = tr_("aivideo_create_title_config_speaker");
  co_await MiSheet::show(body, options);
}

Task<> AVTCPage::openBgmSheet() {
  unfocusInputs();
  std::weak_ptr<AVTCLogic> weak = logic_;
  auto* body = new SheetSelectBgmList(logic_->state.bgms, logic_->state.bgm.get(), [weak](const BgmOptionPtr& item) {
    log("AVTC page _selectVoiceBgm item ", item ? item->toText() : QStringLiteral("null"));
    if (auto l = weak.lock(); l && item) l->bgmSelect(item);
  });
  body->setMaximumHeight(suRounded(1020));
  MiSheetOptions options;
  options.title = tr_("aivideo_create_title_config_bgm");
  co_await MiSheet::show(body, options);
}

namespace {

// The chosen size as a preview size, or nullopt (logged) without two positive numbers.
std::optional<QSizeF> chosenVideoSize(const AVTCState& s, const char* label) {
  const VideoSizeOptionPtr& size = s.size.get();
  double w = 0, h = 0;
  // The null test must come first, as the others read the size's fields. Width and height are
  // texts, so "0", "inf" or an empty one is refused here, and the sheet does not open instead of
  // dividing by a useless size.
  if (!size || !positiveNumber(size->width, &w) || !positiveNumber(size->height, &h)) {
    log(label, "no size of two positive numbers chosen: ", size ? size->toText() : QStringLiteral("null"));
    return std::nullopt;
  }
  return QSizeF(w, h);
}

}  // namespace

// Gathers everything the caption sheet needs from the state before the wait, so the reference `s`
// is not used after it. Nothing is stored until the sheet confirms.
Task<> AVTCPage::openStyleSheet() {
  unfocusInputs();
  const AVTCState& s = logic_->state;
  const std::optional<QSizeF> video = chosenVideoSize(s, "AVTC page style sheet ");
  if (!video) co_return;
  SheetSSInputs in;
  in.videoSize = *video;
  // The material and the background go into the preview only while their parts of the form are
  // shown, so it does not display a choice the user cannot see or change there.
  if (s.showMaterial && s.material.get()) in.material = *s.material.get();
  if (s.showBackground) in.subtitleBackground = s.background.get();
  in.titleLength = s.titleLength.get();
  in.fonts = s.fonts;
  in.stylePresets = s.fontStyles;
  in.titleFontMin = int(s.titleConfig.font_min);
  in.titleFontMax = int(s.titleConfig.font_max);
  in.subtitleFontMin = int(s.textConfig.font_min);
  in.subtitleFontMax = int(s.textConfig.font_max);
  in.titleStyle = s.titleStyle.get();
  in.subtitleStyle = s.subtitleStyle.get();
  std::weak_ptr<AVTCLogic> weak = logic_;
  in.onConfirm = [weak](const CaptionStyle& title, const CaptionStyle& subtitle) {
    auto l = weak.lock();
    if (!l) return;
    // Title and subtitle are applied one after the other, both with forSize set, and the logic
    // stays locked in `l` until both are done.
    l->applyTitleStyle(title, true);
    l->applySubtitleStyle(subtitle, true);
    log("AVTC page _selectTitle item ", title.toText());
    log("AVTC page _selectSubtitles item ", subtitle.toText());
  };
  MiSheetOptions options;
  options.title = tr_("aivideo_create_title_s_t_sheet");
  // Reading the size without a null test relies on chosenVideoSize having returned a value above,
  // which it does not do for a null size.
  options.subtitle = QStringLiteral("（") + s.size.get()->size + QStringLiteral("）");
  options.leftPadding = options.rightPadding = 0;
  options.draggable = false;
  co_await MiSheet::show(new SheetSS(std::move(in)), options);
}

Task<> AVTCPage::openBackgroundSheet() {
  unfocusInputs();
  const AVTCState& s = logic_->state;
  const std::optional<QSizeF> video = chosenVideoSize(s, "AVTC page background sheet ");
  if (!video) co_return;
  std::weak_ptr<AVTCLogic> weak = logic_;
  // Unlike the caption sheet, this one gets the chosen material whether or not its section is
  // shown, and a default one if there is no choice.
  auto* body = new SheetSBG(*video, s.material.get() ? *s.material.get() : VideomixMaterial(), s.backgrounds,
                            s.background.get(), [weak](const SubtitleBackground& bg) {
                              log("AVTC page _selectBackground item ", bg.toText());
                              if (auto l = weak.lock()) l->bgSelect(bg.bgt_id, bg.color, bg.name);
                            });
  MiSheetOptions options;
  options.title = tr_("aivideo_create_title_s_t_bg_sheet");
  options.leftPadding = options.rightPadding = 0;
  options.draggable = false;
  co_await MiSheet::show(body, options);
}

// Checks, storing and the guard against a second run are the logic's part in submitData; the page
// only takes the focus out of the inputs first.
Task<> AVTCPage::create() {
  unfocusInputs();
  co_await logic_->submitData();
}

// Registers a factory under the route's name: each opening of the route makes a new page, which
// then creates its own logic.
void installAVTCPage() {
  setRoutePage(QStringLiteral("/aiVideoTextCreate"), [](const RouteArgs& args) -> Page* { return new AVTCPage(args); });
}

namespace {

// The shell cannot name the storyboard screens, so the page gives its route when the
// application library loads.
const bool kAvtcPageInstalled = [] {
  // Runs during static initialisation, whose order between source files is not fixed, so
  // setRoutePage must not rely on other globals being ready. The constant exists just to trigger
  // this call.
  installAVTCPage();
  return true;
}();

}  // namespace
