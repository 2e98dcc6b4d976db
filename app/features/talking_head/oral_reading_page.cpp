/*
 * Runs a page that reads a script aloud in a chosen voice: it plays voice samples, has the text
 * synthesized and goes back with the named audio. Taps and slider moves change the controller's
 * state or the player, and render() and renderVoices() copy the result to the widgets. A sample
 * tap runs through playVoiceSample(), setSampleVoice(), applySpeed() and togglePlay(), which share
 * sampleVoiceId_, playing_ and loadingSample_. The page can go away while a coroutine waits, so
 * each keeps what it needs in local shared pointers and checks a QPointer before it touches
 * members again.
 */
#include "app/features/talking_head/oral_reading_page.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/core/url_cache_key.h"
#include "app/features/talking_head/audio_edit_sheet.h"
#include "app/features/talking_head/audio_progress_sheet.h"
#include "app/features/talking_head/oral_voice_logic.h"
#include "app/media/audio_player_client.h"
#include "app/media/media_source.h"
#include "app/paint/colors.h"
#include "app/shell/keyboard_hook.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"

namespace {
constexpr ColorPair kReadingPageColour{argb(0xFFFFFFFF), argb(0xFF121212)};
constexpr ColorPair kReadingBoxFill{argb(0xFFF5F6FA), argb(0xFF1E1E1E)};

void fillReading(QWidget* w, ColorPair c) {
  fillWithThemeColour(w, c);
}

// The pointer is taken by value, so the player outlives the page until both steps are done;
// disposing starts only after the stop has finished.
Task<> stopReadingPlayer(std::shared_ptr<AudioPlayer> player) {
  Task<> stop = player->stop();
  co_await stop;
  Task<> gone = player->dispose();
  co_await gone;
}
}  // namespace

OralReadingPage::OralReadingPage(const RouteArgs& args, std::shared_ptr<OralVoiceLogic> logic, QString logName)
    : Page(args), logic_(std::move(logic)), logName_(std::move(logName)), player_(std::make_shared<AudioPlayer>()) {}

OralReadingPage::~OralReadingPage() { dispose(); }

