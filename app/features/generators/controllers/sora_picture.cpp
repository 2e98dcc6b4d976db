/*
 * Turns a picture slot into the settings of the own-picture sequence and runs that sequence's
 * steps for a family page. Each step builds its settings afresh from the controller's state, so a
 * changed minimum side or ratio list counts from the next step on. Accepted pictures come back
 * through the slot's callbacks.
 */
#include "app/features/generators/controllers/sora_picture.h"

#include "app/features/generators/controllers/sora_generator_logic.h"
#include "app/state/sora_generator_state.h"

OwnPictureSettings soraPictureSettings(SoraPictureSlot slot) {
  OwnPictureSettings s = ownPictureSettings(OwnPictureMember::soraGenerator);
  s.minSide = slot.minSide;
  s.cropRatios = slot.cropRatios;
  s.resultLog = slot.resultLog;
  const int index = slot.index;
  auto accept = slot.accept;
  // Index and callback are captured by value because the slot ends with this function. Without an
  // accept callback the picture is dropped.
  s.handOn = [index, accept](PickedImage p) -> Task<> {
    if (accept) accept(index, std::move(p));
    co_return;
  };
  auto current = slot.current;
  if (current) s.picked = [index, current] { return current(index); };
  return s;
}

OwnPictureSettings soraPictureSettings(const std::shared_ptr<SoraGeneratorLogic>& logic) {
  const SoraGeneratorState& state = logic->form();
  // The callbacks hold the controller weakly, so settings that outlive the page don't keep it
  // alive: a late picture is then ignored and the current one reads as empty.
  std::weak_ptr<SoraGeneratorLogic> weak = logic;
  SoraPictureSlot slot;
  slot.minSide = state.minImageSide;
  slot.cropRatios = state.cropRatios;
  slot.resultLog = logic->logPrefix() + QStringLiteral(" image ");
  slot.accept = [weak](int, PickedImage p) {
    if (auto me = weak.lock()) me->acceptPickedImage(p);
  };
  slot.current = [weak](int) {
    auto me = weak.lock();
    return me ? me->form().pickedImage.get() : PickedImage();
  };
  return soraPictureSettings(std::move(slot));
}

namespace sorapicture {

// The pointer is taken by value so that the coroutine itself keeps the controller alive while it
// waits.
Task<> pick(std::shared_ptr<SoraGeneratorLogic> logic) {
  co_await ownpicture::start(soraPictureSettings(logic));
}

Task<> onPicturePicked(std::shared_ptr<SoraGeneratorLogic> logic, std::optional<LocalFile> file) {
  co_await ownpicture::onPicturePicked(soraPictureSettings(logic), std::move(file));
}

Task<bool> onCropDone(std::shared_ptr<SoraGeneratorLogic> logic, QString ratio, std::optional<QByteArray> jpeg) {
  const bool close = co_await ownpicture::onCropped(soraPictureSettings(logic), std::move(ratio), std::move(jpeg));
  co_return close;
}

Task<> acceptPicture(std::shared_ptr<SoraGeneratorLogic> logic, QByteArray jpeg) {
  co_await ownpicture::acceptPicture(soraPictureSettings(logic), std::move(jpeg));
}

void removePicture(const std::shared_ptr<SoraGeneratorLogic>& logic) { logic->removePicture(); }

}  // namespace sorapicture
