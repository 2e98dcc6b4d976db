#include "app/core/overlay_host.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/press_settle.h"
#include "app/core/text_cut.h"
#include "app/core/units.h"

// ---- One overlay

struct OverlayEntry : std::enable_shared_from_this<OverlayEntry> {
  quint64 seq = 0;
  OverlayOptions options;
  QPointer<OverlayHost> host;
  QPointer<QWidget> backdrop;
  QPointer<QWidget> holder;
  QPointer<QWidget> content;
  QPointer<QWidget> previousFocus;
  QPointer<QGraphicsOpacityEffect> effect;
  bool closing = false;
  bool removed = false;
  QVariant result;
  QList<Completer<QVariant>> waiters;
  AnimationController fade;
  Lifetime lifetime;  // its timers and listeners

  double opacity() const { return fade.value(); }
  void close(const QVariant& result = {}, bool animate = true);
  void relayout() {
    if (host) host->layout(*this);
  }
  void completeWaiters() {
    auto waiting = std::move(waiters);
    waiters.clear();
    for (auto& w : waiting) w.complete(result);
  }
};

namespace {

const QString& emptyText() {
  static const QString text;
  return text;
}

// The fade: the mask's alpha and the content's opacity follow the entry's fade value. The
// opacity effect goes once the content is fully shown (it renders through an extra buffer).
void applyOpacity(OverlayEntry& e) {
  if (!e.holder) return;
  const double v = std::clamp(e.opacity(), 0.0, 1.0);
  if (v >= 1 && !e.closing) {
    if (e.effect) e.holder->setGraphicsEffect(nullptr);  // deletes it
  } else {
    if (!e.effect) {
      e.effect = new QGraphicsOpacityEffect(e.holder);
      e.holder->setGraphicsEffect(e.effect);
    }
    e.effect->setOpacity(v);
  }
  if (e.backdrop) e.backdrop->update();
}

// The full-window mask under an overlay's content.
class OverlayBackdrop final : public QWidget {
 public:
  OverlayBackdrop(QWidget* parent, std::weak_ptr<OverlayEntry> entry)
      : QWidget(parent), entry_(std::move(entry)) {
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    auto e = entry_.lock();
    if (!e) return;
    QColor c = e->options.maskColor;
    c.setAlphaF(c.alphaF() * std::clamp(e->opacity(), 0.0, 1.0));
    if (c.alpha() == 0) return;
    QPainter p(this);
    p.fillRect(rect(), c);
  }
  // Taps on the mask never reach the page below (tap-through masks take no events at all).
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    auto e = entry_.lock();
    if (e && e->options.closeOnMaskTap) e->close();
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }
  void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

 private:
  std::weak_ptr<OverlayEntry> entry_;
};

// Holds the content; follows the content's size hint.
class OverlayHolder final : public QWidget {
 public:
  OverlayHolder(QWidget* parent, std::weak_ptr<OverlayEntry> entry)
      : QWidget(parent), entry(std::move(entry)) {}
  std::weak_ptr<OverlayEntry> entry;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) {
      if (auto e = entry.lock()) e->relayout();
    }
    return QWidget::event(event);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

}  // namespace

void OverlayEntry::close(const QVariant& r, bool animate) {
  if (closing) return;
  if (host) {
    host->beginClose(shared_from_this(), r, animate);
  } else {
    closing = true;
    result = r;
    completeWaiters();
  }
}

// ---- Overlay handle

bool Overlay::isOpen() const { return entry_ && !entry_->closing; }

void Overlay::close(const QVariant& result, bool animate) const {
  if (entry_) entry_->close(result, animate);
}

Task<QVariant> Overlay::result() const {
  if (!entry_) return Task<QVariant>::ready(QVariant());
  if (entry_->closing) return Task<QVariant>::ready(entry_->result);
  Completer<QVariant> done;
  entry_->waiters.append(done);
  return done.task();
}

