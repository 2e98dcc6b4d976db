/*
 * Two hand-painted option grids share one pattern: cellRect() places a cell, and both painting and
 * hit testing go through it, so what is drawn is what can be tapped. A release inside a cell leads
 * to choose(), which marks the option and closes the sheet with its index. The show functions
 * await that answer and pass it through indexFrom(), which drops anything that is not a valid
 * index. Heights are computed from the number of rows, with fixed space above and below the grid.
 */
#include "app/widgets/sheets/model_option_sheets.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kMarkedFill{argb(0xFFE8F1FE), argb(0xFF1973F9)};
constexpr ColorPair kMarkedText{argb(0xFF1973F9), argb(0xFFFFFFFF)};
constexpr ColorPair kPlainFill{argb(0xFFF5F5F5), argb(0xFF333333)};
constexpr ColorPair kPlainBorder{argb(0xFFEEEEEE), argb(0xFF444444)};
constexpr ColorPair kPlainShape{argb(0xFF999999), argb(0xFF888888)};

constexpr double kTopSpace = 100;
constexpr double kBottomSpace = 136;
constexpr double kOptionGap = 20;
constexpr double kOptionHeight = 172;
// The ratio grid's measures are scaled by 1.2, giving a padding of 96, a gap of 24 and a cell of
// 283.2 units.
constexpr double kRatioPadding = 80 * 1.2;
constexpr double kRatioGap = 20 * 1.2;
constexpr double kRatioCell = 236 * 1.2;

void drawCell(QPainter& p, const QRectF& r, double radius, bool marked, bool markedBorderBlue = true) {
  const double border = su(4);
  p.setPen(QPen(marked && markedBorderBlue ? kPrimaryColor : pickThemeColor(kPlainBorder), border));
  p.setBrush(pickThemeColor(marked ? kMarkedFill : kPlainFill));
  // A pen is centred on its path, so the rectangle is inset by half the border; otherwise the
  // outer half would spill out of the cell.
  p.drawRoundedRect(r.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
}

void closeWith(QWidget* sheet, int index) { MiSheet::close(sheet, QVariant(index)); }

// `count` is an exclusive bound: with three options, 0 to 2 pass and 3 gives nothing. An invalid
// answer or one that is no number also gives nothing.
std::optional<int> indexFrom(const QVariant& v, int count) {
  if (!v.isValid()) return std::nullopt;
  bool ok = false;
  const int i = v.toInt(&ok);
  if (!ok || i < 0 || i >= count) return std::nullopt;
  return i;
}

}  // namespace

// ---- ModelArgOptionSheet

ModelArgOptionSheet::ModelArgOptionSheet(QStringList labels, QString current, int columns, QWidget* parent)
    : QWidget(parent),
      labels_(std::move(labels)),
      current_(std::move(current)),
      columns_(labels_.size() <= 2 ? 2 : std::max(1, columns)) {
  // labels_ is declared before columns_, so the column count above reads the filled member, not
  // the moved-from parameter. It is at least 1, which the divisions in cellRect() and
  // heightForWidth() rely on.
  setObjectName(QStringLiteral("model_arg_option_sheet"));
  setCursor(Qt::PointingHandCursor);
}

QRectF ModelArgOptionSheet::cellRect(int index) const {
  // The gaps come off before the width is shared. At one pixel per unit, width 670 and three
  // columns give (670 - 40) / 3 = 210; cell 4 is then row 1, column 1, at x 230 and y 292.
  const double w = (width() - su(kOptionGap) * (columns_ - 1)) / columns_;
  const int row = index / columns_, col = index % columns_;
  return {col * (w + su(kOptionGap)), su(kTopSpace) + row * (su(kOptionHeight) + su(kOptionGap)), w,
          su(kOptionHeight)};
}

int ModelArgOptionSheet::heightForWidth(int) const {
  // Rounds up so that a part-filled row counts: 7 labels in 3 columns give (7 + 2) / 3 = 3 rows, a
  // grid of 3 * 172 + 2 * 20 = 556 units. Row height is fixed, so the width plays no part.
  const int rows = (int(labels_.size()) + columns_ - 1) / columns_;
  const double grid = rows > 0 ? rows * su(kOptionHeight) + (rows - 1) * su(kOptionGap) : 0;
  return int(std::ceil(su(kTopSpace) + grid + su(kBottomSpace)));
}

QSize ModelArgOptionSheet::sizeHint() const {
  const int w = width() > 0 ? width() : int(su(670));
  return {w, heightForWidth(w)};
}

void ModelArgOptionSheet::choose(int index) {
  // An index outside the list neither changes the mark nor closes the sheet.
  if (index < 0 || index >= labels_.size()) return;
  current_ = labels_[index];
  update();
  closeWith(this, index);
}

void ModelArgOptionSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setPixelSize(std::max(1, int(std::lround(sp(56)))));
  font.setWeight(QFont::Medium);
  p.setFont(font);
  for (int i = 0; i < labels_.size(); ++i) {
    const QRectF r = cellRect(i);
    // The mark goes by text, so equal labels would be marked together, while markedIndex() reports
    // the first.
    const bool marked = labels_[i] == current_;
    drawCell(p, r, su(32), marked);
    p.setPen(pickThemeColor(marked ? ColorPair{kPrimaryColor, kPrimaryColor} : kText));
    p.drawText(r, Qt::AlignCenter, labels_[i]);
  }
}

void ModelArgOptionSheet::mouseReleaseEvent(QMouseEvent* e) {
  // A release in a gap or in the space around the grid matches no cell and leaves the sheet open.
  for (int i = 0; i < labels_.size(); ++i)
    if (cellRect(i).contains(e->position())) {
      choose(i);
      return;
    }
}

// ---- ModelRatioSheet

