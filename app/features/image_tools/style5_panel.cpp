/*
 * Draws the creation panel and turns edits and taps in it into changes of the shared tool state.
 * The creation panel chooses between spinner, nothing and full content from the template groups
 * and the selected class, then stacks the template row, prompt box and credits line by hand,
 * without layouts. Data runs both ways for the prompt: typing is cut to the limit and stored in
 * the state, and a change made in the state is copied back into the box, with a flag that stops
 * the two from feeding each other. Sizes are given in screen units and converted when they are
 * used, so each render and placement works them out again.
 */
#include "app/features/image_tools/style5_panel.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextFrame>
#include <QtGui/QTextFrameFormat>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>
#include <algorithm>
#include <cmath>

#include "app/core/haptic.h"
#include "app/core/held_keys.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/image_tools/style5_logic.h"
#include "app/features/image_tools/style5_page.h"
#include "app/media/image_provider.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/widgets/animation/loading_indicator.h"
#include "app/widgets/controls/themed_picture_button.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/text/text_magnifier.h"
#include "app/widgets/text/typed_limit.h"

namespace {

// The panel's row height in the header, 828.6 units, is the sum 25 + 58 (tab row) + 20 + 218
// (template card) + 30 + 477.6, and the credits row of 48 is 8 + 40. Change one of these and the
// stated height has to move with it.
constexpr double kStyle5PanelTabsGap = 25;  // screen units above the class tabs
constexpr double kStyle5PanelRowGap = 20;
constexpr double kStyle5PanelPromptGap = 30;
constexpr double kStyle5PanelPromptHeight = 477.6;
constexpr double kStyle5PanelPromptMargin = 30;
constexpr double kStyle5PanelCreditsGap = 8;
constexpr double kStyle5PanelCreditsHeight = 40;
constexpr double kStyle5PanelRadius = 40;
constexpr double kStyle5PanelSpinner = 42;
constexpr double kStyle5PromptRadius = 30;
constexpr double kStyle5PromptFont = 28;
constexpr double kStyle5PromptPadding = 30;
constexpr double kStyle5PromptFreeBelow = 100;
constexpr double kStyle5PromptExpand = 40;
constexpr double kStyle5PromptExpandArea = 80;
constexpr double kStyle5PromptFade = 100;
constexpr double kStyle5PromptBarHeight = 84;
constexpr double kStyle5PromptMakeNow = 60;
constexpr int kStyle5PromptCountRoom = 20;
constexpr double kStyle5AnyCardWidth = 168;
constexpr double kStyle5AnyCardHeight = 218;
constexpr double kStyle5AnyCardRadius = 20;
constexpr double kStyle5AnyCardBorder = 4;
constexpr ColorPair kStyle5PromptBorder{argb(0xFFAAAAAA), argb(0xFF5A5A5A)};
constexpr ColorPair kStyle5ModelChipFill{argb(0xFFF9F9F9), argb(0xFF555555)};
constexpr ColorPair kStyle5ModelChipBorder{argb(0xFFDDDDDD), argb(0xFF555555)};
constexpr QColor kStyle5CreditsOrange = argb(0xFFF3911A);
constexpr QColor kStyle5CreditsGrey = argb(0xFF888888);
const char kStyle5CreditsCostPrefix[] = "消耗 ";
const char kStyle5CreditsCostSuffix[] = " 积分，";

// The text is escaped because the credits label shows rich text, so a "<" in a translation or
// balance stays a character. Both values go into one arg() call, which keeps a "%1" inside the
// text from being replaced in turn.
QString style5Span(const QString& text, const QColor& colour) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour.name(), text.toHtmlEscaped());
}

// The fade over the bottom of the prompt box near the limit; taps go through it.
class Style5PromptFade : public QWidget {
 public:
  explicit Style5PromptFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor end = colorSurface();
    // Both ends share the surface colour and differ only in alpha, so the text seems to sink into
    // the box's own background in either theme.
    QColor start = end;
    start.setAlpha(0);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, start);
    g.setColorAt(1, end);
    p.fillRect(rect(), g);
  }
};

