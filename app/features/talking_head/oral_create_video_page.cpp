#include "app/features/talking_head/oral_create_video_page.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <exception>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/oral_create_video_logic.h"
#include "app/features/talking_head/oral_tab_parts.h"
#include "app/features/talking_head/oral_tab_steps.h"
#include "app/features/talking_head/oral_voice_section.h"
#include "app/features/talking_head/voice_playback.h"
#include "app/shell/app_logic.h"
#include "app/widgets/create_button.h"
#include "app/widgets/section_header.h"

namespace {

constexpr double kOralVideoSideSu = 40;
constexpr double kOralVideoMaxSu = 1200;
constexpr double kOralVideoBoxHeightSu = 560;
constexpr double kOralVideoThumbSu = 150;
constexpr double kOralVideoGapSu = 24;
constexpr double kOralVideoBottomSu = 220;

}  // namespace

OralCreateVideoPage::OralCreateVideoPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  setObjectName(QStringLiteral("oral_create_video_tab"));
  auto fresh = std::make_shared<OralCreateVideoLogic>();
  try {
    fresh->state.module = routeArg<ModuleInfo>(QStringLiteral("module_info"));
  } catch (const std::exception& e) {
    log(QStringLiteral("OralCreate route error "), QString::fromUtf8(e.what()));
  }
  std::optional<QJsonObject> renewMap;
  const QVariant renew = routeArgs().value(QStringLiteral("renew_data"));
  if (renew.metaType() == QMetaType::fromType<QJsonObject>()) renewMap = renew.value<QJsonObject>();
  logic_ = putLogic(fresh);
  playback_ = std::make_unique<VoicePlayback>([this] { renderVoice(); });
  logic_->onUpdate(this, [this] { render(); });
  OralCreateVideoState& s = logic_->state;
  s.uploading.observe(this, [this] { renderBox(); });
  s.progress.observe(this, [this] { renderBox(); });
  s.picked.observe(this, [this] {
    renderBox();
    renderHistory();
  });
  buildUi();
  render();
  logic_->reload(readOralVideoRenewData(renewMap));
}

OralCreateVideoPage::~OralCreateVideoPage() { dispose(); }

void OralCreateVideoPage::onDispose() {
  if (playback_) playback_->close();
}

void OralCreateVideoPage::buildUi() {
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  body_ = new QWidget;
  scroll_->setWidget(body_);
  // setWidget turns the fill on: the tab's own colour shows through instead.
  body_->setAutoFillBackground(false);
  std::weak_ptr<OralCreateVideoLogic> weak = logic_;
  QPointer<OralCreateVideoPage> page(this);

  videoTitle_ = buildCreateSectionTitle(tr_("aivideo_oral_create_video"));
  videoTitle_->setParent(body_);
  OralUploadBox::Actions actions;
  actions.onAdd = [weak] {
    if (auto l = weak.lock()) l->pickVideo();
  };
  actions.onClear = [weak] {
    if (auto l = weak.lock()) l->clearPickedVideo();
  };
  box_ = new OralUploadBox(actions, body_);
  box_->setVideoMode(true);
  historyTitle_ = buildCreateSectionTitle(tr_("aivideo_oral_create_video_history"));
  historyTitle_->setParent(body_);
  historyStrip_ = new QWidget(body_);

  OralVoiceSection::Actions voice;
  voice.onSource = [page](VoiceSourceOption o) {
    if (page) page->openVoiceSource(o);
  };
  voice.onHistory = [page] {
    if (page) page->openAudioHistory();
  };
  voice.onChange = [weak] {
    if (auto l = weak.lock()) l->selectAudio(std::nullopt);
  };
  voice_ = std::make_unique<OralVoiceSection>(body_, *playback_, voice);

  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create.enabled = &logic_->state.canSubmit;
  create_ = buildCreateButton(this, logic_->state.credits, tr_("aivideo_oral_create_btn"), [weak] {
    if (auto l = weak.lock()) l->submit();
  }, create);
}

void OralCreateVideoPage::render() {
  create_->setCredits(logic_->state.credits, logic_->state.creditsKnown);
  renderBox();
  renderHistory();
  renderVoice();
}

void OralCreateVideoPage::renderBox() {
  const OralCreateVideoState& s = logic_->state;
  const PickedVideo& p = s.picked.get();
  box_->show(s.uploading.get(), s.progress.get(), p.video, p.path, s.placeholderText(),
             tr_("aivideo_oral_create_video_uploading"));
}

