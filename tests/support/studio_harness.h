#pragma once
// The studio as the program builds it: the application root (frame, navigator, overlays)
// in a shown 1200 x 800 window on a real X display, on the real clock, against the
// in-process local back end. The native side the pages reach is faked here: secure storage
// in memory, a connected network, and file dialogs answered from the test's queue.
// Clicks land through the window, on whatever the X server shows on top there.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "tests/backend/local_backend.h"
#include "tests/support/find_widget.h"

class AppRoot;
class CreateHomePage;
class ImageCropSheet;
class NavPage;
class Router;

namespace studio_e2e {

// One call the file selector answered.
struct DialogCall {
  QString method;
  QVariantMap args;
};

class StudioHarness : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The feature pages a case reaches, given to the route table (a static library's
  // unreferenced objects are not linked). The shell's own are given by SetUp.
  virtual void installPages() {}
  // Whether the cases need an X display (clicks through the window, grabs of the screen);
  // a case that only opens routes and renders the window runs offscreen as well.
  virtual bool needsDisplay() const { return true; }

  // Builds the root, as the program does, and waits for "/nav" past the splash.
  void startStudio();
  // Quits the studio (window, pages and controllers gone) and starts it again; the settings,
  // the files and the back end stay, as on the user's machine.
  void restartStudio();
  Router* router() const;
  NavPage* nav() const;
  // The top route's page, when it is a T.
  template <class T>
  T* topPage() const;

  // Runs the event loop (real time) until `done` holds or `limitMs` passed.
  bool waitUntil(const std::function<bool()>& done, int limitMs = 8000);
  void pause(int ms);
  // Scrolls the scroll areas round `w` until it is in view.
  void bringIntoView(QWidget* w);
  // A left click at the middle of `w`'s visible part, sent through the window.
  void click(QWidget* w);
  // A nervous double click at the middle of `w`'s visible part, through the window: two clicks
  // `gapMs` apart on the real clock (the first one's answer may come between them) and on
  // the events' clock, so the second arrives as the double click a user makes.
  void doubleClick(QWidget* w, int gapMs = 130);
  // `key` pressed and released twice, `gapMs` apart, through the window to the focused widget
  // (Qt::Key_Return or Qt::Key_Space on a focused button, Return in a field).
  void pressTwice(Qt::Key key, int gapMs = 130);
  // The create tab (side item `tab`) shown with its module cards loaded; none if they never load.
  CreateHomePage* openCreateHome(int tab = 1);
  // Opens the create tab and clicks its card of module `type`, scrolled wholly into view;
  // false without such a card.
  bool clickCreateCard(const QString& type);
  // The same, and the page of type P it opens (none if none comes).
  template <class P>
  P* openCreateCard(const QString& type);
  // Types `text` into the focused widget, a key event per character (any script).
  void type(const QString& text);

  // The crop sheet once it shows the picked picture; none if none comes (cropSheetShowing:
  // at once, without waiting).
  ImageCropSheet* shownCropSheet();
  ImageCropSheet* cropSheetShowing() const;

  // Runs the event loop until no route slides or fades (at most 15 s).
  void waitForRoutesAtRest();
  // The window as the X server holds it (a grab of the root window), saved as `name`.png
  // in E2E_SHOT_DIR when set. Taken once the routes are at rest, then again until
  // `ready` holds on it (without one: until two grabs in a row agree), at most 15 s; the
  // caller's checks then read the last grab.
  QImage screenshot(const QString& name, const std::function<bool(const QImage&)>& ready = {});
  // Where `w`'s rectangle lies in the window's picture.
  QRect inWindow(const QWidget* w) const;

  localbackend::LocalBackend backend;
  QTemporaryDir files;                 // the user's pictures and where they save
  QStringList openAnswers;             // paths openFile answers, in order ("" cancels)
  QStringList saveAnswers;             // paths getSavePath answers, in order
  QList<DialogCall> dialogs;           // what the file selector was asked
  std::unique_ptr<QWidget> window;
  AppRoot* root = nullptr;

 private:
  // Where a click on `w` lands in the window, once it shows; false (and a failure) if never.
  bool aim(QWidget* w, QPoint* at);
  QVariantMap secure_;
};

// Far-from-background pixels of `area` (text, pictures, icons): something is drawn there.
int inked(const QImage& img, const QRect& area);
// Distinct colours in `area`, a few pixels apart: a picture rather than a flat fill.
int colourCount(const QImage& img, const QRect& area);

}  // namespace studio_e2e

#include "app/core/router.h"

template <class T>
T* studio_e2e::StudioHarness::topPage() const {
  Router* r = router();
  return r ? dynamic_cast<T*>(r->top().widget) : nullptr;
}

template <class P>
P* studio_e2e::StudioHarness::openCreateCard(const QString& type) {
  if (!clickCreateCard(type)) return nullptr;
  P* page = nullptr;
  waitUntil([&] { return (page = topPage<P>()) != nullptr; });
  return page;
}
