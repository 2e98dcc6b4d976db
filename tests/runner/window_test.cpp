// Win32Window over the shim: creation, the re-entrant destroy, the class's life, the child
// content and the messages the window follows.

#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include "runner_test_support.h"
#include "shim.h"
#include "win32_window.h"

using win32shim::widgetFor;

namespace {

// Counts the onDestroy calls and keeps each message in arrival order, while the base class still
// does the real work, so a test sees the true lifecycle. failCreate turns onCreate into a refusal
// after the window already exists.
class RecordingWindow : public Win32Window {
 public:
  int destroyHooks = 0;
  bool failCreate = false;
  std::vector<UINT> seen;

 protected:
  bool onCreate() override { return !failCreate; }
  void onDestroy() override { ++destroyHooks; }
  LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override {
    // Recorded before the base call because that call can re-enter this handler: the default
    // handling of WM_CLOSE leads to WM_DESTROY, and pushing afterwards would list the two in
    // reverse.
    seen.push_back(message);
    return Win32Window::messageHandler(window, message, wparam, lparam);
  }
};

bool classRegistered() {
  WNDCLASSW wc{};
  return GetClassInfoW(GetModuleHandleW(nullptr), kWindowClassName, &wc) != FALSE;
}

// True when the quit message is waiting: a marker posted once the queue runs dry never
// comes back before it.
bool quitIsNext(int* code) {
  QTimer marker;
  marker.setSingleShot(true);
  QObject::connect(&marker, &QTimer::timeout, [] { PostMessageW(nullptr, WM_USER + 6, 0, 0); });
  marker.start(0);
  // GetMessageW returns 0 only for WM_QUIT, so leaving the loop normally means the quit came
  // first. The quit is consumed here, and code stays untouched when the marker wins.
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_USER + 6) return false;
  }
  *code = int(msg.wParam);
  return true;
}

const Win32Window::Point kOrigin(100, 100);
const Win32Window::Size kSize(640, 480);

class WindowTest : public RunnerTest {};

TEST_F(WindowTest, DestroyReentersThroughWmDestroyAndPostsOneQuit) {
  RecordingWindow window;
  ASSERT_TRUE(window.create(L"Re-entry", kOrigin, kSize));
  window.setQuitOnClose(true);
  const HWND handle = window.getHandle();
  window.destroyHooks = 0;  // create() destroys first

  window.destroy();

  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(window.getHandle(), nullptr);
  // The outer destroy and the one that WM_DESTROY runs.
  EXPECT_EQ(window.destroyHooks, 2);
  // Two destroy calls but one message: the inner call, made while WM_DESTROY is handled, must not
  // start a second destruction.
  EXPECT_EQ(std::count(window.seen.begin(), window.seen.end(), UINT(WM_DESTROY)), 1);
  // Starts at -1 so that the later 0 can only have come from the quit message.
  int code = -1;
  ASSERT_TRUE(quitIsNext(&code));
  EXPECT_EQ(code, 0);

  // Destroying again finds no window and posts nothing.
  window.destroy();
  // The earlier call took the first quit off the queue, so a quit found here could only be one
  // posted by the second destroy.
  EXPECT_FALSE(quitIsNext(&code));
}

TEST_F(WindowTest, CloseGoesThroughTheDefaultHandlingAndEndsTheLoop) {
  RecordingWindow window;
  ASSERT_TRUE(window.create(L"Close", kOrigin, kSize));
  window.setQuitOnClose(true);
  // Kept in a local because getHandle() is null once the window is gone.
  const HWND handle = window.getHandle();
  // The window system's close button: Qt's close becomes WM_CLOSE.
  QTimer::singleShot(0, [handle] { widgetFor(handle)->close(); });

  // The zero timer above fires only inside this loop, and the loop ends on the quit that
  // setQuitOnClose(true) asks for.
  EXPECT_EQ(runMessageLoop(), 0);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(window.getHandle(), nullptr);
  ASSERT_FALSE(window.seen.empty());
  const auto close = std::find(window.seen.begin(), window.seen.end(), UINT(WM_CLOSE));
  const auto destroy = std::find(window.seen.begin(), window.seen.end(), UINT(WM_DESTROY));
  // Both iterators are checked against end() first: with WM_DESTROY missing, close < destroy would
  // still hold, since end() lies behind every element.
  EXPECT_TRUE(close != window.seen.end() && destroy != window.seen.end() && close < destroy);
}

