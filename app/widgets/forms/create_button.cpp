/*
 * Builds the create block, keeps its price and balance line current, and puts the consent question
 * between a tap and the page's callback. State comes in through setCredits and the observed
 * enabled and account values; each change ends in render(), which derives what is shown from the
 * costShown and freeLineShown family of queries. Sizes are kept apart in applyScale(), run again
 * when the units change. A tap awaits ensureAiPrivacyConsent, whose one-question guard is shared
 * by all buttons. The two place functions lay a finished bar under a page's list.
 */
#include "app/widgets/forms/create_button.h"

#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/obs.h"
#include "app/core/prefs.h"
#include "app/core/text_cut.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/state/app_state.h"
#include "app/widgets/dialogs/confirm_dialog.h"

namespace {

// Created on first use, so it can be set or read at any point of start-up. Empty means the
// built-in dialog.
AiPrivacyAsker& asker() {
  static AiPrivacyAsker a;
  return a;
}

// Only the confirm button counts as consent; any other result is a refusal.
Task<bool> askWithDialog() {
  ConfirmDialogOptions options;
  options.title = tr_("dialog_ai_privacy_title");
  options.type = QStringLiteral("confirm");
  options.confirmText = tr_("dialog_ai_privacy_confirm");
  options.cancelText = tr_("dialog_ai_privacy_cancel");
  options.contentAlign = Qt::AlignLeft;
  ConfirmDialog dialog = showConfirmDialog(tr_("dialog_ai_privacy_desc"), options);
  const ConfirmButton pressed = co_await dialog.result();
  co_return pressed == ConfirmButton::confirm;
}

// The text is escaped, as the label shows rich text. Passing both values to one arg() call keeps a
// "%1" inside the text from being replaced.
QString colored(const QString& text, const char* color) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>")
      .arg(QString::fromLatin1(color), text.toHtmlEscaped());
}

}  // namespace

void setAiPrivacyAsker(AiPrivacyAsker a) { asker() = std::move(a); }

Task<bool> ensureAiPrivacyConsent(bool audit) {
  if (!audit || prefs().getBool(kAiPrivacyAgreedKey)) co_return true;
  // One question at a time: a second tap while it is open (a double click) is ignored, so a
  // double click neither opens a second dialog nor creates twice.
  static bool asking = false;
  // The second caller gets false, the same as a refusal, so its tap ends without creating.
  if (asking) co_return false;
  asking = true;
  // Works on a copy, so setAiPrivacyAsker can replace the stored function while this one is still
  // being awaited.
  AiPrivacyAsker ask = asker() ? asker() : AiPrivacyAsker(askWithDialog);
  const bool agreed = co_await ask();
  // Cleared on refusal too, and a refusal stores nothing, so the next tap asks again.
  asking = false;
  // Agreeing twice while the question was open stores once; the stored key ends the asking.
  if (agreed && !prefs().getBool(kAiPrivacyAgreedKey)) prefs().setBool(kAiPrivacyAgreedKey, true);
  co_return agreed;
}

CreateButton::CreateButton(QWidget* parent, QString title, std::function<void()> onCreate,
                           CreateButtonOptions options)
    : QWidget(parent), title_(std::move(title)), onCreate_(std::move(onCreate)),
      options_(std::move(options)) {
  column_ = new QVBoxLayout(this);
  column_->setSpacing(0);
  // Under a bar wider than the button (a wide form) the button stands in the middle.
  column_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The width is fixed here from the window's present width; the place functions below set it anew
  // for their area.
  if (options_.width) setFixedWidth(*options_.width);
  else if (parent && parent->window()) setFixedWidth(parent->window()->width());

  button_ = new QPushButton(this);
  button_->setFlat(true);
  button_->setCursor(Qt::PointingHandCursor);
  button_->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:%2px;}")
                             .arg(options_.buttonColor.name(QColor::HexArgb))
                             .arg(int(su(16))));
  auto* shadow = new QGraphicsDropShadowEffect(button_);
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 0);
  shadow->setColor(options_.shadowColor);
  button_->setGraphicsEffect(shadow);
  auto* row = new QHBoxLayout(button_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The stretches centre the spacer, title and cost as a group. With the spacer and cost hidden,
  // the title stands in the middle alone.
  row->addStretch();
  spacer_ = new QWidget(button_);
  row->addWidget(spacer_);
  titleLabel_ = new QLabel(title_, button_);
  QFont tf = titleLabel_->font();
  tf.setWeight(QFont::DemiBold);
  titleLabel_->setFont(tf);
  row->addWidget(titleLabel_);
  costLabel_ = new QLabel(button_);
  costLabel_->setFont(QFont(QStringLiteral("PuHui")));
  row->addWidget(costLabel_);
  row->addStretch();
  const QString textStyle = QStringLiteral("color:%1;background:transparent;")
                                .arg(options_.textColor.name(QColor::HexArgb));
  titleLabel_->setStyleSheet(textStyle);
  costLabel_->setStyleSheet(textStyle);
  // Lets a click on the texts reach the button beneath them.
  titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  costLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  column_->addWidget(button_);

  tipsLabel_ = new QLabel(this);
  tipsLabel_->setObjectName(QStringLiteral("create_button_tips"));
  tipsLabel_->setTextFormat(Qt::RichText);
  column_->addWidget(tipsLabel_);
  applyScale();
  // A block built at one window size keeps to the next one's units (a maximised window).
  Units::observe(this, [this] {
    // Sizes come first, then render(), which rebuilds the style sheet and with it the corner
    // radius that applyScale() leaves alone.
    applyScale();
    render();
  });

  connect(button_, &QPushButton::clicked, this, [this] { tap(); });
  // Both observed values are borrowed pointers that later renders and taps read again, so they
  // must outlive the button.
  if (options_.enabled) options_.enabled->observe(this, [this] { render(); });
  if (options_.account) options_.account->observe(this, [this] { render(); });
  render();
}

