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
constexpr QColor kModelRowDesc = argb(0xFF999999);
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

int ModelSheet::markedIndex() const {
  for (int i = 0; i < models_.size(); ++i)
    if (models_[i].model_id == chosen_.get().model_id) return i;
  return -1;
}

QRectF ModelSheet::rowRect(int index) const {
  return {0, index * (su(kModelRowHeight) + su(kModelRowGap)), double(width()), su(kModelRowHeight)};
}

int ModelSheet::heightForWidth(int) const {
  const int n = int(models_.size());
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
  QFont nameFont = font();
  nameFont.setPixelSize(std::max(1, int(sp(kModelNameFont))));
  nameFont.setWeight(QFont::DemiBold);
  QFont descFont = font();
  descFont.setPixelSize(std::max(1, int(sp(kModelDescFont))));
  const QFontMetricsF nm(nameFont), dm(descFont);
  for (int i = 0; i < models_.size(); ++i) {
    const QRectF r = rowRect(i);
    const bool isMarked = i == marked;
    if (isMarked) {
      const double border = su(2);
      p.setPen(QPen(kModelRowBorder, border));
      p.setBrush(pickThemeColor(kModelRowMarkedFill));
      p.drawRoundedRect(r.adjusted(border / 2, border / 2, -border / 2, -border / 2), su(kModelRowRadius), su(kModelRowRadius));
    }
    const double pad = su(kModelRowPadding);
    const double check = su(kModelCheck);
    const double textW = r.width() - 2 * pad - check - pad;
    const double top = r.top() + (r.height() - nm.height() - su(8) - dm.height()) / 2;
    p.setFont(nameFont);
    p.setPen(pickThemeColor(kModelRowName));
    p.drawText(QRectF(r.left() + pad, top, textW, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(models_[i].name, Qt::ElideRight, textW));
    p.setFont(descFont);
    p.setPen(kModelRowDesc);
    p.drawText(QRectF(r.left() + pad, top + nm.height() + su(8), textW, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               dm.elidedText(models_[i].desc, Qt::ElideRight, textW));
    if (isMarked) {
      const int side = std::max(1, int(check));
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
