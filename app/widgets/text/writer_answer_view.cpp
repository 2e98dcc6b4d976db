/*
 * Draws the state of one WriterStream as a spinner, a markdown view or a picture. A change of the
 * answer runs showText, while the stream's changed signal runs refresh, which handles the waiting
 * state first and then goes on to showText. The child pointers double as the record of what is
 * shown, so they are set back to null whenever a child is deleted. Existing children are reused
 * where possible.
 */
#include "app/widgets/text/writer_answer_view.h"

#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/backend/writer_stream.h"
#include "app/core/event_bus.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/media/media_source.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/widgets/animation/looping_animations.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/text/markdown_view.h"

namespace {

constexpr int kWriterLoadingTurnMs = 1200;
constexpr double kWriterLoadingMark = 40;
constexpr double kWriterPictureRadius = 12;

const ColorPair kWriterAnswerText{argb(0xFF666666), argb(0xFFB3B3B3)};

// The picture answer: a tap opens the viewer for that one address.
class WriterPictureTap : public QObject {
 public:
  // The address is fixed per filter; a different address gets a new picture view and with it a new
  // filter.
  WriterPictureTap(QString url, QObject* parent) : QObject(parent), url_(std::move(url)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      haptic();
      showImagePreview(QStringList{url_}, true);
      return true;
    }
    return QObject::eventFilter(o, e);
  }

 private:
  QString url_;
};

}  // namespace

WriterAnswerView::WriterAnswerView(std::shared_ptr<WriterStream> stream, QWidget* parent)
    : QWidget(parent), stream_(std::move(stream)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  stream_->answer.observe(this, [this] { showText(); });
  stream_->changed.add(this, [this] { refresh(); });
  // The text's colour is given when the markdown view is made: made again in the new theme.
  appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) {
    // Without a markdown view nothing here depends on the text colour; otherwise showText finds
    // the null pointer and builds a new one.
    if (!markdown_) return;
    delete markdown_;
    markdown_ = nullptr;
    showText();
  });
  refresh();
}

WriterAnswerView::~WriterAnswerView() = default;

bool WriterAnswerView::showsLoading() const { return loading_ != nullptr; }

void WriterAnswerView::clearBody() {
  if (loading_) {
    delete loading_;
    loading_ = nullptr;
  }
  if (markdown_) {
    delete markdown_;
    markdown_ = nullptr;
  }
  if (picture_) {
    delete picture_;
    picture_ = nullptr;
  }
  // Forgetting the old size makes the next picture start as a square again.
  pictureSize_ = QSize();
}

void WriterAnswerView::refresh() {
  log("WriterGenerateWidget _buildResult ", stream_->waiting.get());
  if (stream_->waiting.get()) {
    // Repeated calls while waiting keep the running spinner, so its turn does not start over.
    if (loading_) return;
    clearBody();
    const int side = suPx(kWriterLoadingMark);
    auto* mark = new QLabel;
    mark->setPixmap(builtinPicture(QStringLiteral("chat_image_loading"), QSize(side, side)));
    mark->setFixedSize(side, side);
    loading_ = new SpinningView(mark, kWriterLoadingTurnMs, Curve::linear(), this);
    static_cast<QVBoxLayout*>(layout())->addWidget(loading_, 0, Qt::AlignLeft | Qt::AlignTop);
    return;
  }
  // Only the spinner goes; showText decides whether another child can stay.
  if (loading_) {
    delete loading_;
    loading_ = nullptr;
  }
  showText();
}

void WriterAnswerView::showText() {
  if (stream_->waiting.get()) return;
  const QString& text = stream_->answer.get();
  auto* box = static_cast<QVBoxLayout*>(layout());
  const bool picture = stream_->message.type == QLatin1String("image") && isWebAddress(stream_->message.msg.trimmed());
  // Checked before the picture case too, so a picture appears only once the answer has some text.
  if (text.isEmpty()) {
    clearBody();
    return;
  }
  if (picture) {
    // Further answer changes with the same address keep the loaded picture.
    if (picture_ && picture_->url() == stream_->message.msg.trimmed()) return;
    clearBody();
    picture_ = new NetImageView(stream_->message.msg.trimmed(),
                                {.fit = BoxFit::fitWidth, .alignment = Qt::AlignLeft | Qt::AlignTop,
                                 .radius = su(kWriterPictureRadius)},
                                this);
    picture_->setObjectName(QStringLiteral("writer_answer_picture"));
    picture_->setCursor(Qt::PointingHandCursor);
    picture_->installEventFilter(new WriterPictureTap(stream_->message.msg.trimmed(), picture_));
    picture_->onLoaded(picture_, [this](QSize pixels) {
      pictureSize_ = pixels;
      sizePicture();
    });
    box->addWidget(picture_);
    // Gives the picture a square height at once; the load callback corrects it when the pixel size
    // is known.
    sizePicture();
    return;
  }
  if (picture_) {
    delete picture_;
    picture_ = nullptr;
    pictureSize_ = QSize();
  }
  if (!markdown_) {
    // The new view receives the text here, so only later changes need the call at the end.
    markdown_ = chatMarkdownConfig(text, pickThemeColor(kWriterAnswerText), this);
    markdown_->setObjectName(QStringLiteral("writer_answer_text"));
    box->addWidget(markdown_);
    return;
  }
  markdown_->setMarkdownSoon(text);
}

void WriterAnswerView::sizePicture() {
  if (!picture_) return;
  const int w = std::max(1, width());
  // A view 400 wide with a picture of 800 x 600 pixels gives 0.75 and a height of 300. The isEmpty
  // test also prevents a division by zero.
  const double ratio = pictureSize_.isEmpty() ? 1.0 : double(pictureSize_.height()) / pictureSize_.width();
  picture_->setFixedHeight(std::max(1, int(std::lround(w * ratio))));
}

void WriterAnswerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The height follows from the width alone, so a resize caused by the new height settles at the
  // same value.
  sizePicture();
}
