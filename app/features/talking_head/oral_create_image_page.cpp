#include "app/features/talking_head/oral_create_image_page.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <exception>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/dubbing_audio_tile.h"
#include "app/features/talking_head/oral_create_image_logic.h"
#include "app/features/talking_head/oral_file_logic.h"
#include "app/features/talking_head/oral_tab_parts.h"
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
constexpr double kOralCardHeightSu = 200;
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

  historyLink_ = new QPushButton(tr_("aivideo_oral_create_speaker_history"));
  historyLink_->setObjectName(QStringLiteral("oral_create_history_link"));
  historyLink_->setFlat(true);
  historyLink_->setCursor(Qt::PointingHandCursor);
  historyLink_->setFont(pixelFont(sp(26)));
  historyLink_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#999999;background:transparent;}"));
  connect(historyLink_, &QPushButton::clicked, this, [page] {
    if (page) page->openAudioHistory();
  });
  voiceTitle_ = buildCreateSectionTitle(tr_("aivideo_oral_create_speaker"), historyLink_);
  voiceTitle_->setParent(body_);
  for (const VoiceSourceOption& o : voiceSourceOptions()) {
    cards_ << new VoiceSourceCard(o, [page, o] {
      if (page) page->openVoiceSource(o);
    }, body_);
  }
  DubbingAudioTile::Callbacks cb;
  cb.onPlay = [page](const DubbingAudio& a) {
    if (page) page->playback_->playAudio(a);
  };
  cb.onHidden = [page] {
    if (page) page->playback_->pause();
  };
  cb.onChange = [page, weak](const DubbingAudio&) {
    if (page) page->playback_->pause();
    if (auto l = weak.lock()) l->selectAudio(std::nullopt);
  };
  tile_ = new DubbingAudioTile(DubbingAudio(), true, cb, body_);
  tile_->hide();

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
  const OralCreateImageState& s = logic_->state;
  const bool chosen = s.selectedAudio.has_value();
  for (VoiceSourceCard* c : cards_) {
    c->setVisible(!chosen);
    c->setLast(!s.lastSource.key().isEmpty() && c->option().source == s.lastSource);
  }
  tile_->setVisible(chosen);
  if (chosen) {
    tile_->set(*s.selectedAudio, playback_->loadedId(), playback_->status());
    tile_->setSelectedId(s.selectedAudio->audio_id);
  }
  layoutBody();
}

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
  QPointer<OralCreateImagePage> page(this);
  std::weak_ptr<OralCreateImageLogic> weak = logic_;
  playback_->pause();
  std::optional<DubbingAudio> result;
  if (option.route.isEmpty()) {
    auto file = std::make_shared<OralFileLogic>();
    registry().put<OralFileLogic>(file);
    result = co_await file->extractAudio();
    registry().removeInstance<OralFileLogic>(file);
    log(QStringLiteral("从视频文件提取: "), option.source.key(), " ", result ? result->toJson() : QJsonObject());
  } else {
    Router* router = installedRouter();
    if (!router) co_return;
    RouteArgs args;
    if (auto l = weak.lock(); l && l->state.module) args.insert(QStringLiteral("module_info"), QVariant::fromValue(*l->state.module));
    const QVariant back = co_await router->toNamed(option.route, args);
    if (back.canConvert<DubbingAudio>() && back.metaType() == QMetaType::fromType<DubbingAudio>()) result = back.value<DubbingAudio>();
    log(QStringLiteral("创建配音结束: "), option.source.key(), " ", result ? result->toJson() : QJsonObject());
  }
  if (auto l = weak.lock()) l->selectAudio(result);
}

Task<> OralCreateImagePage::openAudioHistory() {
  std::weak_ptr<OralCreateImageLogic> weak = logic_;
  playback_->pause();
  Router* router = installedRouter();
  if (!router) co_return;
  RouteArgs args;
  const std::optional<DubbingAudio>& chosen = logic_->state.selectedAudio;
  args.insert(QStringLiteral("audio_data"), chosen ? QVariant::fromValue(*chosen) : QVariant());
  const QVariant back = co_await router->toNamed(QStringLiteral("/aiVideoOralHistory"), args);
  log(QStringLiteral("历史配音: "), back);
  if (back.metaType() != QMetaType::fromType<DubbingAudio>()) co_return;
  if (auto l = weak.lock()) l->selectAudio(back.value<DubbingAudio>());
}

void OralCreateImagePage::previewPicture() {
  const PickedImage& p = logic_->state.picked.get();
  if (!p.path.isEmpty()) showImagePreview(QList<ImageProvider>{imageProviderForFile(LocalFile::own(p.path))});
}

void OralCreateImagePage::layoutBody() {
  if (!scroll_ || !create_) return;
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
  title(voiceTitle_);
  if (tile_->isVisibleTo(body_)) {
    const int h = std::max(tile_->sizeHint().height(), suRounded(160));
    tile_->setGeometry(left, y, w, h);
    y += h;
  } else {
    const int cardW = (w - gap) / 2;
    const int cardH = suRounded(kOralCardHeightSu);
    for (int i = 0; i < cards_.size(); ++i)
      cards_[i]->setGeometry(left + (i % 2) * (cardW + gap), y + (i / 2) * (cardH + gap), cardW, cardH);
    y += 2 * cardH + gap;
  }
  y += suRounded(kOralBottomSu) + create_->sizeHint().height();
  body_->resize(width(), y);
  placeCentredCreateBar(create_, rect());
}

void OralCreateImagePage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}
