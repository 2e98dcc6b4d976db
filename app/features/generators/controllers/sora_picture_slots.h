#pragma once
// The picture slots' operations, shared by the picture generators' controllers: store,
// clear and swap by slot and index, the crop ratios a pair offers, and the renew download.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

#include "app/core/task.h"
#include "app/media/picked_image.h"
#include "app/state/sora_picture_slots.h"

namespace soraslots {

// Index 1 writes url/size, 2 url2/size2: the size of the picture, the address emptied.
void store(SoraPictureSlots& pics, SoraSlotAddresses post, SoraSlot slot, int index, const PickedImage& picture);
// Deletes the slot's own file, empties it and its address and size; once both pictures of
// the pair are gone the pair's crop ratio is free again.
void clear(SoraPictureSlots& pics, SoraSlotAddresses post, SoraSlot slot, int index);
// Left and right change places with their addresses and sizes; the download flags stay.
void swap(SoraPictureSlots& pics, SoraSlotAddresses post);
// The ratios the crop sheet offers: in two-picture mode with a fixed ratio only it, when the
// list has it; all otherwise.
QStringList cropOffer(const QStringList& ratios, bool two, const QString& fixedRatio);
// A crop's ratio: the first crop of a pair fixes it.
void noteCrop(SoraPictureSlots& pics, bool two, const QString& ratio);
// Empties the slot's file and address (its size stays), then fetches a remote address into
// it; a file arriving after the user picked or cleared that slot is dropped. `done` runs
// after a picture was taken. `logPrefix`: "<prefix> logic download ".
Task<> download(SoraPictureSlots& pics, SoraSlot slot, QString url, QString logPrefix, std::function<void()> done);

}  // namespace soraslots