// buildVoiceHeader() is pure virtual and is called from here, so this cannot run in the base
// constructor. All widgets exist before the observers are registered, because the callbacks use
// them unchecked.
void OralReadingPage::buildReadingUi(const QString& titleKey, const QString& scriptTitleKey, const QString& aiKey,
                                     const QString& buttonKey, OralVoiceRow::Look look) {
  look_ = look;
  fillReading(this, kReadingPageColour);
  AppBarOptions bar;
  bar.title = tr_(titleKey);
  appBar_ = buildAppBar(bar);
  appBar_->setParent(this);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("oral_scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  fillReading(content_, kReadingPageColour);
  content_->installEventFilter(this);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  script_ = new OralScriptSection(logic_, scriptTitleKey, aiKey);
  col->addWidget(script_);

  voiceSection_ = new QWidget;
  voiceSection_->setObjectName(QStringLiteral("oral_voice_section"));
  auto* vcol = new QVBoxLayout(voiceSection_);
  vcol->setContentsMargins(0, 0, 0, 0);
  vcol->setSpacing(0);
  buildVoiceHeader(vcol);
  voiceList_ = new QWidget;
  voiceList_->setObjectName(QStringLiteral("oral_voice_list"));
  voiceList_->setAttribute(Qt::WA_StyledBackground);
  // The style names the object, so the fill and the rounded corners stay on the list and do not
  // spread to the rows inside it.
  followThemeStyleSheet(voiceList_, [] {
    return QStringLiteral("#oral_voice_list { background: %1; border-radius: %2px; }")
        .arg(pickThemeColor(kReadingBoxFill).name())
        .arg(suRounded(24));
  });
  auto* lcol = new QVBoxLayout(voiceList_);
  lcol->setContentsMargins(0, suRounded(8), 0, suRounded(8));
  lcol->setSpacing(0);
  speed_ = new OralSpeedCard([this](double s) { updateSpeed(s); });
  lcol->addWidget(speed_);
  // Rows get a layout of their own, so those added later always land below the speed card.
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(0);
  lcol->addLayout(rowsLayout_);
  auto* side = new QWidget;
  auto* sl = new QHBoxLayout(side);
  sl->setContentsMargins(suRounded(40), 0, suRounded(40), 0);
  sl->addWidget(voiceList_);
  vcol->addWidget(side);
  col->addWidget(voiceSection_);
  // The bottom bar lies over the end of the scroll area; this blank lets the last row scroll clear
  // of it.
  auto* blank = new QWidget;
  blank->setFixedHeight(suRounded(220));
  col->addWidget(blank);
  col->addStretch(1);
  scroll_->setWidget(content_);

  button_ = new OralBarButton(tr_(buttonKey));
  button_->setObjectName(QStringLiteral("oral_submit"));
  connect(button_, &QAbstractButton::clicked, this, [this] { onSynthesize(); });
  bar_ = buildOralBottomBar(button_);
  bar_->setParent(this);

  logic_->onUpdate(this, [this] { render(); });
  // This only dims the button. A tap on the dimmed button still reaches onSynthesize(), where
  // submitTextToAudio() decides.
  logic_->voice().canSubmit.observe(this, [this] { button_->setActive(logic_->voice().canSubmit.get()); });
  logic_->voice().speed.observe(this, [this] { speed_->setSpeed(logic_->voice().speed.get()); });
  logic_->voice().selectedVoice.observe(this, [this] { renderVoices(); });
  player_->state().observe(this, [this] {
    log(logName_, " page payState ", playerStateName(player_->state().get()));
    updatePlayState(QStringLiteral("PlayerState.") + playerStateName(player_->state().get()));
  });
  // closed_ is set before the stop, so a state change that the stop causes no longer redraws the
  // rows.
  players().add([this] {
    closed_ = true;
    stopReadingPlayer(player_);
  });
  new KeyboardHook(this, logName_ + QStringLiteral(" page page"), -1, [this](const KeyboardChange& c) {
    if (c.closedFully()) unfocusText();
  });
  render();
  placeBars();
}

void OralReadingPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  placeBars();
}

// A resize may arrive before the widgets are built, hence the early return. With a height of 800,
// an app bar of 90 and a bottom bar of 120, the scroll area runs from 90 to 800 and the bar sits
// at 680, covering its last 120. The max() calls keep a very low window from giving a negative
// height or pushing the bar over the app bar.
void OralReadingPage::placeBars() {
  if (!appBar_ || !scroll_ || !bar_) return;
  const int top = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), top);
  const int barH = bar_->sizeHint().height();
  scroll_->setGeometry(0, top, width(), std::max(0, height() - top));
  bar_->setGeometry(0, std::max(top, height() - barH), width(), barH);
  bar_->raise();
}

// Catches presses that reach the content widget itself. The event is passed on, so it is handled
// as usual after the field loses focus.
bool OralReadingPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::MouseButtonPress) unfocusText();
  return Page::eventFilter(watched, event);
}

void OralReadingPage::unfocusText() { script_->unfocus(); }

void OralReadingPage::render() {
  const OralVoiceState& s = logic_->voice();
  script_->render();
  voiceSection_->setVisible(s.hasVoices);
  button_->setActive(s.canSubmit.get());
  speed_->setSpeed(s.speed.get());
  renderVoices();
  renderVoiceExtras();
}

