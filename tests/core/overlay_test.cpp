#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/core/clock.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/units.h"

namespace {

// A shown window with a white page holding a button and a text field, and its overlay host.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModalTracker::instance().reset();
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 800);
    page_ = new QWidget(window_.get());
    page_->setGeometry(window_->rect());
    page_->setAutoFillBackground(true);
    QPalette palette = page_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page_->setPalette(palette);
    button_ = new QPushButton("page", page_);
    button_->setGeometry(0, 0, 200, 100);
    field_ = new QLineEdit(page_);
    field_->setGeometry(0, 700, 300, 40);
    QObject::connect(button_, &QPushButton::clicked, [this] { ++pageClicks_; });
    window_->show();
    host_ = OverlayHost::install(window_.get());
    ASSERT_EQ(overlayHost(), host_);
  }

  void TearDown() override {
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(overlayHost(), nullptr);
    ModalTracker::instance().reset();
  }

  // Clicks where a user would: the window finds the widget under the point.
  void tapAt(QPoint pos) {
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, pos);
  }
  // Esc as the window delivers it: to the focus widget first.
  void pressEsc() {
    QWidget* target = window_->focusWidget() ? window_->focusWidget() : window_.get();
    QTest::keyClick(target, Qt::Key_Escape);
  }
  void settle(int ms = 250) {
    clock_.advance(ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static QWidget* card(const QString& name) {
    auto* w = new QLabel(name);
    w->setFixedSize(300, 200);
    return w;
  }
  QStringList openNames() const {
    QStringList names;
    for (const Overlay& o : host_->openOverlays())
      names << static_cast<QLabel*>(o.content())->text();
    return names;
  }
  static OverlayOptions inGroup(const QString& group, bool closeOthers) {
    OverlayOptions o;
    o.group = group;
    o.closeOthers = closeOthers;
    return o;
  }

  FakeClock clock_;
  std::unique_ptr<QWidget> window_;
  QWidget* page_ = nullptr;
  QPushButton* button_ = nullptr;
  QLineEdit* field_ = nullptr;
  OverlayHost* host_ = nullptr;
  int pageClicks_ = 0;
};

TEST_F(OverlayTest, CloseOthersClosesOnlyTheSameGroup) {
  Overlay a = host_->open(card("a"), inGroup("", false));
  Overlay b = host_->open(card("b"), inGroup("sheet", false));
  Overlay c = host_->open(card("c"), inGroup("", false));
  EXPECT_EQ(openNames(), (QStringList{"a", "b", "c"}));  // without closeOthers both stay

  Overlay d = host_->open(card("d"), inGroup("", true));
  EXPECT_FALSE(a.isOpen());
  EXPECT_FALSE(c.isOpen());
  EXPECT_EQ(openNames(), (QStringList{"b", "d"}));

  closeAllOverlays("sheet");
  EXPECT_EQ(openNames(), QStringList{"d"});
  closeAllOverlays();
  EXPECT_TRUE(host_->openOverlays().isEmpty());
  settle();
  EXPECT_EQ(host_->shownCount(), 0);
}

TEST_F(OverlayTest, ADialogClosesTheLoadingOverlayButNotTheToastOrBusyIndicator) {
  showLoading();
  showBusyIndicator();
  showToast("saved");
  ASSERT_EQ(host_->openOverlays().size(), 3);
  Overlay dialog = openDialog(card("confirm"));
  QStringList groups;
  for (const Overlay& o : host_->openOverlays()) groups << o.group();
  EXPECT_EQ(groups, (QStringList{"", "busy", "toast"}));  // dialog, busy, toast: bottom to top

  // A second dialog with the default closeOthers replaces the first; with false both stay.
  Overlay second = openDialog(card("second"));
  EXPECT_FALSE(dialog.isOpen());
  DialogOptions keep;
  keep.closeOthers = false;
  Overlay third = openDialog(card("third"), keep);
  EXPECT_TRUE(second.isOpen());
  EXPECT_TRUE(third.isOpen());
}

TEST_F(OverlayTest, ToastsReplaceEachOtherAndGoAfterTheirTime) {
  showToast("");
  EXPECT_EQ(host_->shownCount(), 0);  // an empty text shows nothing

  showToast("first");
  showToast("保存成功");
  ASSERT_EQ(host_->openOverlays().size(), 1);
  QPointer<QWidget> toast = host_->openOverlays()[0].content();
  EXPECT_EQ(static_cast<QLabel*>(toast.data())->text(), "保存成功");
  EXPECT_EQ(ModalTracker::instance().count(), 0);  // a toast is not a modal dialog

  clock_.advance(1999);
  EXPECT_EQ(host_->openOverlays().size(), 1);
  clock_.advance(1);
  EXPECT_TRUE(host_->openOverlays().isEmpty());  // its close started at 2 s
  EXPECT_TRUE(toast);                            // fading out
  settle(250);
  EXPECT_EQ(host_->shownCount(), 0);
  EXPECT_FALSE(toast);

  showToast("long", 3000);
  settle(2500);
  EXPECT_EQ(host_->openOverlays().size(), 1);
  settle(500);
  EXPECT_TRUE(host_->openOverlays().isEmpty());
}

TEST_F(OverlayTest, ShortToastsStayOnOneLineAndLongOnesWrapWithinTheWidest) {
  const double before = Units::scale();
  Units::setScale(Units::scaleFor(1200, 800));
  struct Case {
    const char* text;
    bool oneLine;
  };
  const Case cases[] = {
      {"请先上传图片", true},
      {"视频时长不足 10 秒", true},
      {"服务器错误，请稍后重试(status 404)", true},
      {"这是一条很长很长的提示文字，它说明了好几件事情，需要用户一件一件地去读完，"
       "所以它折成好几行也不奇怪，但每一行都不会超出提示框的最大宽度",
       false},
  };
  for (const Case& c : cases) {
    showToast(QString::fromUtf8(c.text));
    ASSERT_EQ(host_->openOverlays().size(), 1) << c.text;
    auto* label = static_cast<QLabel*>(host_->openOverlays()[0].content());
    const QFontMetrics metrics(label->font());
    const int padding = suPx(25);
    const int height = label->heightForWidth(label->width());
    const int lines = (height - 2 * padding + metrics.leading()) / metrics.lineSpacing();
    EXPECT_EQ(lines == 1, c.oneLine) << c.text << ": " << lines << " lines at width " << label->width();
    EXPECT_LE(label->width(), window_->width()) << c.text;
  }
  Units::setScale(before);
}

TEST_F(OverlayTest, EscClosesTheTopDismissibleOverlay) {
  int fallbacks = 0;
  host_->setBackFallback([&] {
    ++fallbacks;
    return false;
  });
  field_->setFocus();

  // Nothing open: the request goes to the fallback once, though the key climbs to the parents.
  pressEsc();
  EXPECT_EQ(fallbacks, 1);

  Overlay dialog = host_->open(card("dialog"), inGroup("", false));
  Overlay upgrade = host_->open(card("upgrade"), [] {
    OverlayOptions o;
    o.back = BackBehavior::Ignore;
    return o;
  }());
  Overlay sheet = host_->open(card("sheet"), inGroup("sheet", false));
  showToast("toast");  // on top, passes Esc on

  pressEsc();
  EXPECT_EQ(openNames(), (QStringList{"dialog", "upgrade", "toast"}));
  pressEsc();  // the upgrade dialog swallows it: nothing closes, nothing below hears it
  pressEsc();
  EXPECT_EQ(openNames(), (QStringList{"dialog", "upgrade", "toast"}));
  EXPECT_EQ(fallbacks, 1);

  upgrade.close();
  pressEsc();
  EXPECT_EQ(openNames(), QStringList{"toast"});
  pressEsc();  // only the toast is left: on to the fallback
  EXPECT_EQ(fallbacks, 2);
  EXPECT_TRUE(dialog.result().isDone());
  EXPECT_FALSE(dialog.result().result().isValid());  // dismissed without a result

  // The mouse's back button is a back request too, taken once per click.
  Overlay first = host_->open(card("first"), inGroup("", false));
  Overlay second = host_->open(card("second"), inGroup("", false));
  QTest::mouseClick(window_->windowHandle(), Qt::BackButton, {}, QPoint(5, 5));
  EXPECT_FALSE(second.isOpen());
  EXPECT_TRUE(first.isOpen());
  EXPECT_EQ(fallbacks, 2);
}

TEST_F(OverlayTest, FocusMovesIntoABlockingOverlayAndBack) {
  field_->setFocus();
  ASSERT_EQ(window_->focusWidget(), field_);
  Overlay dialog = openDialog(card("dialog"));
  EXPECT_NE(window_->focusWidget(), field_);  // typing no longer reaches the page
  showToast("toast");                          // a toast takes no focus
  EXPECT_NE(window_->focusWidget(), field_);
  dialog.close();
  EXPECT_EQ(window_->focusWidget(), field_);
}

TEST_F(OverlayTest, TheModalCountDropsSynchronouslyWhenACloseStarts) {
  QList<int> counts;
  Lifetime watch;
  ModalTracker::instance().observe(watch, [&] { counts << ModalTracker::instance().count(); });

  showLoading();
  showBusyIndicator();
  showToast("t");
  EXPECT_EQ(ModalTracker::instance().count(), 0);  // none of these is a modal dialog

  Overlay first = openDialog(card("first"));
  Overlay second = openDialog(card("second"));  // replaces the first
  EXPECT_FALSE(first.isOpen());
  EXPECT_EQ(counts, (QList<int>{1, 2, 1}));  // never 0 while one of them is up

  int countSeenByAwaiter = -1;
  auto awaiter = [](Overlay o, int* seen) -> Task<> {
    co_await o.result();
    *seen = ModalTracker::instance().count();
  };
  Task<> waiting = awaiter(second, &countSeenByAwaiter);
  second.close(true);
  EXPECT_EQ(ModalTracker::instance().count(), 0);  // at once, while it still fades out
  EXPECT_EQ(countSeenByAwaiter, 0);
  EXPECT_TRUE(waiting.isDone());
  EXPECT_GT(host_->shownCount(), 0);
  second.close();  // a second close changes nothing
  EXPECT_EQ(counts, (QList<int>{1, 2, 1, 0}));

  hideLoading();
  dismissBusyIndicator();
  EXPECT_EQ(counts, (QList<int>{1, 2, 1, 0}));
}

Task<> askAndRecord(QWidget* content, QList<QVariant>* answers) {
  const QVariant answer = co_await showDialog(content);
  answers->append(answer);
}

// A dialog card with confirm and cancel buttons that close it with their answer.
QWidget* confirmCard(QPushButton** confirm) {
  auto* cardWidget = new QWidget;
  cardWidget->setFixedSize(400, 200);
  auto* yes = new QPushButton("confirm", cardWidget);
  yes->setGeometry(0, 100, 200, 100);
  auto* no = new QPushButton("cancel", cardWidget);
  no->setGeometry(200, 100, 200, 100);
  QObject::connect(yes, &QPushButton::clicked, yes,
                   [yes] { OverlayHost::closeOverlayOf(yes, true); });
  QObject::connect(no, &QPushButton::clicked, no,
                   [no] { OverlayHost::closeOverlayOf(no, false); });
  *confirm = yes;
  return cardWidget;
}

TEST_F(OverlayTest, AnAwaitedDialogReturnsItsResult) {
  QList<QVariant> answers;
  QPushButton* confirm = nullptr;
  Task<> asked = askAndRecord(confirmCard(&confirm), &answers);
  EXPECT_FALSE(asked.isDone());
  settle();
  tapAt(confirm->mapTo(window_.get(), confirm->rect().center()));
  ASSERT_TRUE(asked.isDone());
  EXPECT_EQ(answers, QList<QVariant>{true});

  // Esc answers nothing; the awaiting code reads it as false.
  Task<> dismissed = askAndRecord(confirmCard(&confirm), &answers);
  pressEsc();
  ASSERT_TRUE(dismissed.isDone());
  EXPECT_FALSE(answers.last().isValid());
  EXPECT_FALSE(answers.last().toBool());

  // The window going completes the wait and gives the frame its count back.
  Task<> orphaned = askAndRecord(confirmCard(&confirm), &answers);
  EXPECT_EQ(ModalTracker::instance().count(), 1);
  window_.reset();
  EXPECT_TRUE(orphaned.isDone());
  EXPECT_EQ(answers.size(), 3);
  EXPECT_EQ(ModalTracker::instance().count(), 0);
}

TEST_F(OverlayTest, MasksBlockTapsUnlessTheyLetThemThrough) {
  const QPoint onButton = button_->geometry().center();

  Overlay dialog = openDialog(card("dialog"));
  settle();
  // The 60 % black mask over the white page, once faded in.
  const QImage shot = window_->grab().toImage();
  const QColor corner = shot.pixelColor(shot.width() - 5, shot.height() - 5);
  EXPECT_NEAR(corner.red(), 102, 3);
  tapAt(onButton);
  EXPECT_EQ(pageClicks_, 0);
  EXPECT_TRUE(dialog.isOpen());  // a tap on this mask does not close it either
  dialog.close();
  tapAt(onButton);  // fading out: taps already reach the page
  EXPECT_EQ(pageClicks_, 1);
  settle();

  showToast("a toast over the button\nsecond line\nthird line", 5000, {-1, -1});
  QWidget* toast = host_->openOverlays().last().content();
  ASSERT_TRUE(QRect(toast->mapTo(window_.get(), QPoint()), toast->size()).contains(onButton));
  tapAt(onButton);  // taps go through a toast
  EXPECT_EQ(pageClicks_, 2);

  OverlayOptions dim;
  dim.maskColor = QColor(0, 0, 0, 80);
  dim.tapThrough = true;
  dim.closeOnMaskTap = true;
  Overlay guide = host_->open(card("guide"), dim);
  OverlayOptions barrier;
  barrier.group = "barrier";
  barrier.closeOnMaskTap = true;
  Overlay sheet = host_->open(card("sheet"), barrier);
  tapAt(onButton);  // the barrier takes the tap and closes; the page hears nothing
  EXPECT_FALSE(sheet.isOpen());
  EXPECT_TRUE(guide.isOpen());
  EXPECT_EQ(pageClicks_, 2);
  tapAt(onButton);  // through the dim mask: the page hears it and the guide closes
  EXPECT_EQ(pageClicks_, 3);
  EXPECT_FALSE(guide.isOpen());
}

TEST_F(OverlayTest, OverlaysStayAboveContentAddedLaterAndFollowTheWindowSize) {
  Overlay dialog = openDialog(card("dialog"));
  auto* later = new QWidget(window_.get());  // a page pushed after the dialog opened
  later->setGeometry(window_->rect());
  later->show();
  const QPoint centre = window_->rect().center();
  EXPECT_EQ(window_->childAt(centre), dialog.content());
  later->raise();  // a transition that raises its page
  EXPECT_EQ(window_->childAt(centre), dialog.content());

  window_->resize(1000, 600);
  EXPECT_EQ(dialog.content()->mapTo(window_.get(), QPoint(0, 0)), QPoint(350, 200));
  // The mask still covers the whole window, the newly uncovered corner included.
  later->setGeometry(window_->rect());
  QWidget* corner = window_->childAt(QPoint(995, 595));
  EXPECT_NE(corner, later);
  EXPECT_NE(corner, nullptr);
}

TEST_F(OverlayTest, LoadingAndBusyIndicatorHelpers) {
  hideLoading();  // nothing shown yet: nothing happens
  dismissBusyIndicator();
  EXPECT_EQ(host_->shownCount(), 0);

  auto closeFirst = showLoading();
  auto closeSecond = showLoading();  // replaces the first, which could not be closed otherwise
  ASSERT_EQ(host_->openOverlays().size(), 1);
  settle();
  EXPECT_EQ(host_->shownCount(), 1);
  pressEsc();  // ignored while loading shows
  EXPECT_EQ(host_->openOverlays().size(), 1);
  closeFirst();  // the old close function is harmless
  EXPECT_EQ(host_->openOverlays().size(), 1);

  showBusyIndicator();
  showBusyIndicator();
  settle();
  EXPECT_EQ(host_->shownCount(), 2);  // one busy indicator at a time, beside the loading
  hideLoading();
  EXPECT_EQ(host_->openOverlays().size(), 1);
  hideLoading();  // calls the same close function again
  closeSecond();
  dismissBusyIndicator(false);
  EXPECT_TRUE(host_->openOverlays().isEmpty());
  EXPECT_EQ(host_->shownCount(), 1);  // the loading overlay fades out, the indicator went at once
  settle();
  EXPECT_EQ(host_->shownCount(), 0);
}

}  // namespace

namespace {

// In the program the host sits on the engine's view inside the runner's top-level window; an
// Esc that reaches the top-level window itself (nothing inside has focus) still closes.
TEST(OverlayHostInView, EscSentToTheTopLevelWindowClosesTheDialog) {
  FakeClock clock;
  QWidget top;
  top.resize(800, 600);
  auto* view = new QWidget(&top);
  view->setGeometry(top.rect());
  top.show();
  OverlayHost* host = OverlayHost::install(view);
  OverlayOptions o;
  o.modal = true;
  Overlay dialog = host->open(new QWidget(), o);
  ASSERT_TRUE(dialog.isOpen());
  QTest::keyClick(&top, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isOpen());
  clock.advance(1000);
}

}  // namespace