// The close button of the extra picture: a white cross on grey at 60 %.
class Style5CloseButton : public QAbstractButton {
 public:
  explicit Style5CloseButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("close"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80, int(0.6 * 255)));
    p.drawEllipse(QRectF(rect()));
    // The cross takes 60 % of the button, for example 24 pixels of 40, and at least one pixel so
    // that an empty picture is never requested.
    const int side = std::max(1, int(width() * 0.6));
    p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0),
                 builtinPicture(QString::fromLatin1(picture::close), QSize(side, side), Qt::white));
  }
};

// The bar under the prompt: a tap beside its buttons submits when the tool may.
class Style5ActionBar : public QWidget {
 public:
  Style5ActionBar(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = su(kStyle5PromptRadius);
    QPainterPath path;
    const QRectF b(rect());
    // Rounded at the top left and the bottom right.
    path.moveTo(b.left() + r, b.top());
    path.lineTo(b.right(), b.top());
    path.lineTo(b.right(), b.bottom() - r);
    path.quadTo(b.right(), b.bottom(), b.right() - r, b.bottom());
    path.lineTo(b.left(), b.bottom());
    path.lineTo(b.left(), b.top() + r);
    path.quadTo(b.left(), b.top(), b.left() + r, b.top());
    p.fillPath(path, colorSurface());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (onTap_) onTap_();
  }
  // Accepting the press ends it here instead of letting it travel on to the parent widgets.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// Builds the credits line as coloured spans. A free quota is looked at first and wins even when a
// cost is set as well; the balance appears only in the paid form.
QString style5CreditsText(const CreditsConfig& config, const QString& balance) {
  if (config.credits_free) {
    return style5Span(tr_("aivideo_create_credits_free_times")
                          .replace(QStringLiteral("##free_times##"), QString::number(config.credits_free->free_times)) +
                          tr_("aivideo_create_credits_free_use_times_pre"),
                      kStyle5CreditsGrey) +
           style5Span(QString::number(config.credits_free->left_times), kStyle5CreditsOrange) +
           style5Span(tr_("aivideo_create_credits_free_use_times_suf"), kStyle5CreditsGrey);
  }
  // With a cost of 5 and a balance of "120", the 5 stands in the primary colour between the grey
  // prefix and the grey rest, which ends in 120.
  if (config.credits > 0) {
    return style5Span(QString::fromUtf8(kStyle5CreditsCostPrefix), kStyle5CreditsGrey) +
           style5Span(QString::number(config.credits), kPrimaryColor) +
           style5Span(QString::fromUtf8(kStyle5CreditsCostSuffix) + tr_("aivideo_create_credits") + balance, kStyle5CreditsGrey);
  }
  // Without a quota, a cost of zero or less gives an empty string, which leaves the label blank.
  return QString();
}

// ---- Style5ModelButton

Style5ModelButton::Style5ModelButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("model"));
  setFocusPolicy(Qt::NoFocus);
}

// updateGeometry() only informs a layout, and the action bar has none, so a caller that changes
// the name must place the chip again itself.
void Style5ModelButton::setName(const QString& name) {
  if (text() == name) return;
  setText(name);
  updateGeometry();
  update();
}

QSize Style5ModelButton::sizeHint() const {
  QFont f = font();
  // Left padding 24, the name up to 260, a gap of 8, the arrow 24 and right padding 20: the chip
  // is between 76 and 336 units wide. paintEvent() subtracts the same numbers with the same font
  // size, so the two must be changed together.
  f.setPixelSize(std::max(1, int(sp(26))));
  const QFontMetricsF fm(f);
  const double w = su(24) + std::min(fm.horizontalAdvance(text()), su(260)) + su(8) + su(24) + su(20);
  return {int(std::ceil(w)), suRounded(56)};
}

