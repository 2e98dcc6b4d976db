/*
 * Lets the user clone a voice and have the script read by a cloned one. startClone runs the chain:
 * the tips sheet checks the allowance and yields sample texts, recordSamples opens the recording
 * sheet on them, and that sheet's onDone calls onSampleRecorded while recordSamples still waits.
 * There the take is listened to, uploaded and submitted, showCloneProgress follows the job, and
 * success closes the recording sheet through recording_. Control then returns to startClone, which
 * reloads the voices. remake_ and the base's logic_ are the same object.
 */
#include "app/features/talking_head/oral_remake_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/audio_edit_sheet.h"
#include "app/features/talking_head/audio_progress_sheet.h"
#include "app/features/talking_head/clone_tips_sheet.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "app/features/talking_head/record_sheet.h"
#include "app/features/talking_head/sheet_parts.h"
#include "app/media/media_cache.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kRemakeGrey{argb(0xFF999999), argb(0xFF8E8E93)};
constexpr ColorPair kRemakeEmptyTint{argb(0xFFEAF2FF), argb(0xFF1F2A3A)};

// The empty state's picture: a microphone on a tinted disc.
class RemakeEmptyPicture : public QWidget {
 public:
  RemakeEmptyPicture() { setFixedSize(suRounded(200), suRounded(200)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kRemakeEmptyTint));
    p.drawEllipse(r);
    // Insets of 32% and 26% per side leave the microphone 36% of the disc's width and 48% of its
    // height: on a 196 pixel disc about 71 by 94.
    sheetart::microphone(p, r.adjusted(r.width() * 0.32, r.height() * 0.26, -r.width() * 0.32, -r.height() * 0.26), kPrimaryColor);
  }
};

// The clone takes: fixed 10 to 30 s, whatever the configuration says (the tips show that).
RecordSheetArgs remakeSheetArgs(OralRemakePage* page, const QList<SampleText>& samples) {
  QPointer<OralRemakePage> self(page);
  RecordSheetArgs args;
  args.samples = samples;
  args.minSeconds = OralRemakeLogic::kSampleMinSeconds;
  args.maxSeconds = OralRemakeLogic::kSampleMaxSeconds;
  args.title = tr_("aivideo_oral_remake");
  args.onDone = [self](std::shared_ptr<DubbingAudio> take, std::optional<SampleText> sample) -> Task<> {
    if (self) co_await self->onSampleRecorded(std::move(take), std::move(sample));
  };
  return args;
}

}  // namespace

// The interface is built here, not in the base constructor, where virtual calls would not reach
// this class's overrides. Both logic pointers are set before that.
OralRemakePage::OralRemakePage(const RouteArgs& args, QWidget* parent)
    : OralReadingPage(args, nullptr, QStringLiteral("OralRemake")) {
  setParent(parent);
  setObjectName(QStringLiteral("oral_remake_page"));
  remake_ = putLogic(std::make_shared<OralRemakeLogic>());
  logic_ = remake_;
  buildReadingUi(QStringLiteral("aivideo_oral_remake"), QStringLiteral("aivideo_oral_remake_prompt"),
                 QStringLiteral("aivideo_oral_remake_by_ai"), QStringLiteral("aivideo_oral_remake_btn"),
                 OralVoiceRow::Look::clone);
}

OralRemakePage::~OralRemakePage() { dispose(); }

void OralRemakePage::buildVoiceHeader(QVBoxLayout* section) {
  link_ = buildOralLink(tr_("aivideo_oral_remake_sound_remake"), QStringLiteral("oral_clone_link"), [this] { startClone(); });
  section->addWidget(buildOralSectionTitle(tr_("aivideo_oral_remake_sound"), link_));
  empty_ = new QWidget;
  empty_->setObjectName(QStringLiteral("oral_clone_empty"));
  auto* col = new QVBoxLayout(empty_);
  col->setContentsMargins(suRounded(40), suRounded(20), suRounded(40), suRounded(20));
  col->setSpacing(suRounded(24));
  col->addWidget(new RemakeEmptyPicture, 0, Qt::AlignHCenter);
  auto* text = new QLabel(tr_("aivideo_oral_remake_sound_empty"));
  followThemeStyleSheet(
      text, [] { return QStringLiteral("color: %1; font-size: %2px;").arg(pickThemeColor(kRemakeGrey).name()).arg(suPx(26)); });
  col->addWidget(text, 0, Qt::AlignHCenter);
  auto* button = new SheetButton(tr_("aivideo_oral_remake_sound_empty_btn"), kPrimaryColor, 80);
  button->setObjectName(QStringLiteral("oral_clone_start"));
  button->setFixedWidth(suRounded(320));
  connect(button, &QAbstractButton::clicked, this, [this] { startClone(); });
  col->addWidget(button, 0, Qt::AlignHCenter);
  section->addWidget(empty_);
}

// Shows either the empty view with its button or the link beside the title, both of which start a
// clone. The two widgets come from buildVoiceHeader, which must have run.
void OralRemakePage::renderVoiceExtras() {
  const bool none = remake_->state.voices.isEmpty();
  empty_->setVisible(none);
  link_->setVisible(!none);
}

// A voice_speed that readSpeed cannot read leaves the current speed as it is; otherwise the logic
// and applySpeed get the same value.
void OralRemakePage::pickVoice(const VoiceInfo& voice) {
  remake_->speakerSelect(voice);
  if (const std::optional<double> speed = readSpeed(voice.voice_speed)) {
    remake_->setDubbingSpeed(*speed);
    applySpeed(*speed);
  }
}

