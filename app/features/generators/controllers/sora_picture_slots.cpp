/*
 * Changes the picture slots together with the post data's addresses and sizes, so that both keep
 * describing the same picture. Each slot has an edit counter that store, clear and swap raise. A
 * download remembers the counter at its start and gives up its result when the number has moved,
 * so a slow renew never overwrites what the user did meanwhile.
 */
#include "app/features/generators/controllers/sora_picture_slots.h"

#include <QtGui/QImage>
#include <utility>

#include "app/core/log.h"
#include "app/media/download.h"
#include "app/media/local_file.h"
#include "app/media/media_cache.h"
#include "app/media/picture_decode.h"

namespace soraslots {

namespace {

// Any index but 2 means the first pair of fields. The pointers may be null, so callers test each
// before writing.
void slotFields(SoraSlotAddresses post, int index, QString*& url, QList<int>*& size) {
  url = index == 2 ? post.url2 : post.url;
  size = index == 2 ? post.size2 : post.size;
}

}  // namespace

void store(SoraPictureSlots& pics, SoraSlotAddresses post, SoraSlot slot, int index, const PickedImage& picture) {
  ++pics.edits(slot);
  pics.picture(slot).set(picture);
  QString* url = nullptr;
  QList<int>* size = nullptr;
  slotFields(post, index, url, size);
  if (size) *size = {picture.image_width, picture.image_height};
  // The old address belongs to the former picture; left in place it would be sent with the new
  // one's size.
  if (url) url->clear();
}

void clear(SoraPictureSlots& pics, SoraSlotAddresses post, SoraSlot slot, int index) {
  ++pics.edits(slot);
  // The path must be read before the slot is emptied, or the file could no longer be found to
  // delete.
  const QString path = pics.picture(slot).get().path;
  if (!path.isEmpty()) deleteFileByPath(path);
  pics.picture(slot).set(PickedImage());
  QString* url = nullptr;
  QList<int>* size = nullptr;
  slotFields(post, index, url, size);
  if (size) size->clear();
  if (url) url->clear();
  if (pics.pairEmpty()) pics.firstCropRatio.clear();
}

void swap(SoraPictureSlots& pics, SoraSlotAddresses post) {
  // Both counters rise, since a download begun for either side would otherwise land beside the
  // wrong address.
  ++pics.leftEdits;
  ++pics.rightEdits;
  const PickedImage left = pics.left.get();
  pics.left.set(pics.right.get());
  pics.right.set(left);
  if (post.url && post.url2) std::swap(*post.url, *post.url2);
  if (post.size && post.size2) std::swap(*post.size, *post.size2);
}

QStringList cropOffer(const QStringList& ratios, bool two, const QString& fixedRatio) {
  if (!two || fixedRatio.isEmpty()) return ratios;
  QStringList kept;
  for (const QString& r : ratios)
    if (r == fixedRatio) kept << r;
  // With "16:9" and "9:16" offered, a fixed "9:16" leaves just that one; a fixed "1:1" matches
  // nothing, so both stay.
  return kept.isEmpty() ? ratios : kept;
}

void noteCrop(SoraPictureSlots& pics, bool two, const QString& ratio) {
  if (two && pics.firstCropRatio.isEmpty()) pics.firstCropRatio = ratio;
}

// The slots are held by reference across both waits, so their owner must outlive the task.
Task<> download(SoraPictureSlots& pics, SoraSlot slot, QString url, QString logPrefix, std::function<void()> done) {
  pics.picture(slot).mutate([](PickedImage& p) {
    p.image.clear();
    p.path.clear();
  });
  if (url.isEmpty()) co_return;
  // Started at 3, a store during the wait makes it 4 and the file is dropped.
  const int edits = pics.edits(slot);
  pics.downloading(slot).set(true);
  // Only a remote address is fetched: a renew text naming a local file is never read.
  std::optional<LocalFile> file = co_await downloadFile(url);
  // Lowered before the check, so a dropped download doesn't leave the slot marked as loading.
  pics.downloading(slot).set(false);
  if (pics.edits(slot) != edits) {
    if (file) log(logPrefix + QStringLiteral("dropped, the slot changed: "), file->path());
    co_return;
  }
  std::optional<QImage> picture;
  if (file) {
    log(logPrefix, file->path());
    picture = co_await decodeImageFile(file->path());
    // Decoding waits too, so the slot may have changed again since the first check.
    if (pics.edits(slot) != edits) co_return;
  }
  if (!picture || picture->isNull()) {
    // Nothing to show: the slot is left empty as a failed pick leaves it, without old sizes.
    log(logPrefix + QStringLiteral("error "), "no picture");
    pics.picture(slot).set(PickedImage());
  } else {
    pics.picture(slot).mutate([&](PickedImage& p) {
      p.path = file->path();
      p.image_width = picture->width();
      p.image_height = picture->height();
    });
  }
  // Reached with or without a picture, but not after an empty address or a changed slot.
  if (done) done();
}

}  // namespace soraslots
