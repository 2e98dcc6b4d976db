/*
 * Builds a confirm dialog from options and shows it as an overlay. buildCard assembles the title,
 * body and button row, and ConfirmStage fills the window, centres the card and slides it in and
 * out. A button press queues its callback on the application clock and closes the overlay with the
 * button's number. That number comes back through the overlay's result, which both starts the exit
 * slide and is translated into a ConfirmButton for whoever awaits the dialog.
 */
#include "app/widgets/dialogs/confirm_dialog.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <algorithm>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kConfirmCardColor{argb(0xFFF5F5F7), argb(0xFF1E1E1E)};
constexpr ColorPair kTextColor{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kLineColor{argb(0xFFEBEBEB), argb(0xFF555555)};

// The dialog's own defaults, in logical pixels: its distance from the window's edges, its
// narrowest width and the padding round the title.
constexpr int kInsetX = 40;
constexpr int kInsetY = 24;
constexpr int kMinCardWidth = 280;
constexpr int kTitlePadding = 24;
// The card enters from this share of its own height below its place.
constexpr double kSlideShare = 0.8;

// Callbacks outlive their dialog: they run 300 ms after it started closing.
Lifetime& callbackLifetime() {
  // Created on first use and never deleted, so it stays valid for queued callbacks whatever the
  // order of static destruction at exit.
  static Lifetime* lifetime = new Lifetime();
  return *lifetime;
}

class Line final : public QWidget {
 public:
  explicit Line(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), pickThemeColor(kLineColor)); }
};

// The button row: a top border line over the buttons.
class ButtonRow final : public QWidget {
 public:
  explicit ButtonRow(QWidget* parent = nullptr) : QWidget(parent) {}
  int border = 1;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(0, 0, width(), border), pickThemeColor(kLineColor));
  }
};

// The full-window stage holding the card, which it centres and slides.
class ConfirmStage final : public QWidget {
 public:
  // Takes over the card as its child, so the card is destroyed with the stage. The slide starts
  // right here, and each new value places the card again.
  explicit ConfirmStage(RoundedPanel* card) : card_(card) {
    card_->setParent(this);
    slide_.setDuration(ConfirmDialog::kAnimationMs);
    slide_.setCurve(Curve::easeOut());
    slide_.onValue(this, [this] { place(); });
    slide_.forward();
  }
  // The overlay host gives its content what it asks for, up to the whole window.
  QSize sizeHint() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }
  // Plays the slide backwards, so the card sinks along the path it came up.
  void leave() { slide_.reverse(); }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  void place() {
    // The minimum width wins over the side insets. A window of 800 allows a card of up to 720,
    // while one of 300 still gets 280, which leaves 10 on each side.
    const int maxWidth = std::max(kMinCardWidth, width() - 2 * kInsetX);
    const int w = std::clamp(card_->sizeHint().width(), std::min(kMinCardWidth, maxWidth), maxWidth);
    // The width has to be settled first, because wrapped text makes the height depend on it.
    int h = card_->hasHeightForWidth() ? card_->heightForWidth(w) : card_->sizeHint().height();
    h = std::min(h, std::max(1, height() - 2 * kInsetY));
    // For a card 200 high the shift is 160 at curve value 0, 80 at 0.5 and none at 1, where the
    // card rests in the centre.
    const double dy = kSlideShare * h * (1 - slide_.curvedValue());
    card_->setGeometry((width() - w) / 2, (height() - h) / 2 + int(std::lround(dy)), w, h);
  }

  RoundedPanel* card_;
  AnimationController slide_;
};

FlatTextButton* makeButton(const QString& text, const char* name, ConfirmButton which,
                           std::function<void()> callback) {
  auto* button = new FlatTextButton(text, kTextColor, su(28), QFont::Normal);
  button->setObjectName(QLatin1String(name));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  QObject::connect(button, &QAbstractButton::clicked, button, [button, which, callback] {
    // Queued under callbackLifetime and not under the button, which goes away with the dialog. The
    // close that follows carries the button's number, and awaitButton casts it back to the enum.
    if (callback) appClock().after(ConfirmDialog::kCallbackDelayMs, callbackLifetime(), callback);
    OverlayHost::closeOverlayOf(button, int(which));
  });
  return button;
}

