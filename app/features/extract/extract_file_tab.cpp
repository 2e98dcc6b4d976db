/*
 * Shows either a pick area or the picked video's preview in one fixed-height box. Clicks go to
 * AIVEFileLogic, and changes in its state come back through render, which derives the whole view
 * from pickedVideo. shownPath_ remembers which file the current preview was built for, so repeated
 * renders keep it.
 */
#include "app/features/extract/extract_file_tab.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

#include "app/core/log.h"
#include "app/core/units.h"
#include "app/features/extract/aive_file_logic.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/video_preview.h"

namespace {

constexpr ColorPair kPickBoxColour{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kPickTextColour{argb(0xFF999999), argb(0xFF888888)};

// The empty box: a plus over the placeholder.
class ExtractPickArea : public QAbstractButton {
 public:
  explicit ExtractPickArea(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("extract_pick"));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kPickBoxColour));
    p.drawRoundedRect(QRectF(rect()), su(24), su(24));
    const QColor ink = pickThemeColor(kPickTextColour);
    const double arm = su(30);
    // The plus sits 30 su above the middle and its arms are 30 su long, so its lower tip is at the
    // middle of the box and the text starts 20 su below that.
    const QPointF c(width() / 2.0, height() / 2.0 - su(30));
    p.setPen(QPen(ink, su(6), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    QFont f = font();
    // QFont takes only pixel sizes above 0, so a very small scale is held at 1.
    f.setPixelSize(std::max(1, int(sp(26))));
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(su(30), c.y() + arm + su(20), width() - su(60), su(80)), Qt::AlignHCenter | Qt::TextWordWrap,
               text());
  }
};

}  // namespace

AiVideoExtractFilePage::AiVideoExtractFilePage(const ModuleInfo& module, QWidget* parent)
    : ExtractTabPage(QStringLiteral("ai-video-extract-file"), parent) {
  logic_ = putLogic(std::make_shared<AIVEFileLogic>());
  setTabLogic(logic_);
  box_ = new ExtractBox([this] {
    if (logic_) render();
  });
  box_->setFixedHeight(suPx(kExtractBoxHeightSu));
  pick_ = new ExtractPickArea(box_);
  close_ = new RoundCloseButton(box_);
  close_->setObjectName(QStringLiteral("extract_clear_video"));
  std::weak_ptr<AIVEFileLogic> weak = logic_;
  connect(pick_, &QAbstractButton::clicked, this, [weak] { if (auto l = weak.lock()) l->pickVideo(); });
  connect(close_, &QAbstractButton::clicked, this, [this] {
    logic_->clearVideo();
    // Draws again after clearVideo has finished, because the audio and the result are cleared
    // after pickedVideo changes.
    render();
  });
  buildFrame(box_, [this] {
    return !logic_->state.pickedVideo.get().path.isEmpty() && logic_->state.resultText.get().isEmpty();
  });
  logic_->onUpdate(this, [this] { render(); });
  // clearVideo sets pickedVideo without calling update, so onUpdate alone would miss it.
  logic_->state.pickedVideo.observe(this, [this] { render(); });
  log("AIVEFile page ", module.toJson());
  logic_->setModule(module);
  render();
}

AiVideoExtractFilePage::~AiVideoExtractFilePage() { dispose(); }

void AiVideoExtractFilePage::render() {
  const AIVEFileState& s = logic_->state;
  const QString path = s.pickedVideo.get().path;
  pick_->setText(s.placeholder);
  pick_->setVisible(path.isEmpty());
  pick_->setGeometry(0, 0, box_->width(), box_->height());
  // Replaces the preview only when the path changes; a render caused by a resize or new text keeps
  // the player that is there.
  if (path != shownPath_) {
    shownPath_ = path;
    if (VideoPreview* old = preview()) old->deleteLater();
    // The old preview lives on until the event loop deletes it, so it is dropped here before the
    // geometry call below could reach it.
    setPreview(nullptr);
    if (!path.isEmpty()) {
      VideoPreviewOptions o;
      o.file = LocalFile::picked(path);
      // Before the box has a width, 670 su stands in for it.
      o.width = std::max(1.0, box_->width() > 0 ? double(box_->width()) : su(670));
      o.height = su(kExtractBoxHeightSu);
      auto* preview = new VideoPreview(o, box_);
      preview->setObjectName(QStringLiteral("extract_file_preview"));
      preview->show();
      setPreview(preview);
    }
  }
  if (VideoPreview* p = preview()) p->setGeometry(0, 0, box_->width(), box_->height());
  close_->setVisible(!path.isEmpty());
  close_->move(box_->width() - close_->sizeHint().width() - suRounded(16), suRounded(16));
  // A new preview is a later child of the box and so lies above the close button; without this it
  // would cover the button.
  close_->raise();
  renderCommon();
}
