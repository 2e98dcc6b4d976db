/*
 * Runs a waiting view on two separate timers: one repaints the ring frame by frame, the other asks
 * the caller's check for a status. A running answer starts a new sweep from the ring's present
 * value; the first answer with another status stops the poll and leads, at once or after timed
 * steps, to an ending. What the user sees follows result_, which after construction changes only
 * in show(), so a done answer can first push the ring forward and then swap picture and texts.
 */
#include "app/features/talking_head/audio_progress_sheet.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/sheets/bottom_sheet.h"

namespace {

constexpr ColorPair kRingTrack{argb(0xFFEEEEEE), argb(0xFF555555)};
constexpr ColorPair kFailedRing{argb(0xFFDDDDDD), argb(0xFF555555)};
constexpr ColorPair kProgressDesc{argb(0xFF666666), argb(0xFFAAAAAA)};
constexpr QColor kFailedArt = argb(0xFFBBBBBB);

}  // namespace

AudioProgressTexts AudioProgressTexts::of(const QString& prefix) {
  auto t = [&](const char* suffix) { return tr_(prefix + QString::fromLatin1(suffix)); };
  // The values fill the struct by position, so their order must match the order in which the
  // fields are declared.
  return {t("_loading"), t("_loading_desc"), t("_success"), t("_success_desc"),
          t("_error"),   t("_error_desc"),   t("_error_btn")};
}

