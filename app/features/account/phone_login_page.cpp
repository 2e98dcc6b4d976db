/*
 * Shows the phone login form, passing typing and taps to the controller and copying the
 * controller's state back into the widgets in render(). Layout is separate: place() positions the
 * parts on a resize, a change of units and each value of the shake animation, while applyScale()
 * renews fonts and theme colours. Submitting and asking for a code both need the policy ticked
 * first; without the tick they start the shake and open a hint in the overlay host. Field focus
 * runs both ways between the line edits and the focus nodes in the controller's state.
 */
#include "app/features/account/phone_login_page.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/animation.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/account/phone_login_logic.h"
#include "app/features/account/policy_links.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/track_event.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/app_checkbox.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

// Design units.
constexpr double kSideMargin = 48;
// The Top values are gaps below the element above, not page coordinates: place() adds them up from
// the bar down.
constexpr double kTitleTop = 40;
constexpr double kTitleUnits = 48;
constexpr double kFieldsTop = 60;
constexpr double kFieldHeight = 100;
constexpr double kFieldGap = 30;
constexpr double kFieldRadius = 16;
constexpr double kFieldPadding = 30;
constexpr double kFieldTextUnits = 30;
constexpr double kGetCodeUnits = 28;
constexpr double kPolicyTop = 36;
constexpr double kPolicyTextUnits = 24;
constexpr double kPolicyGap = 8;
constexpr double kSubmitTop = 60;
constexpr double kSubmitHeight = 108;
constexpr double kSubmitRadius = 20;
constexpr double kSubmitTextUnits = 32;
constexpr double kSpinnerUnits = 42;
constexpr double kSpinnerGap = 16;
constexpr double kCloseIconUnits = 56;
constexpr double kShakeUnits = 10;
// The hint bubble.
constexpr double kHintTextUnits = 30;
constexpr double kHintRadius = 10;
constexpr double kHintPadH = 24;
constexpr double kHintPadV = 16;
constexpr double kHintArrowWidth = 50;
constexpr double kHintArrowHeight = 25;
// From the bubble's left edge to the arrow's left corner, so the tip stands 25 + 50 / 2 = 50 units
// in.
constexpr double kHintArrowInset = 25;

constexpr ColorPair kFieldBackground{argb(0xFFF5F6F8), argb(0xFF2A2A2A)};
constexpr ColorPair kPlaceholder{argb(0xFF999999), argb(0xFF777777)};
constexpr ColorPair kInactiveText{argb(0xFF999999), argb(0xFF777777)};
constexpr int kSpinnerTurnMs = 1000;


// Sideways offset of the shake at progress t: 10 x sin(8 pi t) units.
double shakeOffset(const std::shared_ptr<AnimationController>& shake) {
  // A missing controller counts as rest, so callers may pass null.
  if (!shake) return 0;
  // From t = 0 to t = 1 the sine makes four full swings and is zero at both ends, so the shaken
  // parts start and finish at rest. At t = 1/16 the argument is pi / 2 and the offset is the full
  // 10 units to the right.
  return su(kShakeUnits) * std::sin(8 * std::numbers::pi * shake->value());
}

}  // namespace