void Style5ModelButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double border = su(2);
  p.setPen(QPen(pickThemeColor(kStyle5ModelChipBorder), border));
  p.setBrush(pickThemeColor(kStyle5ModelChipFill));
  // A pen is centred on its path, so the outline is pulled in by half its width to keep the whole
  // stroke inside the widget.
  const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(26))));
  p.setFont(f);
  const QFontMetricsF fm(f);
  const double arrow = su(24);
  // The reverse of sizeHint(): what remains for the name once paddings, gap and arrow are taken
  // off. A chip 336 units wide leaves 260, and a longer name is elided to fit.
  const double textW = std::max(0.0, width() - su(24) - su(8) - arrow - su(20));
  p.setPen(pickThemeColor(colorBodyText));
  p.drawText(QRectF(su(24), 0, textW, height()), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(text(), Qt::ElideRight, textW));
  const int side = suPx(24);
  p.drawPixmap(QPointF(width() - su(20) - side, (height() - side) / 2.0),
               builtinPicture(QStringLiteral("style5_model_arrow"), QSize(side, side), pickThemeColor(colorBodyText)));
}

// ---- Style5MakeNowButton

Style5MakeNowButton::Style5MakeNowButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("style5_make_now"));
  setAccessibleName(QStringLiteral("make now"));
  setFocusPolicy(Qt::NoFocus);
}

// Changes only the look. The button stays enabled and still emits clicks while dimmed, so its
// click handler has to check submitEnabled for itself.
void Style5MakeNowButton::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

void Style5MakeNowButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(active_ ? 1.0 : 0.6);
  const int side = std::min(width(), height());
  p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0),
               builtinPicture(QStringLiteral("style5_make_now"), QSize(side, side)));
}

// ---- Style5AnyImageCard

Style5AnyImageCard::Style5AnyImageCard(AiToolStyle5Page& page, AiToolStyle5Logic& logic, QWidget* parent)
    : QWidget(parent), page_(page), logic_(logic) {
  setObjectName(QStringLiteral("style5_any_image"));
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(logic_.state.anyImageName);
  // The same 168 by 218 that the template sheet uses for its cards; the height also equals the
  // itemHeight given to the template row, so this card lines up with its neighbours.
  setFixedSize(suPx(kStyle5AnyCardWidth), suPx(kStyle5AnyCardHeight));
  PictureViewOptions options;
  options.fit = BoxFit::cover;
  options.radius = su(kStyle5AnyCardRadius);
  picture_ = new PictureView({}, options, this);
  // Taps pass through the picture to the card, whose release handler decides between preview and
  // picking.
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
  close_ = new Style5CloseButton(this);
  QObject::connect(close_, &QAbstractButton::clicked, this, [this] { logic_.clearAnyImage(); });
  logic_.state.anyImage->observe(this, [this] { follow(); });
  logic_.state.choice.selectedTemplateId.observe(this, [this] { update(); });
  // Brings the picture and the close button in line with whatever the state already holds when the
  // card is built.
  follow();
}

bool Style5AnyImageCard::hasPicture() const { return !logic_.state.anyImage->get().path.isEmpty(); }

// The card counts as selected only while the selected template id is "0" and it holds a picture,
// so an empty card never gets the frame.
bool Style5AnyImageCard::isMarked() const {
  return hasPicture() && logic_.state.choice.selectedTemplateId.get() == QLatin1String("0");
}

// Reloads the picture only when the path differs from the one last shown. Visibility is set on
// every call, because the first call with an empty path finds nothing changed and still has to
// hide both children.
void Style5AnyImageCard::follow() {
  const QString path = logic_.state.anyImage->get().path;
  if (path != shownPath_) {
    shownPath_ = path;
    picture_->setSource(path.isEmpty() ? ImageProvider() : imageProviderForFile(LocalFile::own(path)));
  }
  picture_->setVisible(!path.isEmpty());
  close_->setVisible(!path.isEmpty());
  update();
}

