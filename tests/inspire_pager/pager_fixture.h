/*
 * Puts a pager on top of a plain home page and drives it with synthetic input. A test builds items
 * with makeItems, passes them to openPager and sends wheel and key events straight to the widget
 * it gets back. Closing the pager completes the route's awaited result, which lands in
 * pagerResult_, so a test can check both the current route and the finished result.
 */
#pragma once
// The inspiration home's fixture with a fake audio player plugin and a router whose
// "/inspireDetail" is the real pager; every other route records what it was opened with.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/inspiration/inspire_pager_logic.h"
#include "app/features/inspiration/inspire_pager_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "tests/inspire_home/inspire_fixture.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/fake_video_plugin.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

class PagerFixture : public InspireFixture {
 protected:
  static constexpr const char* kInfo = "/tweetExplore/exploreInfo";
  static constexpr const char* kCollect = "/tweetExplore/doCollect";

  RouteTable routes() override {
    RouteTable table;
    table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    table.add("/inspireDetail", [](const RouteArgs& a) { return new InspirePagerPage(a); }, Transition::none);
    // The two routes added above are skipped so that no name is added twice. The recorders capture
    // `this`, so the table may not be used after the fixture is gone.
    for (const QString& name : appRouteNames()) {
      if (name == QLatin1String("/home") || name == QLatin1String("/inspireDetail")) continue;
      table.add(name, [this, name](const RouteArgs& a) {
        opened_.push_back({name, a});
        return new Page(a);
      }, Transition::none);
    }
    return table;
  }
  void SetUp() override {
    InspireFixture::SetUp();
    window_->show();
    settle(32);
  }

  // Ids follow the index: makeItems(3) gives p0, p1, p2. Two calls repeat the same ids on
  // different objects, so tests compare the pointers.
  static QList<ExploreItemPtr> makeItems(int n, const QString& media = QStringLiteral("image")) {
    QList<ExploreItemPtr> items;
    for (int i = 0; i < n; ++i) {
      auto item = std::make_shared<ExploreItem>();
      item->explore_id = QStringLiteral("p%1").arg(i);
      item->title = QStringLiteral("第%1个").arg(i);
      item->media = media;
      item->type = QStringLiteral("text2image");
      item->image_size = QStringLiteral("[720,1280]");
      if (media == QLatin1String("video")) item->video_url = QStringLiteral("https://example.invalid/%1.mp4").arg(i);
      items.append(item);
    }
    return items;
  }

  // Opens the pager over "/home" and returns it once pushed.
  InspirePagerPage* openPager(const QList<ExploreItemPtr>& items, int initial = 0, RouteArgs extra = {}) {
    RouteArgs args = extra;
    args.insert(QStringLiteral("list_data"), QVariant::fromValue(items));
    args.insert(QStringLiteral("initial_page"), initial);
    // A fresh slot for each opening, so a late result of an earlier pager cannot fill this one.
    // The optional tells "not closed yet" from "closed with an invalid QVariant".
    pagerResult_ = std::make_shared<std::optional<QVariant>>();
    auto result = pagerResult_;
    // The coroutine takes everything as by-value parameters: they live in its frame, while
    // captures would die with this temporary lambda at the first suspension.
    [](Router* r, RouteArgs a, std::shared_ptr<std::optional<QVariant>> out) -> Task<> {
      QVariant v = co_await r->toNamed(QStringLiteral("/inspireDetail"), a);
      *out = v;
    }(router_.get(), args, result);
    settle(16);
    return dynamic_cast<InspirePagerPage*>(router_->top().widget);
  }
  bool pagerOpen() const { return router_->currentRouteName() == QLatin1String("/inspireDetail"); }

  // Sent to the widget directly, whatever the cursor or the page above it. An angleY of -120 is
  // one wheel notch and turns forward.
  static void wheel(QWidget* w, int angleY, Qt::ScrollPhase phase = Qt::NoScrollPhase, int pixelY = 0) {
    QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(0, pixelY), QPoint(0, angleY), Qt::NoButton,
                  Qt::NoModifier, phase, false);
    QCoreApplication::sendEvent(w, &e);
  }
  static void key(QWidget* w, int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }

  FakeAudioPlugin audio_;
  std::shared_ptr<std::optional<QVariant>> pagerResult_;
};
