/*
 * Draws the parts around a chat's messages: example questions in two layouts, the activity banner
 * and the button that scrolls to the end. A tap on an example row in either layout runs
 * sendExampleQuestion, which puts the row's picture into the chat's state and submits its text.
 * The question widgets read the state once, in their constructors, so later changes need new
 * widgets; the banner and the button observe the state and follow it.
 */
#include "app/features/chat/chat_heads.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/hex_color.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/units.h"
#include "app/features/chat/chat_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/profile.h"
#include "app/state/app_state.h"
#include "app/widgets/controls/themed_picture_button.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/net_image_view.h"

namespace {

constexpr ColorPair kExampleCard{argb(0xFFEEF3F7), argb(0xFF2C2C2C)};
constexpr ColorPair kListRow{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kGroupRow{argb(0xFFFFFFFF), argb(0xFF3D3D3D)};
constexpr ColorPair kBannerPage{argb(0xFFF5F5F7), argb(0xFF1E1E1E)};
constexpr ColorPair kScrollButton{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr QColor kGreenGlow = argb(0xFF07C99C);
constexpr QColor kBlueGlow = argb(0xFF2DA6FD);
constexpr QColor kHighlighter = argb(0xFF1973F9);
// Out of 255, so about 30 percent: the page colour painted beneath the band shows through.
constexpr int kBandAlpha = 76;
constexpr double kQuestionText = 30;
constexpr double kArrowSide = 26;

// A rounded panel that runs `onTap` on a click.
class TapPanel : public RoundedPanel {
 public:
  TapPanel(ColorPair colour, std::function<void()> onTap, QWidget* parent = nullptr)
      : RoundedPanel(colour, su(20), false, parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    RoundedPanel::mouseReleaseEvent(e);
  }

 private:
  std::function<void()> onTap_;
};

// Tinted when it paints, so it follows a theme switch; a click on it is the row's.
QWidget* arrowPicture(QWidget* parent) {
  auto* arrow = new ThemedPictureButton(QStringLiteral("chat_arrow_right"), chatMarkGrey, parent);
  arrow->setObjectName(QStringLiteral("chat_question_arrow"));
  arrow->setFixedSize(suPx(kArrowSide), suPx(kArrowSide));
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  return arrow;
}

ThemedText* questionText(const QString& text, QWidget* parent) {
  auto* t = new ThemedText(text, colorBodyText, sp(kQuestionText), QFont::Normal, parent);
  t->setAlignment(Qt::AlignLeft);
  t->setMaxLines(2);
  return t;
}

// The card behind the examples: a rounded panel with a green glow past its top right and a
// blue one past its bottom left.
class ExampleCard : public QWidget {
 public:
  explicit ExampleCard(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), su(20), su(20));
    p.setClipPath(clip);
    p.fillRect(rect(), pickThemeColor(kExampleCard));
    // Taken from the window and not the card, so the glows keep their size on low and tall cards
    // alike: 270 in a window 750 wide. The same number serves as the gradient's radius.
    const QWidget* w = window();
    const double side = 0.36 * (w ? w->width() : width());
    auto glow = [&](QPointF centre, QColor colour) {
      QRadialGradient g(centre, side);
      colour.setAlphaF(0.2);
      g.setColorAt(0, colour);
      QColor clear = colour;
      clear.setAlpha(0);
      g.setColorAt(1, clear);
      // Beyond the radius the gradient goes on with its last, fully clear colour, so filling the
      // whole card leaves the rest as it was.
      p.fillRect(rect(), g);
    };
    // The centre is that of a square with this side that reaches 92 units past the right edge and
    // 95 above the top. At one pixel per unit, a side of 270 and a card 690 wide, it falls on
    // (647, 40), just inside the corner.
    glow(QPointF(width() + su(92) - side / 2, -su(95) + side / 2), kGreenGlow);
    glow(QPointF(-su(92) + side / 2, height() + su(38) - side / 2), kBlueGlow);
  }
};

// The group title over its highlighter bar.
class GroupTitle : public QWidget {
 public:
  GroupTitle(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setFixedHeight(suPx(43));
    font_ = font();
    font_.setPixelSize(std::max(1, int(std::lround(sp(34)))));
    font_.setWeight(QFont::DemiBold);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int textWidth = std::min(width(), QFontMetrics(font_).horizontalAdvance(text_));
    QLinearGradient g(0, 0, textWidth, 0);
    g.setColorAt(0, kHighlighter);
    QColor clear = kHighlighter;
    clear.setAlpha(0);
    g.setColorAt(1, clear);
    const double bar = su(10);
    // Drawn before the text, so the title stands on the bar. In a height of 43 the bar fills the
    // lowest 10, from 33 down, and is no wider than the text or the widget.
    p.fillRect(QRectF(0, height() - bar, textWidth, bar), g);
    p.setFont(font_);
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
  QFont font_;
};

// Gives one widget margins of its own, which the column's shared spacing cannot do. The row is
// owned by the parent layout; the caller just adds the widget to it.
QHBoxLayout* marginRow(QBoxLayout* parent, double left, double top, double right, double bottom) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(suRounded(left), suRounded(top), suRounded(right), suRounded(bottom));
  row->setSpacing(0);
  parent->addLayout(row);
  return row;
}

}  // namespace