// The tick-the-policy hint: a black box with its arrow at the top, above the policy box
// (below it when there is no room above), moving with the shake.
class PhoneLoginPage::PolicyHint : public QWidget {
 public:
  // The anchor is the policy box at rest, in window coordinates. The controller is held weakly:
  // the hint does not keep it alive, and once it is gone shakeOffset() gets null and the bubble
  // stands still.
  PolicyHint(QRect anchor, std::weak_ptr<AnimationController> shake)
      : anchor_(anchor), shake_(std::move(shake)) {
    setObjectName(QStringLiteral("login_policy_hint"));
    // The widget covers the whole window, so it has to let the mouse through to the page beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A repaint is enough for each value, because the offset moves the drawing and not the widget.
    if (auto c = shake_.lock()) c->onValue(this, [this] { update(); });
  }
  // Laid over the whole window, the bubble drawn where it belongs.
  QSize sizeHint() const override { return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }
  // Arrow and box together, worked out on each call from the font, the text and the shake, so that
  // paintEvent() and the page's hintBubbleRect() agree on the place.
  QRectF bubbleRect() const {
    const QFont f = pixelFont(font(), sp(kHintTextUnits));
    const QFontMetricsF fm(f);
    const QString text = tr_("login_phone_checkbox");
    const double boxW = fm.horizontalAdvance(text) + 2 * su(kHintPadH);
    const double boxH = fm.height() + 2 * su(kHintPadV);
    const double h = su(kHintArrowHeight) + boxH;
    // The bubble's lower edge meets the top of the policy box. With the box at 30 and a bubble 80
    // high this gives -50, which is off the window, so the next line puts the bubble under the
    // box.
    double top = anchor_.top() - h;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1.
    if (top < 0) top = anchor_.bottom() + 1;
    // The inner max keeps the upper bound at 0 or more when the text is wider than the window;
    // std::clamp needs its bounds in order.
    double left = std::clamp<double>(anchor_.left(), 0, std::max(0.0, width() - boxW));
    // Added after the clamp, so a bubble at the window's edge still swings in step with the policy
    // box.
    left += shakeOffset(shake_.lock());
    return QRectF(left, top, boxW, h);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = bubbleRect();
    const double arrowH = su(kHintArrowHeight);
    // The arrow has the top strip of the rectangle to itself; the rounded box and its text fill
    // the rest.
    const QRectF box(r.left(), r.top() + arrowH, r.width(), r.height() - arrowH);
    QPainterPath shape;
    shape.addRoundedRect(box, su(kHintRadius), su(kHintRadius));
    const double ax = r.left() + su(kHintArrowInset) + su(kHintArrowWidth) / 2;
    QPainterPath arrow;
    // The arrow's base lies half a pixel inside the box, so the united path has no seam between
    // the two.
    arrow.moveTo(ax - su(kHintArrowWidth) / 2, box.top() + 0.5);
    arrow.lineTo(ax, r.top());
    arrow.lineTo(ax + su(kHintArrowWidth) / 2, box.top() + 0.5);
    arrow.closeSubpath();
    p.fillPath(shape.united(arrow), Qt::black);
    p.setPen(Qt::white);
    p.setFont(pixelFont(font(), sp(kHintTextUnits)));
    p.drawText(box, Qt::AlignCenter, tr_("login_phone_checkbox"));
  }

 private:
  QRect anchor_;
  std::weak_ptr<AnimationController> shake_;
};


// A rounded box around one line field and, for the code, its get-code text.
class PhoneLoginPage::FieldBox : public QWidget {
 public:
  // Reparenting makes the box the owner of both widgets. The trailing one may be null, as it is
  // for the phone field.
  FieldBox(QLineEdit* field, QWidget* trailing, QWidget* parent)
      : QWidget(parent), field_(field), trailing_(trailing) {
    field_->setParent(this);
    if (trailing_) trailing_->setParent(this);
  }
  // Also called from outside, since a new get-code text changes the room the field has without
  // resizing the box. With a width of 600, a padding of 30 and a text 200 wide, the text starts at
  // 370 and the field runs from 30 to 355.
  void place() {
    const int pad = suPx(kFieldPadding);
    int right = width() - pad;
    if (trailing_) {
      // The text gets two fifths of the box at most, 240 of 600 pixels; the button elides what
      // does not fit.
      const int w = std::min(trailing_->sizeHint().width(), width() * 2 / 5);
      trailing_->setGeometry(right - w, 0, w, height());
      right -= w + pad / 2;
    }
    // A very narrow box would make the width negative, so it stops at 0.
    field_->setGeometry(pad, 0, std::max(0, right - pad), height());
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kFieldBackground));
    p.drawRoundedRect(QRectF(rect()), su(kFieldRadius), su(kFieldRadius));
  }

 private:
  QLineEdit* field_;
  QWidget* trailing_;
};

