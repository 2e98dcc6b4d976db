/*
 * Builds pages on demand as child widgets and leaves their movement to a slider. A change of the
 * controller's page runs showPage, which fills an empty slot before telling the slider to move,
 * since the slider fetches its pages through pageAt.
 */
#include "app/widgets/lists/code_pager.h"

#include <algorithm>

#include "app/state/shell_state.h"
#include "app/widgets/lists/tab_slider.h"

// At least one slot exists even for a count of 0, so the clamps to count() - 1 keep a valid range.
CodePager::CodePager(std::shared_ptr<PageController> controller, int count,
                     std::function<QWidget*(int)> build, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), build_(std::move(build)), pages_(size_t(std::max(count, 1)), nullptr) {
  const int opening = std::clamp(controller_->page.get(), 0, this->count() - 1);
  slider_ = std::make_unique<TabSlider>(this, this->count(), kCodePagerSlideMs, opening,
                                        [this](int i) { return pageAt(i); });
  std::weak_ptr<PageController> weak = controller_;
  controller_->page.observe(this, [this, weak] {
    if (auto c = weak.lock()) showPage(c->page.get());
  });
  showPage(opening);
}

CodePager::~CodePager() = default;

QWidget* CodePager::pageAt(int i) const { return i >= 0 && i < count() ? pages_[size_t(i)] : nullptr; }

int CodePager::shown() const { return slider_->shown(); }

double CodePager::position() const { return slider_->position(); }

void CodePager::showPage(int index) {
  index = std::clamp(index, 0, count() - 1);
  // A null result leaves the slot empty, so the builder is asked again next time.
  if (!pages_[size_t(index)] && build_) {
    QWidget* page = build_(index);
    if (page) {
      page->setParent(this);
      pages_[size_t(index)] = page;
    }
  }
  slider_->show(index);
}

void CodePager::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  slider_->place();
}