// The arguments come by value because the click handlers drop the task and return at once;
// references could be left dangling while the coroutine waits for submit.
Task<> sendExampleQuestion(std::shared_ptr<ChatLogic> logic, ExampleQuestion question, std::function<void()> unfocus) {
  if (!logic) co_return;
  const QString text = question.question.isEmpty() ? question.show_question : question.question;
  // Changed on a copy and assigned back whole, so the other fields of the pick are kept. An
  // example without a picture also clears an earlier one, and imageStatus is set to match before
  // submit is called.
  PickedImage picked = logic->state.pickedImage.get();
  picked.image = question.image;
  logic->state.pickedImage = picked;
  logic->state.imageStatus = question.image.isEmpty() ? ChatImageStatus::none : ChatImageStatus::uploaded;
  logic->update();
  // Held rather than awaited on the spot, so that the focus is dropped without waiting for the
  // sending to end.
  Task<> sent = logic->submit(text);
  if (unfocus) unfocus();
  co_await sent;
}

// Runs the questions of all groups together in one card under the prompt; the group names are not
// shown. With neither prompt nor questions the widget takes a height of 0 and has no rows.
ExampleQuestionList::ExampleQuestionList(std::shared_ptr<ChatLogic> logic, std::function<void()> unfocus,
                                         QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  const ChatState& s = logic->state;
  const QString prompt = s.bot ? s.bot->show_prompt : QString();
  QList<ExampleQuestion> questions;
  for (const QuestionGroup& g : s.exampleGroups) questions << g.questions;
  empty_ = prompt.isEmpty() && questions.isEmpty();
  if (empty_) {
    setFixedHeight(0);
    return;
  }
  outer->setContentsMargins(suRounded(30), 0, suRounded(30), suRounded(30));
  auto* card = new ExampleCard(this);
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, suRounded(20), 0, suRounded(40));
  column->setSpacing(0);
  if (!prompt.isEmpty()) {
    auto* t = new ThemedText(prompt, colorBodyText, sp(30), QFont::Normal, card);
    t->setAlignment(Qt::AlignLeft);
    t->setObjectName(QStringLiteral("chat_show_prompt"));
    marginRow(column, 40, 20, 40, 10)->addWidget(t, 1);
  }
  for (const ExampleQuestion& q : questions) {
    // The handler copies the question and the logic: the row outlives this loop and its local
    // list, and it keeps the logic alive as long as it exists.
    auto* panel = new TapPanel(kListRow, [logic, q, unfocus] { sendExampleQuestion(logic, q, unfocus); }, card);
    auto* line = new QHBoxLayout(panel);
    line->setContentsMargins(suRounded(20), suRounded(20), suRounded(15), suRounded(20));
    line->addWidget(questionText(q.show_question, panel), 1, Qt::AlignVCenter);
    line->addWidget(arrowPicture(panel), 0, Qt::AlignVCenter);
    marginRow(column, 40, 20, 40, 0)->addWidget(panel, 1);
    rows_ << panel;
  }
}