// The get-code text: blue while a code may be asked for, grey otherwise; taps count either
// way.
class PhoneLoginPage::GetCodeButton : public QAbstractButton {
 public:
  explicit GetCodeButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("login_get_code"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  // Changes the colour only. The button stays enabled, so a tap on the grey text still reaches
  // onGetCodeTap() and can bring up the policy hint.
  void setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    update();
  }
  bool isActive() const { return active_; }
  QColor currentColor() const { return active_ ? kPrimaryColor : pickThemeColor(kInactiveText); }
  QSize sizeHint() const override {
    const QFontMetricsF fm(pixelFont(font(), sp(kGetCodeUnits)));
    // Rounded up with two pixels to spare, so that a fractional text width does not set off the
    // eliding in paintEvent().
    return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + 2, int(std::ceil(fm.height())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFont f = pixelFont(font(), sp(kGetCodeUnits));
    p.setFont(f);
    p.setPen(currentColor());
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(text(), Qt::ElideRight, width()));
  }

 private:
  bool active_ = false;
};

// The blue submit button; while submitting, a spinner follows its text. It takes taps only
// while usable and shows at 60 % otherwise.
class PhoneLoginPage::SubmitButton : public QAbstractButton {
 public:
  explicit SubmitButton(QWidget* parent = nullptr)
      : QAbstractButton(parent), spin_(std::make_unique<AnimationController>(kSpinnerTurnMs)) {
    setObjectName(QStringLiteral("login_submit"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    spin_->onValue(this, [this] { update(); });
  }
  // render() calls this whatever has changed, so the early return keeps repeat() from being called
  // again on a spinner that already turns.
  void setSubmitting(bool on) {
    if (submitting_ == on) return;
    submitting_ = on;
    // Stopping the controller also ends the repaints that its values ask for.
    if (on)
      spin_->repeat();
    else
      spin_->stop();
    update();
  }
  bool isSubmitting() const { return submitting_; }
  // A disabled button emits no clicked signal, which is what keeps taps from reaching the page's
  // submit().
  void setUsable(bool usable) {
    setEnabled(usable);
    update();
  }
  double drawnOpacity() const { return isEnabled() ? 1.0 : 0.6; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    p.setPen(Qt::NoPen);
    p.setBrush(kPrimaryColor);
    p.drawRoundedRect(QRectF(rect()), su(kSubmitRadius), su(kSubmitRadius));
    const QFont f = pixelFont(font(), sp(kSubmitTextUnits), QFont::DemiBold);
    const QFontMetricsF fm(f);
    const double textW = fm.horizontalAdvance(text());
    const double spinner = submitting_ ? su(kSpinnerUnits) : 0;
    const double gap = submitting_ ? su(kSpinnerGap) : 0;
    // Text, gap and spinner are centred as one group: in 600 pixels, a text of 200, a gap of 16
    // and a spinner of 42 start at (600 - 258) / 2 = 171. Without the spinner the text alone is
    // centred.
    const double left = (width() - textW - gap - spinner) / 2;
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(left, 0, textW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (!submitting_) return;
    const QRectF ring(left + textW + gap, (height() - spinner) / 2, spinner, spinner);
    QPen pen(Qt::white, std::max(1.5, spinner / 10));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree and counter-clockwise, so the minus sign
    // makes the ring turn clockwise. A value of 0.25 gives -1440, a quarter turn.
    const int start = int(std::lround(-spin_->value() * 360 * 16));
    // Drawn half a pen width inside the ring, so the stroke does not spill over its edge. The arc
    // spans 270 degrees; the open quarter makes the turning visible.
    p.drawArc(ring.adjusted(pen.widthF() / 2, pen.widthF() / 2, -pen.widthF() / 2, -pen.widthF() / 2),
              start, 270 * 16);
  }

 private:
  std::unique_ptr<AnimationController> spin_;
  bool submitting_ = false;
};

PhoneLoginPage::PhoneLoginPage(PhoneLoginMode mode, const QString& tag, const RouteArgs& args)
    : Page(args), tag_(tag) {
  setObjectName(QStringLiteral("phone_login_page"));
  logic_ = putLogic(std::make_shared<PhoneLoginLogic>(mode), tag_);
  title_ = tr_(phoneLoginTitleKey(mode));
  // Needs logic_ and title_, which the widgets and their callbacks read, and has to come before
  // the observers and the first render(), which use the widgets it makes.
  build();

  PhoneLoginState& s = logic_->state;
  logic_->onUpdate(this, [this] { render(); });
  for (Obs<bool>* o : {&s.canSendCode, &s.submitting, &s.canSubmit, &s.policyTicked})
    o->observe(this, [this] { render(); });
  s.countdown.observe(this, [this] { render(); });
  // Each shake value runs the whole layout again, though just the policy box is moved by it.
  if (s.shake) s.shake->onValue(this, [this] { place(); });
  bindFocus(phone_, s.phoneFocus);
  bindFocus(code_, s.codeFocus);
  // The field palettes and the policy text's markup hold fixed colours, so they are made anew for
  // the new theme; update() alone would refresh just what the page paints itself.
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) {
    applyScale();
    update();
  }, QStringLiteral("PhoneLoginPage theme"));
  // A new scale changes font sizes as well as distances. The fonts go first, because place() asks
  // the title and the policy text for their heights.
  Units::observe(this, [this] {
    applyScale();
    place();
  });
  applyScale();
  render();
}

// Done here because virtual calls from the base class's destructor would no longer reach this
// class's overrides, such as onDispose().
PhoneLoginPage::~PhoneLoginPage() { dispose(); }

void PhoneLoginPage::build() {
  close_ = new AppBarBackButton(AppBarIcon::close, kCloseIconUnits, [this] { logic_->closeSheet(); });
  close_->setObjectName(QStringLiteral("login_close"));
  AppBarOptions bar;
  bar.leading = close_;
  bar.background = colorPageBackground;
  bar_ = buildAppBar(std::move(bar));
  bar_->setParent(this);

  titleView_ = new ThemedText(title_, colorBodyText, sp(kTitleUnits), QFont::DemiBold, this);
  titleView_->setAlignment(Qt::AlignLeft);
  titleView_->setObjectName(QStringLiteral("login_title"));

  auto makeField = [this](const char* placeholderKey, const QString& name, int maxDigits) {
    // Made without a parent; the FieldBox that receives it takes it over.
    auto* field = new QLineEdit();
    field->setObjectName(name);
    field->setFrame(false);
    field->setPlaceholderText(tr_(placeholderKey));
    // The phone keyboard of the design: digits only.
    field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Keeps out anything but digits and anything past the limit: a limit of 8 gives the pattern
    // [0-9]{0,8}, where the 0 allows an empty field.
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxDigits)), field));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
  };
  phone_ = makeField("login_phone_phone_placeholder", QStringLiteral("login_phone_field"), 20);
  code_ = makeField("login_phone_code_placeholder", QStringLiteral("login_code_field"), 8);
  getCode_ = new GetCodeButton();
  phoneBox_ = new FieldBox(phone_, nullptr, this);
  codeBox_ = new FieldBox(code_, getCode_, this);

  // textChanged also reports text set by code, unlike textEdited, so the controller hears of each
  // change however it came about.
  connect(phone_, &QLineEdit::textChanged, this, [this](const QString& t) { logic_->onPhoneChanged(t); });
  connect(code_, &QLineEdit::textChanged, this, [this](const QString& t) { logic_->onCodeChanged(t); });
  // Return leads from the phone field to the code field and there ends the typing. Both steps go
  // through the nodes, so state and widgets stay in step.
  connect(phone_, &QLineEdit::returnPressed, this, [this] { logic_->state.codeFocus.requestFocus(); });
  connect(code_, &QLineEdit::returnPressed, this, [this] { logic_->state.codeFocus.unfocus(); });
  connect(getCode_, &QAbstractButton::clicked, this, [this] { onGetCodeTap(); });

  // A box without a value counts as unticked. Writing the state makes render() run, which compares
  // before it sets the box, so the change is not sent round again.
  policyBox_ = new AppCheckbox(logic_->state.policyTicked.get(), [this](std::optional<bool> v) {
    logic_->state.policyTicked = v.value_or(false);
  }, this);
  policyBox_->setObjectName(QStringLiteral("login_policy_box"));
  policyText_ = new QLabel(this);
  policyText_->setObjectName(QStringLiteral("login_policy_text"));
  policyText_->setWordWrap(true);
  policyText_->setTextFormat(Qt::RichText);
  policyText_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The hrefs are short keys and not addresses, so the label must not open them itself;
  // linkActivated brings them to openPolicyLink().
  policyText_->setOpenExternalLinks(false);
  connect(policyText_, &QLabel::linkActivated, this, [this](const QString& link) { openPolicyLink(link); });

  submit_ = new SubmitButton(this);
  connect(submit_, &QAbstractButton::clicked, this, [this] { submit(); });
}