void Style5AnyImageCard::resizeEvent(QResizeEvent*) {
  // Children paint over their parent, so the picture is inset by the border width to leave the
  // selection frame from paintEvent() visible around it.
  const int inset = suRounded(kStyle5AnyCardBorder);
  picture_->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
  const int side = suPx(40);
  close_->setGeometry(width() - inset - side - suRounded(8), inset + suRounded(8), side, side);
  close_->raise();
}

void Style5AnyImageCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double border = su(kStyle5AnyCardBorder);
  const QRectF outer = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  if (!hasPicture()) {
    const QRectF box = QRectF(rect()).adjusted(border, border, -border, -border);
    p.setPen(QPen(colorGreyLine(), su(2)));
    p.setBrush(colorSurface());
    p.drawRoundedRect(box, su(kStyle5AnyCardRadius), su(kStyle5AnyCardRadius));
    QFont f = font();
    f.setPixelSize(std::max(1, int(sp(24))));
    const QFontMetricsF fm(f);
    const int icon = suPx(56);
    // Centres icon, gap and one text line as a block. With a height of 218, an icon of 56, a gap
    // of 12 and a line of 30, the block starts at (218 - 56 - 12 - 30) / 2 = 60.
    const double top = (height() - icon - su(12) - fm.height()) / 2;
    p.drawPixmap(QPointF((width() - icon) / 2.0, top),
                 builtinPicture(QString::fromLatin1(picture::upload), QSize(icon, icon), captionGreyColor));
    p.setFont(f);
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(QRectF(0, top + icon + su(12), width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               fm.elidedText(logic_.state.anyImageName, Qt::ElideRight, width() - su(16)));
  }
  // isMarked() requires a picture, so this frame and the empty card's box are never drawn
  // together.
  if (isMarked()) {
    p.setPen(QPen(kPrimaryColor, border));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer, su(kStyle5AnyCardRadius), su(kStyle5AnyCardRadius));
  }
}

void Style5AnyImageCard::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // The card still receives the release after the pointer was dragged off it; letting go outside
  // cancels the tap.
  if (!rect().contains(event->position().toPoint())) return;
  // A filled card opens a preview and an empty one starts a pick, so the way to another picture is
  // to clear this one with the close button first.
  if (hasPicture()) {
    page_.unfocusPrompt();
    previewPictureThumbnail(LocalFile::own(logic_.state.anyImage->get().path));
    return;
  }
  page_.pickAnyImage();
}

// ---- Style5PromptPanel