std::function<void()> Overlay::closer() const {
  std::weak_ptr<OverlayEntry> weak = entry_;
  return [weak] {
    if (auto e = weak.lock()) e->close();
  };
}

QWidget* Overlay::content() const { return entry_ ? entry_->content.data() : nullptr; }

const QString& Overlay::group() const { return entry_ ? entry_->options.group : emptyText(); }

OverlayLayer Overlay::layer() const { return entry_ ? entry_->options.layer : OverlayLayer::Dialog; }

OverlayOptions DialogOptions::toOverlay() const {
  OverlayOptions o;
  o.layer = OverlayLayer::Dialog;
  o.group = group;
  o.closeOthers = closeOthers;
  o.maskColor = maskColor;
  o.closeOnMaskTap = closeOnMaskTap;
  o.back = back;
  o.modal = true;
  o.alignment = alignment;
  o.fadeInMs = fadeMs;
  o.fadeOutMs = fadeMs;
  return o;
}

// ---- Host

namespace {
OverlayHost* g_host = nullptr;
constexpr const char* kHostName = "tavrin_overlay_host";
}  // namespace

OverlayHost* overlayHost() { return g_host; }

OverlayHost* OverlayHost::install(QWidget* window) {
  if (!window) return nullptr;
  if (auto* existing =
          window->findChild<QObject*>(QLatin1String(kHostName), Qt::FindDirectChildrenOnly))
    return static_cast<OverlayHost*>(existing);
  auto* host = new OverlayHost(window);
  if (!g_host) g_host = host;
  return host;
}

OverlayHost::OverlayHost(QWidget* window) : QObject(window), window_(window) {
  setObjectName(QLatin1String(kHostName));
  // Application-wide: Esc reaches the focus widget first, wherever it sits in the window.
  qApp->installEventFilter(this);
}

OverlayHost::~OverlayHost() {
  if (g_host == this) g_host = nullptr;
  auto entries = std::move(entries_);
  entries_.clear();
  for (const auto& e : entries) {
    e->host = nullptr;
    e->lifetime.release();
    if (!e->closing) {
      e->closing = true;
      if (e->options.modal) ModalTracker::instance().closed();
    }
    delete e->holder.data();
    delete e->backdrop.data();
  }
  // Awaiters resume last, with the host gone.
  for (const auto& e : entries) e->completeWaiters();
}

Overlay OverlayHost::open(QWidget* content, const OverlayOptions& options) {
  if (!content) return {};
  if (!window_) {
    delete content;
    return {};
  }
  auto e = std::make_shared<OverlayEntry>();
  e->seq = nextSeq_++;
  e->options = options;
  e->host = this;
  // The frame hears of the new dialog before the others close, so its count never passes 0.
  if (options.modal) ModalTracker::instance().shown();
  if (options.closeOthers) closeGroup(options.group);

  restacking_ = true;  // our own widgets joining the window need no restack
  auto* backdrop = new OverlayBackdrop(window_, e);
  auto* holder = new OverlayHolder(window_, e);
  restacking_ = false;
  e->backdrop = backdrop;
  e->holder = holder;
  e->content = content;
  if (options.tapThrough) backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (options.contentTapThrough) holder->setAttribute(Qt::WA_TransparentForMouseEvents);
  content->setParent(holder);
  content->move(0, 0);
  content->show();
  std::weak_ptr<OverlayEntry> weak = e;
  QObject::connect(content, &QObject::destroyed, holder, [weak] {
    if (auto entry = weak.lock()) entry->close();
  });
  entries_.append(e);

  e->fade.setDuration(std::max(0, options.fadeInMs));
  e->fade.setReverseDuration(std::max(1, options.fadeOutMs));
  e->fade.onValue(e->lifetime, [weak] {
    if (auto entry = weak.lock()) applyOpacity(*entry);
  });
  e->fade.onStatus(e->lifetime, [weak](AnimationStatus status) {
    auto entry = weak.lock();
    if (entry && entry->closing && status == AnimationStatus::dismissed && entry->host)
      entry->host->remove(entry);
  });

  layout(*e);
  restack();
  backdrop->show();
  holder->show();
  // The double of the press that opened it is not the dialog's (its mask would close it).
  if (!options.tapThrough) markPressesStale(backdrop);
  if (!options.contentTapThrough) markPressesStale(holder);
  if (!options.tapThrough && !options.contentTapThrough) {
    e->previousFocus = window_->focusWidget();
    holder->setFocusPolicy(Qt::StrongFocus);
    holder->setFocus(Qt::OtherFocusReason);
  }
  if (options.fadeInMs > 0) {
    applyOpacity(*e);  // in place from the first frame, only transparent
    e->fade.forward();
  } else {
    e->fade.setValue(1);
  }
  if (options.durationMs > 0) {
    appClock().after(options.durationMs, e->lifetime, [weak] {
      if (auto entry = weak.lock()) entry->close();
    });
  }
  return Overlay(e);
}