// The field follows the node; the node hears the field's own focus changes.
void PhoneLoginPage::bindFocus(QLineEdit* field, FocusNode& node) {
  field->installEventFilter(this);
  // The node is part of the controller's state and is captured by reference; logic_ holds the
  // controller for the page.
  node.hasFocus.observe(this, [field, &node] {
    if (node.hasFocus.get())
      field->setFocus(Qt::OtherFocusReason);
    else if (field->hasFocus())
      field->clearFocus();
  });
}

bool PhoneLoginPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    const bool in = event->type() == QEvent::FocusIn;
    // A window that loses the focus keeps its fields' focus for when it comes back.
    if (!in && static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
      return false;
    // This sets off the observer from bindFocus(), which finds the field already in the wanted
    // state, so the two directions do not chase each other.
    if (watched == phone_) logic_->state.phoneFocus.hasFocus = in;
    if (watched == code_) logic_->state.codeFocus.hasFocus = in;
  }
  return Page::eventFilter(watched, event);
}

// The translated texts are escaped, so a < or & in them cannot upset the markup. The colour is
// written into it, as the label's palette does not decide the colour of styled spans.
QString PhoneLoginPage::policyHtml() const {
  const QString color = pickThemeColor(colorBodyText).name();
  const bool english = tr_("global_locale") == QLatin1String("en_US");
  auto link = [&](const char* href, const char* key) {
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none;\"><b>%3</b></a>")
        .arg(QLatin1String(href), color, tr_(key).toHtmlEscaped());
  };
  const QString style = english ? QString() : QStringLiteral(" style=\"line-height:110%;\"");
  // arg() with several arguments fills all places in one pass, so a % followed by a digit in a
  // translation is not taken for a place.
  return QStringLiteral("<p%1><span style=\"color:%2;\">%3 %4 %5 %6</span></p>")
      .arg(style, color, tr_("login_phone_policy_desc_1").toHtmlEscaped(),
           link(kAgreementLink, "login_phone_policy_desc_2"),
           tr_("login_phone_policy_desc_3").toHtmlEscaped(),
           link(kPrivacyLink, "login_phone_policy_desc_4"));
}

