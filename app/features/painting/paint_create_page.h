#pragma once
// The painting home "/paintCreate": the text-to-image and image-to-image tabs under a type
// switch, and the examples button whose choice fills the matching tab (make the same).

#include <QtCore/QJsonObject>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/state/works_records.h"

class AiPaintCreateLogic;
class AiPaintImage2ImagePage;
class AiPaintText2ImagePage;
class AppBar;
class CodePager;
class QScrollArea;
class TypeTabBar;

class AiPaintCreatePage : public Page {
 public:
  explicit AiPaintCreatePage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiPaintCreatePage() override;

  const std::shared_ptr<AiPaintCreateLogic>& logic() const { return logic_; }
  int initialTab() const { return initialTab_; }
  TypeTabBar* tabBar() const { return tabBar_; }
  AppBar* appBar() const { return appBar_; }
  // The tabs, once built (each is built when first shown).
  AiPaintText2ImagePage* textTab() const { return textTab_; }
  AiPaintImage2ImagePage* imageTab() const { return imageTab_; }
  // The collapsing header that holds the type bar, and how far it has collapsed (logical
  // pixels, 0 to its full height).
  QWidget* header() const { return header_; }
  double headerCollapse() const { return collapse_; }
  double headerHeight() const;
  // The page position of the tab view: 0 the text tab, 1 the image tab, in between while it
  // slides.
  double tabPosition() const;
  // A vertical scroll of `dy` logical pixels (positive: towards the end) over a tab's list:
  // the header collapses before the list scrolls, and opens again once the list is back at
  // its top.
  void scrollBody(double dy, QScrollArea* list);

  // A copy of the home's module with the tab's type ("text2image" for 0, else "image2image");
  // the selected tab's without an index.
  ModuleInfo moduleForTab(std::optional<int> index = std::nullopt) const;
  void onTypeChanged(int index);
  void openExamples();
  // A closed example list's result: {renew_data: the example's post data as JSON text}.
  void applyExampleResult(const QVariant& result, const ModuleInfo& module);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildUi();
  QWidget* buildTab(int index);
  void layoutBody();
  void watchScrolling(QScrollArea* list);

  std::shared_ptr<AiPaintCreateLogic> logic_;
  int initialTab_ = 0;
  AppBar* appBar_ = nullptr;
  QWidget* headerClip_ = nullptr;
  QWidget* header_ = nullptr;
  TypeTabBar* tabBar_ = nullptr;
  CodePager* pages_ = nullptr;
  double collapse_ = 0;
  AiPaintText2ImagePage* textTab_ = nullptr;
  AiPaintImage2ImagePage* imageTab_ = nullptr;
};


// Gives "/paintCreate" its page in the route table.
void installPaintCreatePage();