Task<> OralRemakePage::startClone() {
  stopPlayer();
  QPointer<OralRemakePage> self(this);
  std::shared_ptr<OralRemakeLogic> logic = remake_;
  std::weak_ptr<OralRemakeLogic> weak = logic;
  const MinMaxLimit limit = logic->state.durationLimit;
  // A named callback: GCC 12 destroys a lambda temporary of a co_await expression twice.
  CloneTipsSheet::Check check = [weak]() -> Task<std::optional<QList<SampleText>>> {
    auto l = weak.lock();
    if (!l) co_return std::nullopt;
    const std::optional<QList<SampleText>> texts = co_await l->checkAllowCloneVoice();
    co_return texts;
  };
  const std::optional<QList<SampleText>> samples = co_await showCloneTipsSheet(limit.min, limit.max, std::move(check));
  log("OralRemake 复刻提示 : ", samples ? QString::number(samples->size()) : QStringLiteral("null"));
  if (!self || !samples) co_return;
  // The result is only logged: the voices are fetched again even when the recording sheet closed
  // without one.
  const std::optional<DubbingAudio> recorded = co_await recordSamples(*samples);
  log("OralRemake 复刻完成 : ", recorded ? json::compactText(recorded->toJson()) : QStringLiteral("null"));
  // The local strong reference keeps the logic object alive after it has been closed, so a valid
  // pointer proves nothing and isClosed is asked as well, and again after the fetch.
  if (!self || logic->isClosed()) co_return;
  co_await logic->fetchVoiceList();
  if (self && !logic->isClosed()) logic->update();
}

// Shuffles its own copy of the list before the sheet's arguments take it, so the caller's list
// keeps its order. After the wait no member is touched, which is why there is no page guard here.
Task<std::optional<DubbingAudio>> OralRemakePage::recordSamples(QList<SampleText> samples) {
  remake_->shuffleSamples(samples);
  auto* sheet = new RecordSheet(remakeSheetArgs(this, samples));
  recording_ = sheet;
  const std::optional<DubbingAudio> result = co_await showRecordSheet(sheet);
  log("录音 1: ", result ? json::compactText(result->toJson()) : QStringLiteral("null"));
  log("录音 2: ", result ? json::compactText(result->toJson()) : QStringLiteral("null"));
  co_return result;
}

Task<> OralRemakePage::onSampleRecorded(std::shared_ptr<DubbingAudio> take, std::optional<SampleText> sample) {
  // The clone is submitted together with the text that was read, so a take without one goes no
  // further and the recording sheet stays open.
  if (!sample) co_return;
  QPointer<OralRemakePage> self(this);
  std::shared_ptr<OralRemakeLogic> logic = remake_;
  std::weak_ptr<OralRemakeLogic> weak = logic;
  log("OralRemake 录音文本: ", json::compactText(sample->toJson()));
  auto* edit = new AudioEditSheet(take, AudioEditTexts::of(QStringLiteral("aivideo_oral_remake_sheet"), false),
                                  [weak](std::shared_ptr<DubbingAudio> a) -> Task<bool> {
                                    auto l = weak.lock();
                                    if (!l) co_return false;
                                    const bool ok = co_await l->uploadSample(std::move(a));
                                    co_return ok;
                                  });
  const std::optional<DubbingAudio> confirmed = co_await showAudioEditSheet(edit, tr_("aivideo_oral_remake_sheet_edit"));
  log("OralRemake 确认试听: ", confirmed ? json::compactText(confirmed->toJson()) : QStringLiteral("null"));
  // Done whether or not the take was confirmed; the steps below must not count on the local file.
  deleteFileByPath(take->audio_path);
  log("OralRemake 录音确认: ", confirmed ? "true" : "false");
  log("OralRemake 录音文件: ", json::compactText(take->toJson()));
  if (!confirmed || !self || logic->isClosed()) co_return;
  // Comes before the progress sheet, whose callback asks the same logic how the clone is doing.
  logic->submitCloneVoice(take, *sample);
  const bool ok = co_await showCloneProgress();
  // A failed job leaves the recording sheet open; success closes it with the take, which becomes
  // the result of recordSamples.
  if (ok && self && recording_) recording_->closeWith(*take);
}

// Returns the progress sheet's verdict on the clone job. The sheet's callback locks the logic for
// the length of one check and gives nullopt once it is gone or closed. No member is used after the
// wait.
Task<bool> OralRemakePage::showCloneProgress() {
  std::weak_ptr<OralRemakeLogic> weak = remake_;
  auto* sheet = new AudioProgressSheet(AudioProgressTexts::of(QStringLiteral("aivideo_oral_remake_sheet")), std::nullopt,
                                       [weak]() -> Task<std::optional<TaskResult>> {
                                         auto l = weak.lock();
                                         if (!l || l->isClosed()) co_return std::nullopt;
                                         const TaskResult r = co_await l->checkCloneVoice();
                                         co_return r;
                                       });
  const bool ok = co_await showAudioProgressSheet(sheet);
  log("OralSystem page res: ", ok ? "true" : "false");
  co_return ok;
}

void installOralRemakePage() {
  setRoutePage(QStringLiteral("/aiVideoOralRemake"), [](const RouteArgs& args) -> Page* { return new OralRemakePage(args); });
}

namespace {
const bool kOralRemakeInstalled = [] {
  installOralRemakePage();
  return true;
}();
}  // namespace