void OverlayHost::beginClose(const std::shared_ptr<OverlayEntry>& e, const QVariant& result,
                             bool animate) {
  if (e->closing) return;
  e->closing = true;
  e->result = result;
  if (e->options.modal) ModalTracker::instance().closed();
  // Taps during the fade-out go to what lies below, but not the double of the one that closed it.
  if (window_ && !(e->options.tapThrough && e->options.contentTapThrough)) markPressesStale(window_);
  if (e->backdrop) e->backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (e->holder) {
    e->holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget* focus = window_ ? window_->focusWidget() : nullptr;
    if (focus && (focus == e->holder || e->holder->isAncestorOf(focus))) {
      if (e->previousFocus)
        e->previousFocus->setFocus(Qt::OtherFocusReason);
      else
        focus->clearFocus();
    }
  }
  if (animate && e->options.fadeOutMs > 0 && e->opacity() > 0) {
    e->fade.reverse();
    if (e->fade.isDismissed()) remove(e);
  } else {
    remove(e);
  }
  e->completeWaiters();  // last: the awaiter may open or close overlays at once
}

void OverlayHost::remove(const std::shared_ptr<OverlayEntry>& e) {
  if (e->removed) return;
  e->removed = true;
  e->lifetime.release();
  for (QWidget* w : {e->holder.data(), e->backdrop.data()}) {
    if (!w) continue;
    w->hide();
    w->deleteLater();  // may be running inside the content's own click handler
  }
  entries_.removeAll(e);
}

void OverlayHost::closeGroup(const QString& group) {
  const auto entries = entries_;
  for (const auto& e : entries)
    if (!e->closing && e->options.group == group) beginClose(e, {});
}

void OverlayHost::closeAll() {
  const auto entries = entries_;
  for (const auto& e : entries)
    if (!e->closing) beginClose(e, {});
}

QList<std::shared_ptr<OverlayEntry>> OverlayHost::sorted() const {
  auto list = entries_;
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    if (a->options.layer != b->options.layer) return a->options.layer < b->options.layer;
    return a->seq < b->seq;
  });
  return list;
}

QList<Overlay> OverlayHost::openOverlays() const {
  QList<Overlay> out;
  for (const auto& e : sorted())
    if (!e->closing) out.append(Overlay(e));
  return out;
}

int OverlayHost::shownCount() const { return int(entries_.size()); }

