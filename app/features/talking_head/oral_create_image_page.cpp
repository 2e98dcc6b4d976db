#include "app/features/talking_head/oral_create_image_page.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <exception>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/dubbing_audio_tile.h"
#include "app/features/talking_head/oral_create_image_logic.h"
#include "app/features/talking_head/oral_tab_steps.h"
#include "app/features/talking_head/oral_tab_parts.h"
#include "app/features/talking_head/oral_voice_section.h"
#include "app/features/talking_head/voice_playback.h"
#include "app/media/local_file.h"
#include "app/shell/app_logic.h"
#include "app/widgets/colors.h"
#include "app/widgets/create_button.h"
#include "app/widgets/image_preview.h"
#include "app/widgets/image_provider.h"
#include "app/widgets/pixel_font.h"
#include "app/widgets/section_header.h"

namespace {

constexpr double kOralTabSideSu = 40;
constexpr double kOralTabMaxSu = 1200;
constexpr double kOralBoxHeightSu = 560;
constexpr double kOralThumbSu = 150;
constexpr double kOralGapSu = 24;
constexpr double kOralBottomSu = 220;

}  // namespace

OralCreateImagePage::OralCreateImagePage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  setObjectName(QStringLiteral("oral_create_image_tab"));
  auto fresh = std::make_shared<OralCreateImageLogic>();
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
  OralCreateImageState& s = logic_->state;
  s.uploading.observe(this, [this] { renderBox(); });
  s.progress.observe(this, [this] { renderBox(); });
  s.picked.observe(this, [this] {
    renderBox();
    renderHistory();
  });
  buildUi();
  render();
  logic_->reload(readOralImageRenewData(renewMap));
}

OralCreateImagePage::~OralCreateImagePage() { dispose(); }

void OralCreateImagePage::onDispose() {
  if (playback_) playback_->close();
}

void OralCreateImagePage::buildUi() {
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  body_ = new QWidget;
  scroll_->setWidget(body_);
  // setWidget turns the fill on: the tab's own colour shows through instead.
  body_->setAutoFillBackground(false);
  std::weak_ptr<OralCreateImageLogic> weak = logic_;
  QPointer<OralCreateImagePage> page(this);

  pictureTitle_ = buildCreateSectionTitle(tr_("aivideo_oral_create_image"));
  pictureTitle_->setParent(body_);
  OralUploadBox::Actions actions;
  actions.onAdd = [weak] {
    if (auto l = weak.lock()) l->pickPicture();
  };
  actions.onPreview = [page] {
    if (page) page->previewPicture();
  };
  actions.onClear = [weak] {
    if (auto l = weak.lock()) l->clearPickedImage();
  };
  box_ = new OralUploadBox(actions, body_);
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

void OralCreateImagePage::render() {
  create_->setCredits(logic_->state.credits, logic_->state.creditsKnown);
  renderBox();
  renderHistory();
  renderVoice();
}

void OralCreateImagePage::renderBox() {
  const OralCreateImageState& s = logic_->state;
  const PickedImage& p = s.picked.get();
  box_->show(s.uploading.get(), s.progress.get(), p.image, p.path, s.placeholderText(),
             tr_("aivideo_oral_create_image_uploading"));
}

void OralCreateImagePage::renderHistory() {
  const OralCreateImageState& s = logic_->state;
  while (thumbs_.size() > s.history.size()) delete thumbs_.takeLast();
  QPointer<OralCreateImagePage> page(this);
  std::weak_ptr<OralCreateImageLogic> weak = logic_;
  while (thumbs_.size() < s.history.size()) {
    const int i = int(thumbs_.size());
    auto* thumb = new OralHistoryThumb([page, i] {
      if (page) page->chooseHistory(i);
    }, [weak, i] {
      auto l = weak.lock();
      if (l && i < l->state.history.size()) l->deleteLocalImage(l->state.history.at(i));
    }, historyStrip_);
    thumb->setVisible(true);
    thumbs_ << thumb;
  }
  const PickedImage& picked = s.picked.get();
  for (int i = 0; i < thumbs_.size(); ++i) {
    const PickedImage& e = s.history.at(i);
    thumbs_[i]->show(e, !e.image.isEmpty() && e.image == picked.image);
  }
  historyTitle_->setVisible(!s.history.isEmpty());
  historyStrip_->setVisible(!s.history.isEmpty());
  layoutBody();
}

void OralCreateImagePage::renderVoice() {
  voice_->render(logic_->state.selectedAudio, logic_->state.lastSource);
  layoutBody();
}

const QList<VoiceSourceCard*>& OralCreateImagePage::voiceCards() const { return voice_->cards(); }
DubbingAudioTile* OralCreateImagePage::audioTile() const { return voice_->tile(); }
QPushButton* OralCreateImagePage::historyLink() const { return voice_->historyLink(); }

void OralCreateImagePage::chooseHistory(int index) {
  OralCreateImageState& s = logic_->state;
  if (index < 0 || index >= s.history.size()) return;
  if (s.uploading.get()) {
    showToast(tr_("aivideo_oral_create_image_change_limit"));
    return;
  }
  log(QStringLiteral("item: "), s.history.at(index).toJson());
  logic_->setPickedImage(s.history.at(index));
}

Task<> OralCreateImagePage::openVoiceSource(VoiceSourceOption option) {
  std::weak_ptr<OralCreateImageLogic> weak = logic_;
  playback_->pause();
  const OralVoiceAnswer answer = co_await openOralVoiceSource(option, logic_->state.module);
  if (!answer.asked) co_return;
  if (auto l = weak.lock()) l->selectAudio(answer.audio);
}

Task<> OralCreateImagePage::openAudioHistory() {
  std::weak_ptr<OralCreateImageLogic> weak = logic_;
  playback_->pause();
  const OralVoiceAnswer answer = co_await openOralAudioHistory(logic_->state.selectedAudio);
  if (!answer.asked) co_return;
  if (auto l = weak.lock()) l->selectAudio(answer.audio);
}

void OralCreateImagePage::previewPicture() {
  const PickedImage& p = logic_->state.picked.get();
  if (!p.path.isEmpty()) showImagePreview(QList<ImageProvider>{imageProviderForFile(LocalFile::own(p.path))});
}

void OralCreateImagePage::layoutBody() {
  if (!scroll_ || !create_ || !voice_) return;
  scroll_->setGeometry(rect());
  const int w = std::max(0, std::min(width() - 2 * suRounded(kOralTabSideSu), suRounded(kOralTabMaxSu)));
  const int left = (width() - w) / 2;
  const int gap = suRounded(kOralGapSu);
  int y = gap;
  auto title = [&](QWidget* t) {
    const int h = t->sizeHint().height();
    t->setGeometry(left - suRounded(40), y, w + 2 * suRounded(40), h);
    y += h + gap / 2;
  };
  title(pictureTitle_);
  box_->setGeometry(left, y, w, suRounded(kOralBoxHeightSu));
  y += box_->height() + gap;
  if (historyTitle_->isVisibleTo(body_)) {
    title(historyTitle_);
    const int t = suRounded(kOralThumbSu);
    historyStrip_->setGeometry(left, y, w, t);
    for (int i = 0; i < thumbs_.size(); ++i) thumbs_[i]->setGeometry(i * (t + gap / 2), 0, t, t);
    y += t + gap;
  }
  y = voice_->layout(left, y, w);
  y += suRounded(kOralBottomSu) + create_->sizeHint().height();
  body_->resize(width(), y);
  placeCentredCreateBar(create_, rect());
}

void OralCreateImagePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}
