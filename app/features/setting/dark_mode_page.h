#pragma once
// The dark-mode page "/dark_manage": one card per mode with a round check mark on the chosen
// one.

#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>
#include <memory>

#include "app/core/page.h"

class AppBar;
class DarkModeLogic;

// One mode's card: its title and, at the right, the round check mark.
class DarkModeOptionCard : public QAbstractButton {
 public:
  DarkModeOptionCard(QString type, const QString& title, QWidget* parent = nullptr);
  const QString& type() const { return type_; }
  bool isMarked() const { return marked_; }
  void setMarked(bool marked);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString type_;
  bool marked_ = false;
};

class DarkModePage : public Page {
 public:
  explicit DarkModePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~DarkModePage() override;

  const std::shared_ptr<DarkModeLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return bar_; }
  const QList<DarkModeOptionCard*>& cards() const { return cards_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  void layoutBody();

  std::shared_ptr<DarkModeLogic> logic_;
  AppBar* bar_ = nullptr;
  QList<DarkModeOptionCard*> cards_;
};
