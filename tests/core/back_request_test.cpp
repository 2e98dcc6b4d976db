// Esc and the mouse back button as the shell wires them: the overlay layer sees them first and
// hands what it does not take to the router, which asks the top page.

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <functional>

#include "app/core/overlay_host.h"
#include "tests/core/route_harness.h"

using namespace harness;

namespace {

// A field that uses Esc itself (clears its text), as an editor with its own popup would.
class EscClearingField final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      e->accept();
      return true;
    }
    return QLineEdit::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      clear();
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
};

// A page with an app bar's back button (by its name), another button, a plain field, a
// field that uses Esc, and a switch to refuse the system back.
class BackPage final : public Page {
 public:
  explicit BackPage(const RouteArgs& a) : Page(a) {
    resize(400, 800);
    barBack = new QPushButton(QStringLiteral("<"), this);
    barBack->setObjectName(QStringLiteral("app_bar_back"));
    barBack->setGeometry(0, 0, 40, 40);
    QObject::connect(barBack, &QPushButton::clicked, [this] { ++barClicks; });
    ownBack = new QPushButton(QStringLiteral("x"), this);
    ownBack->setGeometry(50, 0, 40, 40);
    QObject::connect(ownBack, &QPushButton::clicked, [this] { ++ownClicks; });
    field = new QLineEdit(this);
    field->setGeometry(0, 100, 300, 40);
    escField = new EscClearingField(this);
    escField->setGeometry(0, 200, 300, 40);
  }
  bool answerBackRequest() override { return refuses ? true : Page::answerBackRequest(); }

  QPushButton* barBack;
  QPushButton* ownBack;
  QLineEdit* field;
  EscClearingField* escField;
  int barClicks = 0;
  int ownClicks = 0;
  bool refuses = false;
};

// The router's studio with its host as a shown window and the overlay layer wired to it.
struct BackStudio {
  QPointer<BackPage> page;
  Studio studio;
  OverlayHost* overlays = nullptr;

  BackStudio()
      : studio(RouteTable().add("/back", [this](const RouteArgs& a) { return page = new BackPage(a); })) {
    studio.host.show();
    overlays = OverlayHost::install(&studio.host);
    overlays->setBackFallback([r = studio.router.get()] { return r->handleBackRequest(); });
    studio.router->toNamed("/home");
    studio.router->toNamed("/back");
    studio.settle();
  }
  QStringList names() const { return studio.router->stackNames(); }
  void esc(QWidget* focus) {
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Escape);
  }
  void mouseBack() {
    QTest::mouseClick(studio.host.windowHandle(), Qt::BackButton, {}, QPoint(200, 700));
  }
};

TEST(BackRequestTest, TheTopPageAnswersAsItsBackControlDoes) {
  struct Row {
    const char* name;
    std::function<void(BackPage*)> arrange;
    bool mouse;  // the mouse back button rather than Esc from the plain field
    int barClicks;
    int ownClicks;
    bool stays;
  };
  const Row rows[] = {
      {"Esc clicks the app bar's back once", {}, false, 1, 0, true},
      {"the mouse back button clicks it once", {}, true, 1, 0, true},
      {"another button of the page is not its back", {}, false, 1, 0, true},
      {"no shown back control: the page leaves", [](BackPage* p) { p->barBack->hide(); }, false, 0, 0, false},
      {"a disabled one neither", [](BackPage* p) { p->barBack->setEnabled(false); }, true, 0, 0, false},
      {"a page that refuses the system back stays", [](BackPage* p) { p->refuses = true; }, false, 0, 0, true},
  };
  for (const Row& r : rows) {
    BackStudio s;
    ASSERT_TRUE(s.page) << r.name;
    if (r.arrange) r.arrange(s.page);
    if (r.mouse)
      s.mouseBack();
    else
      s.esc(s.page->field);
    s.studio.settle();
    EXPECT_EQ(s.names(), r.stays ? (QStringList{"/home", "/back"}) : QStringList{"/home"}) << r.name;
    if (!s.page) continue;
    EXPECT_EQ(s.page->barClicks, r.barClicks) << r.name;
    EXPECT_EQ(s.page->ownClicks, r.ownClicks) << r.name;
  }
}

TEST(BackRequestTest, OverlaysSheetsAndFieldsThatUseEscComeFirst) {
  BackStudio s;
  // A dialog of the overlay layer takes the request; the page hears nothing.
  Overlay dialog = s.overlays->open(new QWidget, DialogOptions().toOverlay());
  s.esc(s.page->field);
  EXPECT_FALSE(dialog.isOpen());
  EXPECT_EQ(s.page->barClicks, 0);

  // So does a dismissible sheet of the router; a fixed one swallows nothing and leaves the
  // page alone too.
  s.studio.settle();
  s.studio.router->pushModal([] { return new QWidget; });
  s.studio.settle();
  s.mouseBack();
  s.studio.settle();
  EXPECT_FALSE(s.studio.router->top().modal);
  EXPECT_EQ(s.page->barClicks, 0);
  ModalOptions fixed;
  fixed.dismissible = false;
  s.studio.router->pushModal([] { return new QWidget; }, fixed);
  s.studio.settle();
  s.mouseBack();
  EXPECT_TRUE(s.studio.router->top().modal);
  EXPECT_EQ(s.page->barClicks, 0);
  s.studio.router->back();
  s.studio.settle();

  // A field that uses Esc keeps it; a plain field passes it on.
  s.page->escField->setText(QStringLiteral("typed"));
  s.esc(s.page->escField);
  EXPECT_EQ(s.page->escField->text(), QString());
  EXPECT_EQ(s.page->barClicks, 0);
  s.esc(s.page->field);
  EXPECT_EQ(s.page->barClicks, 1);
}

TEST(BackRequestTest, TheBottomRouteAndAPageMidTransitionHearNothing) {
  BackStudio s;
  // While the page slides in, a press is swallowed: neither it nor the page below goes.
  s.studio.router->back();
  s.studio.settle();
  s.studio.router->toNamed("/back");
  s.studio.clock.advance(50);
  ASSERT_TRUE(s.studio.router->isTransitioning());
  s.esc(s.page->field);
  s.studio.settle();
  EXPECT_EQ(s.names(), (QStringList{"/home", "/back"}));
  EXPECT_EQ(s.page->barClicks, 0);

  s.page->barBack->hide();
  s.esc(s.page->field);
  s.studio.settle();
  ASSERT_EQ(s.names(), QStringList{"/home"});
  EXPECT_FALSE(s.studio.router->handleBackRequest()) << "the bottom route is never closed";
  s.esc(&s.studio.host);
  EXPECT_EQ(s.names(), QStringList{"/home"});
}

}  // namespace