Style5PromptPanel::Style5PromptPanel(AiToolStyle5Page& page, AiToolStyle5Logic& logic, QWidget* parent)
    : QWidget(parent), page_(page), logic_(logic) {
  box_ = new QTextEdit(this);
  box_->setAcceptRichText(false);
  box_->setFrameShape(QFrame::NoFrame);
  box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box_->setPlaceholderText(tr_("ai_tool_style5_placeholder"));
  // The box is transparent so that the rounded surface painted by this panel shows behind the
  // text.
  box_->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:none;}"));
  box_->installEventFilter(this);
  installTextMagnifier(box_);
  // eventFilter() asks which keys are held rather than reading the event's own key, so the tracker
  // has to be installed before the first key press.
  installHeldKeyTracker();
  fade_ = new Style5PromptFade(this);
  count_ = new QLabel(this);
  count_->setStyleSheet(QStringLiteral("color:#999999;background:transparent;"));
  // A tap on the counter acts as if the label were not there, so it can still put the focus into
  // the box.
  count_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* expand = new ThemedPictureButton(QStringLiteral("style5_expand"), colorBodyText, this);
  expand->setPictureSide(suPx(kStyle5PromptExpand));
  expand->setAccessibleName(QStringLiteral("expand"));
  expand_ = expand;
  expand_->setObjectName(QStringLiteral("style5_expand"));
  bar_ = new Style5ActionBar([this] { submitFromPanel(); }, this);
  // The chip and the make-now button are children of the bar: they take their own clicks, and only
  // taps beside them reach the bar's submit handler.
  model_ = new Style5ModelButton(bar_);
  model_->setObjectName(QStringLiteral("style5_model_button"));
  makeNow_ = new Style5MakeNowButton(bar_);
  QObject::connect(expand_, &QAbstractButton::clicked, this, [this] { page_.openPromptEditor(); });
  QObject::connect(model_, &QAbstractButton::clicked, this, [this] { page_.openModelSheet(); });
  QObject::connect(makeNow_, &QAbstractButton::clicked, this, [this] {
    // A tap while the tool may not submit does nothing.
    if (!logic_.state.submitEnabled.get()) return;
    page_.unfocusPrompt();
    logic_.submit();
  });
  QObject::connect(box_, &QTextEdit::textChanged, this, [this] { onEdited(); });
  AiToolStyle5State& s = logic_.state;
  // This is the way from state to box; textChanged above is the way from box to state.
  s.prompt.observe(this, [this] { takePrompt(); });
  s.promptLength.observe(this, [this] { render(); });
  s.submitEnabled.observe(this, [this] { makeNow_->setActive(logic_.state.submitEnabled.get()); });
  // A new name changes the chip's width, and with it the bar's width and the room for the counter,
  // so everything is placed again.
  s.selectedModel.observe(this, [this] { model_->setName(logic_.state.selectedModel.get().name); place(); });
  takePrompt();
  render();
}

// True from 20 below the limit onwards: with a limit of 800 the counter and the fade appear at
// 780.
bool Style5PromptPanel::countShown() const {
  return logic_.state.promptLength.get() + kStyle5PromptCountRoom >= logic_.state.maxWords;
}

void Style5PromptPanel::render() {
  const AiToolStyle5State& s = logic_.state;
  QFont f = box_->font();
  f.setPixelSize(std::max(1, int(sp(kStyle5PromptFont))));
  box_->setFont(f);
  QPalette pal = box_->palette();
  pal.setColor(QPalette::PlaceholderText, captionGreyColor);
  box_->setPalette(pal);
  followThemeColour(box_, QPalette::Text, colorBodyText);
  box_->setReadOnly(!s.allowEdit);
  // The bottom margin matches the height of the fade, so the last line can be scrolled clear of
  // it, and the right margin keeps text away from the expand button in the corner.
  QTextFrameFormat frame = box_->document()->rootFrame()->frameFormat();
  frame.setBottomMargin(su(kStyle5PromptFreeBelow));
  frame.setRightMargin(su(kStyle5PromptExpandArea));
  box_->document()->rootFrame()->setFrameFormat(frame);
  QFont cf = count_->font();
  cf.setPixelSize(std::max(1, int(sp(24))));
  count_->setFont(cf);
  count_->setText(QString::number(s.promptLength.get()) + QLatin1Char('/') + QString::number(s.maxWords));
  const bool near = countShown();
  count_->setVisible(near);
  fade_->setVisible(near);
  model_->setVisible(s.hasModels);
  model_->setName(s.selectedModel.get().name);
  makeNow_->setActive(s.submitEnabled.get());
  // Comes last because the placement reads the chip's visibility and name set above.
  place();
}

// Returns early when the box already holds the text, which ends the round trip started by
// onEdited() and leaves the cursor alone while the user types.
void Style5PromptPanel::takePrompt() {
  const QString text = logic_.state.prompt.get();
  if (box_->toPlainText() == text) return;
  // Filling the box emits textChanged; the flag makes onEdited() ignore it, so the text is not
  // taken for typing.
  syncing_ = true;
  setTextEditText(box_, text);
  syncing_ = false;
  // Read back from the box, not copied from the state, because the next edit is compared with what
  // the box itself reports.
  shown_ = box_->toPlainText();
}

