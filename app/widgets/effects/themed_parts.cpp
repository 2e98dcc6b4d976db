/*
 * Paints the shared text, button and box widgets and keeps plain Qt widgets in step with the
 * theme, by two routes. The painted pieces hold a light and dark pair and pick from it in
 * paintEvent, so a new colour needs just update(), while a change of a text's size also needs
 * updateGeometry(). Widgets that Qt draws from a palette or style sheet get a child object that
 * listens for ThemeModeEvent and sets the colour or sheet again. ThemedText measures and paints
 * through the same linesFor and lineAdvance, so its height matches its lines.
 */
#include "app/widgets/effects/themed_parts.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/event_bus.h"
#include "app/core/text_cut.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/state/events.h"

namespace {

// Rounds to whole pixels and stays at 1 or more, as QFont rejects a pixel size of zero or less:
// 13.6 gives 14, 0.3 gives 1.
QFont sizedFont(QFont font, double pixelSize, QFont::Weight weight) {
  font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  font.setWeight(weight);
  return font;
}

}  // namespace

// ---- ThemedText

ThemedText::ThemedText(const QString& text, ColorPair color, double pixelSize,
                       QFont::Weight weight, QWidget* parent)
    : QWidget(parent), text_(shownText(text)), color_(color) {
  setFont(sizedFont(font(), pixelSize, weight));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ThemedText::changed() {
  updateGeometry();
  update();
}

void ThemedText::setText(const QString& text) {
  // Compared after the cut, since text_ holds the cut form: a text that differs only beyond the
  // cut causes no relayout.
  QString shown = shownText(text);
  if (shown == text_) return;
  text_ = std::move(shown);
  changed();
}

void ThemedText::setColor(ColorPair color) {
  color_ = color;
  update();
}

void ThemedText::setPixelSize(double pixelSize) {
  setFont(sizedFont(font(), pixelSize, QFont::Weight(font().weight())));
  changed();
}

// Vertical flags are dropped, as paintEvent centres each line in its own box. With no horizontal
// flag this leaves 0, which paintEvent reads as the leading edge.
void ThemedText::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment & Qt::AlignHorizontal_Mask;
  update();
}

void ThemedText::setMaxLines(int lines) {
  maxLines_ = std::max(0, lines);
  changed();
}

void ThemedText::setLineHeight(double factor) {
  lineHeight_ = std::max(0.0, factor);
  changed();
}

void ThemedText::setMaxTextWidth(int px) {
  maxTextWidth_ = std::max(0, px);
  changed();
}

// Distance from one line's top to the next. The factor applies to the pixel size, not to the
// font's height: 20 px at 1.4 gives 28.
int ThemedText::lineAdvance() const {
  const QFontMetrics fm(font());
  if (lineHeight_ <= 0) return fm.height();
  return std::max(1, int(std::lround(font().pixelSize() * lineHeight_)));
}

// The longest paragraph unwrapped, then capped: paragraphs of 80 and 120 px ask for 121, or for
// 100 when maxTextWidth_ is 100.
int ThemedText::naturalWidth() const {
  const QFontMetrics fm(font());
  int widest = 0;
  for (const QString& line : text_.split(QLatin1Char('\n')))
    widest = std::max(widest, fm.horizontalAdvance(line));
  widest += 1;  // so that laying out at exactly this width never wraps
  return maxTextWidth_ > 0 ? std::min(widest, maxTextWidth_) : widest;
}

