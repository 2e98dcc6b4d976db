/*
 * Shows a voice call and starts its clean-up when the page is disposed of; the call's state lives
 * in the controller that the constructor registers. The widgets are built once, then observers of
 * that state call the render functions, which read it afresh. The transcript is thrown away and
 * rebuilt each time it is rendered, the logo when talking flips. Outer positions are worked out by
 * hand in layoutBody. The hang-up button merely goes back in the router.
 */
#include "app/features/chat/call_ai_page.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/markdown/markup_cleaner.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/call_ai_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/widgets/effects/pulse_rings.h"

namespace {

// The page is dark whatever the theme.
constexpr QColor kCallBackground = argb(0xFF101218);
constexpr QColor kCallText = argb(0xFFFFFFFF);
constexpr QColor kCallRing = argb(0x33FFFFFF);
constexpr QColor kHangUpRed = argb(0xFFF04438);
constexpr double kLogoUnits = 180;
// layoutBody reserves this much room even in silence: a logo 180 pixels wide gets a box of 270, so
// the name below does not jump when the rings come and go.
constexpr double kRippleFactor = 1.5;
constexpr double kHangUpUnits = 128;
constexpr int kWaitingDotsMs = 1200;

QFont callFont(double units, bool bold = false) {
  QFont f = QApplication::font();
  f.setPixelSize(std::max(1, int(std::lround(sp(units)))));
  f.setBold(bold);
  return f;
}

QLabel* callLabel(QWidget* parent, double units, const QColor& colour, bool bold = false) {
  auto* label = new QLabel(parent);
  label->setFont(callFont(units, bold));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The logo clipped to a circle.
class CallLogo : public QWidget {
 public:
  explicit CallLogo(int side, QWidget* parent = nullptr) : QWidget(parent), side_(side) { setFixedSize(side, side); }
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.setClipPath(circle);
    p.drawPixmap(rect(), builtinPicture(QString::fromLatin1(picture::logo), size()));
  }

 private:
  int side_;
};

// Three dots that light up in turn while the question waits for its answer.
class CallWaitingDots : public QWidget {
 public:
  explicit CallWaitingDots(QWidget* parent = nullptr) : QWidget(parent), turn_(kWaitingDotsMs) {
    setFixedSize(suPx(60), suPx(24));
    turn_.onValue(this, [this] { update(); });
    turn_.repeat(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The run is split into thirds: value 0.5 gives int(1.5) = 1, the middle dot. At exactly 1 the
    // product is 3, and the min keeps the last dot lit.
    const int lit = std::min(2, int(turn_.value() * 3));
    const double r = su(5);
    for (int i = 0; i < 3; ++i) {
      QColor c = kCallText;
      c.setAlphaF(i == lit ? 1.0 : 0.35);
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(r + i * su(20), height() / 2.0), r, r);
    }
  }

 private:
  AnimationController turn_;
};

// The round red hang-up button.
class CallHangUpButton : public QAbstractButton {
 public:
  explicit CallHangUpButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setFixedSize(suPx(kHangUpUnits), suPx(kHangUpUnits));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? kHangUpRed.darker(120) : kHangUpRed);
    p.drawEllipse(QRectF(rect()));
    const int icon = int(width() * 0.55);
    const QRect box((width() - icon) / 2, (height() - icon) / 2, icon, icon);
    p.drawPixmap(box, builtinPicture(QStringLiteral("call_hangup"), box.size(), kCallText));
  }
};

// The transcript's top and bottom edges fade into the page.
class CallFadeEdges : public QWidget {
 public:
  explicit CallFadeEdges(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    QColor clear = kCallBackground;
    clear.setAlpha(0);
    g.setColorAt(0, kCallBackground);
    g.setColorAt(0.1, clear);
    g.setColorAt(0.9, clear);
    g.setColorAt(1, kCallBackground);
    p.fillRect(rect(), g);
  }
};

}  // namespace