void PhoneLoginPage::applyScale() {
  titleView_->setPixelSize(sp(kTitleUnits));
  for (QLineEdit* field : {phone_, code_}) {
    field->setFont(pixelFont(font(), sp(kFieldTextUnits)));
    QPalette pal = field->palette();
    // Lets the rounded background painted by the FieldBox show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, pickThemeColor(colorBodyText));
    pal.setColor(QPalette::PlaceholderText, pickThemeColor(kPlaceholder));
    field->setPalette(pal);
  }
  policyText_->setFont(pixelFont(font(), sp(kPolicyTextUnits)));
  policyText_->setText(policyHtml());
}

// Stacks the parts from the top, with y as the top edge of the next one. Title and policy text can
// wrap, so their heights are asked for the width they get, and what follows moves down with them.
void PhoneLoginPage::place() {
  const int w = width();
  const int margin = suPx(kSideMargin);
  const int inner = std::max(0, w - 2 * margin);
  const int barH = bar_->sizeHint().height();
  bar_->setGeometry(0, 0, w, barH);
  int y = barH + suPx(kTitleTop);
  const int titleH = titleView_->heightForWidth(inner);
  titleView_->setGeometry(margin, y, inner, titleH);
  y += titleH + suPx(kFieldsTop);
  phoneBox_->setGeometry(margin, y, inner, suPx(kFieldHeight));
  y += suPx(kFieldHeight) + suPx(kFieldGap);
  codeBox_->setGeometry(margin, y, inner, suPx(kFieldHeight));
  // A box that keeps its size gets no resize event, so its contents are laid out here in any case.
  codeBox_->place();
  y += suPx(kFieldHeight) + suPx(kPolicyTop);
  const QSize box = policyBox_->sizeHint();
  // Added to the policy box alone; the text's left edge is computed without it, so the text stays
  // still during a shake.
  const int shake = int(std::lround(shakeOffset(logic_->state.shake)));
  const int textLeft = margin + box.width() + suPx(kPolicyGap);
  const int textW = std::max(0, w - margin - textLeft);
  // The row is as tall as the taller of the two, and the box is centred in it: beside a text 60
  // high, a box 40 high sits 10 lower.
  const int textH = std::max(box.height(), policyText_->heightForWidth(textW));
  policyBox_->setGeometry(margin + shake, y + (textH - box.height()) / 2, box.width(), box.height());
  policyText_->setGeometry(textLeft, y, textW, textH);
  y += textH + suPx(kSubmitTop);
  submit_->setGeometry(margin, y, inner, suPx(kSubmitHeight));
}