ModelRatioSheet::ModelRatioSheet(QStringList ratios, QString current, QWidget* parent)
    : QWidget(parent), ratios_(std::move(ratios)), current_(std::move(current)) {
  setObjectName(QStringLiteral("model_ratio_sheet"));
  setCursor(Qt::PointingHandCursor);
  for (const QString& r : ratios_) {
    const QStringList split = r.split(u':');
    parts_ << qMakePair(split.first(), split.last());
  }
}

QSizeF ModelRatioSheet::shapeSize(const QString& ratio) {
  const QStringList split = ratio.split(u':');
  bool okW = false, okH = false;
  // Only two parts are a ratio: "16:9:1" is not 16:1.
  const int w = split.size() == 2 ? split.first().toInt(&okW) : 0;
  const int h = split.size() == 2 ? split.last().toInt(&okH) : 0;
  // `b` is the shorter side before the 1.2 scaling, and a 3 on either side is tested before a 9.
  // So 1:1 draws 120 x 120, and 3:4 uses 80 and draws 96 x 128.
  double b = 100;
  if (w == 3 || h == 3) b = 80;
  else if (w == 9 || h == 9) b = 64;
  // A text that is not two positive numbers draws a square.
  if (!okW || !okH || w <= 0 || h <= 0) return {b * 1.2, b * 1.2};
  if (h < w) return {w * b / h * 1.2, b * 1.2};
  return {b * 1.2, h * b / w * 1.2};
}

int ModelRatioSheet::perRow(int width) const {
  const double inner = width - 2 * su(kRatioPadding);
  // n cells need only n - 1 gaps, so one gap is added to the room before dividing. At one pixel
  // per unit, width 1200 leaves 1008, and 1032 / 307.2 gives 3 cells; a narrow sheet still gets
  // one.
  return std::max(1, int(std::floor((inner + su(kRatioGap)) / (su(kRatioCell) + su(kRatioGap)))));
}

QRectF ModelRatioSheet::cellRect(int index) const {
  const int n = perRow(width());
  const int row = index / n, col = index % n;
  return {su(kRatioPadding) + col * (su(kRatioCell) + su(kRatioGap)),
          su(kTopSpace) + row * (su(kRatioCell) + su(kRatioGap)), su(kRatioCell), su(kRatioCell)};
}

int ModelRatioSheet::heightForWidth(int width) const {
  // Uses the width asked about, not the current one, since a different width can change the cells
  // per row and with it the height.
  const int n = perRow(width);
  const int rows = (int(ratios_.size()) + n - 1) / n;
  const double grid = rows > 0 ? rows * su(kRatioCell) + (rows - 1) * su(kRatioGap) : 0;
  return int(std::ceil(su(kTopSpace) + grid + su(kBottomSpace)));
}

QSize ModelRatioSheet::sizeHint() const {
  const int w = width() > 0 ? width() : int(su(750));
  return {w, heightForWidth(w)};
}

void ModelRatioSheet::choose(int index) {
  if (index < 0 || index >= ratios_.size()) return;
  current_ = ratios_[index];
  update();
  closeWith(this, index);
}

void ModelRatioSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setPixelSize(std::max(1, int(std::lround(sp(48 * 1.2)))));
  p.setFont(font);
  const bool dark = isDarkTheme();
  for (int i = 0; i < ratios_.size(); ++i) {
    const QRectF r = cellRect(i);
    const bool marked = ratios_[i] == current_;
    drawCell(p, r, su(32 * 1.2), marked);
    // The lowest 81.6 units of a cell are kept for the ratio text; the shape is centred in the
    // 201.6 units above. A 21:9 shape, 179.2 wide, still fits the cell.
    const double band = su(68 * 1.2);
    const QRectF textRect(r.left(), r.bottom() - band, r.width(), band - su(16 * 1.2));
    const QColor markedColor = dark ? QColor(Qt::white) : kPrimaryColor;
    p.setPen(marked ? markedColor : pickThemeColor(kText));
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignBottom, ratios_[i]);
    const QSizeF shape = shapeSize(ratios_[i]);
    const QRectF space(r.left(), r.top(), r.width(), r.height() - band);
    const QRectF shapeRect(space.center().x() - su(shape.width()) / 2, space.center().y() - su(shape.height()) / 2,
                           su(shape.width()), su(shape.height()));
    p.setPen(QPen(marked ? markedColor : pickThemeColor(kPlainShape), su(4)));
    // drawCell() leaves its fill brush on the painter; without this reset the outline would be
    // filled with it.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shapeRect, su(16), su(16));
  }
}

void ModelRatioSheet::mouseReleaseEvent(QMouseEvent* e) {
  for (int i = 0; i < ratios_.size(); ++i)
    if (cellRect(i).contains(e->position())) {
      choose(i);
      return;
    }
}

Task<std::optional<int>> showModelArgOptionSheet(QStringList labels, int columns, QString title,
                                                 QString current) {
  // Taken before the wait, so the answer can be range-checked afterwards without touching the
  // sheet.
  const int count = int(labels.size());
  auto* sheet = new ModelArgOptionSheet(labels, current, columns);
  MiSheetOptions options;
  options.title = title;
  QVariant value = co_await MiSheet::show(sheet, options);
  co_return indexFrom(value, count);
}

Task<std::optional<int>> showModelRatioSheet(QStringList ratios, QString title, QString current) {
  const int count = int(ratios.size());
  auto* sheet = new ModelRatioSheet(ratios, current);
  MiSheetOptions options;
  options.title = title;
  // The grid brings its own side padding in cellRect() and perRow(); sheet padding would come on
  // top of it.
  options.leftPadding = 0;
  options.rightPadding = 0;
  QVariant value = co_await MiSheet::show(sheet, options);
  co_return indexFrom(value, count);
}
