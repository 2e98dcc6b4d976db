// The section headers: the title at the start, the optional views after it and at the end,
// the insets, and the upload header's height.

#include <gtest/gtest.h>

#include <QtWidgets/QLayout>

#include "app/core/units.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/section_header.h"

namespace {

// A type of its own lets a test recognise the views it passed in by dynamic_cast, and the fixed
// size keeps the layout from stretching them.
class Box final : public QWidget {
 public:
  Box(int w, int h) { setFixedSize(w, h); }
};

// The scale is shared by the whole process, so TearDown puts back 1.0 for the tests that follow.
struct ScaleHalf : ::testing::Test {
  void SetUp() override { Units::setScale(0.5); }
  void TearDown() override { Units::setScale(1.0); }
};

}  // namespace

using SectionHeader = ScaleHalf;

TEST_F(SectionHeader, TitleOnlyShowsTheTitleAtTheStart) {
  std::unique_ptr<QWidget> header(buildSectionHeaderSimple(QStringLiteral("画面描述")));
  header->resize(375, header->sizeHint().height());
  // The header is never shown, so its layout has to be run by hand before any child position is
  // read.
  header->layout()->activate();
  auto* title = header->findChild<ThemedText*>(QString::fromLatin1(kSectionHeaderTitleName));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("画面描述"));
  EXPECT_EQ(header->findChildren<QWidget*>().size(), 1) << "nothing but the title";
  EXPECT_EQ(title->x(), suPx(30) + suPx(3)) << "30 in from the side and a gap of 3";
  EXPECT_EQ(title->font().weight(), QFont::DemiBold);
  EXPECT_NEAR(title->font().pixelSize(), sp(32), 1);
}

// The header places both views as its children, so they are deleted along with it and the test
// must not delete them.
TEST_F(SectionHeader, ViewsAfterTheTitleAndAtTheFarEnd) {
  auto* after = new Box(20, 10);
  auto* end = new Box(suPx(60), suPx(60));
  std::unique_ptr<QWidget> header(buildSectionHeader(QStringLiteral("上传图片"), after, end));
  header->resize(375, header->sizeHint().height());
  header->layout()->activate();
  auto* title = header->findChild<ThemedText*>(QString::fromLatin1(kSectionHeaderTitleName));
  // QRect::right() is the last column inside the rectangle, x + width - 1, so the next free column
  // is one further. The same holds for the far end below.
  EXPECT_EQ(after->x(), title->geometry().right() + 1) << "right after the title";
  EXPECT_EQ(end->geometry().right() + 1, 375 - suPx(30)) << "at the far end, 30 from the side";
  EXPECT_EQ(header->sizeHint().height(), suPx(60) + suPx(8) + suPx(20))
      << "the upload header: its 60-unit end box plus the space above and below";

  std::unique_ptr<QWidget> simple(buildSectionHeaderSimple(QStringLiteral("t"), new Box(5, 5)));
  int boxes = 0;
  // Box has no meta-object of its own, so findChildren cannot select by it; each child is cast and
  // counted instead.
  for (QWidget* w : simple->findChildren<QWidget*>()) boxes += dynamic_cast<Box*>(w) != nullptr;
  EXPECT_EQ(boxes, 1) << "the simple header has no end view";
}

// A header built before the window's scale changes (a maximised window) takes the new scale,
// as one built at that scale: the title stays above the form's text.
TEST_F(SectionHeader, FollowsAChangeOfScale) {
  // Built at the fixture's scale of 0.5. The loop then goes once above and once below that, so
  // growing and shrinking are both covered on the same header.
  std::unique_ptr<QWidget> header(buildCreateSectionTitle(QStringLiteral("选择尺寸")));
  for (const double scale : {0.66, 0.4}) {
    SCOPED_TRACE(scale);
    Units::setScale(scale);
    header->resize(750, header->sizeHint().height());
    header->layout()->activate();
    auto* title = header->findChild<ThemedText*>(QString::fromLatin1(kSectionHeaderTitleName));
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->font().pixelSize(), sp(32), 1);
    // This header is inset by 40 units at the side, not the 30 of the other two.
    EXPECT_EQ(title->x(), suPx(40) + suPx(3));
    // The header has no end view, so the title's own height takes the place of the 60-unit box.
    EXPECT_EQ(header->sizeHint().height(), title->sizeHint().height() + suPx(8) + suPx(20));
  }
}