// Copies the whole state into the widgets and may run at any time after build(). countingDown has
// no observer of its own, so a change to it shows once the controller updates or an observed value
// changes.
void PhoneLoginPage::render() {
  const PhoneLoginState& s = logic_->state;
  // The number is locked during the countdown, so it stays the one the code was sent to.
  phone_->setEnabled(!s.countingDown);
  getCode_->setText(getCodeText());
  getCode_->setActive(s.canSendCode.get());
  if (policyBox_->value() != s.policyTicked.get()) policyBox_->setValue(s.policyTicked.get());
  submit_->setText(tr_(s.submitting.get() ? "login_phone_submitting" : "login_phone_submit_btn"));
  submit_->setSubmitting(s.submitting.get());
  submit_->setUsable(s.canSubmit.get());
  codeBox_->place();
}

QString PhoneLoginPage::getCodeText() const {
  const PhoneLoginState& s = logic_->state;
  if (!s.countingDown) return tr_("login_phone_code_get");
  // The translation marks the place of the remaining seconds with ####; at 42 it becomes "42".
  return tr_("login_phone_code_retry").replace(QStringLiteral("####"), QString::number(s.countdown.get()));
}

void PhoneLoginPage::submit() {
  unfocusFields();
  if (logic_->state.policyTicked.get())
    logic_->verifyPhone();
  else
    showPolicyHint();
}

// Whether a code may be asked for is left to requestCode(), so without the tick even a tap on the
// grey text shows the hint.
void PhoneLoginPage::onGetCodeTap() {
  unfocusFields();
  if (logic_->state.policyTicked.get())
    logic_->requestCode();
  else
    showPolicyHint();
}