void Style5PromptPanel::onEdited() {
  if (syncing_) return;
  // keepTypedCodePoints() is handed the box, and a change it makes there would emit textChanged
  // and enter this method again; the flag stops that. It also gets the previous text and the
  // limit, and its result becomes both the stored prompt and the base for the next edit.
  syncing_ = true;
  shown_ = keepTypedCodePoints(box_, shown_, logic_.state.maxWords);
  logic_.state.prompt.set(shown_);
  syncing_ = false;
  // Runs after the prompt is stored, so the submit check works with the new text.
  logic_.checkSubmitActive();
}

void Style5PromptPanel::submitFromPanel() {
  if (!logic_.state.submitEnabled.get()) return;
  page_.unfocusPrompt();
  logic_.submit();
}

bool Style5PromptPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::KeyPress) {
    // Enter submits and never reaches the box, whatever else is held; the submission checks
    // the make-now conditions itself.
    if (anyKeyPressed({Qt::Key_Return, Qt::Key_Enter})) {
      page_.unfocusPrompt();
      logic_.submit();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Style5PromptPanel::place() {
  const int pad = suRounded(kStyle5PromptPadding);
  const int barH = suRounded(kStyle5PromptBarHeight);
  // The box ends where the bar's row begins, and the fade below is placed to end on the same line.
  // At one pixel per unit and a height of 478, the box runs from 30 to 394 and the fade from 294
  // to 394. The lower bounds of zero keep a very small panel from producing negative sizes.
  box_->setGeometry(pad, pad, std::max(0, width() - 2 * pad), std::max(0, height() - pad - barH));
  const int fadeH = suRounded(kStyle5PromptFade);
  fade_->setGeometry(pad, std::max(0, height() - barH - fadeH), std::max(0, width() - 2 * pad), fadeH);
  const int area = suRounded(kStyle5PromptExpandArea);
  expand_->setGeometry(width() - area, 0, area, area);
  const int make = suRounded(kStyle5PromptMakeNow);
  const int gap = suRounded(16);
  const QSize chip = model_->isVisible() ? model_->sizeHint() : QSize(0, 0);
  // A chip of 200 gives 16 + 200 + 16 + 60 + 16 = 308; without a chip the bar shrinks to 16 + 60 +
  // 16 = 92.
  const int barW = gap + (chip.width() > 0 ? chip.width() + gap : 0) + make + gap;
  const int edge = std::max(1, suRounded(1));  // the bar's own surface stays inside the border
  bar_->setGeometry(width() - barW - edge, height() - barH - edge, barW, barH);
  if (chip.width() > 0) model_->setGeometry(gap, (barH - chip.height()) / 2, chip.width(), chip.height());
  makeNow_->setGeometry(barW - gap - make, (barH - make) / 2, make, make);
  count_->setGeometry(pad, height() - barH, std::max(0, width() - barW - pad), barH);
  // The stacking order matters: the fade covers the text, the counter stays readable above the
  // fade, and the expand button and the bar lie on top to receive their taps.
  fade_->raise();
  count_->raise();
  expand_->raise();
  bar_->raise();
}

void Style5PromptPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double border = std::max(1.0, su(1));
  p.setPen(QPen(pickThemeColor(kStyle5PromptBorder), border));
  p.setBrush(colorSurface());
  p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), su(kStyle5PromptRadius), su(kStyle5PromptRadius));
}

void Style5PromptPanel::resizeEvent(QResizeEvent*) { place(); }

void Style5PromptPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void Style5PromptPanel::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // A tap in the padding around the box starts typing, just as a tap in the box does.
  if (!box_->hasFocus()) box_->setFocus();
}

// ---- Style5CreationPanel

