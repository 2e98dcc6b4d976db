#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include "app/core/units.h"

namespace {

// The scale is process-wide: every test leaves the start window's scale behind.
class UnitsTest : public ::testing::Test {
 protected:
  void TearDown() override { Units::setScale(Units::scaleFor(1200, 800)); }
};

TEST_F(UnitsTest, ScaleIsLimitedByTheTighterSide) {
  struct Case {
    const char* name;
    double width, height, scale;
  };
  const Case cases[] = {
      {"design size", 750, 1624, 1.0},
      {"start window, height-limited", 1200, 800, 800.0 / 1624},
      {"tall narrow window, width-limited", 375, 1624, 0.5},
      {"double design", 1500, 3248, 2.0},
      {"wide and short", 3000, 406, 0.25},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(Units::scaleFor(c.width, c.height), c.scale) << c.name;
    Units::setScale(Units::scaleFor(c.width, c.height));
    EXPECT_DOUBLE_EQ(su(100), 100 * c.scale) << c.name;
    EXPECT_DOUBLE_EQ(sp(30), 30 * c.scale) << c.name;
  }
  // The start window: about 0.49, so a 1624-unit column fits the 800 px height exactly.
  Units::setScale(Units::scaleFor(1200, 800));
  EXPECT_NEAR(Units::scale(), 0.4926, 0.0001);
  EXPECT_DOUBLE_EQ(su(1624), 800);
}

TEST_F(UnitsTest, AnEmptySizeGivesNoScaleAndIsNotApplied) {
  EXPECT_EQ(Units::scaleFor(0, 800), 0);
  EXPECT_EQ(Units::scaleFor(1200, -1), 0);
  Units::setScale(1.0);
  Units::setScale(0);
  EXPECT_EQ(Units::scale(), 1.0);
}

TEST_F(UnitsTest, TrackFollowsTheWindowSizeAndTellsObservers) {
  auto window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::track(window.get());
  Units::track(window.get());  // a second call adds nothing
  EXPECT_DOUBLE_EQ(Units::scale(), 800.0 / 1624);

  Lifetime owner;
  int changes = 0;
  Units::observe(owner, [&] { ++changes; });
  window->show();
  window->resize(750, 3000);
  EXPECT_DOUBLE_EQ(Units::scale(), 1.0);
  window->resize(1500, 3248);
  EXPECT_DOUBLE_EQ(Units::scale(), 2.0);
  window->resize(1600, 3248);  // still height-limited: same scale, nobody told
  EXPECT_EQ(changes, 2);

  window.reset();  // a closed window leaves the last scale
  EXPECT_DOUBLE_EQ(Units::scale(), 2.0);
}

}  // namespace