// The order matters: buildUi reads the controller's state, so the controller comes first, and the
// observers touch widgets that buildUi makes, so they follow it. What the start hook changed
// before they were attached is picked up by the two render calls at the end.
CallAIPage::CallAIPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  // Registered by hand: the controller leaves the registry once its own clean-up is done. A
  // call still cleaning up must not be taken over by the new page.
  if (registry().isRegistered<CallAILogic>()) registry().remove<CallAILogic>();
  logic_ = registry().put<CallAILogic>(std::make_shared<CallAILogic>());
  buildUi();
  // spokenText is a plain field without an observer, so a change to it reaches the screen through
  // the controller's update or when one of the observed values changes.
  logic_->onUpdate(this, [this] { renderConversation(); });
  CallAIState& s = logic_->state;
  s.callDuration.observe(this, [this] { status_->setText(logic_->state.callDuration.get()); });
  s.ringing.observe(this, [this] { renderCalling(); });
  s.talking.observe(this, [this] { renderLogo(); });
  s.recognizing.observe(this, [this] { renderConversation(); });
  s.dialogue.observe(this, [this] { renderConversation(); });
  renderCalling();
  renderLogo();
}

// Disposing here keeps the virtual onDispose reaching this class; from the base destructor the
// override would no longer be called and closeCall would be missed.
CallAIPage::~CallAIPage() { dispose(); }