QStringList ThemedText::linesFor(int width) const {
  QStringList lines;
  if (text_.isEmpty() || width <= 0) return lines;
  // QTextLayout doesn't break at a newline character but does at a line separator. Each
  // replacement is one character for one, so the positions the layout reports index laidOut
  // directly.
  QString laidOut = text_;
  laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(laidOut, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  bool cut = false;
  int lastStart = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The line past the limit is created only to learn that text is left over. It isn't stored, so
    // lastStart still points at the last kept line.
    if (maxLines_ > 0 && int(lines.size()) == maxLines_) {
      cut = true;
      break;
    }
    lastStart = line.textStart();
    lines << laidOut.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  for (QString& l : lines) {
    l.remove(QChar::LineSeparator);
    while (l.endsWith(QLatin1Char(' '))) l.chop(1);
  }
  if (cut && !lines.isEmpty()) {
    // The last line takes the rest of the text, cut to fit.
    QString rest = laidOut.mid(lastStart);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    // The ellipsis goes on before eliding so that a short last line gets one too: lines a, b and c
    // limited to two give "a" and "b c…" when that fits.
    lines.back() = QFontMetrics(font()).elidedText(rest + QChar(0x2026), Qt::ElideRight, width);
    if (!lines.back().endsWith(QChar(0x2026))) lines.back() += QChar(0x2026);
  }
  return lines;
}

QSize ThemedText::sizeHint() const {
  const int w = naturalWidth();
  return {w, heightForWidth(w)};
}

QSize ThemedText::minimumSizeHint() const { return {0, lineAdvance()}; }

int ThemedText::heightForWidth(int width) const {
  // Empty text has no lines but still takes the height of one.
  const int count = std::max<int>(1, int(linesFor(width).size()));
  return count * lineAdvance();
}

void ThemedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(currentColor());
  p.setFont(font());
  const int advance = lineAdvance();
  const QStringList lines = visibleLines();
  Qt::Alignment h = alignment_;
  if (h == 0) h = Qt::AlignLeading;
  // Lines stack from the top edge. Centring each in its box splits the extra height of a large
  // line factor above and below the text.
  for (int i = 0; i < int(lines.size()); ++i) {
    const QRect box(0, i * advance, width(), advance);
    p.drawText(box, int(h | Qt::AlignVCenter | Qt::TextSingleLine), lines[i]);
  }
}

// ---- FlatTextButton

FlatTextButton::FlatTextButton(const QString& text, ColorPair color, double pixelSize,
                               QFont::Weight weight, QWidget* parent)
    : QAbstractButton(parent), color_(color) {
  setText(shownText(text));
  setFont(sizedFont(font(), pixelSize, weight));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

// The text's size, raised to the smallest tap target: a text of 40 x 20 still asks for 64 x 36.
QSize FlatTextButton::sizeHint() const {
  const QFontMetrics fm(font());
  return {std::max(kMinWidth, fm.horizontalAdvance(text()) + 1),
          std::max(kMinHeight, fm.height())};
}

void FlatTextButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(currentColor());
  p.setFont(font());
  p.drawText(rect(), int(Qt::AlignCenter | Qt::TextSingleLine), text());
}

// ---- RoundCloseButton

namespace {
constexpr ColorPair kCloseBackground{argb(0xFFDDDDDD), argb(0xFF555555)};
// The cross is what must stand out (3:1) against the disc and the sheet round it; the disc
// alone is too pale for that on a white or a dark grey sheet.
constexpr ColorPair kCloseGlyph{argb(0xFF666666), argb(0xFFEEEEEE)};
}  // namespace

RoundCloseButton::RoundCloseButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
}

QSize RoundCloseButton::sizeHint() const { return {suPx(45), suPx(45)}; }

void RoundCloseButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kCloseBackground));
  p.drawEllipse(QRectF(rect()));
  const int glyph = suPx(30);
  const QPixmap picture =
      builtinPicture(QLatin1String(picture::close), {glyph, glyph}, pickThemeColor(kCloseGlyph));
  p.drawPixmap(QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), picture);
}

// ---- RoundedPanel

RoundedPanel::RoundedPanel(ColorPair color, double radiusPx, bool topOnly, QWidget* parent)
    : QWidget(parent), color_(color), radius_(radiusPx), topOnly_(topOnly) {}

void RoundedPanel::setRadius(double radiusPx) {
  radius_ = radiusPx;
  update();
}