TEST_F(WindowTest, WithoutQuitOnCloseDestructionPostsNoQuit) {
  RecordingWindow window;
  ASSERT_TRUE(window.create(L"No quit", kOrigin, kSize));
  window.destroy();
  int code = -1;
  EXPECT_FALSE(quitIsNext(&code));
}

TEST_F(WindowTest, ClassIsUnregisteredWhenTheLastWindowObjectGoes) {
  auto idle = std::make_unique<RecordingWindow>();  // an object without a window still counts
  auto first = std::make_unique<RecordingWindow>();
  auto second = std::make_unique<RecordingWindow>();
  ASSERT_TRUE(first->create(L"First", kOrigin, kSize));
  ASSERT_TRUE(second->create(L"Second", kOrigin, kSize));
  ASSERT_TRUE(classRegistered());

  // Three objects share the class, so the count goes 3, 2, 1, 0 over the resets. The object
  // without a window goes last to show that objects are counted, not windows.
  first.reset();
  EXPECT_TRUE(classRegistered());
  second.reset();
  EXPECT_TRUE(classRegistered()) << "a window object is still alive";
  idle.reset();
  EXPECT_FALSE(classRegistered());

  // Registered again for the next window: the registrar forgot its flag.
  RecordingWindow again;
  EXPECT_TRUE(again.create(L"Again", kOrigin, kSize));
  EXPECT_TRUE(classRegistered());
}

TEST_F(WindowTest, SecondCreateDestroysTheWindowItMadeBefore) {
  RecordingWindow window;
  ASSERT_TRUE(window.create(L"One", kOrigin, kSize));
  const HWND before = window.getHandle();
  ASSERT_TRUE(window.create(L"Two", kOrigin, kSize));
  EXPECT_FALSE(IsWindow(before));
  EXPECT_TRUE(IsWindow(window.getHandle()));
}

TEST_F(WindowTest, FailingOnCreateKeepsTheWindowUntilTheObjectGoes) {
  auto window = std::make_unique<RecordingWindow>();
  window->failCreate = true;
  // create() reports failure although the window was made, so the handle is still valid and is
  // released by the object's destructor.
  EXPECT_FALSE(window->create(L"Fails", kOrigin, kSize));
  const HWND handle = window->getHandle();
  EXPECT_TRUE(IsWindow(handle));
  window.reset();
  EXPECT_FALSE(IsWindow(handle));
}

TEST_F(WindowTest, NoWindowMeansCreateFails) {
  RecordingWindow window;
  // Arms a failure for the next creation only, so nothing that makes a window may come between
  // this line and create().
  TavrinShimFailNextWindowCreation();
  EXPECT_FALSE(window.create(L"None", kOrigin, kSize));
  EXPECT_EQ(window.getHandle(), nullptr);
}

TEST_F(WindowTest, ChildContentCoversTheClientAreaAfterEveryResize) {
  RecordingWindow window;
  ASSERT_TRUE(window.create(L"Child", Win32Window::Point(2000, 100), kSize));  // at 144 DPI
  // Made without a parent; setChildContent places it under the window, which the GetParent check
  // confirms.
  auto* content = new QWidget;
  window.setChildContent(reinterpret_cast<HWND>(content));
  EXPECT_EQ(GetParent(reinterpret_cast<HWND>(content)), window.getHandle());

  // Sizes are in physical pixels. At 144 DPI the scale is 1.5, so 1500x900 is 1000x600 in Qt
  // units, while 961x721 gives about 640.67x480.67 and tests the rounding.
  for (const QSize pixels : {QSize(1500, 900), QSize(961, 721), QSize(3000, 1500)}) {
    SetWindowPos(window.getHandle(), nullptr, 0, 0, pixels.width(), pixels.height(),
                 SWP_NOMOVE | SWP_NOZORDER);
    // Lets pending resize events run before the geometry is read.
    QCoreApplication::processEvents();
    const RECT client = window.getClientArea();
    RECT child{};
    GetWindowRect(reinterpret_cast<HWND>(content), &child);
    RECT frame{};
    GetWindowRect(window.getHandle(), &frame);
    EXPECT_EQ(content->pos(), QPoint(0, 0)) << pixels.width();
    EXPECT_EQ(child.right - child.left, client.right) << pixels.width();
    EXPECT_EQ(child.bottom - child.top, client.bottom) << pixels.width();
    // The same cover check in Qt's own units, beside the pixel comparison above.
    EXPECT_EQ(content->size(), widgetFor(window.getHandle())->size()) << pixels.width();
  }
}