Style5CreationPanel::Style5CreationPanel(AiToolStyle5Page& page, AiToolStyle5Logic& logic, QWidget* parent)
    : QWidget(parent), page_(page), logic_(logic) {
  spinner_ = buildLoadingIndicator(kStyle5PanelSpinner);
  spinner_->setParent(this);
  prompt_ = new Style5PromptPanel(page_, logic_, this);
  credits_ = new QLabel(this);
  credits_->setAlignment(Qt::AlignCenter);
  credits_->setTextFormat(Qt::RichText);
  AiToolStyle5State& s = logic_.state;
  // The selected class decides which content is shown, so it needs a full render; a change of
  // account only touches the balance and redraws the credits line alone.
  s.choice.selectedClassId.observe(this, [this] { render(); });
  AppLogic::ensureRegistered()->state.accountInfo.observe(this, [this] { renderCredits(); });
  render();
}

// Null before the template row is first built and when the row has no leading card of this type.
// Ask again after each render, since a rebuild deletes the old row.
Style5AnyImageCard* Style5CreationPanel::anyImageCard() const {
  return templates_ ? dynamic_cast<Style5AnyImageCard*>(templates_->leadingCard()) : nullptr;
}

bool Style5CreationPanel::promptHasFocus() const { return prompt_->box()->hasFocus(); }

void Style5CreationPanel::unfocusPrompt() {
  if (prompt_->box()->hasFocus()) prompt_->box()->clearFocus();
}

// Keeps the existing row while the tabs, the number of groups and the presence of the extra card
// are unchanged, and otherwise replaces it. The built* fields record what the current row was made
// from and must be updated with every rebuild.
void Style5CreationPanel::buildTemplates() {
  AiToolStyle5State& s = logic_.state;
  const bool anyCard = !s.anyImageKey.isEmpty();
  if (templates_ && builtGroups_ == s.choice.tabs.get() && builtGroupCount_ == s.choice.groups.size() &&
      builtAnyCard_ == anyCard)
    return;
  delete templates_;
  TemplatePanelOptions o;
  o.metrics = kStyle5TemplateRow;
  o.itemHeight = 218;
  o.tabRowHeight = 58;
  if (anyCard) o.leadingCard = [this]() -> QWidget* { return new Style5AnyImageCard(page_, logic_); };
  AiToolStyle5Logic* l = &logic_;
  o.onClassTab = [l](int tab) {
    haptic();
    l->selectClass(tab);
  };
  o.onTemplate = [l](const PlayTemplate& t) {
    haptic();
    l->selectTemplate(t);
  };
  o.onMore = [this] { openTemplateSheet(); };
  templates_ = new TemplatePanel(s.choice, s.templateScroll, o, this);
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  templates_->show();
  builtGroups_ = s.choice.tabs.get();
  builtGroupCount_ = s.choice.groups.size();
  builtAnyCard_ = anyCard;
}

Task<> Style5CreationPanel::openTemplateSheet() {
  AiToolStyle5State& s = logic_.state;
  unfocusPrompt();
  TemplateSheetArgs args;
  args.titles = s.choice.classTitles();
  args.tabs = s.choice.tabs;
  args.groups = s.choice.groups;
  args.cardSize = QSizeF(168, 218);
  args.selectedClassId = &s.choice.selectedClassId;
  args.selectedTemplateId = &s.choice.selectedTemplateId;
  // The callbacks hold the logic weakly, so a sheet that is still open does not keep it alive, and
  // a tap after it has gone does nothing.
  std::weak_ptr<Logic> weak = logic_.guard();
  args.onClass = [weak](int tab) {
    if (auto me = std::static_pointer_cast<AiToolStyle5Logic>(weak.lock())) me->selectClass(tab);
  };
  args.onTemplate = [weak](const PlayTemplate& t) {
    auto me = std::static_pointer_cast<AiToolStyle5Logic>(weak.lock());
    if (!me) return;
    haptic();
    me->selectTemplate(t);
    // Moves the panel's own row to the template picked in the sheet, which may lie outside the
    // part in view.
    me->scrollToSelectedTemplate();
  };
  const AppState& app = AppLogic::ensureRegistered()->state;
  args.wideLayout = app.isWideLayout;
  args.sideWidth = app.contentLeftInset;
  // The leading :: selects the free function; without it the name would resolve to this member.
  co_await ::openTemplateSheet(std::move(args));
}

