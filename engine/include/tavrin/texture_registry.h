#pragma once
// Frames that native code produces (video) and the application paints, by texture id.
// One registry in the process, owned by the engine library; the plugin registrar hands it out
// and the application reaches it through instance().

#include <QtCore/QObject>

#include "tavrin/engine_export.h"

class QImage;

namespace tavrin {

class TAVRIN_ENGINE_EXPORT TextureRegistry : public QObject {
  Q_OBJECT

 public:
  static TextureRegistry& instance();
  ~TextureRegistry() override;

  // Ids start at 1 and are never reused in a run.
  qint64 registerTexture();
  void unregisterTexture(qint64 id);
  bool isRegistered(qint64 id) const;

  // Keeps `frame` as the texture's latest and announces it; callable from any thread (the
  // announcement then arrives on the registry's thread, once per burst of frames). False for
  // an unknown id.
  bool publishFrame(qint64 id, const QImage& frame);
  // A null image for an unknown id or before the first frame.
  QImage latestFrame(qint64 id) const;

 signals:
  void frameAvailable(qint64 id);

 private:
  TextureRegistry();
  void announce(qint64 id);
  struct Impl;
  Impl* d;
};

}  // namespace tavrin
