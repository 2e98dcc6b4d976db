/*
 * Shows the script to be read aloud and a button that starts a recording, and carries the take
 * from the sheet to the page's result. The button runs recordVoice, which opens the recording
 * sheet and waits; meanwhile the sheet's onDone hands a finished take to onVoiceRecorded, which
 * opens the edit sheet, saves, and closes the recording sheet with the stored record. That close
 * resumes recordVoice, which passes the audio back through the router. recording_ links the two
 * coroutines, so it is set before the wait. The page can be deleted during a wait, hence the
 * QPointer guards.
 */
#include "app/features/talking_head/oral_record_page.h"

#include <QtCore/QEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/audio_edit_sheet.h"
#include "app/features/talking_head/audio_info.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "app/features/talking_head/record_sheet.h"
#include "app/media/media_cache.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/shell/keyboard_hook.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"

namespace {
constexpr ColorPair kRecordPageColour{argb(0xFFFFFFFF), argb(0xFF121212)};

void fillRecordPage(QWidget* w) {
  fillWithThemeColour(w, kRecordPageColour);
}
}  // namespace

// The sheet's arguments, built outside the coroutine (GCC 12 and aggregates in coroutines).
static RecordSheetArgs recordPageSheetArgs(OralRecordPage* page, const OralRecordState& s) {
  // The callback outlives this call inside the sheet, so it holds a guarded pointer; once the page
  // is gone a finished take is dropped without being handled.
  QPointer<OralRecordPage> self(page);
  RecordSheetArgs args;
  args.samples = {SampleText{QString(), s.postData.audio_text}};
  args.minSeconds = s.durationLimit.min;
  args.maxSeconds = s.durationLimit.max;
  args.title = tr_("aivideo_oral_record");
  args.onDone = [self](std::shared_ptr<DubbingAudio> take, std::optional<SampleText> sample) -> Task<> {
    if (self) co_await self->onVoiceRecorded(std::move(take), std::move(sample));
  };
  return args;
}

OralRecordPage::OralRecordPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  setObjectName(QStringLiteral("oral_record_page"));
  // Comes first because the script section takes the logic and render reads its state.
  logic_ = putLogic(std::make_shared<OralRecordLogic>());
  fillRecordPage(this);
  AppBarOptions bar;
  bar.title = tr_("aivideo_oral_record");
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("oral_scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  fillRecordPage(content_);
  content_->installEventFilter(this);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  script_ = new OralScriptSection(logic_, QStringLiteral("aivideo_oral_record_prompt"), QStringLiteral("aivideo_oral_record_by_ai"));
  col->addWidget(script_);
  // The bottom bar lies over the scroll area, so this blank lets the end of the script scroll
  // clear of it.
  auto* blank = new QWidget;
  blank->setFixedHeight(suRounded(160));
  col->addWidget(blank);
  col->addStretch(1);
  scroll_->setWidget(content_);
  button_ = new OralBarButton(tr_("aivideo_oral_record_btn"));
  button_->setObjectName(QStringLiteral("oral_continue"));
  connect(button_, &QAbstractButton::clicked, this, [this] { recordVoice(); });
  bar_ = buildOralBottomBar(button_);
  bar_->setParent(this);
  logic_->onUpdate(this, [this] { render(); });
  new KeyboardHook(this, QStringLiteral("OralRecord page"), -1, [this](const KeyboardChange& c) {
    if (c.closedFully()) unfocusText();
  });
  render();
  placeBars();
}

OralRecordPage::~OralRecordPage() { dispose(); }

// With limits of 5 and 60, #1# in the translated tip becomes 5 and #2# becomes 60.
void OralRecordPage::render() {
  const OralRecordState& s = logic_->state;
  QString tip = tr_("aivideo_oral_record_prompt_tips");
  tip.replace(QStringLiteral("#1#"), QString::number(s.durationLimit.min));
  tip.replace(QStringLiteral("#2#"), QString::number(s.durationLimit.max));
  script_->setTip(tip);
  script_->render();
}

void OralRecordPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  placeBars();
}

// Puts the app bar on top, the scroll area from there to the bottom edge, and the button bar over
// its end. At height 800 with bars of 50 and 80, the scroll area gets y 50 and height 750 and the
// bar starts at 720; at height 100 the bar stays at 50 and runs past the edge instead of covering
// the app bar.
void OralRecordPage::placeBars() {
  const int top = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), top);
  const int barH = bar_->sizeHint().height();
  scroll_->setGeometry(0, top, width(), std::max(0, height() - top));
  bar_->setGeometry(0, std::max(top, height() - barH), width(), barH);
  bar_->raise();
}

bool OralRecordPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::MouseButtonPress) unfocusText();
  return Page::eventFilter(watched, event);
}

void OralRecordPage::unfocusText() { script_->unfocus(); }

Task<> OralRecordPage::recordVoice() {
  if (!logic_->checkScript() || !canRecord()) co_return;
  QPointer<OralRecordPage> self(this);
  auto* sheet = new RecordSheet(recordPageSheetArgs(this, logic_->state));
  recording_ = sheet;
  const std::optional<DubbingAudio> audio = co_await showRecordSheet(sheet);
  // No audio means the sheet closed without a stored take; the page then stays open. self is
  // tested because the page may have been deleted during the wait.
  if (!self || !audio) co_return;
  if (Router* router = installedRouter()) router->back(QVariant::fromValue(*audio));
}

Task<> OralRecordPage::onVoiceRecorded(std::shared_ptr<DubbingAudio> take, std::optional<SampleText> sample) {
  QPointer<OralRecordPage> self(this);
  // This strong reference keeps the logic alive across the waits, while the sheet's callback holds
  // a weak one and so does not own it.
  std::shared_ptr<OralRecordLogic> logic = logic_;
  std::weak_ptr<OralRecordLogic> weak = logic;
  const SampleText read = sample.value_or(SampleText());
  auto* edit = new AudioEditSheet(take, AudioEditTexts::of(QStringLiteral("aivideo_oral_record_sheet")),
                                  [weak, read](std::shared_ptr<DubbingAudio> a) -> Task<bool> {
                                    auto l = weak.lock();
                                    if (!l) co_return false;
                                    log("OralRemake 上传录音: ", a->voice_avatar);
                                    const bool ok = co_await l->saveRecording(std::move(a), read);
                                    co_return ok;
                                  });
  const std::optional<DubbingAudio> saved = co_await showAudioEditSheet(edit, tr_("aivideo_oral_record_sheet_edit"));
  log("OralRemake 确认试听: ", saved ? json::compactText(saved->toJson()) : QStringLiteral("null"));
  // Runs on confirm and cancel alike, so neither leaves the local recording behind.
  deleteFileByPath(take->audio_path);
  log("OralRemake 录音确认: ", saved ? "true" : "false");
  if (!saved) co_return;
  const std::optional<DubbingAudio> stored = co_await fetchAudioInfo(take->audio_id);
  // If the lookup by id finds nothing, the recording sheet stays open and recordVoice goes on
  // waiting.
  if (stored && self && recording_) recording_->closeWith(*stored);
}

void installOralRecordPage() {
  setRoutePage(QStringLiteral("/aiVideoOralRecord"), [](const RouteArgs& args) -> Page* { return new OralRecordPage(args); });
}

namespace {
// Registers the route during static initialisation, so setRoutePage must work before main has set
// anything up.
const bool kOralRecordInstalled = [] {
  installOralRecordPage();
  return true;
}();
}  // namespace