// Takes the options by reference because it removes the content view from them.
RoundedPanel* buildCard(const QString& message, ConfirmDialogOptions& o) {
  auto* card = new RoundedPanel(kConfirmCardColor, su(32));
  card->setObjectName(QStringLiteral("confirm_card"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  if (o.title) {
    auto* title = new ThemedText(*o.title, kTextColor, sp(34), QFont::DemiBold);
    title->setObjectName(QStringLiteral("confirm_title"));
    title->setAlignment(Qt::AlignHCenter);
    auto* box = new QVBoxLayout();
    box->setContentsMargins(kTitlePadding, kTitlePadding, kTitlePadding, 0);
    box->addWidget(title);
    column->addLayout(box);
  }

  // The title's box has no bottom margin, so the top padding here is the whole gap below the
  // title. Padding given by the caller replaces all four sides, with or without a title.
  const QMarginsF padding =
      o.contentPadding.value_or(o.title ? QMarginsF(70, 30, 70, 46) : QMarginsF(70, 52, 70, 46));
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("confirm_body"));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(int(std::lround(su(padding.left()))),
                                 int(std::lround(su(padding.top()))),
                                 int(std::lround(su(padding.right()))),
                                 int(std::lround(su(padding.bottom()))));
  if (o.contentView) {
    bodyLayout->addWidget(o.contentView);
    // The body now owns the widget through its layout, so the options let go of it.
    o.contentView = nullptr;
  } else {
    auto* text = new ThemedText(message, kTextColor, sp(30), QFont::Normal);
    text->setObjectName(QStringLiteral("confirm_message"));
    text->setAlignment(o.contentAlign);
    text->setMaxTextWidth(suPx(750));
    bodyLayout->addWidget(text);
  }
  column->addWidget(body);

  auto* row = new ButtonRow();
  row->setObjectName(QStringLiteral("confirm_buttons"));
  row->border = suPx(2);
  // The horizontal layout follows its widget's direction. Cancel is added first in either case,
  // and right-to-left mirrors the row.
  row->setLayoutDirection(o.buttonDirection);
  auto* buttons = new QHBoxLayout(row);
  // The top margin equals the border's thickness, so the buttons do not cover the line that the
  // row paints.
  buttons->setContentsMargins(0, row->border, 0, 0);
  buttons->setSpacing(0);
  // Any other type, including the empty default, leaves out the cancel button and the divider.
  const bool twoButtons = o.type == QLatin1String("confirm");
  // The default replaces only an absent text. An empty string is kept and makes the check below
  // skip the button.
  const QString confirmText = o.confirmText.value_or(tr_("global_toast_btn_confirm"));
  if (twoButtons) {
    const QString cancelText = o.cancelText.value_or(tr_("global_toast_btn_cancel"));
    buttons->addWidget(makeButton(cancelText, "confirm_cancel", ConfirmButton::cancel, o.onCancel), 1);
    auto* divider = new Line();
    divider->setObjectName(QStringLiteral("confirm_divider"));
    divider->setFixedSize(suPx(2), suPx(100));
    buttons->addWidget(divider, 0, Qt::AlignVCenter);
  }
  if (!confirmText.isEmpty())
    buttons->addWidget(
        makeButton(confirmText, "confirm_confirm", ConfirmButton::confirm, o.onConfirm), 1);
  column->addWidget(row);
  return card;
}

// The overlay handle is taken by value, so the coroutine keeps its own copy while it is suspended.
Task<ConfirmButton> awaitButton(Overlay overlay) {
  const QVariant pressed = co_await overlay.result();
  // A close that carries no button number yields an invalid variant, which is reported as none.
  if (!pressed.isValid()) co_return ConfirmButton::none;
  co_return static_cast<ConfirmButton>(pressed.toInt());
}

}  // namespace

Task<ConfirmButton> ConfirmDialog::result() const { return awaitButton(overlay_); }

ConfirmDialog showConfirmDialog(const QString& message, ConfirmDialogOptions options) {
  RoundedPanel* card = buildCard(message, options);
  auto* stage = new ConfirmStage(card);
  DialogOptions dialog;
  dialog.closeOthers = options.closeOthers;
  dialog.maskColor = QColor(0, 0, 0, 153);
  dialog.closeOnMaskTap = false;
  dialog.back = BackBehavior::Close;  // and no callback runs
  // The same duration as the card's slide, so fade and movement keep pace.
  dialog.fadeMs = ConfirmDialog::kAnimationMs;
  Overlay overlay = openDialog(stage, dialog);
  if (overlay.isOpen()) {
    // The guarded pointer turns null if the stage is destroyed before the continuation runs.
    QPointer<ConfirmStage> alive(stage);
    overlay.result().then([alive] {
      if (alive) alive->leave();
    });
  }
  return ConfirmDialog(overlay);
}

ConfirmDialog showDeleteWorkConfirm(std::function<void()> onDelete) {
  ConfirmDialogOptions options;
  options.title = tr_("paint_detail_appbar_action");
  options.type = QStringLiteral("confirm");
  options.confirmText = tr_("paint_detail_toast_del_ok");
  options.cancelText = tr_("paint_detail_toast_del_no");
  // Only the confirm button gets a callback, so cancelling or going back deletes nothing.
  options.onConfirm = std::move(onDelete);
  return showConfirmDialog(tr_("paint_detail_toast_del_desc"), std::move(options));
}
