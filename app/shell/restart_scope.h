#pragma once
// The wrapper that lets the whole interface be rebuilt from scratch: it holds one child,
// built under a key; restart() replaces the key, throws the child away and builds it again,
// so everything below starts with fresh state.

#include <QtWidgets/QWidget>
#include <functional>

class RestartScope : public QWidget {
  Q_OBJECT

 public:
  using Builder = std::function<QWidget*(QWidget* parent)>;

  // Fills `parent` and builds its child at once.
  RestartScope(Builder builder, QWidget* parent);
  ~RestartScope() override;

  quint64 key() const { return key_; }
  QWidget* child() const { return child_; }

  // A new key and a new child. Open overlays go with the old one. Not for a widget of the
  // old child to call from its own event handler: that widget is deleted here.
  void restart();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();

  Builder build_;
  quint64 key_ = 0;
  QWidget* child_ = nullptr;
};

// Rebuilds the interface from the nearest RestartScope above the app's navigator; the next
// build starts again at "/splash". Logs and does nothing when there is none.
void restartApp();