// Rows are reused by position: going from five voices to three drops the last two and refills the
// others. Removal uses deleteLater() because this can run from within a row's own tap handler.
void OralReadingPage::renderVoices() {
  const OralVoiceState& s = logic_->voice();
  voiceList_->setVisible(!s.voices.isEmpty());
  while (rows_.size() > s.voices.size()) rows_.takeLast()->deleteLater();
  while (rows_.size() < s.voices.size()) {
    // The handlers keep the index, not the voice, since a row may show another voice later. Each
    // tap looks the voice up again and ignores an index past the end of the list.
    const int i = int(rows_.size());
    auto* row = new OralVoiceRow(
        look_,
        [this, i] {
          if (i < logic_->voice().voices.size()) pickVoice(logic_->voice().voices.at(i));
        },
        [this, i] {
          if (i >= logic_->voice().voices.size()) return;
          const VoiceInfo v = logic_->voice().voices.at(i);
          if (!sampleVoiceId_.isEmpty() && v.voice_id == sampleVoiceId_)
            togglePlay();
          else
            playVoiceSample(v);
        });
    rowsLayout_->addWidget(row);
    rows_ << row;
  }
  for (int i = 0; i < rows_.size(); ++i) {
    const VoiceInfo& v = s.voices.at(i);
    OralPlayMark mark = OralPlayMark::play;
    // Loading wins over playing, and a loaded sample that is not playing shows as paused. The
    // empty check keeps voices without an id from matching before any sample is loaded.
    if (!sampleVoiceId_.isEmpty() && v.voice_id == sampleVoiceId_)
      mark = loadingSample_ ? OralPlayMark::loading : playing_ ? OralPlayMark::playing : OralPlayMark::paused;
    rows_[i]->set(v, !v.voice_id.isEmpty() && v.voice_id == s.selectedVoice.get().voice_id, mark);
  }
}

// playing_ is a copy of the player's state taken here, and togglePlay() decides by it; `from`
// serves only the log.
void OralReadingPage::updatePlayState(const QString& from) {
  if (closed_) return;
  log(logName_, " page play updatePlayState from: ", from);
  playing_ = player_->state().get() == PlayerState::playing;
  renderVoices();
}

void OralReadingPage::stopPlayer() { player_->stop(); }

// The speed goes to four places: the page's speed, the sample voice, its list entry and the
// player. The sample is changed as a copy and assigned back whole.
Task<> OralReadingPage::applySpeed(double speed) {
  log(logName_, " page speed: ", speedText(speed));
  OralVoiceState& s = logic_->voice();
  s.speed = speed;
  VoiceInfo sample = s.sampleVoice.get();
  sample.voice_speed = speedText(speed);
  // The sample voice is the list's own entry: its speed goes there too.
  for (VoiceInfo& v : s.voices)
    if (!sample.voice_id.isEmpty() && v.voice_id == sample.voice_id) v.voice_speed = sample.voice_speed;
  s.sampleVoice = sample;
  std::shared_ptr<AudioPlayer> player = player_;
  co_await player->setPlaybackRate(speed);
}

// The sample is paused first and the rows redrawn at once, so the mark is right before the new
// rate is set.
Task<> OralReadingPage::updateSpeed(double speed) {
  QPointer<OralReadingPage> self(this);
  std::shared_ptr<AudioPlayer> player = player_;
  co_await player->pause();
  if (!self) co_return;
  updatePlayState(QStringLiteral("updateSpeed"));
  logic_->setDubbingSpeed(speed);
  co_await applySpeed(speed);
}

Task<bool> OralReadingPage::setSampleVoice(VoiceInfo voice) {
  // The same voice again keeps its source and the speed the user may have set since.
  if (voice.voice_id == sampleVoiceId_) co_return true;
  QPointer<OralReadingPage> self(this);
  // Stored before applySpeed() runs, which writes the speed into the state's sample voice and
  // would otherwise change the former one.
  logic_->voice().sampleVoice = voice;
  std::shared_ptr<AudioPlayer> player = player_;
  co_await player->stop();
  if (!self) co_return false;
  const std::optional<double> speed = readSpeed(voice.voice_speed);
  if (!speed) {
    log(logName_, " page voice speed is no number ", voice.voice_speed);
    co_return false;
  }
  // A picked voice brings its own speed to the slider, the player and the submission.
  logic_->setDubbingSpeed(*speed);
  co_await applySpeed(*speed);
  if (!self) co_return false;
  // Set last, because the rows take a matching id to mean that a tap need only toggle the sample.
  sampleVoiceId_ = voice.voice_id;
  co_return true;
}