// The hint is a help and not a condition for going on: a missing overlay host is thrown as an
// exception, caught below and logged, and the page carries on.
void PhoneLoginPage::showPolicyHint() {
  try {
    OverlayHost* host = overlayHost();
    if (!host || !host->window()) throw std::runtime_error("no overlay host");
    QWidget* window = host->window();
    // Where the box rests: a shake under way must not carry the new hint along.
    const int shaken = int(std::lround(shakeOffset(logic_->state.shake)));
    // Goes through global coordinates into those of the host's window, in which PolicyHint draws.
    // With the box shaken 6 pixels to the right, (-6, 0) is its resting corner.
    const QPoint topLeft = window->mapFromGlobal(policyBox_->mapToGlobal(QPoint(-shaken, 0)));
    log("1111 ", QStringLiteral("Offset(%1, %2)").arg(topLeft.x()).arg(topLeft.y()));
    // Comes after the resting place was computed, because restarting changes the value that the
    // offset is taken from.
    if (logic_->state.shake) logic_->state.shake->forward(0.0);
    OverlayOptions o;
    o.layer = OverlayLayer::Toast;
    o.group = QString::fromLatin1(kHintGroup);
    o.closeOthers = true;
    // Taps pass through the overlay and its content and the back action is passed on, so the hint
    // blocks nothing while it shows.
    o.tapThrough = true;
    o.contentTapThrough = true;
    o.back = BackBehavior::PassOn;
    o.durationMs = kHintMs;
    auto* view = new PolicyHint(QRect(topLeft, policyBox_->size()), logic_->state.shake);
    // The page does not own the view once the host has it; as a QPointer this turns null when the
    // view is deleted.
    hintView_ = view;
    hint_ = host->open(view, o);
  } catch (const std::exception& e) {
    log("checkSelected ", e.what());
  }
}

void PhoneLoginPage::unfocusFields() {
  logic_->state.phoneFocus.unfocus();
  logic_->state.codeFocus.unfocus();
  // Unfocusing a node that already counts as unfocused may notify no one, so a field that still
  // has the focus is cleared directly.
  if (phone_->hasFocus()) phone_->clearFocus();
  if (code_->hasFocus()) code_->clearFocus();
}

// Expects one of the two hrefs written by policyHtml(); another link, or no installed router, does
// nothing. The web page's title is the text of the link that was tapped.
void PhoneLoginPage::openPolicyLink(const QString& link) {
  Router* router = installedRouter();
  if (!router) return;
  if (link == QLatin1String(kAgreementLink))
    router->toNamed(QStringLiteral("/webview"), RouteArgs{{QStringLiteral("url"), userAgreementUrl()},
                                                          {QStringLiteral("title"), tr_("login_phone_policy_desc_2")}});
  else if (link == QLatin1String(kPrivacyLink))
    router->toNamed(QStringLiteral("/webview"), RouteArgs{{QStringLiteral("url"), privacyPolicyUrl()},
                                                          {QStringLiteral("title"), tr_("login_phone_policy_desc_4")}});
}

QAbstractButton* PhoneLoginPage::getCodeButton() const { return getCode_; }
QAbstractButton* PhoneLoginPage::submitButton() const { return submit_; }

// bubbleRect() is in the view's own coordinates, so it is moved by the view's origin within its
// window. An open overlay and a living view are both needed for that.
QRectF PhoneLoginPage::hintBubbleRect() const {
  if (!hint_.isOpen() || !hintView_) return QRectF();
  return hintView_->bubbleRect().translated(hintView_->mapTo(hintView_->window(), QPoint()));
}

QSize PhoneLoginPage::sizeHint() const { return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }

// The hint lives in the overlay host and not among the page's children, so it is closed here
// rather than left to outlast the page.
void PhoneLoginPage::onDispose() {
  unfocusFields();
  hint_.close();
}

void PhoneLoginPage::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), pickThemeColor(colorPageBackground));
}

void PhoneLoginPage::resizeEvent(QResizeEvent*) { place(); }

// A tap anywhere but on a field or a button takes the focus from the fields.
void PhoneLoginPage::mousePressEvent(QMouseEvent* event) {
  unfocusFields();
  // Accepted, so that the press does not travel on to the widgets behind the page.
  event->accept();
}
