#pragma once
// The on-device lasso segmentation: two models unpacked once from the asset archive
// "assets/data/edge_sam.dat" into the temporary folder's "Custom", one ONNX Runtime session
// for each (made on first use, kept until release), and the two runs the selection canvas
// asks for: encode a picture, and turn a box prompt into selected display points.
//
//   co_await EdgeSamService::instance().ensureInitialized();
//   std::optional<EdgeSamEncoding> enc = co_await EdgeSamService::instance().encodeImage(path);
//   std::optional<PointList> points =
//       co_await EdgeSamService::instance().segmentBox(enc->embeddings, enc->pixelSize, 400, corners);
//
// Everything is called on the UI thread; unpacking and the mask conversion run on one-off
// workers, each session on a worker thread of its own.

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/features/segmentation/segmentation_steps.h"

class OnnxSession;

struct EdgeSamModelFiles {
  QString encoder;
  QString decoder;
};

struct EdgeSamEncoding {
  std::shared_ptr<const FloatTensor> embeddings;  // the encoder's first output
  QSizeF pixelSize;                               // the decoded picture's pixels
};

// What the service did in this lifetime (since the last release), for tests.
struct EdgeSamStats {
  int archiveCopies = 0;  // times the asset was read
  int encoderRuns = 0;
  int decoderRuns = 0;
  Qt::HANDLE encoderThread = nullptr;
  Qt::HANDLE decoderThread = nullptr;
  Qt::HANDLE maskThread = nullptr;
};

class EdgeSamService {
 public:
  static EdgeSamService& instance();
  ~EdgeSamService();

  inline static const QString kEncoderFileName = QStringLiteral("edge_sam_3x_encoder.onnx");
  inline static const QString kDecoderFileName = QStringLiteral("edge_sam_3x_decoder.onnx");
  inline static const QString kArchiveAsset = QStringLiteral("assets/data/edge_sam.dat");
  inline static const QString kArchiveCopyName = QStringLiteral("edge_sam.dat");
  // The warning the user sees when the models cannot be provided.
  inline static const QString kUnavailableMessage = QStringLiteral("圈选环境初始化失败");

  // Once per lifetime (until release), whatever its outcome: makes the runtime environment.
  Task<> ensureInitialized();
  bool isInitialized() const;
  // The model folder, made when missing.
  Task<QString> modelDir();
  // The two model files, unpacked first when either is missing; they need not exist after.
  Task<EdgeSamModelFiles> modelFiles();
  // Unpacks `archiveFile` into the model folder; true when every entry was written, and the
  // archive file is then deleted.
  Task<bool> unzipModels(QString archiveFile);
  // The cached session or a new one; none (after the warning dialog when the model files are
  // missing) when it cannot be made.
  Task<std::shared_ptr<OnnxSession>> encoderSession();
  Task<std::shared_ptr<OnnxSession>> decoderSession();
  // Frees both sessions, then the environment, and clears the stats; the next use starts over.
  void release();

  // Decodes and encodes the picture file; none (logged) when any step fails.
  Task<std::optional<EdgeSamEncoding>> encodeImage(QString file);
  // The decoder's best mask for the box `corners` (display coordinates of the picture of
  // `pixelSize` shown `displayWidth` wide), as thinned display points; none (logged) when
  // any step fails.
  Task<std::optional<PointList>> segmentBox(std::shared_ptr<const FloatTensor> embeddings, QSizeF pixelSize,
                                            double displayWidth, PointList corners);

  const EdgeSamStats& stats() const;
  // Tests: the next environment creation fails; a hook that fails archive writes.
  void failNextEnvironmentForTests();
  void setArchiveWriteFaultForTests(std::function<bool(qint64 written)> beforeWrite);

 private:
  EdgeSamService();
  Task<std::shared_ptr<OnnxSession>> session(bool encoder);
  struct Impl;
  std::unique_ptr<Impl> d;
};
