/*
 * Lays out three tip rows and a button whose tap runs one asynchronous check. When the check
 * returns a list, start() stores it in a cell shared with showCloneTipsSheet() and closes the
 * sheet; when it returns nothing, the sheet stays open for another tap. The cell alone carries the
 * answer out, since the value passed on closing is not read here, so leaving the sheet before a
 * list arrives yields nothing.
 */
#include "app/features/talking_head/clone_tips_sheet.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {
constexpr ColorPair kTipsTitle{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kTipsDesc{argb(0xFF999999), argb(0xFF8E8E93)};
constexpr ColorPair kTipsIconFill{argb(0xFFEAF2FF), argb(0xFF1F2A3A)};

// Dismissible and draggable, unlike the other talking-head sheets.
MiSheetOptions cloneTipsOptions() {
  MiSheetOptions o;
  o.title = tr_("aivideo_oral_remake_sheet_remake");
  return o;
}
}  // namespace

// A tip's picture: a tinted disc (lighter or darker with the theme) with its own mark.
class CloneTipsSheet::TipIcon : public QWidget {
 public:
  TipIcon(int kind, double factor) : kind_(kind) { setFixedSize(suRounded(88 * factor), suRounded(88 * factor)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kTipsIconFill));
    p.drawEllipse(r);
    const QRectF in = r.adjusted(r.width() * 0.28, r.height() * 0.28, -r.width() * 0.28, -r.height() * 0.28);
    // The kind is the row's index from the constructor: 0 draws a microphone, 1 lines of text, 2 a
    // clock face with two hands.
    if (kind_ == 0) sheetart::microphone(p, in, kPrimaryColor);
    if (kind_ == 1) {
      p.setPen(QPen(kPrimaryColor, std::max(1.5, su(4)), Qt::SolidLine, Qt::RoundCap));
      for (int i = 0; i < 3; ++i) {
        // The lines lie at 20, 50 and 80 percent of the height, and the last one stops 40 percent
        // short, like the end of a paragraph.
        const double y = in.top() + in.height() * (0.2 + 0.3 * i);
        p.drawLine(QPointF(in.left(), y), QPointF(in.right() - (i == 2 ? in.width() * 0.4 : 0), y));
      }
    }
    if (kind_ == 2) {
      p.setPen(QPen(kPrimaryColor, std::max(1.5, su(4)), Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(in);
      p.drawLine(in.center(), QPointF(in.center().x(), in.top() + in.height() * 0.22));
      p.drawLine(in.center(), QPointF(in.right() - in.width() * 0.25, in.center().y()));
    }
  }

 private:
  int kind_;
};

CloneTipsSheet::CloneTipsSheet(int minSeconds, int maxSeconds, Check check, Result result, QWidget* parent)
    : QWidget(parent), check_(std::move(check)), result_(std::move(result)) {
  setObjectName(QStringLiteral("clone_tips_sheet"));
  const double factor = sheetButtonFactor();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, suRounded(20), 0, suRounded(40));
  col->setSpacing(suRounded(36 * factor));
  for (int i = 0; i < 3; ++i) {
    // Keys count from 1 while the loop counts from 0: i = 0 reads the title from the key ending in
    // tips_1 and the description from tips_1_desc.
    const QString key = QStringLiteral("aivideo_oral_remake_sheet_remake_tips_%1").arg(i + 1);
    QString desc = tr_(key + QStringLiteral("_desc"));
    // Both marks are replaced in each description, and a text without them stays as it is. With
    // minSeconds 10, "#1#" becomes "10".
    desc.replace(QStringLiteral("#1#"), QString::number(minSeconds));
    desc.replace(QStringLiteral("#2#"), QString::number(maxSeconds));
    // Created without a parent: adding it to the column installed on this sheet makes the sheet
    // its owner.
    auto* tip = new QWidget;
    tip->setObjectName(QStringLiteral("clone_tip"));
    auto* row = new QHBoxLayout(tip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(suRounded(24 * factor));
    row->addWidget(new TipIcon(i, factor), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(suRounded(8));
    auto* title = new QLabel(tr_(key));
    title->setObjectName(QStringLiteral("clone_tip_title"));
    followThemeStyleSheet(title, [] {
      return QStringLiteral("color: %1; font-size: %2px; font-weight: bold;").arg(pickThemeColor(kTipsTitle).name()).arg(suPx(30));
    });
    auto* d = new QLabel(desc);
    d->setObjectName(QStringLiteral("clone_tip_desc"));
    d->setWordWrap(true);
    followThemeStyleSheet(
        d, [] { return QStringLiteral("color: %1; font-size: %2px;").arg(pickThemeColor(kTipsDesc).name()).arg(suPx(26)); });
    texts->addWidget(title);
    texts->addWidget(d);
    row->addLayout(texts, 1);
    col->addWidget(tip);
    tips_ << tip;
  }
  button_ = new SheetButton(tr_("aivideo_oral_remake_sheet_remake_btn"), kPrimaryColor);
  button_->setObjectName(QStringLiteral("clone_tips_continue"));
  connect(button_, &QAbstractButton::clicked, this, [this] { start(); });
  col->addWidget(button_);
}

CloneTipsSheet::~CloneTipsSheet() {
  // The timer goes before the overlay is closed, because its callback is what fills closeLoading_.
  // Closing here keeps the overlay from outliving a sheet that is destroyed during a check.
  alive_.release();
  loadingTimer_.release();
  if (closeLoading_) closeLoading_();
}

QStringList CloneTipsSheet::tipTexts() const {
  QStringList out;
  for (QWidget* t : tips_)
    for (QLabel* l : t->findChildren<QLabel*>()) out << l->text();
  return out;
}

QSize CloneTipsSheet::sizeHint() const { return {suRounded(670), QWidget::sizeHint().height()}; }

Task<> CloneTipsSheet::start() {
  // checking_ is set from the tap until the answer, so a second tap cannot start a parallel check.
  if (checking_) co_return;
  checking_ = true;
  loadingTimer_.release();
  appClock().after(kLoadingDelayMs, loadingTimer_, [this] { closeLoading_ = showLoading(); });
  QPointer<CloneTipsSheet> self(this);
  // These copies live in the coroutine's frame, so the function and the result cell stay valid
  // even if the sheet is destroyed during the await.
  Check check = check_;
  Result result = result_;
  const std::optional<QList<SampleText>> texts = co_await check();
  // Nothing is left to tidy up here, since the destructor has already dropped the timer and closed
  // the overlay.
  if (!self) co_return;
  // Released before closeLoading_ is tested, so the overlay cannot appear after the answer. An
  // answer after 300 ms shows no overlay; one after 800 ms closes the overlay opened at 500 ms.
  loadingTimer_.release();
  checking_ = false;
  if (closeLoading_) {
    closeLoading_();
    closeLoading_ = nullptr;
  }
  // checking_ is already false at this point, so the button works again after a refusal.
  if (!texts) co_return;
  *result = texts;
  MiSheet::close(this, true);
}

Task<std::optional<QList<SampleText>>> showCloneTipsSheet(int minSeconds, int maxSeconds, CloneTipsSheet::Check check) {
  auto result = std::make_shared<std::optional<QList<SampleText>>>();
  auto* sheet = new CloneTipsSheet(minSeconds, maxSeconds, std::move(check), result);
  co_await MiSheet::show(sheet, cloneTipsOptions());
  co_return *result;
}