CreateButton::~CreateButton() = default;

// Paddings given in the options are taken as pixels and don't scale; only the defaults go through
// su(). Each font is copied from its label and changed in size alone, so the title's weight and
// the cost's strike-out survive.
void CreateButton::applyScale() {
  column_->setContentsMargins(int(options_.paddingLeft.value_or(su(40))),
                              int(options_.paddingTop.value_or(su(15))),
                              int(options_.paddingRight.value_or(su(40))),
                              int(options_.paddingBottom.value_or(su(10))));
  button_->setFixedHeight(int(su(106)));
  button_->setMaximumWidth(int(su(kCreateButtonMaxWidthSu)));
  spacer_->setFixedWidth(int(su(100)));
  QFont tf = titleLabel_->font();
  tf.setPixelSize(qMax(1, int(sp(34))));
  titleLabel_->setFont(tf);
  QFont cf = costLabel_->font();
  cf.setPixelSize(qMax(1, int(sp(22))));
  costLabel_->setFont(cf);
  tipsLabel_->setFixedHeight(int(su(40)));
  tipsLabel_->setContentsMargins(0, int(su(8)), 0, 0);
  QFont lf = tipsLabel_->font();
  lf.setPixelSize(qMax(1, int(sp(24))));
  tipsLabel_->setFont(lf);
}

// The config is stored even when known is false: that hides the price and the free line, but
// without an account the balance still comes from its total_credits.
void CreateButton::setCredits(const CreditsConfig& config, bool known) {
  config_ = config;
  known_ = known;
  render();
}

bool CreateButton::isTapEnabled() const { return !options_.enabled || options_.enabled->get(); }

// While free uses exist the normal price is shown instead: credits 0 with orig_credits 30 shows
// 30, struck through. Credits 0 without free uses shows nothing.
bool CreateButton::costShown() const {
  if (!known_) return false;  // no price rather than a price of 0
  const qint64 shown = config_.credits_free ? config_.orig_credits : config_.credits;
  return shown > 0;
}

QString CreateButton::costText() const {
  if (!costShown()) return {};
  const qint64 shown = config_.credits_free ? config_.orig_credits : config_.credits;
  return tr_("aivideo_create_btn_limit")
      .replace(QStringLiteral("##credits##"), QString::number(shown));
}

bool CreateButton::costStruck() const { return costShown() && config_.credits_free.has_value(); }

// Guards the reads of credits_free in tipsText() and render(). The line depends on credits_free
// being set, not on how many uses are left.
bool CreateButton::freeLineShown() const {
  return options_.showTips && known_ && config_.credits_free.has_value();
}

// The plain form of the line that render() builds with colours; a change to the wording or the
// order belongs in both.
QString CreateButton::tipsText() const {
  if (!options_.showTips) return {};
  if (freeLineShown()) {
    return tr_("aivideo_create_credits_free_times")
               .replace(QStringLiteral("##free_times##"),
                        QString::number(config_.credits_free->free_times)) +
           tr_("aivideo_create_credits_free_use_times_pre") +
           QString::number(config_.credits_free->left_times) +
           tr_("aivideo_create_credits_free_use_times_suf");
  }
  const QString balance = shownText(options_.account ? options_.account->get().credits
                                                     : config_.total_credits);
  return tr_("aivideo_create_credits") + balance;
}

