// Shared pieces built at one window size and shown while the window's scale changes (the
// window maximised and back): their sizes and fonts follow the new scale as if built at it.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <functional>

#include "app/core/units.h"
#include "app/paint/pixel_font.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/forms/hot_case_strip.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/sideways_strip.h"

namespace {

// What a piece measures: its sizes and font sizes, in logical pixels.
using Measure = std::function<QList<int>(QWidget*)>;

// The loop calls build three times a case: at the first scale and again after each change. measure
// casts its widget to the type that build returned, so the two belong together.
struct ScaleCase {
  const char* name;
  std::function<QWidget*()> build;
  Measure measure;
};

QList<int> fontAndHeight(const QWidget* w) { return {w->font().pixelSize(), w->height()}; }

TEST(ScaleFollow, APieceBuiltAtOneScaleMeasuresAsOneBuiltAtTheNext) {
  // The strip's callback hands out a reference to this list, so the list has to outlive the
  // strips. Being static also lets the captureless build lambdas reach it.
  static const QList<ExploreItem> items = [] {
    ExploreItem a;
    a.explore_id = QStringLiteral("1");
    a.title = QStringLiteral("example");
    return QList<ExploreItem>{a, a};
  }();
  const ScaleCase cases[] = {
      {"app bar with a label for its title",
       [] {
         auto* title = new QLabel(QStringLiteral("AI title"));
         QFont f;
         // The font size is fixed here from the scale at build time. The kept bar matches a fresh
         // one only if that size is worked out again after the scale changes.
         f.setPixelSize(int(std::lround(sp(36))));
         title->setFont(f);
         return buildAppBar({.titleView = title});
       },
       [](QWidget* w) {
         auto* bar = static_cast<AppBar*>(w);
         return QList<int>{bar->height(), bar->titleView()->font().pixelSize(), bar->titleView()->width()};
       }},
      {"hot case strip",
       [] {
         return new HotCaseStrip([]() -> const QList<ExploreItem>& { return items; }, HotCaseStrip::Header::full,
                                 ColorPair{argb(0xFFFFFFFF), argb(0xFF000000)}, {});
       },
       [](QWidget* w) {
         auto* strip = static_cast<HotCaseStrip*>(w);
         QList<int> m{strip->sizeHint().height(), strip->card(0)->width(), strip->card(0)->height()};
         for (QLabel* l : strip->findChildren<QLabel*>()) m += fontAndHeight(l);
         for (QScrollArea* a : strip->findChildren<QScrollArea*>()) m += a->height();
         return m;
       }},
      {"labelled tool field",
       [] { return buildLabelledField(QStringLiteral("Topic"), new QWidget); },
       [](QWidget* w) {
         QList<int> m{w->sizeHint().height()};
         for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) m += c->height();
         return m;
       }},
      {"text chip",
       [] {
         auto* host = new QWidget;
         // Nothing returned here is kept; measure looks the chip up as a button under host.
         buildTextChip(QStringLiteral("a ready prompt"), 56, host);
         return host;
       },
       [](QWidget* w) {
         const QWidget* chip = w->findChild<QAbstractButton*>();
         return QList<int>{chip->width(), chip->height()};
       }},
      {"toggle switch",
       [] { return new ToggleSwitch(1, {}, {{0, QStringLiteral("灵感模式")}, {1, QStringLiteral("自定义歌词")}}); },
       [](QWidget* w) {
         auto* s = static_cast<ToggleSwitch*>(w);
         const QRectF knob = s->knobRect();
         return QList<int>{s->width(), s->height(), int(std::lround(knob.width())), int(std::lround(knob.height()))};
       }},
      // At the same width: item heights and the cards' contents are in screen units too.
      {"masonry grid",
       [] {
         auto* grid = new MasonryGrid;
         grid->setColumns(2);
         // Even items are as tall as wide and odd ones half that, plus su(80): a 600 wide column
         // gives 600 + su(80) and 300 + su(80), so the heights change with the scale even where
         // the width does not.
         grid->setItemHeight([](int i, double width) { return width / (1 + i % 2) + su(80); });
         grid->setItemBuilder([](int, QWidget* reused) {
           auto* card = reused ? static_cast<QLabel*>(reused) : new QLabel(QStringLiteral("card"));
           // The font is set on reused cards too, or a card kept from the old scale would keep its
           // old text size.
           card->setFont(pixelFont(sp(24)));
           return card;
         });
         grid->setItemCount(4);
         return grid;
       },
       [](QWidget* w) {
         auto* grid = static_cast<MasonryGrid*>(w);
         QList<int> m{grid->sizeHint().height()};
         for (int i = 0; i < grid->itemCount(); ++i) {
           m += grid->itemRect(i).toRect().height();
           if (QWidget* card = grid->itemWidget(i)) m += {card->height(), card->font().pixelSize()};
         }
         return m;
       }},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Shows the widget, lets its layout settle at the current scale and returns its measures. The
    // width stays 1200, so differences come from the scale.
    auto measureAt = [&](QWidget* w) {
      w->show();
      // The posted layout requests, then the size the new hint gives.
      for (int i = 0; i < 3; ++i) {
        // Resizing to the new hint can post further layout requests, which the next round takes
        // in.
        QCoreApplication::processEvents();
        if (w->layout()) w->layout()->activate();
        w->resize(1200, w->sizeHint().height());
      }
      return c.measure(w);
    };
    Units::setScale(0.49);
    std::unique_ptr<QWidget> shown(c.build());
    // The result is dropped; the call is there so that the widget is already laid out at 0.49 when
    // the scale changes.
    measureAt(shown.get());
    Units::setScale(0.665);
    const QList<int> resized = measureAt(shown.get());
    const std::unique_ptr<QWidget> fresh(c.build());
    EXPECT_EQ(resized, measureAt(fresh.get()));
    // And back.
    Units::setScale(0.49);
    // The same widget, now through two changes. It is compared with a newly built one, not with
    // its own first measures.
    const QList<int> back = measureAt(shown.get());
    const std::unique_ptr<QWidget> freshSmall(c.build());
    EXPECT_EQ(back, measureAt(freshSmall.get()));
  }
  // The scale is shared by the whole process; later tests would otherwise start at 0.49.
  Units::setScale(1.0);
}

}  // namespace
