/*
 * Draws the video tab from its logic's state and passes the user's actions back to that logic. The
 * constructor creates the logic, subscribes to its updates, gives the shared tab frame its
 * callbacks and last starts the reload with the route's renewal data. Taps go to the logic, whose
 * changes return through the update callback and the observed upload and picked values.
 */
#include "app/features/talking_head/oral_create_video_page.h"

#include <QtCore/QJsonObject>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/talking_head/oral_create_video_logic.h"
#include "app/widgets/forms/create_button.h"

OralCreateVideoPage::OralCreateVideoPage(const RouteArgs& args, QWidget* parent) : OralCreateTabPage(args, parent) {
  setObjectName(QStringLiteral("oral_create_video_tab"));
  auto fresh = std::make_shared<OralCreateVideoLogic>();
  fresh->state.module = routeModule();
  logic_ = putLogic(fresh);
  logic_->onUpdate(this, [this] { render(); });
  OralCreateVideoState& s = logic_->state;
  watchUpload(s.uploading, s.progress);
  // The history is redrawn along with the box because showThumb() marks the entry whose address
  // equals the picked one.
  s.picked.observe(this, [this] {
    renderBox();
    renderHistory();
  });
  // Weak, so the callbacks stored in the frame do not keep the logic alive; once it is gone they
  // do nothing.
  std::weak_ptr<OralCreateVideoLogic> weak = logic_;
  Frame frame;
  frame.mediumTitle = tr_("aivideo_oral_create_video");
  frame.box.onAdd = [weak] {
    if (auto l = weak.lock()) l->pickVideo();
  };
  frame.box.onClear = [weak] {
    if (auto l = weak.lock()) l->clearPickedVideo();
  };
  frame.video = true;
  frame.credits = &s.credits;
  frame.canSubmit = &s.canSubmit;
  frame.submit = [weak] {
    if (auto l = weak.lock()) l->submit();
  };
  buildFrame(std::move(frame));
  render();
  logic_->reload(readOralVideoRenewData(routeRenewMap()));
}

OralCreateVideoPage::~OralCreateVideoPage() { dispose(); }

void OralCreateVideoPage::render() {
  createButton()->setCredits(logic_->state.credits, logic_->state.creditsKnown);
  renderBox();
  renderHistory();
  renderVoice();
}

void OralCreateVideoPage::renderBox() {
  const OralCreateVideoState& s = logic_->state;
  const PickedVideo& p = s.picked.get();
  uploadBox()->setMediaSize(QSizeF(p.video_width, p.video_height));
  uploadBox()->show(s.uploading.get(), s.progress.get(), p.video, p.path, s.placeholderText(),
                    tr_("aivideo_oral_create_video_uploading"));
}

int OralCreateVideoPage::historyCount() const { return int(logic_->state.history.size()); }

void OralCreateVideoPage::showThumb(int index, OralHistoryThumb* thumb) const {
  const PickedVideo& e = logic_->state.history.at(index);
  // The address must not be empty: with nothing picked both sides are empty, and an entry still
  // uploading would otherwise be marked as selected.
  thumb->show(e, !e.video.isEmpty() && e.video == logic_->state.picked.get().video);
}

void OralCreateVideoPage::removeHistory(int index) { logic_->deleteLocalVideo(logic_->state.history.at(index)); }

std::optional<ModuleInfo> OralCreateVideoPage::tabModule() const { return logic_->state.module; }
std::optional<DubbingAudio> OralCreateVideoPage::chosenAudio() const { return logic_->state.selectedAudio; }
DubbingType OralCreateVideoPage::lastSource() const { return logic_->state.lastSource; }
void OralCreateVideoPage::selectAudio(std::optional<DubbingAudio> audio) { logic_->selectAudio(std::move(audio)); }

// An index outside the history is ignored. During an upload the tap only shows a toast, and the
// selection stays as it is.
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
