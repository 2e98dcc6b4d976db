#pragma once
// A shown 1200 x 800 window with its overlay host and a router over its page area, under a
// FakeClock, with a clean registry. Routes: "/home" at the bottom, "/detail" and "/webview".

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/clock.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/shell/route_name_page.h"
#include "app/shell/webview_page.h"
#include "tests/support/find_widget.h"

namespace studio {

inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class StudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry().clear();
    ModalTracker::instance().reset();
    setDarkTheme(false);
    Units::setScale(0.5);
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 800);
    area_ = new QWidget(window_.get());
    area_->setGeometry(window_->rect());
    area_->setAutoFillBackground(true);
    QPalette palette = area_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    area_->setPalette(palette);
    RouteTable table;
    table.add("/home", routeNamePageFactory("/home"), Transition::none)
        .add("/detail", routeNamePageFactory("/detail"))
        .add("/webview", [](const RouteArgs& a) -> Page* { return new WebViewPage(a); });
    router_ = std::make_unique<Router>(area_, std::move(table));
    setRouter(router_.get());
    window_->show();
    host_ = OverlayHost::install(window_.get());
    router_->toNamed("/home");
    settle();
  }

  void TearDown() override {
    router_.reset();
    window_.reset();
    flushDeletes();
    registry().clear();
    ModalTracker::instance().reset();
    setDarkTheme(false);
  }

  // Past any fade or transition.
  void settle(int ms = 400) {
    clock_.advance(ms);
    flushDeletes();
  }
  // A click where a user would make it: the window finds the widget under the point.
  void tap(QWidget* w) {
    ASSERT_TRUE(w);
    const QPoint centre = w->mapTo(window_.get(), w->rect().center());
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, centre);
  }
  void tapAt(QPoint inWindow) {
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, inWindow);
  }
  void pressEsc() {
    QWidget* target = window_->focusWidget() ? window_->focusWidget() : window_.get();
    QTest::keyClick(target, Qt::Key_Escape);
  }
  QImage snapshot() { return window_->grab().toImage(); }
  QRect inWindow(QWidget* w) const { return QRect(w->mapTo(window_.get(), QPoint()), w->size()); }

  // The open overlays' content, bottom to top.
  QList<QWidget*> overlayContents() const {
    QList<QWidget*> out;
    for (const Overlay& o : host_->openOverlays()) out << o.content();
    return out;
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return findWidget<T>(window_.get(), name);
  }

  FakeClock clock_;
  std::unique_ptr<QWidget> window_;
  QWidget* area_ = nullptr;
  std::unique_ptr<Router> router_;
  OverlayHost* host_ = nullptr;
};

}  // namespace studio