Task<> OralReadingPage::togglePlay() {
  QPointer<OralReadingPage> self(this);
  std::shared_ptr<AudioPlayer> player = player_;
  const QString url = logic_->voice().sampleVoice.get().audio_url;
  log(logName_, " page setUrl start ", urlWithoutQuery(url));
  if (!isWebAddress(url)) co_return;
  // The source is set only when it differs, so pausing and resuming the same sample does not load
  // it again.
  if (player->source() != url) {
    loadingSample_ = true;
    renderVoices();
    log(logName_, " page setUrl start ", urlWithoutQuery(url));
    co_await player->setSourceUrl(url);
    if (!self) co_return;
    loadingSample_ = false;
    renderVoices();
  }
  if (!playing_)
    co_await player->resume();
  else
    co_await player->pause();
  if (!self) co_return;
  updatePlayState(QStringLiteral("updateSelectItem"));
}

// The voice is taken by value, as the list it came from may change during the waits.
Task<> OralReadingPage::playVoiceSample(VoiceInfo voice) {
  QPointer<OralReadingPage> self(this);
  logic_->speakerSelect(voice);
  const bool ready = co_await setSampleVoice(voice);
  if (!self || !ready) co_return;
  co_await togglePlay();
}

Task<> OralReadingPage::onSynthesize() {
  // The run lasts the whole flow: the sheets it shows and the way back with the named audio.
  ActionGuard::Hold hold = synthesizing_.tryStart();
  // A second tap during a run gets no hold and ends here.
  if (!hold) co_return;
  stopPlayer();
  QPointer<OralReadingPage> self(this);
  std::shared_ptr<OralVoiceLogic> logic = logic_;
  // Copied because some log lines below run before the check that the page still exists.
  const QString name = logName_;
  const bool submitted = co_await logic->submitTextToAudio();
  if (!self || !submitted) co_return;
  const TaskResult first = co_await logic->checkTextToAudio();
  log(name, " 开始合成 ", first.status.value);
  if (!self || first.status == TaskStatus::closed) co_return;
  // The sheets' callbacks hold the controller weakly, so an open sheet does not keep it alive;
  // once it is gone they return an empty result or false.
  std::weak_ptr<OralVoiceLogic> weak = logic;
  auto* progress = new AudioProgressSheet(AudioProgressTexts::of(QStringLiteral("aivideo_oral_system_sheet")), std::nullopt,
                                          [weak]() -> Task<std::optional<TaskResult>> {
                                            auto l = weak.lock();
                                            if (!l || l->isClosed()) co_return std::nullopt;
                                            const TaskResult r = co_await l->checkTextToAudio();
                                            co_return r;
                                          });
  const bool done = co_await showAudioProgressSheet(progress);
  log("OralSystem page res: ", done ? "true" : "false");
  log(name, " 合成结果: ", done ? "true" : "false");
  if (!self || !done || !logic->voice().dubbingAudio) co_return;
  // The naming sheet works on a copy, so its edits do not touch the controller's record directly.
  auto audio = std::make_shared<DubbingAudio>(*logic->voice().dubbingAudio);
  auto* edit = new AudioEditSheet(audio, AudioEditTexts::of(QStringLiteral("aivideo_oral_system_sheet")),
                                  [weak](std::shared_ptr<DubbingAudio> a) -> Task<bool> {
                                    auto l = weak.lock();
                                    if (!l) co_return false;
                                    const bool ok = co_await l->confirmDubbingAudio(std::move(a));
                                    co_return ok;
                                  });
  const std::optional<DubbingAudio> named = co_await showAudioEditSheet(edit, tr_("aivideo_oral_system_sheet_edit"));
  log("OralSystem page audioData: ", json::compactText(audio->toJson()));
  log("OralSystem page data: ", named ? json::compactText(named->toJson()) : QStringLiteral("null"));
  log(name, " 录音文件: ", named ? "true" : "false", ", ", json::compactText(audio->toJson()));
  // Without a named audio the page stays open and the user can submit again.
  if (!self || !named) co_return;
  log(name, " 返回: ", json::compactText(named->toJson()));
  if (Router* router = installedRouter()) router->back(QVariant::fromValue(*named));
}