void Style5CreationPanel::render() {
  const AiToolStyle5State& s = logic_.state;
  // No groups means still loading. With groups, the content appears only if one of them carries
  // the selected class id; an empty or unmatched id shows neither spinner nor content.
  Content next = Content::loading;
  if (!s.choice.groups.isEmpty()) {
    const QString id = s.choice.selectedClassId.get();
    const bool shown = !id.isEmpty() && std::any_of(s.choice.groups.begin(), s.choice.groups.end(), [&](const PlayTemplateGroup& g) {
      return g.klass && g.klass->class_id == id;
    });
    next = shown ? Content::panel : Content::empty;
  }
  content_ = next;
  spinner_->setVisible(content_ == Content::loading);
  // The row must exist before its visibility is set and before place() asks for its height, so
  // building comes first.
  if (content_ == Content::panel) buildTemplates();
  if (templates_) templates_->setVisible(content_ == Content::panel);
  prompt_->setVisible(content_ == Content::panel);
  credits_->setVisible(content_ == Content::panel);
  if (content_ == Content::panel) prompt_->render();
  renderCredits();
  place();
}

void Style5CreationPanel::renderCredits() {
  const AiToolStyle5State& s = logic_.state;
  QFont f = credits_->font();
  f.setPixelSize(std::max(1, int(sp(24))));
  credits_->setFont(f);
  const QString balance = AppLogic::ensureRegistered()->state.accountInfo.get().credits;
  // While the cost is not known the line stays blank, so the default configuration is not shown as
  // if it were a price.
  credits_->setText(s.costKnown ? style5CreditsText(s.creditsConfig, balance) : QString());
}

void Style5CreationPanel::place() {
  const int side = suRounded(kStyle5PanelSpinner);
  spinner_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
  // Stacks from the top. At one pixel per unit, with a template row of 296, the row starts at 25,
  // the prompt at 25 + 296 + 30 = 351, and the credits at 351 + 478 + 8 = 837, ending at 877.
  int y = suRounded(kStyle5PanelTabsGap);
  if (templates_) {
    const int h = templates_->sizeHint().height();
    templates_->setGeometry(0, y, width(), h);
    y += h;
  }
  y += suRounded(kStyle5PanelPromptGap);
  const int m = suRounded(kStyle5PanelPromptMargin);
  const int promptH = suRounded(kStyle5PanelPromptHeight);
  prompt_->setGeometry(m, y, std::max(0, width() - 2 * m), promptH);
  y += promptH + suRounded(kStyle5PanelCreditsGap);
  credits_->setGeometry(0, y, width(), suRounded(kStyle5PanelCreditsHeight));
}

void Style5CreationPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = su(kStyle5PanelRadius);
  // A faint shadow above the panel.
  QLinearGradient shade(0, 0, 0, su(12));
  shade.setColorAt(0, QColor(0, 0, 0, 0));
  shade.setColorAt(1, QColor(0, 0, 0, 18));
  QPainterPath body;
  // The shape reaches one radius below the widget, so its lower corners are clipped away and only
  // the top ones look round.
  body.addRoundedRect(QRectF(0, 0, width(), height() + r), r, r);
  p.fillPath(body.translated(0, -su(3)), shade);
  // Painted after the shade, so the surface covers it except where the shifted shape sticks out.
  p.fillPath(body, colorSurface());
}

void Style5CreationPanel::resizeEvent(QResizeEvent*) { place(); }