ExampleQuestionGroups::ExampleQuestionGroups(std::shared_ptr<ChatLogic> logic, std::function<void()> unfocus,
                                             QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  const ChatState& s = logic->state;
  empty_ = !s.isMain || s.exampleGroups.isEmpty();
  if (empty_) {
    setFixedHeight(0);
    return;
  }
  outer->addSpacing(suRounded(20));
  for (const QuestionGroup& g : s.exampleGroups) {
    auto* card = new ExampleCard(this);
    auto* wrap = marginRow(outer, 30, 0, 30, 30);
    wrap->addWidget(card, 1);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, suRounded(30), 0, suRounded(30));
    column->setSpacing(0);
    marginRow(column, 30, 10, 30, 10)->addWidget(new GroupTitle(g.name, card), 1);
    titles_ << g.name;
    for (const ExampleQuestion& q : g.questions) {
      auto* panel = new TapPanel(kGroupRow, [logic, q, unfocus] { sendExampleQuestion(logic, q, unfocus); }, card);
      panel->setFixedHeight(suPx(104));
      auto* line = new QHBoxLayout(panel);
      line->setContentsMargins(suRounded(20), 0, suRounded(15), 0);
      line->setSpacing(0);
      line->addWidget(questionText(q.show_question, panel), 1, Qt::AlignVCenter);
      // The picture brings its own gaps, 40 units before it and 24 after; without one the text
      // takes that width through its stretch.
      if (!q.image.isEmpty()) {
        line->addSpacing(suRounded(40));
        auto* picture = new NetImageView(q.image, {.fit = BoxFit::cover, .radius = su(8)}, panel);
        picture->setFixedSize(suPx(70), suPx(70));
        picture->setObjectName(QStringLiteral("chat_example_image"));
        line->addWidget(picture, 0, Qt::AlignVCenter);
        line->addSpacing(suRounded(24));
      }
      line->addWidget(arrowPicture(panel), 0, Qt::AlignVCenter);
      marginRow(column, 30, 20, 30, 0)->addWidget(panel, 1);
      rows_ << panel;
    }
  }
}

// ---- The banner

namespace {

class BannerText : public QWidget {
 public:
  BannerText(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    text_ = new ThemedText(QString(), colorBodyText, sp(28), QFont::Normal, this);
    text_->setObjectName(QStringLiteral("activity_banner_text"));
    text_->setAlignment(Qt::AlignLeft);
    text_->setMaxLines(2);
    text_->setLineHeight(1.3);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(text_, 0, Qt::AlignVCenter);
  }
  ThemedText* text() const { return text_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The base class is not called: its default ignores the event, which would then travel on to
    // the parent widget.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
  ThemedText* text_;
};

class BannerClose : public QWidget {
 public:
  BannerClose(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suPx(80), suPx(80));
  }
  std::optional<QColor> colour;  // the profile's text colour; else the body text's, at paint

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int side = suPx(40);
    const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
    p.drawPixmap(box, builtinPicture(QString::fromLatin1(picture::close), box.size(), colour.value_or(pickThemeColor(colorBodyText))));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// The bar keeps a reference to the app state, which must therefore outlive it. The closing render
// shows what the state already holds before the first change.
ActivityBannerBar::ActivityBannerBar(AppState& app, QWidget* parent) : QWidget(parent), app_(app) {
  text_ = new BannerText([this] { openActivityBannerPage(); }, this);
  close_ = new BannerClose([this] { closeActivityBanner(); }, this);
  close_->setObjectName(QStringLiteral("activity_banner_close"));
  app_.bannerVisible.observe(this, [this] { render(); });
  app_.activityBanner.observe(this, [this] { render(); });
  render();
}

QSize ActivityBannerBar::sizeHint() const { return {suPx(600), suPx(kHeight)}; }

std::optional<QColor> ActivityBannerBar::bandColor() const {
  std::optional<QColor> c = tryHexToColor(app_.activityBanner.get().background_color);
  if (c) c->setAlpha(kBandAlpha);
  return c;
}

void ActivityBannerBar::render() {
  const ActivityBanner& b = app_.activityBanner.get();
  auto* text = static_cast<BannerText*>(text_);
  text->text()->setText(b.text);
  const std::optional<QColor> colour = tryHexToColor(b.text_color);
  // Without the profile's colour, the body text's pair: picked at paint, so it follows a switch.
  text->text()->setColor(colour ? ColorPair{*colour, *colour} : colorBodyText);
  static_cast<BannerClose*>(close_)->colour = colour;
  setVisible(app_.bannerVisible.get());
  // Repaints the band and, with it, the cross on top, whose colour field asks for no repaint
  // itself.
  update();
}

void ActivityBannerBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int closeSide = close_->width();
  const int right = suRounded(28);
  // At one pixel per unit a bar 690 wide puts the cross at 690 - 28 - 80 = 582 and leaves the text
  // 546 from its start at 36; in a very narrow bar the text gets 0.
  close_->move(width() - right - closeSide, (height() - closeSide) / 2);
  text_->setGeometry(suRounded(36), 0, std::max(0, close_->x() - suRounded(36)), height());
}

void ActivityBannerBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kBannerPage));
  if (const std::optional<QColor> band = bandColor()) p.fillRect(rect(), *band);
}