void OverlayHost::layout(OverlayEntry& e) {
  if (!window_ || !e.holder || !e.content) return;
  const QRect area = window_->rect();
  if (e.backdrop) e.backdrop->setGeometry(area);
  QWidget* c = e.content;
  QSize size = c->sizeHint();
  if (!size.isValid()) size = c->size();
  size = size.expandedTo(c->minimumSize()).boundedTo(c->maximumSize()).boundedTo(area.size());
  if (c->hasHeightForWidth()) size.setHeight(std::min(area.height(), c->heightForWidth(size.width())));
  const QPointF a = e.options.alignment;
  int x = int(std::lround((area.width() - size.width()) * (1 + a.x()) / 2));
  int y = int(std::lround((area.height() - size.height()) * (1 + a.y()) / 2));
  if (const std::optional<QPoint>& at = e.options.anchor) {
    const QPoint gap = e.options.anchorSpacing;
    const int maxX = std::max(0, area.width() - size.width());
    const int lowX = std::min(gap.x(), maxX);
    x = std::clamp(at->x(), lowX, std::max(lowX, maxX - gap.x()));
    const int above = at->y() - gap.y() - size.height();
    y = above >= 0 ? above : std::min(at->y() + gap.y(), std::max(0, area.height() - size.height()));
  }
  e.holder->setGeometry(x, y, size.width(), size.height());
  c->setGeometry(0, 0, size.width(), size.height());
}

void OverlayHost::layoutAll() {
  for (const auto& e : entries_) layout(*e);
}

void OverlayHost::restack() {
  restacking_ = true;
  for (const auto& e : sorted()) {
    if (e->backdrop) e->backdrop->raise();
    if (e->holder) e->holder->raise();
  }
  restacking_ = false;
}

bool OverlayHost::isOurs(const QObject* object) const {
  for (const auto& e : entries_)
    if (object == e->backdrop || object == e->holder) return true;
  return false;
}

bool OverlayHost::handleBackRequest() {
  const auto list = sorted();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const auto& e = *it;
    if (e->closing) continue;
    switch (e->options.back) {
      case BackBehavior::Close:
        beginClose(e, {});
        return true;
      case BackBehavior::Ignore:
        return true;
      case BackBehavior::PassOn:
        break;
    }
  }
  return backFallback_ ? backFallback_() : false;
}

bool OverlayHost::closeOverlayOf(QWidget* widget, const QVariant& result) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* holder = dynamic_cast<OverlayHolder*>(w)) {
      auto e = holder->entry.lock();
      if (!e || e->closing) return false;
      e->close(result);
      return true;
    }
  }
  return false;
}

bool OverlayHost::FirstReceiver::isClimb(QObject* watched, const QEvent* ev) {
  if (ev != event) return false;
  auto* previous = qobject_cast<QWidget*>(target.data());
  if (!previous || previous->parentWidget() != watched) return false;
  target = watched;
  return true;
}

bool OverlayHost::isBackRequest(QObject* watched, QEvent* event) const {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && !key->isAutoRepeat();
  }
  // On release, as the router takes it, so one click never reaches both.
  if (event->type() == QEvent::MouseButtonRelease)
    return static_cast<QMouseEvent*>(event)->button() == Qt::BackButton;
  return false;
}

// A tap that went through tap-through masks closes those of them that close on a mask tap:
// the ones above the widget that took it.
void OverlayHost::closeOnOutsideTap(QObject* watched, QEvent* event) {
  const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
  const auto stack = sorted();
  qsizetype receiver = -1;  // the page, below every overlay
  for (auto* w = qobject_cast<QWidget*>(watched); w && receiver < 0; w = w->parentWidget())
    for (qsizetype i = 0; i < stack.size(); ++i)
      if (w == stack[i]->backdrop || w == stack[i]->holder) receiver = i;
  for (qsizetype i = receiver + 1; i < stack.size(); ++i) {
    const auto& e = stack[i];
    if (e->closing || !e->options.tapThrough || !e->options.closeOnMaskTap || !e->holder) continue;
    const QRect box(e->holder->mapToGlobal(QPoint(0, 0)), e->holder->size());
    if (!box.contains(global)) beginClose(e, {});
  }
}

