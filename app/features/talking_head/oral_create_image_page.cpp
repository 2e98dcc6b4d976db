/*
 * Joins the picture tab's logic to the shared frame. The constructor makes the logic, gives the
 * frame callbacks and pointers into the logic's state, draws once and then starts the load. After
 * that a tap calls the logic, the logic changes its state, and its update or an observed value
 * makes the page redraw from that state. The page keeps no copy of the pick, the history or the
 * voice.
 */
#include "app/features/talking_head/oral_create_image_page.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/talking_head/oral_create_image_logic.h"
#include "app/media/image_provider.h"
#include "app/media/local_file.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/image_preview.h"

OralCreateImagePage::OralCreateImagePage(const RouteArgs& args, QWidget* parent) : OralCreateTabPage(args, parent) {
  setObjectName(QStringLiteral("oral_create_image_tab"));
  auto fresh = std::make_shared<OralCreateImageLogic>();
  fresh->state.module = routeModule();
  logic_ = putLogic(fresh);
  logic_->onUpdate(this, [this] { render(); });
  OralCreateImageState& s = logic_->state;
  watchUpload(s.uploading, s.progress);
  // The history is redrawn with the box because showThumb marks the entry whose address equals the
  // pick's.
  s.picked.observe(this, [this] {
    renderBox();
    renderHistory();
  });
  // The frame's callbacks hold the logic weakly, so a tap after the logic is gone does nothing and
  // no button keeps it alive.
  std::weak_ptr<OralCreateImageLogic> weak = logic_;
  QPointer<OralCreateImagePage> page(this);
  Frame frame;
  frame.mediumTitle = tr_("aivideo_oral_create_image");
  frame.box.onAdd = [weak] {
    if (auto l = weak.lock()) l->pickPicture();
  };
  frame.box.onPreview = [page] {
    if (page) page->previewPicture();
  };
  frame.box.onClear = [weak] {
    if (auto l = weak.lock()) l->clearPickedImage();
  };
  frame.credits = &s.credits;
  frame.canSubmit = &s.canSubmit;
  frame.submit = [weak] {
    if (auto l = weak.lock()) l->submit();
  };
  // render() uses the upload box and the create button, so the frame has to be built first.
  buildFrame(std::move(frame));
  render();
  logic_->reload(readOralImageRenewData(routeRenewMap()));
}

OralCreateImagePage::~OralCreateImagePage() { dispose(); }

void OralCreateImagePage::render() {
  createButton()->setCredits(logic_->state.credits, logic_->state.creditsKnown);
  renderBox();
  renderHistory();
  renderVoice();
}

void OralCreateImagePage::renderBox() {
  const OralCreateImageState& s = logic_->state;
  const PickedImage& p = s.picked.get();
  uploadBox()->show(s.uploading.get(), s.progress.get(), p.image, p.path, s.placeholderText(),
                    tr_("aivideo_oral_create_image_uploading"));
}

int OralCreateImagePage::historyCount() const { return int(logic_->state.history.size()); }

void OralCreateImagePage::showThumb(int index, OralHistoryThumb* thumb) const {
  const PickedImage& e = logic_->state.history.at(index);
  // An entry still without an address is never marked: with nothing picked both addresses are
  // empty and would otherwise compare equal.
  thumb->show(e, !e.image.isEmpty() && e.image == logic_->state.picked.get().image);
}

// The entry is passed by value, so it stays whole while the deletion takes it out of the history.
void OralCreateImagePage::removeHistory(int index) { logic_->deleteLocalImage(logic_->state.history.at(index)); }

std::optional<ModuleInfo> OralCreateImagePage::tabModule() const { return logic_->state.module; }
std::optional<DubbingAudio> OralCreateImagePage::chosenAudio() const { return logic_->state.selectedAudio; }
DubbingType OralCreateImagePage::lastSource() const { return logic_->state.lastSource; }
void OralCreateImagePage::selectAudio(std::optional<DubbingAudio> audio) { logic_->selectAudio(std::move(audio)); }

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

void OralCreateImagePage::previewPicture() {
  const PickedImage& p = logic_->state.picked.get();
  // The preview reads the local file; a pick without a path opens nothing.
  if (!p.path.isEmpty()) showImagePreview(QList<ImageProvider>{imageProviderForFile(LocalFile::own(p.path))});
}