TEST_F(WindowTest, DpiChangeTakesTheSuggestedRectangle) {
  RecordingWindow window;
  ASSERT_TRUE(window.create(L"Dpi", kOrigin, kSize));
  // A rectangle of 1200x800 at (150, 90), different from the created one in both position and
  // size. SendMessageW returns after handling, so passing the address of a local is enough.
  RECT suggested{150, 90, 1350, 890};
  EXPECT_EQ(SendMessageW(window.getHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                         reinterpret_cast<LPARAM>(&suggested)),
            0);
  QCoreApplication::processEvents();
  RECT r{};
  GetWindowRect(window.getHandle(), &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 90);
  EXPECT_EQ(r.right, 1350);
  EXPECT_EQ(r.bottom, 890);
}

TEST_F(WindowTest, ActivationGivesTheChildContentTheFocus) {
  RecordingWindow window;
  ASSERT_TRUE(window.create(L"Focus", kOrigin, kSize));
  QWidget* top = widgetFor(window.getHandle());
  auto* content = new QWidget;
  content->setFocusPolicy(Qt::StrongFocus);
  window.setChildContent(reinterpret_cast<HWND>(content));
  auto* other = new QLineEdit(top);
  other->show();
  other->setFocus();
  // The focus must sit elsewhere first, or the final check would pass without any activation.
  // focusWidget() is asked because it answers even when the window is not the active one.
  ASSERT_EQ(top->focusWidget(), other);

  SendMessageW(window.getHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(top->focusWidget(), content);
}

// The shim's own promises that the runner builds on.
struct Recorded {
  // One message as it arrived; returned tells whether CreateWindowExW had already come back by
  // then, and createParam stays null outside the two creation messages.
  UINT message;
  void* createParam;
  bool returned;
};
// A window procedure cannot capture, so the test hands over its vector here. It points at a local
// and must be null again before that local dies.
std::vector<Recorded>* recording = nullptr;
bool createReturned = false;

LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  void* param = nullptr;
  // Only for these two messages does lParam point at a CREATESTRUCTW; reading it as one for others
  // would follow a meaningless pointer.
  if (message == WM_NCCREATE || message == WM_CREATE)
    param = reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams;
  if (recording) recording->push_back({message, param, createReturned});
  // Destroying again while the destroy runs must be refused, not repeated.
  if (message == WM_DESTROY) {
    EXPECT_FALSE(DestroyWindow(window));
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(WindowTest, ShimDeliversCreationAndDestructionMessagesInOrder) {
  const wchar_t kClass[] = L"RUNNER_TEST_RECORDING";
  WNDCLASSW wc{};
  wc.lpfnWndProc = recordingProc;
  wc.lpszClassName = kClass;
  ASSERT_NE(RegisterClassW(&wc), 0);
  EXPECT_EQ(RegisterClassW(&wc), 0) << "registered twice";

  std::vector<Recorded> seen;
  recording = &seen;
  createReturned = false;
  int marker = 0;
  const HWND window = CreateWindowExW(0, kClass, L"Rec", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                      nullptr, nullptr, nullptr, &marker);
  createReturned = true;
  ASSERT_NE(window, nullptr);
  // A lower bound, since further messages may follow during creation; it also guards the indexing
  // below.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, UINT(WM_NCCREATE));
  EXPECT_EQ(seen[0].createParam, &marker);
  EXPECT_FALSE(seen[0].returned);
  EXPECT_EQ(seen[1].message, UINT(WM_CREATE));

  EXPECT_FALSE(UnregisterClassW(kClass, nullptr)) << "a window of the class exists";
  seen.clear();
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(DestroyWindow(window));
  recording = nullptr;
  // Counted after both DestroyWindow calls, so the refused second one is shown to send nothing.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, UINT(WM_DESTROY));
  EXPECT_EQ(seen[1].message, UINT(WM_NCDESTROY));
  EXPECT_TRUE(UnregisterClassW(kClass, nullptr));
}

}  // namespace