bool OverlayHost::wantsEscapeItself(QWidget* receiver, const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // The toolkit's own question before a key press: a widget that accepts the override uses
  // the key (an editor closing its completion, say), so Esc is its own and no back request.
  const auto* key = static_cast<const QKeyEvent*>(event);
  QKeyEvent ask(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
  ask.ignore();
  static_cast<QObject*>(receiver)->event(&ask);
  return ask.isAccepted();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == window_) layoutAll();
      break;
    case QEvent::ChildAdded:
      if (watched == window_ && !restacking_) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType() && !isOurs(child)) restack();  // new content stays below
      }
      break;
    case QEvent::ZOrderChange:
      // Content of the window raised above the overlays goes back below them.
      if (!restacking_ && window_ && watched->parent() == window_ && watched->isWidgetType() &&
          !isOurs(watched))
        restack();
      break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      auto* w = qobject_cast<QWidget*>(watched);
      // The host may sit on the engine's view inside the runner's window: keys can reach that
      // top-level window itself when nothing inside has focus.
      if (!w || !window_ || w->window() != window_->window()) break;
      if (isBackRequest(watched, event)) {
        if (backSeen_.isClimb(watched, event)) break;
        if (wantsEscapeItself(w, event)) {
          backSeen_.mark(watched, event);
          break;
        }
        if (handleBackRequest()) {
          event->accept();
          backSeen_ = {};
          return true;
        }
        backSeen_.mark(watched, event);
      } else if (event->type() == QEvent::MouseButtonPress) {
        if (tapSeen_.isClimb(watched, event)) break;
        tapSeen_.mark(watched, event);
        closeOnOutsideTap(watched, event);
      }
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// ---- The look of the toast, the busy indicator and the loading overlay (one place)

namespace {

constexpr const char* kLoadingText = "AI处理中...";
// The widest toast in design units: a server message with its status stays on one line.
constexpr double kToastWidest = 900;


// A ring spinner turning once per period.
class RingSpinner final : public QWidget {
 public:
  RingSpinner(double diameter, double line, int periodMs, QColor color)
      : line_(line), periodMs_(periodMs), color_(color) {
    setFixedSize(suPx(diameter), suPx(diameter));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    appClock().every(Clock::kFrameMs * 2, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(1.0, su(line_));
    QPen pen(color_, w);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    const double turn = double(appClock().nowMs() % periodMs_) / periodMs_;
    p.drawArc(r, int(-turn * 360 * 16), 270 * 16);
  }

 private:
  double line_;
  int periodMs_;
  QColor color_;
};

// A rounded box of one colour around its layout.
class RoundedBox final : public QWidget {
 public:
  RoundedBox(QColor color, double radius) : color_(color), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    const double r = std::min({su(radius_), height() / 2.0, width() / 2.0});
    p.drawRoundedRect(QRectF(rect()), r, r);
  }

 private:
  QColor color_;
  double radius_;
};

// The toast: white text of 30 font units on an opaque black box padded by 25 on every side.
QWidget* plainToast(const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("toast"));
  // Toasts carry the back end's messages: never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setPixelSize(std::max(1, int(std::lround(sp(30)))));
  label->setFont(font);
  const int padding = suPx(25);
  label->setStyleSheet(
      QStringLiteral("QLabel { background: #000000; color: #FFFFFF; padding: %1px; border-radius: %2px; }")
          .arg(padding)
          .arg(suPx(10)));
  // A wrapping label picks a narrow width of its own: the toast is as wide as its longest line
  // (plus the padding and a pixel for rounding), and wraps only past the widest toast.
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  label->setFixedWidth(std::min(widest + 2 * padding + 2, suPx(kToastWidest)));
  return label;
}

