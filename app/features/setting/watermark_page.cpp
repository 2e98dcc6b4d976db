/*
 * Draws one card with a switch and runs the change behind it. A toggle sets the shared flag
 * watermarkOn first, asks for confirmation when switching on, then sends the request, and puts the
 * flag back if the user cancels or the request fails. The page observes that flag and passes its
 * value to the switch, so a rollback moves the switch too. Bar and card are placed by hand in
 * layoutBody, at construction and on each resize.
 */
#include "app/features/setting/watermark_page.h"

#include <QtCore/QMarginsF>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "app/core/event_bus.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/setting/watermark_logic.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/state/app_state.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/confirm_switch.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr double kWatermarkInset = 30;
constexpr ColorPair kWatermarkCard{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kWatermarkTitle{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kWatermarkDesc{argb(0xFF999999), argb(0xFF888888)};
constexpr ColorPair kWatermarkPageBackground{argb(0xFFF5F6F8), argb(0xFF121212)};

// The card: title and grey description at the left, the switch at the right.
class WatermarkCard : public QWidget {
 public:
  explicit WatermarkCard(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kWatermarkCard));
    p.drawRoundedRect(QRectF(rect()), su(24), su(24));
  }
};

void paintLabel(QLabel* label, const ColorPair& colour) {
  followThemeColour(label, QPalette::WindowText, colour);
}

AppState& watermarkAppState() { return AppLogic::ensureRegistered()->state; }

}  // namespace

WatermarkPage::WatermarkPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<WatermarkLogic>());
  AppBarOptions bar;
  bar.title = tr_("setting_watermark_entry");
  bar_ = buildAppBar(std::move(bar));
  bar_->setParent(this);

  card_ = new WatermarkCard(this);
  auto* row = new QHBoxLayout(card_);
  row->setContentsMargins(int(su(kWatermarkInset)), int(su(28)), int(su(kWatermarkInset)), int(su(28)));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(int(su(10)));
  auto* title = new QLabel(tr_("setting_watermark"));
  title->setFont(pixelFont(sp(30), QFont::DemiBold));
  auto* desc = new QLabel(tr_("setting_watermark_desc"));
  desc->setFont(pixelFont(sp(24)));
  desc->setWordWrap(true);
  texts->addWidget(title);
  texts->addWidget(desc);
  row->addLayout(texts, 1);
  QPointer<WatermarkPage> self(this);
  // The guarded pointer turns null once the page is destroyed; a toggle arriving then answers
  // false and sends nothing.
  switch_ = new ConfirmSwitch(watermarkAppState().watermarkOn.get(), [self](int checked) -> Task<bool> {
    if (!self) return Task<bool>::ready(false);
    return self->onToggle(checked == 1);
  });
  switch_->setObjectName(QStringLiteral("watermark_switch"));
  row->addWidget(switch_, 0, Qt::AlignVCenter);
  auto recolour = [title, desc] {
    paintLabel(title, kWatermarkTitle);
    paintLabel(desc, kWatermarkDesc);
  };
  recolour();
  watermarkAppState().watermarkOn.observe(this, [this] { switch_->setValue(watermarkAppState().watermarkOn.get()); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this, recolour](const ThemeModeEvent&) {
    recolour();
    update();
    card_->update();
    switch_->update();
  });
  layoutBody();
}

// Called here because the members of this class still exist in its own destructor and are gone by
// the time the base's runs.
WatermarkPage::~WatermarkPage() { dispose(); }

Task<bool> WatermarkPage::onToggle(bool on) {
  // Copied into the coroutine, so the request after the dialog does not read logic_ from a page
  // that may be gone by then.
  std::shared_ptr<WatermarkLogic> logic = logic_;
  AppState& app = watermarkAppState();
  // Set before anything is known, so both failing ways out must write the opposite back: switching
  // on and cancelling goes true, then false; switching off with a failed request goes false, then
  // true.
  app.watermarkOn = on;
  if (on) {
    ConfirmDialogOptions o;
    o.title = tr_("setting_watermark_instro_title");
    o.contentAlign = Qt::AlignLeft;
    o.contentPadding = QMarginsF(50, 30, 50, 46);
    o.confirmText = tr_("setting_watermark_instro_btn_confirm");
    o.cancelText = tr_("setting_watermark_instro_btn_cancel");
    o.type = QStringLiteral("confirm");
    const ConfirmButton pressed = co_await showConfirmDialog(tr_("setting_watermark_instro"), o);
    if (pressed != ConfirmButton::confirm) {
      app.watermarkOn = false;
      co_return false;
    }
  }
  showBusyIndicator();
  const bool ok = co_await logic->setWatermark(on);
  dismissBusyIndicator();
  if (!ok) {
    app.watermarkOn = !on;
    co_return false;
  }
  ConfirmDialogOptions info;
  // On means works without the watermark, hence the "close" texts for true.
  info.title = tr_(on ? "setting_watermark_close" : "setting_watermark_open");
  // Not awaited: the result is returned without waiting for this dialog to be closed.
  showConfirmDialog(tr_(on ? "setting_watermark_close_desc" : "setting_watermark_open_desc"), info);
  co_return true;
}

void WatermarkPage::layoutBody() {
  const int barH = bar_->sizeHint().height();
  bar_->setGeometry(0, 0, width(), barH);
  const int inset = int(su(kWatermarkInset));
  // A page narrower than both insets gives 0 instead of a negative width.
  const int w = std::max(0, width() - 2 * inset);
  // The wrapped description needs more height on a narrow page. Where no height for a width is
  // known Qt returns -1, and the 128-unit minimum holds.
  card_->setGeometry(inset, barH + int(su(24)), w, std::max(int(su(128)), card_->heightForWidth(w)));
}

void WatermarkPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void WatermarkPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kWatermarkPageBackground));
}
