/*
 * Draws a list of models as rows and hands the tapped one back to a waiting coroutine. The rows
 * are not child widgets: painting, hit testing and the text rectangles all start from one row
 * rectangle computed from the index. The static entry point puts the widget in a bottom sheet and
 * suspends; a release on a row closes the sheet with that row's index, which is then looked up in
 * the caller's own list. The chosen model is held in an observable, so setting it repaints the
 * rows.
 */
#include "app/features/image_tools/model_sheet.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <cmath>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kModelRowMarkedFill{argb(0xFFEBF1FF), argb(0xFF252935)};
constexpr ColorPair kModelRowName{argb(0xFF222222), argb(0xFFEEEEEE)};
// Darker than a hint's grey in the light theme: it must read on the marked row's blue tint too.
constexpr ColorPair kModelRowDesc{argb(0xFF666666), argb(0xFFAAAAAA)};
constexpr QColor kModelRowBorder = argb(0xFF1973F9);
constexpr double kModelRowHeight = 140;  // screen units
constexpr double kModelRowGap = 20;
constexpr double kModelRowRadius = 20;
constexpr double kModelRowPadding = 30;
constexpr double kModelCheck = 30;
constexpr double kModelNameFont = 30;
constexpr double kModelDescFont = 24;
constexpr double kModelSheetBottom = 40;

}  // namespace

ModelSheet::ModelSheet(QList<PlayModel> models, const PlayModel& chosen, QWidget* parent)
    : QWidget(parent), models_(std::move(models)), chosen_(chosen) {
  setObjectName(QStringLiteral("style5_model_sheet"));
  setCursor(Qt::PointingHandCursor);
  chosen_.observe(this, [this] { update(); });
}

// Compares by model_id alone and stops at the first match, so of two rows with the same id only
// the upper one is marked.
int ModelSheet::markedIndex() const {
  for (int i = 0; i < models_.size(); ++i)
    if (models_[i].model_id == chosen_.get().model_id) return i;
  return -1;
}

QRectF ModelSheet::rowRect(int index) const {
  // At a scale of 1, row 2 starts at 2 * (140 + 20) = 320 and ends at 460. The gap belongs to no
  // row, so a tap there chooses nothing.
  return {0, index * (su(kModelRowHeight) + su(kModelRowGap)), double(width()), su(kModelRowHeight)};
}

QFont ModelSheet::nameFont() const {
  QFont f = font();
  // The cast cuts off the fraction and could reach 0 at a small scale; a pixel size must be above
  // zero.
  f.setPixelSize(std::max(1, int(sp(kModelNameFont))));
  f.setWeight(QFont::DemiBold);
  return f;
}

QFont ModelSheet::descFont() const {
  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(kModelDescFont))));
  return f;
}

QRectF ModelSheet::nameRect(int index) const {
  const QRectF r = rowRect(index);
  const double pad = su(kModelRowPadding);
  // Room for the check and its padding is kept in unmarked rows too, so moving the mark never
  // changes where a text is cut.
  const double textW = r.width() - 2 * pad - su(kModelCheck) - pad;
  const double nh = QFontMetricsF(nameFont()).height(), dh = QFontMetricsF(descFont()).height();
  // Centres the name, the gap of 8 and the description as one block: with heights 40 and 32 in a
  // row of 140, the name starts (140 - 40 - 8 - 32) / 2 = 30 below the row's top.
  return {r.left() + pad, r.top() + (r.height() - nh - su(8) - dh) / 2, textW, nh};
}

QRectF ModelSheet::descRect(int index) const {
  const QRectF name = nameRect(index);
  return {name.left(), name.bottom() + su(8), name.width(), QFontMetricsF(descFont()).height()};
}

// The width does not matter, because long texts are elided and never wrapped.
int ModelSheet::heightForWidth(int) const {
  const int n = int(models_.size());
  // Three rows have two gaps: 3 * 140 + 2 * 20 = 460, and 500 with the bottom space. The test for
  // n keeps an empty list from counting a negative gap.
  const double rows = n > 0 ? n * su(kModelRowHeight) + (n - 1) * su(kModelRowGap) : 0;
  return int(std::ceil(rows + su(kModelSheetBottom)));
}

QSize ModelSheet::sizeHint() const {
  const int w = width() > 0 ? width() : int(su(670));
  return {w, heightForWidth(w)};
}

void ModelSheet::choose(int index) {
  if (index < 0 || index >= models_.size()) return;
  chosen_.set(models_[index]);
  MiSheet::close(this, QVariant(index));
}

void ModelSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int marked = markedIndex();
  const QFont nf = nameFont(), df = descFont();
  const QFontMetricsF nm(nf), dm(df);
  for (int i = 0; i < models_.size(); ++i) {
    const QRectF r = rowRect(i);
    const bool isMarked = i == marked;
    if (isMarked) {
      const double border = su(2);
      p.setPen(QPen(kModelRowBorder, border));
      p.setBrush(pickThemeColor(kModelRowMarkedFill));
      // A pen is centred on its path, so the rectangle shrinks by half the border to keep the
      // whole stroke inside the row.
      p.drawRoundedRect(r.adjusted(border / 2, border / 2, -border / 2, -border / 2), su(kModelRowRadius), su(kModelRowRadius));
    }
    const QRectF name = nameRect(i), desc = descRect(i);
    p.setFont(nf);
    p.setPen(pickThemeColor(kModelRowName));
    p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, nm.elidedText(models_[i].name, Qt::ElideRight, name.width()));
    p.setFont(df);
    p.setPen(pickThemeColor(kModelRowDesc));
    p.drawText(desc, Qt::AlignLeft | Qt::AlignVCenter, dm.elidedText(models_[i].desc, Qt::ElideRight, desc.width()));
    if (isMarked) {
      const double pad = su(kModelRowPadding);
      const int side = std::max(1, int(su(kModelCheck)));
      p.drawPixmap(QPointF(r.right() - pad - side, r.center().y() - side / 2.0),
                   builtinPicture(QStringLiteral("style5_model_check"), QSize(side, side)));
    }
  }
}

void ModelSheet::mouseReleaseEvent(QMouseEvent* event) {
  for (int i = 0; i < models_.size(); ++i) {
    if (rowRect(i).contains(event->position())) {
      choose(i);
      return;
    }
  }
}

Task<std::optional<PlayModel>> ModelSheet::show(QList<PlayModel> models, PlayModel chosen) {
  // The list is copied, not moved, because it is needed again after the await to turn the index
  // into a model.
  auto* sheet = new ModelSheet(models, chosen);
  MiSheetOptions options;
  options.title = tr_("sheet_select_model_title");
  const QVariant value = co_await MiSheet::show(sheet, options);
  if (!value.isValid()) co_return std::nullopt;
  bool ok = false;
  const int i = value.toInt(&ok);
  if (!ok || i < 0 || i >= models.size()) co_return std::nullopt;
  co_return models[i];
}