// Sets everything from the current state, so it can run at any time and repeatedly. A disabled
// button gets the same colour with a lower alpha: 255 becomes 153.
void CreateButton::render() {
  const bool enabled = isTapEnabled();
  button_->setEnabled(enabled);
  // Drawn at 60 % while disabled: the background and the texts fade alike.
  button_->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:%2px;}")
                             .arg(enabled ? options_.buttonColor.name(QColor::HexArgb)
                                          : QColor(options_.buttonColor.red(),
                                                   options_.buttonColor.green(),
                                                   options_.buttonColor.blue(),
                                                   int(options_.buttonColor.alpha() * 0.6))
                                                .name(QColor::HexArgb))
                             .arg(int(su(16))));
  const bool shown = costShown();
  spacer_->setVisible(shown);
  costLabel_->setVisible(shown);
  costLabel_->setText(costText());
  QFont cf = costLabel_->font();
  cf.setStrikeOut(costStruck());
  costLabel_->setFont(cf);

  tipsLabel_->setVisible(options_.showTips);
  if (!options_.showTips) return;
  if (freeLineShown()) {
    // Each translated piece is escaped by itself, after its placeholder is filled, so that only
    // the spans added here act as markup.
    const QString text =
        tr_("aivideo_create_credits_free_times")
            .replace(QStringLiteral("##free_times##"),
                     QString::number(config_.credits_free->free_times))
            .toHtmlEscaped() +
        tr_("aivideo_create_credits_free_use_times_pre").toHtmlEscaped() +
        colored(QString::number(config_.credits_free->left_times), "#F3911A") +
        tr_("aivideo_create_credits_free_use_times_suf").toHtmlEscaped();
    tipsLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tipsLabel_->setText(QStringLiteral("<span style=\"color:#888888\">%1</span>").arg(text));
  } else {
    const QString balance = shownText(options_.account ? options_.account->get().credits
                                                       : config_.total_credits);
    tipsLabel_->setAlignment(Qt::AlignCenter);
    tipsLabel_->setText(colored(tr_("aivideo_create_credits"), "#888888") +
                        colored(balance, "#1973F9"));
  }
}

// The widget may be destroyed while the question is open, so after the await members are reached
// only through the QPointer. The audit flag is read before it, and without an audit function no
// consent is asked for.
Task<bool> CreateButton::tap() {
  if (!isTapEnabled()) co_return false;
  QPointer<CreateButton> self(this);
  const bool audit = options_.audit ? options_.audit() : false;
  const bool agreed = co_await ensureAiPrivacyConsent(audit);
  if (!agreed || !self) co_return false;
  if (self->onCreate_) self->onCreate_();
  co_return true;
}

CreateButton* buildCreateButton(QWidget* parent, const CreditsConfig& config, const QString& title,
                                std::function<void()> onCreate, CreateButtonOptions options) {
  auto* block = new CreateButton(parent, title, std::move(onCreate), std::move(options));
  block->setCredits(config, true);
  return block;
}

void placeCentredCreateBar(CreateButton* bar, const QRect& area, QWidget* scroll) {
  // The button's limit plus the default 40 units of padding on each side, 1104 in all. At one
  // pixel per unit, an area 1500 wide gives a bar of 1104 placed 198 from its left.
  const int w = std::min(area.width(), int(std::lround(su(kCreateButtonMaxWidthSu + 2 * 40))));
  bar->setFixedWidth(w);
  const int h = bar->sizeHint().height();
  // QRect::bottom() is the last row inside, hence the + 1: for an area of rows 0 to 799 and a bar
  // 160 high, the bar starts at row 640 and the list ends at 639.
  bar->setGeometry(area.left() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h);
  // The list ends above the bar, so its last content scrolls clear of it.
  if (scroll) scroll->setGeometry(area.adjusted(0, 0, 0, -h));
  bar->raise();
}

void placeCreateBar(QWidget* list, CreateButton* bar, const QRect& area) {
  // The width must be fixed before setGeometry, which is bound by the widget's size limits and
  // would otherwise keep the width set earlier. Nothing here follows the area, so call it again
  // when that changes.
  bar->setFixedWidth(area.width());
  const int h = bar->sizeHint().height();
  list->setGeometry(area.adjusted(0, 0, 0, -h));
  bar->setGeometry(area.left(), area.bottom() + 1 - h, area.width(), h);
  bar->raise();
}
