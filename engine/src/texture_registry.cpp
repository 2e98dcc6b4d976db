/*
 * Holds the latest image of each numbered texture and emits frameAvailable when a new one is
 * published. The table sits behind one mutex. A publish on the registry's own thread emits
 * directly; from another thread it queues announce, which emits there later. Readers then fetch
 * the image with latestFrame, which gives a null image for an unknown id.
 */
#include "tavrin/texture_registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtGui/QImage>

namespace tavrin {

struct TextureRegistry::Impl {
  struct Slot {
    QImage frame;
    bool announcing = false;  // a queued announcement is on its way
  };
  mutable QMutex mutex;
  QHash<qint64, Slot> entries;
  qint64 nextId = 1;
};

TextureRegistry& TextureRegistry::instance() {
  static TextureRegistry* registry = [] {
    auto* r = new TextureRegistry;  // lives as long as the process
    // Announcements belong on the UI thread, whichever thread asked first.
    if (QCoreApplication* app = QCoreApplication::instance()) r->moveToThread(app->thread());
    return r;
  }();
  return *registry;
}

TextureRegistry::TextureRegistry() : d(new Impl) {}

TextureRegistry::~TextureRegistry() { delete d; }

qint64 TextureRegistry::registerTexture() {
  QMutexLocker lock(&d->mutex);
  const qint64 id = d->nextId++;
  d->entries.insert(id, {});
  return id;
}

void TextureRegistry::unregisterTexture(qint64 id) {
  QMutexLocker lock(&d->mutex);
  d->entries.remove(id);
}

bool TextureRegistry::isRegistered(qint64 id) const {
  QMutexLocker lock(&d->mutex);
  return d->entries.contains(id);
}

bool TextureRegistry::publishFrame(qint64 id, const QImage& frame) {
  const bool onOwnThread = QThread::currentThread() == thread();
  {
    // The lock ends with this block, before the signal, because a directly connected slot may call
    // latestFrame and the mutex is not recursive.
    QMutexLocker lock(&d->mutex);
    auto it = d->entries.find(id);
    if (it == d->entries.end()) return false;
    it->frame = frame;
    if (!onOwnThread) {
      // Three frames published by a worker before the event loop runs queue one announcement, and
      // latestFrame then returns the third.
      if (it->announcing) return true;  // the pending announcement covers this frame
      it->announcing = true;
    }
  }
  if (onOwnThread)
    emit frameAvailable(id);
  else
    QMetaObject::invokeMethod(this, [this, id] { announce(id); }, Qt::QueuedConnection);
  return true;
}

void TextureRegistry::announce(qint64 id) {
  {
    QMutexLocker lock(&d->mutex);
    auto it = d->entries.find(id);
    if (it == d->entries.end()) return;  // unregistered meanwhile
    // Cleared before the signal, so a frame published while slots run queues an announcement of
    // its own.
    it->announcing = false;
  }
  emit frameAvailable(id);
}

QImage TextureRegistry::latestFrame(qint64 id) const {
  QMutexLocker lock(&d->mutex);
  auto it = d->entries.constFind(id);
  return it == d->entries.constEnd() ? QImage() : it->frame;
}

}  // namespace tavrin
