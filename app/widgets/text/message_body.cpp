/*
 * Shows a message as either one square picture or a markdown view, and turns mouse events into
 * taps, long presses and right-click reports. Events on the child view arrive through eventFilter,
 * those on the body itself through its mouse handlers, and both lead to handlePress. They share
 * pressWait_, which is set while a left press may still become a long press; clearing it calls the
 * wait off.
 */
#include "app/widgets/text/message_body.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QVBoxLayout>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/text/markdown_view.h"

namespace {
// A press that moves further than this is a drag (a text selection), not a long press.
constexpr int kPressSlop = 8;
}  // namespace

MessageBody::MessageBody(MessageBodyContent content, MessageBodyHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  if (content.picture) {
    const int side = suRounded(kPictureSide);
    PictureViewOptions options{.fit = BoxFit::cover, .radius = su(kPictureRadius)};
    options.placeholder = hooks_.pictureLoading ? hooks_.pictureLoading : [] { return newPictureLoadingMark(); };
    options.errorView = hooks_.pictureError ? hooks_.pictureError : [] { return newBrokenPictureMark(); };
    picture_ = new NetImageView(content.text, std::move(options), this);
    picture_->setFixedSize(side, side);
    picture_->setCursor(Qt::PointingHandCursor);
    picture_->installEventFilter(this);
    box->addWidget(picture_, 0, Qt::AlignLeft | Qt::AlignTop);
    // A picture message ends here, so markdown_ stays null and the live text is not followed.
    return;
  }
  markdown_ = new MarkdownView(content.color, this);
  markdown_->setInputFilter(this);
  markdown_->setLinkHandler(hooks_.onLink);
  box->addWidget(markdown_);
  if (content.liveText) {
    markdown_->setMarkdown(content.liveText->get());
    // The callback holds the observable weakly: a shared pointer in it would let the observable
    // keep itself alive.
    content.liveText->observe(this, [this, live = std::weak_ptr(content.liveText)] {
      if (const auto text = live.lock()) markdown_->setMarkdownSoon(text->get());
    });
  } else {
    markdown_->setMarkdown(content.text);
  }
}

MessageBody::~MessageBody() = default;

void MessageBody::cancelPress() { pressWait_.reset(); }

// True means that a right press was reported or that a left release ended a tap. A left press only
// starts the wait and returns false, so the widget still gets it.
bool MessageBody::handlePress(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint global = e->globalPosition().toPoint();
      if (e->button() == Qt::RightButton) {
        cancelPress();
        if (hooks_.onPress) hooks_.onPress(global);
        return true;
      }
      if (e->button() != Qt::LeftButton) return false;
      pressPoint_ = global;
      pressWait_ = std::make_unique<Lifetime>();
      appClock().after(kLongPressMs, *pressWait_, [this, global] {
        // Cleared before the hook runs, so the release that ends a long press does not count as a
        // tap.
        pressWait_.reset();
        if (hooks_.onPress) hooks_.onPress(global);
      });
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      // The two distances add up: 5 across and 3 down make 8 and keep the wait, 5 and 4 make 9 and
      // end it.
      if (pressWait_ && (e->globalPosition().toPoint() - pressPoint_).manhattanLength() > kPressSlop) cancelPress();
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      const bool wasTap = pressWait_ != nullptr && e->button() == Qt::LeftButton;
      cancelPress();
      return wasTap;
    }
    default: return false;
  }
}

bool MessageBody::eventFilter(QObject* watched, QEvent* event) {
  // Read first, because handlePress() clears pressWait_ on a release.
  const bool tapEnds = event->type() == QEvent::MouseButtonRelease && pressWait_ != nullptr;
  const bool wasTap = handlePress(event);
  if (watched == picture_ && tapEnds && wasTap && hooks_.onPictureTap) hooks_.onPictureTap();
  // Text keeps its own selection handling; only the right click is taken.
  return event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
}

void MessageBody::mousePressEvent(QMouseEvent* event) {
  if (!handlePress(event)) QWidget::mousePressEvent(event);
}

void MessageBody::mouseReleaseEvent(QMouseEvent* event) {
  handlePress(event);
  QWidget::mouseReleaseEvent(event);
}