// The busy indicator: a white ring turning once in 1.2 s on a dimmed rounded box, no text.
QWidget* plainBusyIndicator() {
  auto* box = new RoundedBox(QColor(0, 0, 0, 153), 24);
  box->setObjectName(QStringLiteral("busy_indicator"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(suPx(32), suPx(32), suPx(32), suPx(32));
  row->addWidget(new RingSpinner(60, 6, 1200, Qt::white));
  return box;
}

QWidget* plainLoading() {
  auto* box = new RoundedBox(QColor(0, 0, 0, 153), 50);
  box->setFixedSize(suPx(268), suPx(85));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(suPx(19));
  row->addStretch(1);
  row->addWidget(new RingSpinner(36, 5, 1200, Qt::white));
  auto* label = new QLabel(QString::fromUtf8(kLoadingText));
  QFont font = label->font();
  font.setPixelSize(suPx(28));
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
  row->addWidget(label);
  row->addStretch(1);
  return box;
}

OverlayLook& look() {
  static OverlayLook* current = new OverlayLook();
  return *current;
}

const QString kToastGroup = QStringLiteral("toast");
const QString kBusyGroup = QStringLiteral("busy");

Overlay& rememberedLoading() {
  static Overlay* overlay = new Overlay();
  return *overlay;
}

OverlayHost* hostOrLog(const char* what) {
  OverlayHost* host = overlayHost();
  if (!host) log("OverlayHost missing for ", what);
  return host;
}

}  // namespace

void setOverlayLook(OverlayLook l) { look() = std::move(l); }

// ---- What the screens call

Overlay openDialog(QWidget* content, const DialogOptions& options) {
  OverlayHost* host = hostOrLog("dialog");
  if (!host) {
    delete content;
    return {};
  }
  return host->open(content, options.toOverlay());
}

Task<QVariant> showDialog(QWidget* content, const DialogOptions& options) {
  return openDialog(content, options).result();
}

void showToast(const QString& text, int durationMs, QPointF alignment) {
  if (text.isEmpty()) return;
  OverlayHost* host = hostOrLog("toast");
  if (!host) return;
  OverlayOptions o;
  o.layer = OverlayLayer::Toast;
  o.group = kToastGroup;
  o.closeOthers = true;
  o.tapThrough = true;
  o.contentTapThrough = true;
  o.back = BackBehavior::PassOn;
  o.alignment = alignment;
  o.durationMs = std::max(1, durationMs);
  // Toasts mostly carry the back end's messages.
  const QString shown = shownText(text);
  host->open(look().toast ? look().toast(shown) : plainToast(shown), o);
}

void showBusyIndicator() {
  OverlayHost* host = hostOrLog("busy indicator");
  if (!host) return;
  for (const Overlay& shown : host->openOverlays())
    if (shown.group() == kBusyGroup) return;  // one at a time; the one showing stays
  OverlayOptions o;
  o.layer = OverlayLayer::Busy;
  o.group = kBusyGroup;
  o.closeOthers = true;
  o.back = BackBehavior::Ignore;
  host->open(look().busyIndicator ? look().busyIndicator() : plainBusyIndicator(), o);
}

void dismissBusyIndicator(bool animate) {
  OverlayHost* host = overlayHost();
  if (!host) return;
  for (const Overlay& o : host->openOverlays())
    if (o.group() == kBusyGroup) o.close({}, animate);
}

namespace {
QColor& loadingMaskColor() {
  static QColor color(0, 0, 0, 0);
  return color;
}
}  // namespace

void setLoadingMaskColor(const QColor& color) { loadingMaskColor() = color; }

std::function<void()> showLoading() {
  OverlayHost* host = hostOrLog("loading");
  if (!host) return [] {};
  // A second showLoading replaces the first; otherwise the first could never be closed
  // again and would block the window for good.
  rememberedLoading().close();
  OverlayOptions o;
  o.layer = OverlayLayer::Loading;
  o.back = BackBehavior::Ignore;
  o.maskColor = loadingMaskColor();
  rememberedLoading() = host->open(look().loading ? look().loading() : plainLoading(), o);
  return rememberedLoading().closer();
}

void hideLoading() { rememberedLoading().close(); }

void closeAllOverlays(const QString& group) {
  if (OverlayHost* host = overlayHost()) host->closeGroup(group);
}

void closeAllOverlays() {
  if (OverlayHost* host = overlayHost()) host->closeAll();
}
