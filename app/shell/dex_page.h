#pragma once
// The main frame around every page: the program's own 32 px title bar (logo, name, drag to
// move, double-click to maximise, minimise / maximise / close), and once start-up has ended
// the side bar with the five tabs and the page area beside it. Before that (the splash) the
// page area covers the whole window, over the title bar.
//
//   auto* frame = new DexPage(window);
//   auto* router = new Router(frame->pageArea(), routes);   // pages live in the page area
//
// The frame registers DexLogic when it is made (the registry keeps a live one) and shows
// AppState.isStarted of the registered AppLogic.

#include <QtWidgets/QWidget>
#include <memory>

class DexLogic;
class QAbstractButton;

class DexPage : public QWidget {
 public:
  static constexpr int kTitleBarHeight = 32;

  explicit DexPage(QWidget* parent = nullptr);
  ~DexPage() override;

  // Where the router places its pages.
  QWidget* pageArea() const { return pageArea_; }
  const std::shared_ptr<DexLogic>& logic() const { return logic_; }
  bool started() const { return started_; }
  // The left edge of the page area once started: side width + divider.
  double contentLeftInset() const;

  // Parts, for probes.
  QWidget* titleBar() const;
  QWidget* sideBar() const;
  QWidget* dialogLayer() const;
  QAbstractButton* sideItem(int index) const;
  // "icon_chrome_minimize", "icon_chrome_maximize" (also while it shows the restore icon) or
  // "icon_chrome_close".
  QAbstractButton* captionButton(const QString& iconName) const;
  // The icon the maximise button shows: "icon_chrome_maximize" or "icon_chrome_unmaximize".
  QString maximizeIcon() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  class TitleBar;
  class SideBar;
  class DialogLayer;

  void render();
  void layoutParts();

  std::shared_ptr<DexLogic> logic_;
  TitleBar* titleBar_ = nullptr;
  SideBar* sideBar_ = nullptr;
  DialogLayer* dialogLayer_ = nullptr;
  QWidget* pageArea_ = nullptr;
  bool started_ = false;
};