void OralCreateVideoPage::renderHistory() {
  const OralCreateVideoState& s = logic_->state;
  while (thumbs_.size() > s.history.size()) delete thumbs_.takeLast();
  QPointer<OralCreateVideoPage> page(this);
  std::weak_ptr<OralCreateVideoLogic> weak = logic_;
  while (thumbs_.size() < s.history.size()) {
    const int i = int(thumbs_.size());
    auto* thumb = new OralHistoryThumb([page, i] {
      if (page) page->chooseHistory(i);
    }, [weak, i] {
      auto l = weak.lock();
      if (l && i < l->state.history.size()) l->deleteLocalVideo(l->state.history.at(i));
    }, historyStrip_);
    thumb->setVisible(true);
    thumbs_ << thumb;
  }
  const PickedVideo& picked = s.picked.get();
  for (int i = 0; i < thumbs_.size(); ++i) {
    const PickedVideo& e = s.history.at(i);
    thumbs_[i]->show(e, !e.video.isEmpty() && e.video == picked.video);
  }
  historyTitle_->setVisible(!s.history.isEmpty());
  historyStrip_->setVisible(!s.history.isEmpty());
  layoutBody();
}

void OralCreateVideoPage::renderVoice() {
  voice_->render(logic_->state.selectedAudio, logic_->state.lastSource);
  layoutBody();
}

const QList<VoiceSourceCard*>& OralCreateVideoPage::voiceCards() const { return voice_->cards(); }
DubbingAudioTile* OralCreateVideoPage::audioTile() const { return voice_->tile(); }
QPushButton* OralCreateVideoPage::historyLink() const { return voice_->historyLink(); }

void OralCreateVideoPage::chooseHistory(int index) {
  OralCreateVideoState& s = logic_->state;
  if (index < 0 || index >= s.history.size()) return;
  if (s.uploading.get()) {
    showToast(tr_("aivideo_oral_create_video_change_limit"));
    return;
  }
  log(QStringLiteral("item: "), s.history.at(index).toJson());
  logic_->setPickedVideo(s.history.at(index));
}

Task<> OralCreateVideoPage::openVoiceSource(VoiceSourceOption option) {
  std::weak_ptr<OralCreateVideoLogic> weak = logic_;
  playback_->pause();
  const OralVoiceAnswer answer = co_await openOralVoiceSource(option, logic_->state.module);
  if (!answer.asked) co_return;
  if (auto l = weak.lock()) l->selectAudio(answer.audio);
}

Task<> OralCreateVideoPage::openAudioHistory() {
  std::weak_ptr<OralCreateVideoLogic> weak = logic_;
  playback_->pause();
  const OralVoiceAnswer answer = co_await openOralAudioHistory(logic_->state.selectedAudio);
  if (!answer.asked) co_return;
  if (auto l = weak.lock()) l->selectAudio(answer.audio);
}

void OralCreateVideoPage::layoutBody() {
  if (!scroll_ || !create_ || !voice_) return;
  scroll_->setGeometry(rect());
  const int w = std::max(0, std::min(width() - 2 * suRounded(kOralVideoSideSu), suRounded(kOralVideoMaxSu)));
  const int left = (width() - w) / 2;
  const int gap = suRounded(kOralVideoGapSu);
  int y = gap;
  auto title = [&](QWidget* t) {
    const int h = t->sizeHint().height();
    t->setGeometry(left - suRounded(40), y, w + 2 * suRounded(40), h);
    y += h + gap / 2;
  };
  title(videoTitle_);
  box_->setGeometry(left, y, w, suRounded(kOralVideoBoxHeightSu));
  y += box_->height() + gap;
  if (historyTitle_->isVisibleTo(body_)) {
    title(historyTitle_);
    const int t = suRounded(kOralVideoThumbSu);
    historyStrip_->setGeometry(left, y, w, t);
    for (int i = 0; i < thumbs_.size(); ++i) thumbs_[i]->setGeometry(i * (t + gap / 2), 0, t, t);
    y += t + gap;
  }
  y = voice_->layout(left, y, w);
  y += suRounded(kOralVideoBottomSu) + create_->sizeHint().height();
  body_->resize(width(), y);
  placeCentredCreateBar(create_, rect());
}

void OralCreateVideoPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}
