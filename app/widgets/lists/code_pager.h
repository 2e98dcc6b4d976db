#pragma once
// A row of pages that only code moves: it opens on its controller's page and slides to the
// page the controller names next (260 ms, cubic 0.25, 0.1, 0.25, 1.0); drags and the wheel do
// not turn it. Pages are built the first time they are shown. The tab containers of the
// creation homes and the one/two-picture switches use it.
//
//   pager_ = new CodePager(state.pageController, 2, [this](int i) { return buildTab(i); }, this);
//   state.pageController->jumpToPage(1);  // slides there

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

struct PageController;
class TabSlider;

inline constexpr int kCodePagerSlideMs = 260;

class CodePager : public QWidget {
 public:
  // `build(i)` makes page i; the pager becomes its parent.
  CodePager(std::shared_ptr<PageController> controller, int count, std::function<QWidget*(int)> build,
            QWidget* parent = nullptr);
  ~CodePager() override;

  const std::shared_ptr<PageController>& controller() const { return controller_; }
  // Page i, or nullptr while it was never shown.
  QWidget* pageAt(int i) const;
  int count() const { return int(pages_.size()); }
  // The page in view, or the one it slides to.
  int shown() const;
  // Where the slide is: the index in view, fractional while sliding.
  double position() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showPage(int index);

  std::shared_ptr<PageController> controller_;
  std::function<QWidget*(int)> build_;
  std::vector<QWidget*> pages_;
  std::unique_ptr<TabSlider> slider_;
};