// The ring and its picture: the only part that repaints while the job runs.
class AudioProgressSheet::Ring : public QWidget {
 public:
  explicit Ring(AudioProgressSheet* sheet) : QWidget(sheet), sheet_(sheet) {
    setObjectName(QStringLiteral("progress_ring"));
    setFixedSize(suRounded(240), suRounded(240));
    // Opaque, so a frame repaints the ring alone and not the sheet behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter p(this);
    // Qt clears nothing behind an opaque widget, so the corners outside the ring would keep stale
    // pixels without this fill.
    p.fillRect(rect(), palette().color(QPalette::Window));  // what the sheet shows behind it
    p.setRenderHint(QPainter::Antialiasing);
    const TaskStatus status = sheet_->result().status;
    const QRectF box = QRectF(rect());
    if (status == TaskStatus::done) {
      // A pen is centred on the outline it draws, so the box shrinks by half the pen width on each
      // side to keep the stroke inside the widget.
      const double w = su(40);
      p.setPen(QPen(accentGreenColor, w));
      p.drawEllipse(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
      sheetart::check(p, box.adjusted(box.width() * 0.3, box.height() * 0.3, -box.width() * 0.3, -box.height() * 0.3),
                      accentGreenColor);
      return;
    }
    if (status == TaskStatus::failed) {
      const double w = su(20);
      p.setPen(QPen(pickThemeColor(kFailedRing), w));
      p.drawEllipse(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
      sheetart::cross(p, box.adjusted(box.width() * 0.3, box.height() * 0.3, -box.width() * 0.3, -box.height() * 0.3),
                      kFailedArt, su(14));
      return;
    }
    const double w = su(20);
    const QRectF ring = box.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(pickThemeColor(kRingTrack), w));
    p.drawEllipse(ring);
    QPen arc(kPrimaryColor, w, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
    // therefore starts at the top and the negative span runs clockwise: a progress of 0.5 gives
    // -2880, half a turn.
    p.drawArc(ring, 90 * 16, -int(std::lround(sheet_->progress() * 360 * 16)));
    sheetart::microphone(p, box.adjusted(box.width() * 0.3, box.height() * 0.3, -box.width() * 0.3, -box.height() * 0.3),
                         kPrimaryColor);
  }

 private:
  AudioProgressSheet* sheet_;
};

AudioProgressSheet::AudioProgressSheet(AudioProgressTexts texts, std::optional<int> firstRunMs, Check check,
                                       QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), check_(std::move(check)) {
  setObjectName(QStringLiteral("audio_progress_sheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, suRounded(40), 0, suRounded(40));
  column->setSpacing(suRounded(24));
  ring_ = new Ring(this);
  column->addWidget(ring_, 0, Qt::AlignHCenter);
  title_ = new ThemedText(QString(), colorBodyText, sp(36), QFont::Bold, this);
  title_->setObjectName(QStringLiteral("progress_title"));
  column->addWidget(title_);
  desc_ = new ThemedText(QString(), kProgressDesc, sp(28), QFont::Normal, this);
  desc_->setObjectName(QStringLiteral("progress_desc"));
  column->addWidget(desc_);
  auto* button = new SheetButton(texts_.errorButton, kPrimaryColor, 88, this);
  button->setObjectName(QStringLiteral("progress_error_button"));
  button_ = button;
  buttonSpace_ = new QWidget(this);
  // Stands in for the hidden button with the same height. render() shows exactly one of the two,
  // so the sheet does not grow when the failed view brings the button in.
  buttonSpace_->setFixedHeight(button->sizeHint().height());
  column->addWidget(button_);
  column->addWidget(buttonSpace_);
  connect(button_, &QAbstractButton::clicked, this, [this] { MiSheet::close(this, false); });

  // The first sweep from 0, then the poll.
  runStartMs_ = appClock().nowMs();
  // The start time has to be set before this call, because animateProgress() first reads
  // progress(); a start left at 0 could count as a sweep long finished and the ring would begin
  // almost full.
  animateProgress(firstRunMs.value_or(kDefaultRunMs));
  // startPolling() returns without a timer unless the result is running, so this assignment comes
  // first.
  result_ = TaskResult(TaskStatus::running);
  startPolling();
  render();
}

AudioProgressSheet::~AudioProgressSheet() = default;

QWidget* AudioProgressSheet::ring() const { return ring_; }
int AudioProgressSheet::ringPaints() const { return ring_->paints; }

// Computed from the clock on each call, so a late or dropped frame does not slow the ring. From
// last_ 0, 10 s into a 20 s sweep gives 0.49, and the end of that sweep gives 0.98. A next sweep
// from 0.98 reaches 0.9898 at its half: kCreep covers only part of the remaining gap, so the value
// grows but stays below 1. A run of zero or less counts as complete, which also avoids dividing by
// zero.
double AudioProgressSheet::progress() const {
  const qint64 gone = appClock().nowMs() - runStartMs_;
  const double sweep = runMs_ <= 0 ? 1.0 : std::clamp(double(gone) / double(runMs_), 0.0, 1.0);
  return last_ + (1 - last_) * sweep * kCreep;
}

void AudioProgressSheet::animateProgress(int runMs) {
  // Must be read before the start and length are overwritten, since progress() depends on both.
  // This is what lets a new sweep continue from the visible value without a jump.
  last_ = progress();
  runStartMs_ = appClock().nowMs();
  runMs_ = runMs;
  frames_.release();
  // A frame tick repaints the ring alone until its sweep is over.
  appClock().every(Clock::kFrameMs, frames_, [this] {
    ring_->update();
    if (appClock().nowMs() - runStartMs_ >= runMs_) frames_.release();
  });
}

void AudioProgressSheet::startPolling() {
  poll_.release();
  if (!(result_.status == TaskStatus::running)) return;
  // The timer does not wait for poll() to finish, so a check slower than the interval can overlap
  // the next one.
  appClock().every(kPollMs, poll_, [this] { poll(); });
}

Task<> AudioProgressSheet::poll() {
  QPointer<AudioProgressSheet> self(this);
  std::weak_ptr<void> alive = alive_.token();
  ++checks_;
  if (!check_) co_return;
  const std::optional<TaskResult> answer = co_await check_();
  // The sheet may have been destroyed, or another check may have ended the wait, while this one
  // was pending. self is tested before ended_, which is read from the sheet itself.
  if (!self || alive.expired() || ended_) co_return;
  log("检测状态 checkStatus: ", answer ? QString::number(answer->status.value) : QStringLiteral("null"));
  // No answer is not a failure: the sweep and the poll go on, and the next tick asks again.
  if (!answer) co_return;
  handle(*answer);
}

void AudioProgressSheet::handle(const TaskResult& r) {
  if (r.status == TaskStatus::running) {
    animateProgress(kRunningRunMs);
    log("检测状态 lastProgress: ", QString::number(last_), ", ", QString::number(1 - last_));
    return;
  }
  // Both steps come before any ending is started, so neither a later tick nor a check still in
  // flight can start a second one.
  ended_ = true;
  poll_.release();
  if (r.status == TaskStatus::done) {
    animateProgress(kDoneRunMs);
    // After a done answer the ring sweeps for 0.5 s, the done view appears at 0.8 s and the sheet
    // closes at 2 s, leaving that view up for 1.2 s. r is captured by value because the caller's
    // answer is gone when the timer fires.
    appClock().after(kDoneViewMs, endings_, [this, r] { show(r); });
    appClock().after(kDoneCloseMs, endings_, [this] { finish(true); });
    return;
  }
  if (r.status == TaskStatus::closed) {
    // An invalid variant stands for no result; showAudioProgressSheet() turns it into false, the
    // same value the failed view's button gives.
    finish(QVariant());
    return;
  }
  // A status the sheet does not know ends the wait as failed: the user could not leave
  // otherwise.
  if (!(r.status == TaskStatus::failed)) log("检测状态 unknown status: ", QString::number(r.status.value));
  show(TaskResult(TaskStatus::failed, r.message));
}

void AudioProgressSheet::show(const TaskResult& r) {
  result_ = r;
  if (!(r.status == TaskStatus::running)) frames_.release();
  render();
}

void AudioProgressSheet::finish(const QVariant& value) {
  frames_.release();
  endings_.release();
  MiSheet::close(this, value);
}

QString AudioProgressSheet::titleText() const {
  if (result_.status == TaskStatus::done) return texts_.successTitle;
  if (result_.status == TaskStatus::failed) return texts_.errorTitle;
  return texts_.loadingTitle;
}

QString AudioProgressSheet::descriptionText() const {
  // The answer's own message wins over the translated text, even when it is present but empty.
  if (result_.status == TaskStatus::done) return result_.message.value_or(texts_.successDesc);
  if (result_.status == TaskStatus::failed) return result_.message.value_or(texts_.errorDesc);
  return texts_.loadingDesc;
}

void AudioProgressSheet::render() {
  title_->setText(titleText());
  desc_->setText(descriptionText());
  const bool failed = result_.status == TaskStatus::failed;
  button_->setVisible(failed);
  buttonSpace_->setVisible(!failed);
  ring_->update();
}

QSize AudioProgressSheet::sizeHint() const {
  return QSize(suRounded(670), layout() ? layout()->sizeHint().height() : suRounded(600));
}

Task<bool> showAudioProgressSheet(AudioProgressSheet* sheet) {
  const QVariant r = co_await MiSheet::show(sheet, fixedSheetOptions());
  co_return r.isValid() && r.toBool();
}