void RoundedPanel::setColor(ColorPair color) {
  color_ = color;
  update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(currentColor());
  const QRectF r(rect());
  // Keeps the corner arcs from overlapping in a small box: radius 30 in 100 x 20 becomes 10.
  const double radius = std::min({radius_, r.width() / 2, r.height() / 2});
  if (!topOnly_) {
    p.drawRoundedRect(r, radius, radius);
    return;
  }
  // Runs clockwise from the lower left and rounds just the upper corners. Qt counts arc angles
  // counter-clockwise from three o'clock, so 180 with a sweep of -90 goes from the left side to
  // the top, and 90 with -90 from the top to the right side.
  QPainterPath path;
  path.moveTo(r.left(), r.bottom() + 1);
  path.lineTo(r.left(), r.top() + radius);
  path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
  path.lineTo(r.right() + 1 - radius, r.top());
  path.arcTo(QRectF(r.right() + 1 - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
  path.lineTo(r.right() + 1, r.bottom() + 1);
  path.closeSubpath();
  p.drawPath(path);
}

// ---- Palette roles that follow the theme

namespace {

// Holds a widget's pair for one role and sets the role again on each theme switch; a child of
// the widget, so it goes with it.
class ThemeColourFollower final : public QObject {
 public:
  ThemeColourFollower(QWidget* w, QPalette::ColorRole role, ColorPair color)
      : QObject(w), widget_(w), role_(role), color_(color) {
    appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) { apply(); });
  }
  QPalette::ColorRole role() const { return role_; }
  void setColor(ColorPair color) { color_ = color; }
  void apply() {
    // Starts from the widget's present palette, so other roles changed since the last switch are
    // kept.
    QPalette pal = widget_->palette();
    pal.setColor(role_, pickThemeColor(color_));
    widget_->setPalette(pal);
  }

 private:
  QWidget* widget_;
  QPalette::ColorRole role_;
  ColorPair color_;
};

}  // namespace

// Keeps one follower per widget and role, found among w's direct children; a second one would set
// the same role on each switch and could bring the old pair back. The class has no Q_OBJECT, hence
// dynamic_cast rather than qobject_cast.
void followThemeColour(QWidget* w, QPalette::ColorRole role, ColorPair color) {
  ThemeColourFollower* follower = nullptr;
  for (QObject* child : w->children())
    if (auto* f = dynamic_cast<ThemeColourFollower*>(child); f && f->role() == role) follower = f;
  if (follower)
    follower->setColor(color);
  else
    follower = new ThemeColourFollower(w, role, color);
  follower->apply();
}

// Uses the same follower as followThemeColour for the Window role, so a later call to either
// replaces the pair.
void fillWithThemeColour(QWidget* w, ColorPair color) {
  followThemeColour(w, QPalette::Window, color);
  w->setAutoFillBackground(true);
}

namespace {

// Holds a widget's style sheet maker and runs it again on each theme switch.
class ThemeStyleSheetFollower final : public QObject {
 public:
  explicit ThemeStyleSheetFollower(QWidget* w) : QObject(w), widget_(w) {
    appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) { apply(); });
  }
  void setBuild(std::function<QString()> build) { build_ = std::move(build); }
  void apply() {
    // An empty maker gives an empty sheet, which clears the widget's own. Setting a sheet makes Qt
    // restyle the widget and its children, so an unchanged one is skipped.
    const QString sheet = build_ ? build_() : QString();
    if (widget_->styleSheet() != sheet) widget_->setStyleSheet(sheet);
  }

 private:
  QWidget* widget_;
  std::function<QString()> build_;
};

}  // namespace

// build is kept and run again on later switches, so what it captures must live as long as w, or
// until another call replaces it.
void followThemeStyleSheet(QWidget* w, std::function<QString()> build) {
  ThemeStyleSheetFollower* follower = nullptr;
  for (QObject* child : w->children())
    if (auto* f = dynamic_cast<ThemeStyleSheetFollower*>(child)) follower = f;
  if (!follower) follower = new ThemeStyleSheetFollower(w);
  follower->setBuild(std::move(build));
  follower->apply();
}

// The header's moc output, compiled with this file rather than in a file of its own.
#include "moc_themed_parts.cpp"