void CallAIPage::buildUi() {
  setAutoFillBackground(false);
  status_ = callLabel(this, 28, kCallText);
  status_->setText(logic_->state.callDuration.get());

  logoBox_ = new QWidget(this);
  logoBox_->setAttribute(Qt::WA_TranslucentBackground);
  name_ = callLabel(this, 40, kCallText, true);
  name_->setText(QStringLiteral("Tavrin"));

  middle_ = new QWidget(this);
  calling_ = callLabel(middle_, 30, kCallText);
  calling_->setText(tr_("call_chat_calling"));
  scroll_ = new QScrollArea(middle_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll_->viewport()->setAutoFillBackground(false);
  list_ = new QWidget;
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(suPx(48), suPx(80), suPx(48), suPx(80));
  rows_->setSpacing(suPx(28));
  // This stretch stays item 0 for the page's life: it pushes a short transcript to the bottom, and
  // renderConversation counts on it when it clears and inserts from index 1.
  rows_->addStretch(1);
  scroll_->setWidget(list_);
  list_->setAutoFillBackground(false);  // setWidget turns it on
  fade_ = new CallFadeEdges(middle_);

  hangUp_ = new CallHangUpButton(this);
  connect(hangUp_, &QAbstractButton::clicked, this, [this] { hangUp(); });
  hangUpLabel_ = callLabel(this, 26, kCallText);
}

// The ringing text and the transcript share one place. The conversation is rendered last because
// it is kept empty while ringing and has to be filled when ringing ends.
void CallAIPage::renderCalling() {
  const bool ringing = logic_->state.ringing.get();
  calling_->setVisible(ringing);
  scroll_->setVisible(!ringing);
  hangUpLabel_->setText(tr_(ringing ? "call_chat_hangup" : "call_chat_hangup_stop"));
  renderConversation();
}

void CallAIPage::renderLogo() {
  const int side = suPx(kLogoUnits);
  const bool talking = logic_->state.talking.get();
  // Rings that already match talking leave nothing to do. The test of logo_ lets the first call
  // through: with talking false and no rings yet, the two would seem to agree.
  if (talking == (rings_ != nullptr) && logo_) return;
  // A widget holds a single layout, so the old one must go before the new one is made; deleting it
  // leaves its widgets alive, and they are removed next.
  delete logoBox_->layout();
  for (QWidget* w : logoBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    w->hide();
    w->deleteLater();
  }
  rings_ = nullptr;
  auto* box = new QHBoxLayout(logoBox_);
  box->setContentsMargins(0, 0, 0, 0);
  logo_ = new CallLogo(side);
  if (talking) {
    rings_ = new PulseRings(logo_, side, side * kRippleFactor, kCallRing);
    box->addWidget(rings_, 0, Qt::AlignCenter);
  } else {
    box->addWidget(logo_, 0, Qt::AlignCenter);
  }
  layoutBody();
}

void CallAIPage::renderConversation() {
  shown_.clear();
  waiting_.clear();
  // takeAt gives up the layout item without deleting the widget in it, so both are freed by hand.
  while (rows_->count() > 1) {
    QLayoutItem* item = rows_->takeAt(1);
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const CallAIState& s = logic_->state;
  if (s.ringing.get()) return;
  const QList<std::shared_ptr<ChatSession>>& dialogue = s.dialogue.get();
  for (int i = 0; i < dialogue.size(); ++i) {
    const std::shared_ptr<ChatSession>& entry = dialogue.at(i);
    if (!entry || entry->msg_List.isEmpty()) continue;
    const ChatMessage& first = entry->msg_List.first();
    const bool user = entry->type == QLatin1String("user");
    // While the newest answer is marked with speek 1, the transcript shows the part in spokenText;
    // older answers and the user's entries show their whole message.
    const QString stored = !user && i == 0 && first.speek == 1 ? s.spokenText : first.msg;
    // Answers arrive as markdown; the transcript shows what is heard, entities read out.
    const QString text =
        user ? stored : QTextDocumentFragment::fromHtml(MarkupCleaner::plainText(stored)).toPlainText();
    const bool waiting = user && s.recognizing.get() && first.id < 0;
    shown_ << text;
    waiting_ << waiting;
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(suPx(12));
    QLabel* label = callLabel(row, 30, user ? kCallText : captionGreyColor);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    line->addStretch(1);
    line->addWidget(label, 0);
    if (waiting) line->addWidget(new CallWaitingDots(row), 0, Qt::AlignVCenter);
    line->addStretch(1);
    // Newest at the bottom: index 0 goes last.
    rows_->insertWidget(1, row);
  }
  QScrollBar* bar = scroll_->verticalScrollBar();
  // The bar's maximum changes once the new rows are laid out, so the jump is queued; done right
  // here it would use the old maximum. With the bar as context, the call is dropped if the bar is
  // deleted first.
  QMetaObject::invokeMethod(bar, [bar] { bar->setValue(bar->maximum()); }, Qt::QueuedConnection);
}

QStringList CallAIPage::shownEntries() const { return shown_; }

QList<bool> CallAIPage::shownWaiting() const { return waiting_; }

void CallAIPage::hangUp() {
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  if (Router* r = installedRouter(); r && !isDisposed()) r->back();
}

void CallAIPage::onDispose() {
  // The task is not awaited, so the clean-up can still be running after the page is gone. That is
  // why the constructor removes a controller it finds still registered.
  if (logic_) logic_->closeCall();
}

// The upper parts are stacked from the top, the button and its label from the bottom, and the
// middle takes what is left. At one pixel per unit and a height of 1334, the middle runs from 520
// to 978 and the button starts 40 below it, at 1018.
void CallAIPage::layoutBody() {
  const int w = width();
  const int h = height();
  int y = suPx(60);
  status_->setGeometry(0, y, w, suPx(44));
  y += suPx(44) + suPx(60);
  const int logoSide = int(std::ceil(suPx(kLogoUnits) * kRippleFactor));
  logoBox_->setGeometry((w - logoSide) / 2, y, logoSide, logoSide);
  y += logoSide + suPx(10);
  name_->setGeometry(0, y, w, suPx(56));
  y += suPx(56) + suPx(20);
  const int buttonTop = h - suPx(120) - suPx(48) - suPx(kHangUpUnits) - suPx(20);
  hangUp_->move((w - hangUp_->width()) / 2, buttonTop);
  hangUpLabel_->setGeometry(0, buttonTop + hangUp_->height() + suPx(20), w, suPx(48));
  middle_->setGeometry(0, y, w, std::max(0, buttonTop - suPx(40) - y));
  calling_->setGeometry(middle_->rect());
  scroll_->setGeometry(middle_->rect());
  fade_->setGeometry(middle_->rect());
  fade_->raise();
}

void CallAIPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}

void CallAIPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kCallBackground);
}

void installCallAIPage() {
  setRoutePage(QStringLiteral("/callAI"), [](const RouteArgs& args) -> Page* { return new CallAIPage(args); });
}

namespace {

// The shell cannot name the call page, so it gives its route when the library loads.
const bool kCallAIPageInstalled = [] {
  // Runs during static initialisation, possibly before there is a QApplication, so it hands over a
  // factory and creates no widget; the page is made when the route asks for it.
  installCallAIPage();
  return true;
}();

}  // namespace
