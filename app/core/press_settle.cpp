#include "app/core/press_settle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <vector>

namespace {

constexpr char kHeldProperty[] = "tavrinInputHeld";
constexpr size_t kMaxStaleMarks = 16;

bool activatesOnKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
         key == Qt::Key_Select;
}

// One kind of press (a mouse button, or an activating key): when its chain of doubles began,
// and when its last press came.
struct PressChain {
  bool any = false;
  quint64 lastTs = 0;
  quint64 startSerial = 0;  // the marks' count when the chain's first press came
  int key = 0;
};

class PressSettle : public QObject {
 public:
  // One per application; a test that makes its application again gets a new one.
  static PressSettle& instance() {
    static QPointer<PressSettle> settle;
    QCoreApplication* app = QCoreApplication::instance();
    if (!settle || settle->parent() != app) {
      delete settle.data();
      settle = new PressSettle;
      if (app) {
        settle->setParent(app);
        app->installEventFilter(settle);
      }
    }
    return *settle;
  }

  // `everywhere` marks every widget; otherwise a mark needs its scope.
  void mark(QWidget* scope, bool everywhere = false) {
    if (!scope && !everywhere) return;
    ++serial_;
    std::erase_if(marks_, [](const Mark& m) { return !m.everywhere && !m.scope; });
    marks_.push_back({serial_, scope, everywhere});
    if (marks_.size() > kMaxStaleMarks) marks_.erase(marks_.begin());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        break;
      default:
        return false;
    }
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    const auto* input = static_cast<QInputEvent*>(event);
    // Qt offers one event again to each parent in turn: decide once, at the first.
    const Seen seen{event->type(), input->timestamp(), keyOf(event)};
    const bool again = seen.ts != 0 && seen == lastSeen_;
    lastSeen_ = seen;
    if (again) return false;

    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // Only the same button makes a double, as for the platform's double clicks.
        if (pressIsStale(mouse_, seen.ts, int(static_cast<QMouseEvent*>(event)->button()), false, w) ||
            inputHeld(w)) {
          dropMouseRelease_ = true;
          return true;
        }
        return false;
      case QEvent::MouseButtonRelease:
        if (dropMouseRelease_) {
          if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
            dropMouseRelease_ = false;
          return true;
        }
        return inputHeld(w);
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A space typed into a field is text, not a press.
        const bool typed = key->key() == Qt::Key_Space && w->testAttribute(Qt::WA_InputMethodEnabled);
        if (!typed && activatesOnKey(key->key()) &&
            pressIsStale(key_, seen.ts, key->key(), key->isAutoRepeat(), w)) {
          dropKeyRelease_ = key->key();
          return true;
        }
        return inputHeld(w);
      }
      case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (dropKeyRelease_ && key->key() == dropKeyRelease_) {
          if (!key->isAutoRepeat()) dropKeyRelease_ = 0;
          return true;
        }
        return inputHeld(w);
      }
      default:
        return false;
    }
  }

 private:
  struct Seen {
    QEvent::Type type = QEvent::None;
    quint64 ts = 0;
    int key = 0;
    bool operator==(const Seen&) const = default;
  };
  struct Mark {
    quint64 serial = 0;
    QPointer<QWidget> scope;
    bool everywhere = false;
  };

  static int keyOf(const QEvent* e) {
    return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease
               ? static_cast<const QKeyEvent*>(e)->key()
               : 0;
  }

  // Records the press in its chain; true when it is the double of a press made before a mark
  // whose scope holds `w`.
  bool pressIsStale(PressChain& chain, quint64 ts, int key, bool autoRepeat, const QWidget* w) {
    const quint64 interval = quint64(std::max(1, QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    // Auto-repeat continues the key held down; otherwise a double comes within the interval.
    const bool isDouble = chain.any && chain.key == key &&
                          (autoRepeat || (ts != 0 && chain.lastTs != 0 && ts >= chain.lastTs &&
                                          ts - chain.lastTs < interval));
    if (!isDouble) {
      chain.startSerial = serial_;
      chain.key = key;
    }
    chain.any = true;
    chain.lastTs = ts;
    if (!isDouble) return false;
    for (const Mark& m : marks_)
      if (m.serial > chain.startSerial &&
          (m.everywhere || (m.scope && (m.scope == w || m.scope->isAncestorOf(w)))))
        return true;
    return false;
  }

  quint64 serial_ = 0;
  std::vector<Mark> marks_;
  PressChain mouse_;
  PressChain key_;
  Seen lastSeen_;
  bool dropMouseRelease_ = false;
  int dropKeyRelease_ = 0;
};

}  // namespace

void markPressesStale(QWidget* scope) { PressSettle::instance().mark(scope); }

void markAllPressesStale() { PressSettle::instance().mark(nullptr, true); }

void holdInput(QWidget* w) {
  if (!w) return;
  PressSettle::instance();  // the filter is in place before the first press on it
  w->setProperty(kHeldProperty, true);
}

bool inputHeld(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (p->property(kHeldProperty).toBool()) return true;
  return false;
}