void ActivityBannerBar::openActivityBannerPage() {
  const QString url = app_.activityBanner.get().url;
  if (!openProfileLink(url)) log("ActivityBannerBar not a web address, nothing opens");
}

void ActivityBannerBar::closeActivityBanner() {
  // Wall-clock time, so the stored moment still has a meaning after a restart. The bar disappears
  // through the bannerVisible observer, which runs render.
  prefs().setInt(QString::fromLatin1(kActivityRevelCloseTimeKey), appClock().wallMs());
  app_.bannerVisible.set(false);
}

// ---- The scroll button

ScrollToEndButton::ScrollToEndButton(std::shared_ptr<ChatLogic> logic, QWidget* parent)
    : QWidget(parent), logic_(std::move(logic)), slide_(std::make_unique<AnimationController>(kSlideMs)) {
  setFixedSize(suPx(kSide) + 2 * suPx(10), suPx(kSide) + 2 * suPx(10));
  setCursor(Qt::PointingHandCursor);
  slide_->setCurve(Curve::linear());
  slide_->setValue(logic_->state.farFromEnd.get() ? 1 : 0);
  slide_->onValue(this, [this] { place(); });
  logic_->state.farFromEnd.observe(this, [this] {
    if (logic_->state.farFromEnd.get()) slide_->forward();
    else slide_->reverse();
  });
  if (parent) parent->installEventFilter(this);
  place();
}

// Defaulted here, where AnimationController is a complete type, because unique_ptr must be able to
// delete it.
ScrollToEndButton::~ScrollToEndButton() = default;

// Blends from the hidden gap to the shown gap above the strip. With gaps of, say, -80 and 20 and a
// strip 100 high, value 0 gives -80, 0.5 gives 20 and 1 gives 120; at 0 the strip's height has no
// effect.
double ScrollToEndButton::bottomGap() const {
  const double strip = strip_ && !strip_->isHidden() ? strip_->height() : 0;
  return su(kHiddenGap) + (strip + su(kShownGap) - su(kHiddenGap)) * slide_->curvedValue();
}

void ScrollToEndButton::restAbove(QWidget* strip) {
  if (strip_) strip_->removeEventFilter(this);
  strip_ = strip;
  if (strip_) strip_->installEventFilter(this);
  place();
}

void ScrollToEndButton::place() {
  QWidget* p = parentWidget();
  if (!p) return;
  // The shadow's room lies around the circle.
  const int pad = suPx(10);
  const int bottom = int(std::lround(p->height() - bottomGap()));
  // bottom is where the circle ends, and the widget reaches one pad further for the shadow. With a
  // height of 100, a pad of 10 and bottom at 880, the widget's top is at 790.
  move((p->width() - width()) / 2, bottom - (height() - pad));
  // stackUnder works between siblings alone. Below the strip the button slides out from behind it;
  // otherwise it goes on top.
  if (strip_ && strip_->parentWidget() == p) stackUnder(strip_);
  else raise();
}

bool ScrollToEndButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  const QEvent::Type t = event->type();
  // The ToParent events come when the strip itself is shown or hidden, even in an invisible
  // parent, which matches the isHidden test in bottomGap.
  if (watched == strip_ && (t == QEvent::ShowToParent || t == QEvent::HideToParent || t == QEvent::Resize)) place();
  return QWidget::eventFilter(watched, event);
}

void ScrollToEndButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int pad = suPx(10);
  const QRectF circle(pad, pad, width() - 2 * pad, height() - 2 * pad);
  // A faint shadow: black at 16/255 fading out over the blur.
  QRadialGradient shade(circle.center(), circle.width() / 2 + pad);
  // The stop lies on the circle's edge: a radius of 40 and a pad of 10 give 40 / 50 = 0.8. The
  // even grey inside it is covered by the circle drawn next.
  shade.setColorAt(circle.width() / 2 / (circle.width() / 2 + pad), QColor(0, 0, 0, 16));
  shade.setColorAt(1, QColor(0, 0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawEllipse(circle.adjusted(-pad, -pad, pad, pad));
  p.setBrush(pickThemeColor(kScrollButton));
  p.drawEllipse(circle);
  const int side = suPx(36);
  const QRect arrow(int(circle.center().x()) - side / 2, int(circle.center().y()) - side / 2, side, side);
  p.drawPixmap(arrow, builtinPicture(QStringLiteral("chat_scroll_end"), arrow.size(), pickThemeColor(colorBodyText)));
}

void ScrollToEndButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  haptic();
  // The button does not hide itself; it slides away when farFromEnd turns false.
  logic_->scrollToLast(true);
}
